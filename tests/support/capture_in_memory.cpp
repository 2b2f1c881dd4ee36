/*
 * Opens a capture image the way the programs open a file, and converts it into a string the way
 * they convert into a file. readCaptureInMemory keeps its exact-size copy of the image in the same
 * object as the capture that reads from it, so both live as long as each other. convertInMemory
 * opens the image first, takes the settings from that capture, writes, and then finishes the
 * output.
 */
#include "capture_in_memory.h"

#include <gtest/gtest.h>

namespace morvatix::testing {

std::unique_ptr<CaptureInMemory> readCaptureInMemory(const Bytes& image)
{
    auto capture = std::make_unique<CaptureInMemory>();
    capture->image = exactCopy(image);
    CaptureOpening opening = openCaptureInMemory(std::span<const std::uint8_t>(capture->image.get(), image.size()));
    capture->problem = opening.problem;
    capture->error = opening.error;
    capture->capture = std::move(opening.capture);
    return capture;
}

ConvertedInMemory convertInMemory(const OutputFormat& format, const Bytes& image, FormatContext context,
                                  std::size_t limit, std::uint32_t bufferSlots)
{
    const auto capture = readCaptureInMemory(image);
    EXPECT_EQ(capture->problem, CaptureProblem::none);
    ConvertedInMemory converted;
    context.settings = capture->capture.settings;
    Output output = memoryOutput(converted.bytes, limit);
    converted.outcome = writeFormat(format, capture->capture, context, output, converted.counts, bufferSlots);
    // A failure reported only when the output is finished still fails the conversion, but it
    // replaces only a written outcome, so an earlier, more specific outcome stays.
    if (!finishOutput(output) && converted.outcome == WriteOutcome::written) {
        converted.outcome = WriteOutcome::writeFailed;
    }
    return converted;
}

}  // namespace morvatix::testing
