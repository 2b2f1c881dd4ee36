#include "app/capture_reading.h"

#include <limits>

namespace morvatix {

void printCannotRead(const std::string& inputPath, std::FILE* console)
{
    std::fprintf(console, "Cannot read file \"%s\"\n", inputPath.c_str());
}

bool readCapture(const std::string& inputPath, std::FILE* console, OpenedCapture& capture)
{
    switch (openCaptureSource(inputPath, capture.source)) {
    case InputOpenResult::ok:
        break;
    case InputOpenResult::cannotOpen:
        std::fprintf(console, "Cannot open file \"%s\"\n", inputPath.c_str());
        return false;
    case InputOpenResult::cannotRead:
        printCannotRead(inputPath, console);
        return false;
    }
    // A capture's byte count is signed 32-bit in the format: a larger file is not one.
    if (capture.source.size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        printCannotRead(inputPath, console);
        return false;
    }
    switch (readCaptureContainer(capture.source, capture.settings, capture.slotArray, capture.error)) {
    case ContainerResult::ok:
        return true;
    case ContainerResult::dataError:
        std::fprintf(console, "Data error \"%s\"\n", inputPath.c_str());
        return false;
    case ContainerResult::readError:
        printCannotRead(inputPath, console);
        return false;
    case ContainerResult::memoryError:
        std::fputs("Memory allocation error\n", console);
        return false;
    }
    return false;
}

}  // namespace morvatix
