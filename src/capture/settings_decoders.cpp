#include "capture/settings_decoders.h"

#include <algorithm>
#include <cstring>

namespace morvatix {

SettingsBytes SettingsBytes::subspan(std::size_t offset, std::size_t count) const
{
    SettingsBytes part = *this;
    part.start = start + offset;
    part.length = count == SIZE_MAX ? length - offset : count;
    return part;
}

void SettingsBytes::copy(std::size_t offset, std::span<std::uint8_t> out) const
{
    if (out.empty()) {
        return;
    }
    if (reader == nullptr) {
        std::memcpy(out.data(), bytes + start + offset, out.size());
        return;
    }
    CaptureSource& source = *reader->source;
    if (!seekSource(source, reader->areaOffset + start + offset) || !readSourceBytes(source, out)) {
        reader->readFailed = true;
        std::memset(out.data(), 0, out.size());
    }
}

std::uint8_t SettingsBytes::operator[](std::size_t index) const
{
    std::uint8_t byte = 0;
    copy(index, std::span(&byte, 1));
    return byte;
}

std::uint32_t SettingsBytes::u32At(std::size_t offset) const
{
    std::uint8_t word[4];
    copy(offset, word);
    return readU32(word);
}

namespace {

constexpr std::uint32_t kLengthWordSize = 4;

constexpr const char* kGroupA = "group A";
constexpr const char* kGroupABlocks[] = {"block A1", "block A2", "block A3", "block A4", "block A5", "block A6"};
constexpr const char* kPortBlocks[] = {"CAN block of A3", "LIN block of A3"};
constexpr const char* kGroupBBlocks[] = {"block B0", "block B1", "block B2", "block B3", "block B4"};

// Where the LIN block's data holds what the outputs read.
constexpr std::size_t kLinLengthCheckAt = 6;
constexpr std::size_t kLinTableAt = 16;
constexpr std::size_t kLinTableEntrySize = 4;  // only an entry's first byte is read

SettingsError brokenRule(SettingsRule rule, const char* name, std::uint32_t value, std::uint32_t limit = 0)
{
    return SettingsError{rule, name, 0, value, limit};
}

// A nested decoder counts offsets from its own first byte; its caller adds
// where that byte lies in what the caller was given.
SettingsError shifted(SettingsError error, std::uint32_t by)
{
    if (failed(error)) {
        error.offset += by;
    }
    return error;
}

bool knownLayout(std::uint8_t layoutSelector)
{
    return layoutSelector == 0 || layoutSelector == 4;
}

// Reads the length word of a block and checks it against the bytes there are.
// A length shorter than the word itself is malformed too: it would make a walk
// stand still.
SettingsError readBlockLength(SettingsBytes block, const char* name, std::uint32_t& length)
{
    if (block.size() < kLengthWordSize) {
        return brokenRule(SettingsRule::lengthWordCut, name, static_cast<std::uint32_t>(block.size()),
                          kLengthWordSize);
    }
    length = block.u32At(0);
    if (length < kLengthWordSize) {
        return brokenRule(SettingsRule::lengthBelowFour, name, length, kLengthWordSize);
    }
    if (length > block.size()) {
        // Fewer bytes than a 32-bit length: their count fits 32 bits.
        return brokenRule(SettingsRule::lengthPastEnd, name, length, static_cast<std::uint32_t>(block.size()));
    }
    return {};
}

// Copies a block's data from byte `from` on into the front of `field`, as far
// as both go; the rest of the field keeps what it held.
void copyData(SettingsBytes data, std::size_t from, std::span<std::uint8_t> field)
{
    if (from >= data.size()) {
        return;
    }
    data.copy(from, field.first(std::min(data.size() - from, field.size())));
}

// Goes through a fixed sequence of blocks, handing block i to decodeBlock(i,
// the bytes from its start). A sequence may end before any block: fewer than 4
// bytes left means the remaining blocks are absent. Offsets count from the
// first block.
template <std::size_t N, typename DecodeBlock>
SettingsError walkBlocks(SettingsBytes remaining, const char* const (&names)[N], DecodeBlock decodeBlock)
{
    std::uint32_t offset = 0;
    for (std::size_t index = 0; index < N; ++index) {
        if (remaining.size() < kLengthWordSize) {
            return {};
        }
        std::uint32_t length = 0;
        SettingsError error = readBlockLength(remaining, names[index], length);
        if (!failed(error)) {
            error = decodeBlock(index, remaining);
        }
        if (failed(error)) {
            return shifted(error, offset);
        }
        remaining = remaining.subspan(length);
        offset += length;
    }
    return {};
}

SettingsError decodeModelBlock(SettingsBytes block, CaptureSettings& settings)
{
    const char* const name = kGroupABlocks[0];
    std::uint8_t field[2] = {settings.layoutSelector, settings.modelCode};
    const SettingsError error = decodeCopyBlock(block, name, field);
    settings.layoutSelector = field[0];
    settings.modelCode = field[1];
    if (failed(error)) {
        return error;
    }
    if (!knownLayout(settings.layoutSelector)) {
        return brokenRule(SettingsRule::unknownLayout, name, settings.layoutSelector);
    }
    if (settings.modelCode != kExpectedModelCode) {
        return brokenRule(SettingsRule::modelCodeNot22, name, settings.modelCode, kExpectedModelCode);
    }
    return {};
}

SettingsError decodeLinBlock(SettingsBytes block, CaptureSettings& settings)
{
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, kPortBlocks[1], length);
    if (failed(error)) {
        return error;
    }
    const SettingsBytes data = block.subspan(kLengthWordSize, length - kLengthWordSize);
    copyData(data, 0, settings.linBaudRateBytes);
    copyData(data, kLinLengthCheckAt, std::span(&settings.linLengthCheckByte, 1));
    for (std::size_t identifier = 0; identifier < kLinIdentifiers; ++identifier) {
        const std::size_t at = kLinTableAt + kLinTableEntrySize * identifier;
        if (at < data.size()) {
            settings.linExpectedLengths[identifier] = data[at];
        }
    }
    return {};
}

// Blocks A4 and A6 wrap an inner block, which must fit inside the outer one
// (`outer`: exactly the outer block's bytes). Its data is not kept.
SettingsError checkInnerBlock(SettingsBytes outer, const char* name)
{
    const SettingsBytes inner = outer.subspan(kLengthWordSize);
    if (inner.size() < kLengthWordSize) {
        return {};
    }
    std::uint32_t innerLength = 0;
    return shifted(readBlockLength(inner, name, innerLength), kLengthWordSize);
}

}  // namespace

