/*
 * Opens a capture and reads its container, turning each failure into the console message that
 * names the file. On a data error, `capture.error` keeps what was broken, for callers that explain
 * it.
 */
#include "app/capture_reading.h"

#include <limits>

namespace morvatix {

bool readCapture(const std::string& inputPath, Console console, OpenedCapture& capture)
{
    // Each open failure has its own message, and nothing else is read after one.
    switch (openCaptureSource(inputPath, capture.source)) {
    case InputOpenResult::ok:
        break;
    case InputOpenResult::cannotOpen:
        sayNamed(console, "Cannot open file ", inputPath);
        return false;
    case InputOpenResult::cannotRead:
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    }
    // A capture's byte count is signed 32-bit in the format: a larger file is not one.
    if (capture.source.size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    }
    // Fills the settings and slot array from the still-open source; the source stays open in
    // `capture` for the later record walk.
    switch (readCaptureContainer(capture.source, capture.settings, capture.slotArray, capture.error)) {
    case ContainerResult::ok:
        return true;
    case ContainerResult::dataError:
        sayNamed(console, "Data error ", inputPath);
        return false;
    case ContainerResult::readError:
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    case ContainerResult::memoryError:
        say(console, "Memory allocation error\n");
        return false;
    }
    // Reached only for a result outside the listed cases.
    return false;
}

}  // namespace morvatix
