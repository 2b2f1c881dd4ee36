#include "capture_in_memory.h"

namespace morvatix::testing {

std::unique_ptr<CaptureInMemory> readCaptureInMemory(const Bytes& image, std::uint32_t bufferSlots)
{
    auto capture = std::make_unique<CaptureInMemory>();
    capture->image = exactCopy(image);
    capture->source = memoryCaptureSource(std::span<const std::uint8_t>(capture->image.get(), image.size()));
    capture->result =
        readCaptureContainer(capture->source, capture->settings, capture->slotArray, capture->error, bufferSlots);
    return capture;
}

}  // namespace morvatix::testing
