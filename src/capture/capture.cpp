/*
 * Opens a capture from a path or from bytes in memory and runs the container walk over it,
 * refusing or salvaging a capture cut short as the caller asks. The outcome is always a
 * CaptureOpening: either a usable capture, or a problem kind with the walk's error, the system's
 * code, or a fixed reason when the system gave no code.
 */
#include "capture/capture.h"

#include <limits>

namespace morvatix {

namespace {

// A capture's byte count is signed 32-bit in the format: a larger file is not one.
constexpr std::uint64_t kLargestCapture = std::numeric_limits<std::int32_t>::max();

CaptureOpening readContainer(CaptureSource source, CutShort cutShort)
{
    CaptureOpening opening;
    // The size check runs before any byte is read. A file of 2,147,483,648 bytes is one past the
    // signed 32-bit maximum, so it is refused.
    if (source.size > kLargestCapture) {
        opening.problem = CaptureProblem::cannotRead;
        opening.reason = "it is larger than a capture can be (2 GiB)";
        return opening;
    }
    // The source is moved into the opening before the walk, so the walk reads the very source the
    // caller receives.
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
        // Only a read failure carries the file's system code; a malformed capture is described by
        // `error` alone.
        opening.systemError = capture.source.file.systemError;
        break;
    }
    return opening;
}

}  // namespace

CaptureOpening openCapture(const std::string& path, CutShort cutShort)
{
    CaptureSource source;
    const InputOpenResult opened = openCaptureSource(path, source);
    if (opened == InputOpenResult::ok) {
        return readContainer(std::move(source), cutShort);
    }
    CaptureOpening opening;
    opening.problem = opened == InputOpenResult::cannotOpen ? CaptureProblem::cannotOpen : CaptureProblem::cannotRead;
    opening.systemError = source.file.systemError;
    // A capture that cannot be read but has no system code gets a fixed reason, so the user still
    // learns why.
    if (opening.problem == CaptureProblem::cannotRead && opening.systemError == 0) {
        opening.reason = "it is not a file of known length (a pipe or a socket)";
    }
    return opening;
}

CaptureOpening openCaptureInMemory(std::span<const std::uint8_t> bytes, CutShort cutShort)
{
    return readContainer(memoryCaptureSource(bytes), cutShort);
}

}  // namespace morvatix
