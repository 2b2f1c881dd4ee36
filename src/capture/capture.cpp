#include "capture/capture.h"

#include <limits>

namespace morvatix {

namespace {

// A capture's byte count is signed 32-bit in the format: a larger file is not one.
constexpr std::uint64_t kLargestCapture = std::numeric_limits<std::int32_t>::max();

CaptureOpening readContainer(CaptureSource source, CutShort cutShort)
{
    CaptureOpening opening;
    if (source.size > kLargestCapture) {
        opening.problem = CaptureProblem::cannotRead;
        return opening;
    }
    opening.capture.source = std::move(source);
    Capture& capture = opening.capture;
    const ContainerResult result =
        cutShort == CutShort::salvaged
            ? readCaptureContainerCutShort(capture.source, capture.settings, capture.slotArray, opening.error,
                                           opening.cut)
            : readCaptureContainer(capture.source, capture.settings, capture.slotArray, opening.error);
    switch (result) {
    case ContainerResult::ok:
        break;
    case ContainerResult::dataError:
        opening.problem = CaptureProblem::malformed;
        break;
    case ContainerResult::readError:
        opening.problem = CaptureProblem::cannotRead;
        break;
    }
    return opening;
}

}  // namespace

CaptureOpening openCapture(const std::string& path, CutShort cutShort)
{
    CaptureSource source;
    switch (openCaptureSource(path, source)) {
    case InputOpenResult::ok:
        return readContainer(std::move(source), cutShort);
    case InputOpenResult::cannotOpen:
        return CaptureOpening{CaptureProblem::cannotOpen, {}, {}, {}};
    case InputOpenResult::cannotRead:
        break;
    }
    return CaptureOpening{CaptureProblem::cannotRead, {}, {}, {}};
}

CaptureOpening openCaptureInMemory(std::span<const std::uint8_t> bytes, CutShort cutShort)
{
    return readContainer(memoryCaptureSource(bytes), cutShort);
}

}  // namespace morvatix
