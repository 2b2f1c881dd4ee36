/*
 * Works out which LIN checksum a frame's checksum byte matches by computing both the classic and
 * the enhanced sum over the same data.
 */
#include "frames/lin_frame.h"

#include <algorithm>

namespace morvatix {

namespace {

// The inverted eight-bit sum with carry of the LIN checksum.
std::uint8_t linChecksumOver(unsigned start, const std::uint8_t* data, unsigned length)
{
    unsigned sum = start;
    for (unsigned index = 0; index < length; ++index) {
        sum += data[index];
        if (sum > 0xFF) {
            // Subtracting 0xFF adds the carry back in, so 0xF0 + 0x20 = 0x110 becomes 0x11.
            sum -= 0xFF;
        }
    }
    return static_cast<std::uint8_t>(~sum);
}

}  // namespace

LinChecksumType linChecksumType(std::uint8_t protectedId, const std::uint8_t* data, unsigned length,
                                std::uint8_t checksum)
{
    const bool classic = linChecksumOver(0, data, length) == checksum;
    const bool enhanced = linChecksumOver(protectedId, data, length) == checksum;
    // Both sums match when the protected identifier is 0, because both then start from 0.
    if (classic == enhanced) {
        return LinChecksumType::unknown;
    }
    return classic ? LinChecksumType::classic : LinChecksumType::enhanced;
}

}  // namespace morvatix