SettingsError decodeCopyBlock(SettingsBytes block, const char* name, std::span<std::uint8_t> field)
{
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, name, length);
    if (!failed(error)) {
        copyData(block.subspan(kLengthWordSize, length - kLengthWordSize), 0, field);
    }
    return error;
}

SettingsError decodePortBlock(SettingsBytes block, std::uint8_t modelCode, CaptureSettings& settings)
{
    const char* const name = kGroupABlocks[2];
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, name, length);
    if (failed(error)) {
        return error;
    }
    if (modelCode != kExpectedModelCode) {
        return brokenRule(SettingsRule::modelCodeNot22, name, modelCode, kExpectedModelCode);
    }
    const SettingsBytes ports = block.subspan(kLengthWordSize, length - kLengthWordSize);
    return shifted(walkBlocks(ports, kPortBlocks,
                              [&settings](std::size_t index, SettingsBytes position) {
                                  return index == 0
                                             ? decodeCopyBlock(position, kPortBlocks[0], settings.canBaudRateBytes)
                                             : decodeLinBlock(position, settings);
                              }),
                   kLengthWordSize);
}

SettingsError decodeVariantBlock(SettingsBytes block, std::uint8_t layoutSelector)
{
    const char* const name = kGroupABlocks[3];
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, name, length);
    if (failed(error)) {
        return error;
    }
    if (!knownLayout(layoutSelector)) {
        return brokenRule(SettingsRule::unknownLayout, name, layoutSelector);
    }
    return checkInnerBlock(block.first(length), "inner block of A4");
}

