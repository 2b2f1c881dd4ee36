// A capture opened and checked: the one owning value the later stages read.
// It holds the open file (or the bytes in memory), the decoded settings and
// where the slots lie; the records are read from it by a record walk.
#pragma once

#include "capture/capture_container.h"
#include "capture/capture_settings.h"
#include "capture/capture_source.h"
#include "capture/monitor_slots.h"

#include <cstdint>
#include <span>
#include <string>

namespace morvatix {

struct Capture {
    CaptureSource source;
    CaptureSettings settings;
    MonitorSlotArray slotArray;

    Capture() = default;
    Capture(Capture&&) = default;
    Capture& operator=(Capture&&) = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
};

// Why a capture could not be opened.
enum class CaptureProblem {
    none,
    cannotOpen,  // missing, not permitted, or a folder
    cannotRead,  // cannot be measured or read, or too large to be a capture
    malformed,   // the container or the settings break a rule; the error says which
};

struct CaptureOpening {
    CaptureProblem problem = CaptureProblem::none;
    ContainerError error;  // for a malformed capture
    ContainerError cut;    // for a capture cut short and salvaged: what was wrong and where
    Capture capture;       // usable when there is no problem
    int systemError = 0;   // the system's code when it could not be opened or read
    const char* reason = nullptr;  // why it cannot be read when the system gave no code
};

// What to do with a capture cut short after its settings.
enum class CutShort { refused, salvaged };

CaptureOpening openCapture(const std::string& path, CutShort cutShort = CutShort::refused);

// The same checks on bytes held in memory (tests and the fuzzer); the bytes must outlive the capture.
CaptureOpening openCaptureInMemory(std::span<const std::uint8_t> bytes, CutShort cutShort = CutShort::refused);

}  // namespace morvatix
