// Where the slots of the one MOND chunk taken lie in the capture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvatix {

constexpr std::uint32_t kSlotSize = 32;
constexpr std::uint32_t kMaxSlotsOfRecord = 3;

struct MonitorSlotArray {
    bool taken = false;               // a MOND chunk was taken, possibly with no whole slot
    std::uint32_t slotCount = 0;
    std::uint64_t firstSlotOffset = 0;  // in the capture
};

}  // namespace morvatix