SettingsError decodeMarkedBlock(SettingsBytes block, std::uint16_t groupAMark)
{
    const char* const name = kGroupABlocks[5];
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, name, length);
    if (failed(error)) {
        return error;
    }
    const unsigned markHigh = groupAMark >> 8;
    if (markHigh != 0x20 && markHigh != 0x21) {
        return brokenRule(SettingsRule::unknownGroupAMark, name, groupAMark);
    }
    return checkInnerBlock(block.first(length), "inner block of A6");
}

SettingsError decodeCountedList(SettingsBytes block, const char* name, std::uint32_t entrySize)
{
    std::uint32_t length = 0;
    const SettingsError error = readBlockLength(block, name, length);
    if (failed(error) || length < 2 * kLengthWordSize) {
        return error;
    }
    const std::uint32_t count = block.u32At(kLengthWordSize);
    const std::uint32_t room = length - 2 * kLengthWordSize;
    if (std::uint64_t{count} * entrySize > room) {  // cannot overflow 64 bits
        return brokenRule(SettingsRule::listPastBlock, name, count, room / entrySize);
    }
    return {};
}

SettingsError decodeGroupA(SettingsBytes group, CaptureSettings& settings)
{
    constexpr std::uint32_t kGroupHeadSize = 8;
    if (group.size() < kLengthWordSize) {
        return brokenRule(SettingsRule::lengthWordCut, kGroupA, static_cast<std::uint32_t>(group.size()),
                          kLengthWordSize);
    }
    const std::uint32_t groupLength = group.u32At(0);
    if (groupLength > group.size()) {
        return brokenRule(SettingsRule::lengthPastEnd, kGroupA, groupLength, static_cast<std::uint32_t>(group.size()));
    }
    if (groupLength < kGroupHeadSize) {
        return brokenRule(SettingsRule::groupHeadCut, kGroupA, groupLength, kGroupHeadSize);
    }
    std::uint8_t markLow = group[6];
    std::uint8_t markHigh = group[7];
    // Older analyzers left the high byte zero; their mark is the low byte twice.
    if (markHigh == 0 && (markLow == 0x20 || markLow == 0x21)) {
        markHigh = markLow;
    }
    settings.groupAMark = static_cast<std::uint16_t>(markLow | (markHigh << 8));

    const SettingsBytes blocks = group.subspan(kGroupHeadSize, groupLength - kGroupHeadSize);
    return shifted(walkBlocks(blocks, kGroupABlocks,
                              [&settings](std::size_t index, SettingsBytes position) {
                                  switch (index) {
                                  case 0:
                                      return decodeModelBlock(position, settings);
                                  case 2:
                                      return decodePortBlock(position, settings.modelCode, settings);
                                  case 3:
                                      return decodeVariantBlock(position, settings.layoutSelector);
                                  case 5:
                                      return decodeMarkedBlock(position, settings.groupAMark);
                                  default:
                                      return SettingsError{};  // blocks A2 and A5: the walk's length test is all
                                  }
                              }),
                   kGroupHeadSize);
}

SettingsError decodeGroupB(SettingsBytes block)
{
    // Fewer than 4 bytes mean group B is absent, as any block of a walk may be.
    return walkBlocks(block, kGroupBBlocks, [](std::size_t index, SettingsBytes position) {
        switch (index) {
        case 3:
            return decodeCountedList(position, kGroupBBlocks[3], 16);
        case 4:
            return decodeCountedList(position, kGroupBBlocks[4], 12);
        default:
            return SettingsError{};  // blocks B0 to B2: the walk's length test is all
        }
    });
}

}  // namespace morvatix
