// The few operating-system services the program needs: the three file-name
// operations, the local clock, a file's date and reading a capture (output
// files and the process start have headers of their own). One POSIX and one
// Windows implementation stand behind each header. The clock functions may be
// called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace morvatix {

// The longest file name the program handles, as the Windows shell functions do.
constexpr std::size_t kMaxPathLength = 259;

// Removes one pair of enclosing double quotes, if the name has both.
void removeEnclosingQuotes(std::string& path);

// Three rules read a name's ending, each for its own purpose: these two are
// morvatix's (the capture's ".DT" and the report's ".txt", by the system's
// idea of an extension); the exporter names a format by suffixOfPath in
// conversion/formats.h, the same on every system; a capture without extension
// is read as given by the exporter when NAME.DT does not exist
// (formExportedCapturePath in cli/capture_names.h).

// Appends `extension` when the last path component has none. False, with the
// name unchanged, when the result would be longer than kMaxPathLength.
bool addExtension(std::string& path, const char* extension);

// Replaces the last path component's extension (or appends when it has none).
// False, with the name unchanged, when the result would be too long.
bool renameExtension(std::string& path, const char* extension);

struct LocalTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
};

LocalTime readLocalTime();

// The cores this process may run on (a process confined to one by its affinity
// has one, whatever the machine has); 0 when that cannot be told.
unsigned usableCores();

// The local date and time of a moment in seconds since 1970 (UTC).
LocalTime localTimeAt(std::int64_t epochSeconds);

// Seconds since 1970 of a local date and time (the hour may pass 23); none
// when the system's clock functions cannot express it.
std::optional<std::int64_t> epochSecondsOf(const LocalTime& local);

// A name in the same folder as `path` that differs from its last part only in
// the case of its letters ("night.dt" for "night.DT"); empty when there is none.
std::string nameDifferingInCase(const std::string& path);

// When the file was last written, in seconds since 1970; none when it cannot be asked.
std::optional<std::int64_t> fileModificationTime(const std::string& path);

// A capture opened for reading: measured once, then read front to back with skips.
struct InputFile {
    std::intptr_t handle = -1;
    int systemError = 0;  // the system's code of the last failure; 0 when the file only ended early
};

enum class InputOpenResult {
    ok,
    cannotOpen,  // missing, not permitted, or a folder
    cannotRead,  // cannot be measured: a pipe, a socket, a device without an end
};

// Opens `path` and measures it in 64 bits. Never waits for a writer: a pipe is refused at once.
InputOpenResult openInputFile(const std::string& path, InputFile& file, std::uint64_t& size);

// Reads exactly `count` bytes at the current position; false on a short read or an error.
bool readInputFile(InputFile& file, void* bytes, std::size_t count);

bool seekInputFile(InputFile& file, std::uint64_t offset);

void closeInputFile(InputFile& file);

}  // namespace morvatix
