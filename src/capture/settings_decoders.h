// Decoders of the DINF settings body. Each takes the bytes from a block's
// first byte to the end of the enclosing group or block, and reads nothing
// outside them. They return 0, or kMalformedSettings and nothing more; they
// never print.
#pragma once

#include "capture/capture_settings.h"

#include <cstdint>
#include <span>

namespace morvatix {

constexpr std::int32_t kMalformedSettings = -104;

using SettingsBytes = std::span<const std::uint8_t>;

// `field` takes up to its size of the block's data.
std::int32_t decodeCopyBlock(SettingsBytes block, std::span<std::uint8_t> field);
std::int32_t decodePortBlock(SettingsBytes block, std::uint8_t modelCode, CaptureSettings& settings);
std::int32_t decodeVariantBlock(SettingsBytes block, std::uint8_t layoutSelector, CaptureSettings& settings);
std::int32_t decodeMarkedBlock(SettingsBytes block, std::uint16_t groupAMark, CaptureSettings& settings);
// `field` takes up to two entries of the list.
std::int32_t decodeCountedList(SettingsBytes block, std::uint32_t entrySize, std::span<std::uint8_t> field);
std::int32_t decodeGroupA(SettingsBytes group, CaptureSettings& settings);
std::int32_t decodeGroupB(SettingsBytes block, CaptureSettings& settings);

}  // namespace morvatix
