// Reads a capture image as the programs read a file: the container first,
// then the records through the slot buffer, from the same bytes.
#pragma once

#include "capture/capture_container.h"
#include "capture_writer.h"

#include <memory>

namespace morvatix::testing {

struct CaptureInMemory {
    std::unique_ptr<std::uint8_t[]> image;  // exact size, so a read past the end shows under the sanitizers
    CaptureSource source;
    CaptureSettings settings;
    MonitorSlotArray slotArray;
    ContainerError error;
    ContainerResult result = ContainerResult::ok;
};

// `bufferSlots` small makes records straddle two buffer fills.
std::unique_ptr<CaptureInMemory> readCaptureInMemory(const Bytes& image,
                                                     std::uint32_t bufferSlots = kSlotBufferSlots);

}  // namespace morvatix::testing
