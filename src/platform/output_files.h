// Output files, written whole or not at all, where their names point: the
// bytes go to a temporary file, which becomes the output only when it is
// finished. A name that is a link stands for the file it leads to, and the
// link stays. The finished file is renamed over the old one when that keeps
// everything the old one had; otherwise (more than one name, another owner or
// group, a mounted file, a folder we may not write in) its bytes are copied
// into the old file, which keeps its identity. An interrupted run removes its
// temporary files (see prepareProcess). Outputs that are not regular files
// (standard output, a FIFO, a device) are written directly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace morvatix {

struct OutputHandle {
    std::intptr_t handle = -1;
};

// What stands under an output's name now; `link` is a link to a regular file
// or to nothing, `other` a FIFO or a device, also through a link.
enum class OutputPathKind { absent, regularFile, link, directory, other };

OutputPathKind outputPathKind(const std::string& path);

// How a finished output takes its name.
enum class Placement {
    direct,  // the bytes went straight into what the name stands for
    rename,  // the temporary file beside the target is renamed over it
    copyIn,  // the temporary file's bytes are copied into the existing file
};

// An output file while it is made.
struct PendingFile {
    OutputHandle file;  // where the bytes go: the temporary file, or the output itself (direct)
    Placement placement = Placement::direct;
    std::string target;  // the file the name stands for, links followed
    std::intptr_t folder = -1;    // the temporary file's folder, held open (POSIX)
    std::string temporaryName;    // in that folder (the whole path on Windows); empty: none
    int temporarySlot = -1;       // its note for an interruption
    std::intptr_t existing = -1;  // copyIn: the old file, held open for writing
    std::intptr_t targetFolder = -1;  // rename: the target's folder, held open (POSIX)
    std::string targetName;           // rename: the target's name in it
    std::uint32_t finalPermissions = 0;
};

enum class PendingResult {
    ok,
    cannotCreate,  // `error` says why
    protectedFile,  // an existing file that begins with the bytes to keep
};

// Prepares the output `path`. `keep`: an existing file that begins with these
// bytes is never replaced or written into. `error`: the system's code of a failure.
PendingResult openPendingFile(const std::string& path, std::span<const std::uint8_t> keep, PendingFile& pending,
                              int& error);

// Puts a finished temporary file in place (by its placement), or, for a direct
// output, only closes it. The temporary file is removed in every case.
PendingResult placePendingFile(PendingFile& pending, std::span<const std::uint8_t> keep, int& error);

// Gives up an output: the temporary file is removed, an old file stays as it was.
void discardPendingFile(PendingFile& pending);

// Standard output, taking bytes unchanged (no line-end translation). It is never
// closed. False, with `error` set, when it was closed when the process started.
bool standardOutputHandle(OutputHandle& file, int& error);

// Writes all `count` bytes; false, with `error` set, when the output took fewer.
bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count, int& error);

// Whether `error` means that the reader of a pipe went away.
bool isClosedPipe(int error);

// Lets the system drop its cached copy of the file a pending output replaces
// (which stays as it is on the disk): the output that will replace it then
// takes the memory that copy held, not more.
void dropCachedCopy(const PendingFile& pending);

// Has the system start writing the first `count` bytes of the file to its disk
// now, while more are written: a file that replaces another is then not
// flushed all at once when it is put in place. Does nothing where the system
// cannot be asked.
void startWritingToDisk(OutputHandle& file, std::uint64_t count);

// The file a name really stands for: its folder's real path with the name
// (compared without case on Windows), and the file's own identity where it
// exists, links followed.
struct FileIdentity {
    std::string entry;  // empty for standard output
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

FileIdentity fileIdentityOf(const std::string& path);
FileIdentity standardOutputIdentity();

inline bool isSameFile(const FileIdentity& first, const FileIdentity& second)
{
    return (!first.entry.empty() && first.entry == second.entry) ||
           (first.exists && second.exists && first.device == second.device && first.file == second.file);
}

// Where each file of a list first appears, by either key isSameFile compares,
// so that a look-up is logarithmic however long the list.
struct FileIndex {
    std::map<std::string, std::size_t> byEntry;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> byIdentity;

    void add(const FileIdentity& file, std::size_t index)
    {
        if (!file.entry.empty()) {
            byEntry.emplace(file.entry, index);  // an earlier index stays
        }
        if (file.exists) {
            byIdentity.emplace(std::pair(file.device, file.file), index);
        }
    }

    // The first index whose file is the same file as `file`; SIZE_MAX when none is.
    std::size_t first(const FileIdentity& file) const
    {
        std::size_t found = SIZE_MAX;
        if (const auto at = byEntry.find(file.entry); !file.entry.empty() && at != byEntry.end()) {
            found = at->second;
        }
        if (const auto at = byIdentity.find(std::pair(file.device, file.file)); file.exists && at != byIdentity.end()) {
            found = std::min(found, at->second);
        }
        return found;
    }
};

// One line of the system's own words for an error code ("Permission denied").
std::string systemErrorText(int error);

// Whether `error` means that the process or the system ran out of descriptors or memory.
bool isResourceShortage(int error);

// Reads the process's permission mask once; the process start does it before any thread runs.
void notePermissionMask();

// The process start found standard output closed and put the null device in its place.
void noteStandardOutputClosed();

}  // namespace morvatix
