/*
 * Walks a capture's container: a fixed 16-byte signature, then chunks that each have an 8-byte
 * head (a tag and a little-endian body length) followed by the body. A DINF body is checked and
 * decoded by readSettingsChunk. For a MOND chunk after the settings, only its place and whole slot
 * count are noted, and every body is then passed by a seek. Each broken rule is stored through
 * Walk into one ContainerError, which describeContainerError turns into a sentence for the user.
 * Salvage mode differs from the normal walk only in how the end of the data is treated once the
 * settings were read.
 */
#include "capture/capture_container.h"

#include "capture/byte_order.h"
#include "capture/settings_decoders.h"

#include <cstring>

namespace morvatix {

namespace {

constexpr std::uint8_t kMagic[16] = {'T', 'A', 'V', 'R', 'O', 'S', 'K', ' ', 'D', 'A', 'T', 'A', ' ', ' ', ' ', 0};
constexpr std::size_t kChunkHeadSize = 8;

// The four characters are packed low byte first, so a tag equals readU32 of the tag bytes as they
// lie in the file: the 'D' of "DINF" is the lowest byte.
constexpr std::uint32_t chunkTag(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24);
}

constexpr std::uint32_t kSettingsTag = chunkTag("DINF");
constexpr std::uint32_t kMonitorTag = chunkTag("MOND");

// Walk bundles the source and the error, so each check can record the broken rule and return
// dataError in one call.
struct Walk {
    CaptureSource& source;
    ContainerError& error;

    ContainerResult fail(ContainerRule rule, std::uint64_t offset, std::uint64_t value = 0, std::uint64_t limit = 0)
    {
        // The whole error is replaced, so a settings error from an earlier call cannot remain.
        error = ContainerError{rule, offset, value, limit, {}};
        return ContainerResult::dataError;
    }

    ContainerResult failSettings(ContainerRule rule, std::uint64_t offset, const SettingsError& settingsError)
    {
        error = ContainerError{rule, offset, 0, 0, settingsError};
        return ContainerResult::dataError;
    }
};

// Checks a DINF body of `length` bytes that starts at the source's position
// and decodes it into the settings; the chunk's head is at `chunkOffset`.
ContainerResult readSettingsChunk(Walk& walk, std::uint64_t chunkOffset, std::uint32_t length,
                                  CaptureSettings& settings)
{
    // A body shorter than 4 bytes has no room for the settings length word.
    if (length < 4) {
        return walk.fail(ContainerRule::settingsChunkTooShort, chunkOffset, length);
    }
    std::uint8_t lengthWord[4];
    if (!readSourceBytes(walk.source, lengthWord)) {
        return ContainerResult::readError;
    }
    // The settings length counts its own 4 bytes, so the area after it holds settingsLength - 4
    // bytes. Any chunk bytes past the settings length are left for the walk's seek to pass over.
    const std::uint32_t settingsLength = readU32(lengthWord);
    if (settingsLength > length) {
        return walk.fail(ContainerRule::settingsLengthPastChunk, chunkOffset, settingsLength, length);
    }
    if (settingsLength < 4) {
        return walk.fail(ContainerRule::settingsLengthTooShort, chunkOffset, settingsLength);
    }
    const std::uint32_t area = settingsLength - 4;
    // With an area of 0 to 3 bytes no group is decoded. The model code then stays 0 from the reset
    // in walkContainer and fails the check below.
    if (area >= 4) {
        // The decoders read the few bytes they look at where they lie: a declared length holds no memory.
        SettingsReader reader{&walk.source, walk.source.position, false};
        const SettingsBytes areaBytes(reader, area);
        const std::uint32_t groupALength = areaBytes.u32At(0);
        // Read failures show only on the reader, so the reader is checked after each use of the
        // area bytes.
        if (reader.readFailed) {
            return ContainerResult::readError;
        }
        // For example, a settings length of 104 gives an area of 100, and a group A length of 120
        // fails here.
        if (groupALength > area) {
            return walk.fail(ContainerRule::groupAPastSettingsArea, chunkOffset, groupALength, area);
        }
        const SettingsError groupA = decodeGroupA(areaBytes, settings);
        if (reader.readFailed) {
            return ContainerResult::readError;
        }
        if (failed(groupA)) {
            return walk.failSettings(ContainerRule::groupAMalformed, chunkOffset, groupA);
        }
        // Group B's place follows from the group A length alone, wherever group A stopped.
        SettingsError groupB = decodeGroupB(areaBytes.subspan(groupALength));
        if (reader.readFailed) {
            return ContainerResult::readError;
        }
        if (failed(groupB)) {
            // A decoder counts its offset from its own group's start. With a group A length of 40,
            // an error at byte 8 of group B becomes byte 48 of the settings area, which is how
            // ContainerError counts.
            groupB.offset += groupALength;
            return walk.failSettings(ContainerRule::groupBMalformed, chunkOffset, groupB);
        }
    }
    // The model code is checked even when no group was decoded.
    if (settings.modelCode != kExpectedModelCode) {
        return walk.fail(ContainerRule::modelCodeNot22, chunkOffset, settings.modelCode);
    }
    return ContainerResult::ok;
}

void takeMonitorChunk(std::uint64_t bodyOffset, std::uint32_t length, MonitorSlotArray& slotArray)
{
    // Integer division drops a trailing part slot: a body of two and a half slots counts 2.
    slotArray.slotCount = length / kSlotSize;
    slotArray.firstSlotOffset = bodyOffset;
    slotArray.taken = true;
}


// `cut`: when given, a capture cut short after its settings is taken as far as it goes, and `cut` says where.
ContainerResult walkContainer(CaptureSource& source, CaptureSettings& settings, MonitorSlotArray& slotArray,
                              ContainerError& error, ContainerError* cut)
{
    // All outputs are reset first, so a failed walk leaves nothing from an earlier call.
    settings = CaptureSettings{};
    slotArray = MonitorSlotArray{};
    error = ContainerError{};
    Walk walk{source, error};

    if (!seekSource(source, 0)) {
        return ContainerResult::readError;
    }
    // The length is checked before the read, so a short file is a dataError with both counts
    // rather than a readError.
    if (source.size < sizeof kMagic) {
        return walk.fail(ContainerRule::captureTooShort, 0, source.size, sizeof kMagic);
    }
    std::uint8_t magic[sizeof kMagic];
    if (!readSourceBytes(source, magic)) {
        return ContainerResult::readError;
    }
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        return walk.fail(ContainerRule::magicDiffers, 0);
    }
    bool settingsSeen = false;

