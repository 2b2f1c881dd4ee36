// Where the slots of the one MOND chunk taken lie in the capture, and the
// fixed buffer they are read through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvatix {

constexpr std::uint32_t kSlotSize = 32;
constexpr std::uint32_t kMaxSlotsOfRecord = 3;

// Slots read at a time: 1 MiB, which measured as fast as any larger buffer.
constexpr std::uint32_t kSlotBufferSlots = (1u << 20) / kSlotSize;

struct MonitorSlotArray {
    bool taken = false;               // a MOND chunk was taken, possibly with no whole slot
    std::uint32_t slotCount = 0;
    std::uint64_t firstSlotOffset = 0;  // in the capture
    std::unique_ptr<std::uint8_t[]> buffer;  // none when there is no slot
    std::uint32_t bufferSlots = 0;
};

}  // namespace morvatix
