// Walks the chunks of a capture: checks the magic, decodes every DINF chunk
// into the settings and notes where the slots of the one MOND chunk taken lie.
// Only chunk heads and the settings bytes the decoders look at are read; every
// other body is skipped.
#pragma once

#include "capture/capture_settings.h"
#include "capture/capture_source.h"
#include "capture/monitor_slots.h"
#include "capture/settings_decoders.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace morvatix {

enum class ContainerResult {
    ok,
    dataError,    // the capture is malformed; `ContainerError` says how
    readError,    // the capture could not be read as far as it was measured
};

// The rule a malformed capture broke.
enum class ContainerRule {
    none,
    captureTooShort,          // fewer bytes than the magic
    magicDiffers,
    chunkPastEnd,             // a chunk body longer than the bytes after its head
    secondMonitorChunk,
    settingsChunkTooShort,    // L below 4
    settingsLengthTooShort,   // T below 4
    settingsLengthPastChunk,  // T above L
    groupAPastSettingsArea,   // L1 above T - 4
    groupAMalformed,          // `settingsError` says how
    groupBMalformed,          // `settingsError` says how
    modelCodeNot22,
    noSettingsChunk,
    chunkHeadCut,  // fewer bytes at the end than a chunk head (found only when salvaging)
};

struct ContainerError {
    ContainerRule rule = ContainerRule::none;
    std::uint64_t offset = 0;  // of the chunk head, or of the byte the rule is about
    std::uint64_t value = 0;   // the length or code that broke the rule
    std::uint64_t limit = 0;   // what it had to stay within
    SettingsError settingsError;  // for a malformed group; its offset counts from the settings area's first byte
};

// The 16 bytes every capture begins with.
std::span<const std::uint8_t> captureSignature();

// One sentence for a user, e.g. "chunk at byte 4,120 is longer than the bytes after it"; a malformed
// settings group gets what was wrong in it after a colon.
std::string describeContainerError(const ContainerError& error);

ContainerResult readCaptureContainer(CaptureSource& source, CaptureSettings& settings, MonitorSlotArray& slotArray,
                                     ContainerError& error);

// The same for a capture that may be cut short (the analyzer lost power, a
// copy was interrupted): once the settings are read, a chunk longer than the
// bytes after it, or an end inside a chunk head, ends the walk instead of
// failing it; the slots of a MOND chunk cut short are the whole slots it still
// holds. `cut` says what was wrong and where (no rule when nothing was).
ContainerResult readCaptureContainerCutShort(CaptureSource& source, CaptureSettings& settings,
                                             MonitorSlotArray& slotArray, ContainerError& error, ContainerError& cut);

}  // namespace morvatix
