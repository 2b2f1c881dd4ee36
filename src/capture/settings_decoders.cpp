#include "capture/settings_decoders.h"

#include <algorithm>
#include <cstring>

namespace morvatix {

namespace {

constexpr std::uint32_t kLengthWordSize = 4;

// Reads the length word of a block and checks it against the bytes there are.
// A length shorter than the word itself is malformed too: it would make a walk
// stand still.
bool readBlockLength(SettingsBytes block, std::uint32_t& length)
{
    if (block.size() < kLengthWordSize) {
        return false;
    }
    length = readU32(block.first<4>());
    return length >= kLengthWordSize && length <= block.size();
}

// Goes through a fixed sequence of blocks, handing block i to decodeBlock(i,
// the bytes from its start). A sequence may end before any block: fewer than 4
// bytes left means the remaining blocks are absent.
template <typename DecodeBlock>
std::int32_t walkBlocks(SettingsBytes remaining, int blockCount, DecodeBlock decodeBlock)
{
    for (int index = 0; index < blockCount; ++index) {
        if (remaining.size() < kLengthWordSize) {
            return 0;
        }
        std::uint32_t length = 0;
        if (!readBlockLength(remaining, length)) {
            return kMalformedSettings;
        }
        const std::int32_t result = decodeBlock(index, remaining);
        if (result < 0) {
            return result;
        }
        remaining = remaining.subspan(length);
    }
    return 0;
}

std::int32_t decodeModelBlock(SettingsBytes block, CaptureSettings& settings)
{
    std::uint8_t field[4] = {settings.layoutSelector, settings.modelCode, settings.modelBlockTail[0],
                             settings.modelBlockTail[1]};
    const std::int32_t result = decodeCopyBlock(block, field);
    settings.layoutSelector = field[0];
    settings.modelCode = field[1];
    settings.modelBlockTail[0] = field[2];
    settings.modelBlockTail[1] = field[3];
    if (result < 0) {
        return result;
    }
    const bool knownLayout = settings.layoutSelector == 0 || settings.layoutSelector == 4;
    return knownLayout && settings.modelCode == kExpectedModelCode ? 0 : kMalformedSettings;
}

// Blocks A4 and A6 wrap an inner block of eight data bytes, which must fit
// inside the outer one (`outer`: exactly the outer block's bytes); `field` is
// empty where the bytes are not stored.
std::int32_t decodeInnerBlock(SettingsBytes outer, std::span<std::uint8_t> field)
{
    const SettingsBytes inner = outer.subspan(kLengthWordSize);
    if (inner.size() < kLengthWordSize) {
        return 0;
    }
    std::uint32_t innerLength = 0;
    if (!readBlockLength(inner, innerLength)) {
        return kMalformedSettings;
    }
    return field.empty() ? 0 : decodeCopyBlock(inner, field);
}

void spreadBlockB0(CaptureSettings& settings)
{
    std::memcpy(settings.blockB2Data, settings.blockB0Data, sizeof settings.blockB2Data);
    std::memcpy(settings.blockB3Records, settings.blockB0Data + 8, sizeof settings.blockB3Records);
    std::memcpy(settings.blockB4Entries, settings.blockB0Data + 40, sizeof settings.blockB4Entries);
}

}  // namespace

std::int32_t decodeCopyBlock(SettingsBytes block, std::span<std::uint8_t> field)
{
    std::uint32_t length = 0;
    if (!readBlockLength(block, length)) {
        return kMalformedSettings;
    }
    std::memcpy(field.data(), block.data() + kLengthWordSize,
                std::min<std::size_t>(length - kLengthWordSize, field.size()));
    return 0;
}

std::int32_t decodePortBlock(SettingsBytes block, std::uint8_t modelCode, CaptureSettings& settings)
{
    std::uint32_t length = 0;
    if (!readBlockLength(block, length) || modelCode != kExpectedModelCode) {
        return kMalformedSettings;
    }
    return walkBlocks(block.subspan(kLengthWordSize, length - kLengthWordSize), 2,
                      [&settings](int index, SettingsBytes position) {
                          if (index == 0) {
                              return decodeCopyBlock(position, settings.canPortSettings);
                          }
                          return decodeCopyBlock(position, settings.linPortSettings);
                      });
}

std::int32_t decodeVariantBlock(SettingsBytes block, std::uint8_t layoutSelector, CaptureSettings& settings)
{
    std::uint32_t length = 0;
    if (!readBlockLength(block, length) || (layoutSelector != 0 && layoutSelector != 4)) {
        return kMalformedSettings;
    }
    const std::span<std::uint8_t> stored =
        layoutSelector == 4 ? std::span<std::uint8_t>(settings.blockA4Data) : std::span<std::uint8_t>();
    return decodeInnerBlock(block.first(length), stored);
}

std::int32_t decodeMarkedBlock(SettingsBytes block, std::uint16_t groupAMark, CaptureSettings& settings)
{
    std::uint32_t length = 0;
    const unsigned markHigh = groupAMark >> 8;
    if (!readBlockLength(block, length) || (markHigh != 0x20 && markHigh != 0x21)) {
        return kMalformedSettings;
    }
    return decodeInnerBlock(block.first(length), settings.blockA6Data);
}

std::int32_t decodeCountedList(SettingsBytes block, std::uint32_t entrySize, std::span<std::uint8_t> field)
{
    std::uint32_t length = 0;
    if (!readBlockLength(block, length)) {
        return kMalformedSettings;
    }
    if (length < 2 * kLengthWordSize) {
        return 0;
    }
    const std::uint64_t count = readU32(block.subspan<kLengthWordSize, 4>());
    const std::uint64_t listSize = count * entrySize;  // cannot overflow 64 bits
    if (length - 2 * kLengthWordSize < listSize) {
        return kMalformedSettings;
    }
    const std::uint64_t stored = std::min<std::uint64_t>({listSize, 2u * std::uint64_t{entrySize}, field.size()});
    std::memcpy(field.data(), block.data() + 2 * kLengthWordSize, static_cast<std::size_t>(stored));
    return 0;
}

std::int32_t decodeGroupA(SettingsBytes group, CaptureSettings& settings)
{
    constexpr std::uint32_t kGroupHeadSize = 8;
    if (group.size() < kLengthWordSize) {
        return kMalformedSettings;
    }
    const std::uint32_t groupLength = readU32(group.first<4>());
    if (groupLength > group.size() || groupLength < kGroupHeadSize) {
        return kMalformedSettings;
    }
    std::uint8_t markLow = group[6];
    std::uint8_t markHigh = group[7];
    // Older analyzers left the high byte zero; their mark is the low byte twice.
    if (markHigh == 0 && (markLow == 0x20 || markLow == 0x21)) {
        markHigh = markLow;
    }
    settings.groupAMark = static_cast<std::uint16_t>(markLow | (markHigh << 8));

    return walkBlocks(group.subspan(kGroupHeadSize, groupLength - kGroupHeadSize), 6,
                      [&settings](int index, SettingsBytes position) {
                          switch (index) {
                          case 0:
                              return decodeModelBlock(position, settings);
                          case 1:
                              return decodeCopyBlock(position, settings.blockA2Data);
                          case 2:
                              return decodePortBlock(position, settings.modelCode, settings);
                          case 3:
                              return decodeVariantBlock(position, settings.layoutSelector, settings);
                          case 4:
                              return std::int32_t{0};  // block A5: the walk's length test is all
                          default:
                              return decodeMarkedBlock(position, settings.groupAMark, settings);
                          }
                      });
}

std::int32_t decodeGroupB(SettingsBytes block, CaptureSettings& settings)
{
    if (block.size() < kLengthWordSize) {
        return 0;
    }
    std::uint32_t length = 0;
    if (!readBlockLength(block, length)) {
        return kMalformedSettings;
    }
    std::memcpy(settings.blockB0Data, block.data() + kLengthWordSize,
                std::min<std::size_t>(length - kLengthWordSize, sizeof settings.blockB0Data));
    spreadBlockB0(settings);

    return walkBlocks(block.subspan(length), 4, [&settings](int index, SettingsBytes position) {
        switch (index) {
        case 0:
            std::memset(settings.blockB1Data, 0, sizeof settings.blockB1Data);
            return decodeCopyBlock(position, settings.blockB1Data);
        case 1:
            return decodeCopyBlock(position, settings.blockB2Data);
        case 2:
            return decodeCountedList(position, 16, settings.blockB3Records);
        default:
            return decodeCountedList(position, 12, settings.blockB4Entries);
        }
    });
}

}  // namespace morvatix
