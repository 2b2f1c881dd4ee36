// Opens a capture image as the programs open a file, and converts it into
// memory as they convert into a file: the container first, then the records
// through the slot buffer, from the same bytes.
#pragma once

#include "capture/capture.h"
#include "capture/record_walk.h"
#include "capture_writer.h"
#include "conversion/conversion.h"
#include "conversion/formats.h"

#include <memory>

namespace morvatix::testing {

struct CaptureInMemory {
    std::unique_ptr<std::uint8_t[]> image;  // exact size, so a read past the end shows under the sanitizers
    CaptureProblem problem = CaptureProblem::none;
    ContainerError error;
    Capture capture;
};

std::unique_ptr<CaptureInMemory> readCaptureInMemory(const Bytes& image);

// The time the report's first line shows in the tests.
inline const LocalTime kFixedTime{2024, 3, 7, 14, 5, 9};

struct ConvertedInMemory {
    WriteOutcome outcome = WriteOutcome::written;
    std::string bytes;
    RecordCounts counts;
};

// `context` without its settings, which come from the capture. `limit` makes
// the output refuse bytes past it, like a full disk; `bufferSlots` small makes
// records straddle two fills of the slot buffer.
ConvertedInMemory convertInMemory(const OutputFormat& format, const Bytes& image, FormatContext context = {},
                                  std::size_t limit = SIZE_MAX, std::uint32_t bufferSlots = kSlotBufferSlots);

}  // namespace morvatix::testing