    // Between 1 and 7 bytes left over end the loop. The normal walk ignores them; salvage mode
    // reports them as chunkHeadCut below.
    while (bytesLeft(source) >= kChunkHeadSize) {
        const std::uint64_t chunkOffset = source.position;
        std::uint8_t head[kChunkHeadSize];
        if (!readSourceBytes(source, head)) {
            return ContainerResult::readError;
        }
        const std::uint32_t tag = readU32(std::span(head).first<4>());
        const std::uint32_t length = readU32(std::span(head).subspan<4, 4>());
        const std::uint64_t bodyOffset = source.position;
        const std::uint64_t remaining = bytesLeft(source);
        // This check comes before the length test, so a second MOND is refused even when it also
        // runs past the end. A MOND before any settings is never taken and is skipped like an
        // unknown chunk.
        if (tag == kMonitorTag && settingsSeen && slotArray.taken) {
            return walk.fail(ContainerRule::secondMonitorChunk, chunkOffset);
        }
        if (length > remaining) {
            // Salvage applies only once the settings were read. A cut-short MOND keeps the whole
            // slots in the bytes that remain, and a cut-short DINF is not decoded. The walk then
            // ends with ok, and `cut` records the declared length and the bytes left.
            if (cut != nullptr && settingsSeen) {
                if (tag == kMonitorTag && !slotArray.taken) {
                    // The cast fits, because `remaining` is below `length`, which is 32-bit.
                    takeMonitorChunk(bodyOffset, static_cast<std::uint32_t>(remaining), slotArray);
                }
                *cut = ContainerError{ContainerRule::chunkPastEnd, chunkOffset, length, remaining, {}};
                return ContainerResult::ok;
            }
            return walk.fail(ContainerRule::chunkPastEnd, chunkOffset, length, remaining);
        }
        ContainerResult result = ContainerResult::ok;
        if (tag == kMonitorTag && settingsSeen) {
            takeMonitorChunk(bodyOffset, length, slotArray);
        } else if (tag == kSettingsTag) {
            result = readSettingsChunk(walk, chunkOffset, length, settings);
            // A failed DINF returns just below, so `settingsSeen` only ever turns true for a DINF
            // that decoded and passed.
            settingsSeen = settingsSeen || result == ContainerResult::ok;
        }
        if (result != ContainerResult::ok) {
            return result;
        }
        // The seek goes to the body's end however much of it was read, passing over unread
        // settings bytes and any unknown chunk. It cannot fail, because `length` was checked
        // against the bytes left.
        if (!seekSource(source, bodyOffset + length)) {
            return ContainerResult::readError;
        }
    }
    if (!settingsSeen) {
        // The offset is where the walk stopped, which is the capture's end or within its last 7
        // bytes.
        return walk.fail(ContainerRule::noSettingsChunk, source.position);
    }
    // These trailing bytes still leave the result ok; only `cut` tells of them.
    if (cut != nullptr && bytesLeft(source) > 0) {
        *cut = ContainerError{ContainerRule::chunkHeadCut, source.position, bytesLeft(source), kChunkHeadSize, {}};
    }
    return ContainerResult::ok;
}

}  // namespace

