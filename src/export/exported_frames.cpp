/*
 * Turns monitor records into the CAN and LIN frames the export writers take. Time stamps in 100 µs
 * units become microseconds, CAN payloads are capped at eight bytes or padded to a CAN FD length,
 * and overrun marks become SocketCAN error frames. LIN records get a checksum type and error bits
 * from the flags that say which of sync, identifier and checksum were seen. No state is kept
 * between calls.
 */
#include "export/exported_frames.h"

#include <algorithm>

namespace morvatix {

namespace {

// A payload between two CAN FD lengths is padded to the next.
std::uint8_t fdLengthFor(unsigned bytes)
{
    // The first table entry not below the byte count wins; a count above every entry gives 64.
    for (const std::uint8_t length : kFdLengthOfCode) {
        if (length >= bytes) {
            return length;
        }
    }
    return 64;
}

std::uint64_t microsecondsOf(MonitorRecord record)
{
    // Widened to 64 bits before scaling, so 12345 units become 1,234,500 µs.
    return std::uint64_t{timeStamp(record)} * 100;
}

// The inverted eight-bit sum with carry of the LIN checksum.
std::uint8_t linChecksumOver(unsigned start, const std::uint8_t* data, unsigned length)
{
    unsigned sum = start;
    for (unsigned index = 0; index < length; ++index) {
        sum += data[index];
        // Subtracting 0xFF drops the carry and adds it back at the bottom: 0xF0 + 0x20 = 0x110
        // becomes 0x11.
        if (sum > 0xFF) {
            sum -= 0xFF;
        }
    }
    // The complement is taken on the whole unsigned; the cast keeps its low eight bits.
    return static_cast<std::uint8_t>(~sum);
}

}  // namespace

ExportedCanFrame exportedCanFrame(MonitorRecord record)
{
    using namespace record_flags;
    const std::uint32_t flags = recordFlags(record);
    ExportedCanFrame frame;
    frame.microseconds = microsecondsOf(record);
    frame.identifier = canIdentifier(record);
    frame.extended = (flags & extendedId) != 0;
    frame.fd = (flags & fdFrame) != 0;
    // The FD flag wins, so an FD record is never exported as a remote frame.
    frame.remote = !frame.fd && (flags & remoteFrame) != 0;
    if (frame.remote) {
        frame.remoteLength = static_cast<std::uint8_t>(std::min(flags & lengthCode, 8u));
        return frame;
    }
    // recordDataBytes fills frame.data and returns how many bytes it holds.
    const unsigned bytes = recordDataBytes(record, frame.data);
    frame.length = frame.fd ? fdLengthFor(bytes) : static_cast<std::uint8_t>(std::min(bytes, 8u));
    return frame;
}

ExportedCanFrame overrunErrorFrame(std::uint64_t microseconds)
{
    // Kernel error classes: controller problem, and bus error as well because
    // readers such as python-can take only that class for an error frame.
    constexpr std::uint32_t kControllerProblem = 0x04;
    constexpr std::uint32_t kBusError = 0x80;
    constexpr std::uint8_t kReceiveOverflow = 0x01;
    ExportedCanFrame frame;
    frame.microseconds = microseconds;
    frame.error = true;
    // The writers OR kCanErrorFlag onto this class, giving 0x20000084.
    frame.identifier = kControllerProblem | kBusError;
    frame.length = 8;
    // The controller-problem detail byte; every other data byte stays zero.
    frame.data[1] = kReceiveOverflow;
    return frame;
}

LinChecksumType linChecksumType(std::uint8_t protectedId, const std::uint8_t* data, unsigned length,
                                std::uint8_t checksum)
{
    const bool classic = linChecksumOver(0, data, length) == checksum;
    const bool enhanced = linChecksumOver(protectedId, data, length) == checksum;
    // Both sums match when they agree, for example when the protected identifier is 0, so neither
    // type can be told.
    if (classic == enhanced) {
        return LinChecksumType::unknown;
    }
    return classic ? LinChecksumType::classic : LinChecksumType::enhanced;
}

ExportedLinFrame exportedLinFrame(MonitorRecord record, LinLengthTable lengths)
{
    using namespace record_flags;
    const std::uint32_t flags = recordFlags(record);
    ExportedLinFrame frame;
    frame.microseconds = microsecondsOf(record);
    const bool syncShown = (flags & syncPresent) != 0;
    const bool idShown = (flags & idPresent) != 0;
    const bool checksumShown = (flags & checksumPresent) != 0;
    frame.protectedId = idShown ? linProtectedId(record) : 0;
    frame.length = static_cast<std::uint8_t>(std::min(dataLength(record), 8u));
    std::copy_n(dataBytes(record).begin(), frame.length, frame.data);
    if (checksumShown) {
        frame.checksum = linChecksum(record);
        // Without an identifier the enhanced sum has no start value, so the type stays unknown.
        if (idShown) {
            frame.checksumType = linChecksumType(frame.protectedId, frame.data, frame.length, frame.checksum);
        }
    }

    // A header without its sync byte or identifier is no valid frame: it says so.
    if (!syncShown || linSyncByte(record) != kLinSyncByte) {
        frame.errors |= lin_errors::framing;
    }
    if (!idShown) {
        frame.errors |= lin_errors::invalidId;
    }
    const bool headerShown = syncShown && idShown;
    // A seen header with neither data nor checksum counts as a header that got no response.
    const bool noResponse = headerShown && frame.length == 0 && !checksumShown;
    if (noResponse) {
        frame.errors |= lin_errors::noResponse;
    }
    // The link type has no bit for a response of the wrong length; the framing bit carries it.
    if (headerShown && !noResponse && lengths.settings != nullptr &&
        (static_cast<int>(dataLength(record)) != linExpectedLength(*lengths.settings, linFrameIdentifier(record)) ||
         !checksumShown)) {
        frame.errors |= lin_errors::framing;
    }
    if ((flags & errorFlag) != 0) {
        frame.errors |= lin_errors::framing;
    }
    if ((flags & statusP) != 0) {
        frame.errors |= lin_errors::parity;
    }
    if ((flags & statusC) != 0) {
        frame.errors |= lin_errors::checksum;
    }
    return frame;
}

}  // namespace morvatix
