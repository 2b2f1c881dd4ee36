// The stage both programs share: opening the capture and reading its
// container, printing the stage's failure message.
#pragma once

#include "app/console.h"
#include "capture/capture_container.h"

#include <string>

namespace morvatix {

// The capture as the later stages need it: its bytes still open for the record
// walk, the settings and where the slots lie. Closes the file when it goes.
struct OpenedCapture {
    CaptureSource source;
    CaptureSettings settings;
    MonitorSlotArray slotArray;
    ContainerError error;  // what a data error broke

    OpenedCapture() = default;
    OpenedCapture(const OpenedCapture&) = delete;
    OpenedCapture& operator=(const OpenedCapture&) = delete;
    ~OpenedCapture() { closeCaptureSource(source); }
};

// Opens `inputPath` and reads its container. On failure the message of what
// failed is on `console` and the result is false.
bool readCapture(const std::string& inputPath, Console console, OpenedCapture& capture);

}  // namespace morvatix
