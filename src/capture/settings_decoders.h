// Decoders of the DINF settings body. Each takes the bytes from a block's
// first byte to the end of the enclosing group or block, and reads nothing
// outside them. Every block is checked, whether or not its bytes are kept.
// They return what was wrong and where, and never print.
#pragma once

#include "capture/capture_settings.h"
#include "capture/capture_source.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvatix {

// Settings bytes left in the capture: the decoders read only the few bytes
// they look at, so a settings area of any declared length takes no memory.
struct SettingsReader {
    CaptureSource* source = nullptr;
    std::uint64_t areaOffset = 0;  // of the area's first byte in the capture
    bool readFailed = false;       // some bytes could not be read; zeros were given for them
};

// A run of settings bytes, used like a span: in memory, or in the capture behind a reader.
struct SettingsBytes {
    const std::uint8_t* bytes = nullptr;  // in memory, unless there is a reader
    SettingsReader* reader = nullptr;
    std::uint64_t start = 0;  // of the first byte, in `bytes` or in the reader's area
    std::size_t length = 0;

    SettingsBytes() = default;
    SettingsBytes(const std::uint8_t* data, std::size_t count) : bytes(data), length(count) {}
    SettingsBytes(std::span<const std::uint8_t> held) : bytes(held.data()), length(held.size()) {}
    SettingsBytes(SettingsReader& from, std::size_t count) : reader(&from), length(count) {}

    std::size_t size() const { return length; }
    // As std::span's: `offset` at most the size, `count` at most what follows it (or all of it).
    SettingsBytes subspan(std::size_t offset, std::size_t count = SIZE_MAX) const;
    SettingsBytes first(std::size_t count) const { return subspan(0, count); }
    // The bytes from `offset` on into `out`; they must lie within.
    void copy(std::size_t offset, std::span<std::uint8_t> out) const;
    std::uint8_t operator[](std::size_t index) const;
    std::uint32_t u32At(std::size_t offset) const;  // little-endian
};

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
