// Decoders of the DINF settings body. Each takes the bytes from a block's
// first byte to the end of the enclosing group or block, and reads nothing
// outside them. Every block is checked, whether or not its bytes are kept.
// They return what was wrong and where, and never print.
#pragma once

#include "capture/capture_settings.h"

#include <cstdint>
#include <span>

namespace morvatix {

using SettingsBytes = std::span<const std::uint8_t>;

// The rule a malformed settings body broke.
enum class SettingsRule {
    none,
    lengthWordCut,     // fewer than 4 bytes where a length word must be; value: the bytes there
    lengthBelowFour,   // value: the length
    lengthPastEnd,     // value: the length; limit: the bytes from the block's start to the end of what holds it
    groupHeadCut,      // group A's length below its 8-byte head; value: the length
    unknownLayout,     // value: the layout selector, which must be 0 or 4
    modelCodeNot22,    // value: the model code
    unknownGroupAMark, // block A6 under a mark whose high byte is neither 0x20 nor 0x21; value: the mark
    listPastBlock,     // value: the entries counted; limit: the entries the block's length holds
};

struct SettingsError {
    SettingsRule rule = SettingsRule::none;
    const char* block = "";    // e.g. "block A3", "group A", "inner block of A4"
    std::uint32_t offset = 0;  // of the block's first byte, counted from the first byte the decoder was given
    std::uint32_t value = 0;   // the length or code that broke the rule
    std::uint32_t limit = 0;   // what it had to stay within
};

inline bool failed(const SettingsError& error)
{
    return error.rule != SettingsRule::none;
}

// `field` takes up to its size of the block's data; `name` is the block's, for a reason.
SettingsError decodeCopyBlock(SettingsBytes block, const char* name, std::span<std::uint8_t> field);
SettingsError decodePortBlock(SettingsBytes block, std::uint8_t modelCode, CaptureSettings& settings);
SettingsError decodeVariantBlock(SettingsBytes block, std::uint8_t layoutSelector);
SettingsError decodeMarkedBlock(SettingsBytes block, std::uint16_t groupAMark);
SettingsError decodeCountedList(SettingsBytes block, const char* name, std::uint32_t entrySize);
SettingsError decodeGroupA(SettingsBytes group, CaptureSettings& settings);
// Group B stores nothing; its blocks are checked all the same.
SettingsError decodeGroupB(SettingsBytes block);

}  // namespace morvatix