ContainerResult readCaptureContainer(CaptureSource& source, CaptureSettings& settings, MonitorSlotArray& slotArray,
                                     ContainerError& error)
{
    return walkContainer(source, settings, slotArray, error, nullptr);
}

ContainerResult readCaptureContainerCutShort(CaptureSource& source, CaptureSettings& settings,
                                             MonitorSlotArray& slotArray, ContainerError& error, ContainerError& cut)
{
    return walkContainer(source, settings, slotArray, error, &cut);
}

namespace {

// Inserts a comma before every group of three digits counted from the right. For 1234567 (7
// digits) commas go before the digits at index 1 and 4, giving 1,234,567; for 4120 the result is
// 4,120.
std::string withSeparators(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        if (index > 0 && (digits.size() - index) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[index];
    }
    return grouped;
}

// Always writes four digits taken from bits 15 down to 0; higher bits are dropped. For example,
// 8448 gives 0x2100.
std::string hexadecimal(std::uint32_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xFu];
    }
    return text;
}

// What was wrong inside a settings group, e.g. "block A3 at byte 24 of the
// settings area has length 3, below 4".
std::string describeSettingsError(const SettingsError& error)
{
    const std::string where =
        std::string(error.block) + " at byte " + withSeparators(error.offset) + " of the settings area ";
    const std::string value = withSeparators(error.value);
    const std::string limit = withSeparators(error.limit);
    switch (error.rule) {
    case SettingsRule::none:
        return "no error";
    case SettingsRule::lengthWordCut:
        return where + "has only " + value + " bytes, fewer than the " + limit + " of its length word";
    case SettingsRule::lengthBelowFour:
        return where + "has length " + value + ", below 4";
    case SettingsRule::lengthPastEnd:
        return where + "has length " + value + ", more than the " + limit + " bytes left for it";
    case SettingsRule::groupHeadCut:
        return where + "has length " + value + ", below the " + limit + " bytes of its head";
    case SettingsRule::unknownLayout:
        return where + "has layout selector " + value + ", not 0 or 4";
    case SettingsRule::modelCodeNot22:
        return where + "has model code " + value + ", not 22";
    case SettingsRule::unknownGroupAMark:
        return where + "needs a group A mark whose high byte is 0x20 or 0x21, not " + hexadecimal(error.value);
    case SettingsRule::listPastBlock:
        return where + "counts " + value + " entries, more than the " + limit + " its length holds";
    }
    // This is reached only for a rule value outside the enumeration.
    return "unknown rule";
}

}  // namespace

std::span<const std::uint8_t> captureSignature()
{
    // The span covers the 16 signature bytes the walk compares against.
    return kMagic;
}

std::string describeContainerError(const ContainerError& error)
{
    const std::string at = withSeparators(error.offset);
    const std::string value = withSeparators(error.value);
    const std::string limit = withSeparators(error.limit);
    switch (error.rule) {
    case ContainerRule::none:
        return "no error";
    case ContainerRule::captureTooShort:
        return "the file holds " + value + " bytes, fewer than the " + limit + " of the magic";
    case ContainerRule::magicDiffers:
        return "the first 16 bytes are not a capture's magic";
    case ContainerRule::chunkPastEnd:
        return "chunk at byte " + at + " is longer than the bytes after it (" + value + " body bytes, " + limit +
               " left)";
    case ContainerRule::secondMonitorChunk:
        return "second MOND chunk at byte " + at + "; only one is allowed";
    case ContainerRule::settingsChunkTooShort:
        return "DINF chunk at byte " + at + " has " + value + " body bytes, fewer than 4";
    case ContainerRule::settingsLengthTooShort:
        return "settings length " + value + " of the DINF chunk at byte " + at + " is below 4";
    case ContainerRule::settingsLengthPastChunk:
        return "settings length " + value + " exceeds the DINF chunk at byte " + at + " of " + limit + " bytes";
    case ContainerRule::groupAPastSettingsArea:
        return "group A length " + value + " exceeds the settings area of " + limit + " (DINF chunk at byte " + at +
               ")";
    case ContainerRule::groupAMalformed:
        return "settings group A of the DINF chunk at byte " + at + " is malformed: " +
               describeSettingsError(error.settingsError);
    case ContainerRule::groupBMalformed:
        return "settings group B of the DINF chunk at byte " + at + " is malformed: " +
               describeSettingsError(error.settingsError);
    case ContainerRule::modelCodeNot22:
        return "model code " + value + " in the DINF chunk at byte " + at + ", not 22";
    case ContainerRule::chunkHeadCut:
        return "the capture ends " + value + " bytes into a chunk head at byte " + at;
    case ContainerRule::noSettingsChunk:
        return "no valid DINF chunk before the end at byte " + at;
    }
    // This is reached only for a rule value outside the enumeration.
    return "unknown rule";
}

}  // namespace morvatix
