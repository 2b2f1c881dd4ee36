// Output files, written whole or not at all: the bytes go to a temporary file
// beside the output's name, which takes the name by a rename only when it is
// finished. An interrupted run removes its temporary files (see
// prepareProcess). Outputs that are not regular files (standard output, a FIFO,
// a device) are written directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvatix {

struct OutputHandle {
    std::intptr_t handle = -1;
    std::uint32_t finalPermissions = 0;  // of a temporary file, given when it is put in place (POSIX)
};

// What stands under an output's name now. A link is replaced by the rename,
// not followed, unless it leads to a FIFO or a device (/dev/stdout): then the
// output is that (`other`).
enum class OutputPathKind { absent, regularFile, readOnlyFile, link, directory, other };

OutputPathKind outputPathKind(const std::string& path);

// A new temporary file beside `path`, named so that a user who finds one knows
// what it is ("NAME.morvatix-unfinished-XXXXXXXX"), readable by its owner only
// while it is written. False when it cannot be created, or when `path`'s name
// is too long to be put in place.
bool createTemporaryOutput(const std::string& path, OutputHandle& file, std::string& temporaryPath);

// Gives a temporary file, before it is put in place, the permissions of the
// file it replaces (without set-user and set-group bits), or those of a new file.
bool grantFinalPermissions(OutputHandle& file);

// Reads the process's permission mask once; the process start does it before any thread runs.
void notePermissionMask();

// Puts the finished temporary file in place under `path`, replacing what was
// there; on failure the temporary file is removed and the old one stays.
bool putTemporaryInPlace(const std::string& temporaryPath, const std::string& path);

void removeTemporaryOutput(const std::string& temporaryPath);

// An existing output that is not a regular file (a FIFO or a device), opened for writing as it is.
bool openDirectOutput(const std::string& path, OutputHandle& file);

// Standard output, taking bytes unchanged (no line-end translation). It is never closed.
OutputHandle standardOutputHandle();

// Writes all `count` bytes; false when the output took fewer.
bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count);

// Lets the system drop its cached copy of the file that `path` names now
// (which stays as it is on the disk): the output that will replace it then
// takes the memory that copy held, not more.
void dropCachedCopy(const std::string& path);

// Has the system start writing the first `count` bytes of the file to its disk
// now, while more are written: a file that replaces another is then not
// flushed all at once when it is put in place. Does nothing where the system
// cannot be asked.
void startWritingToDisk(OutputHandle& file, std::uint64_t count);

// False when the close reports a failure (bytes the system held may be lost).
bool closeOutput(OutputHandle& file);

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

// The identity of what stands under the name itself (a link is not followed); no entry.
FileIdentity entryIdentityOf(const std::string& path);

inline bool isSameFile(const FileIdentity& first, const FileIdentity& second)
{
    return (!first.entry.empty() && first.entry == second.entry) ||
           (first.exists && second.exists && first.device == second.device && first.file == second.file);
}

}  // namespace morvatix
