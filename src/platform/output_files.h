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
};

// What stands under an output's name now; a link is not followed, because the
// rename replaces the link itself.
enum class OutputPathKind { absent, regularFile, readOnlyFile, link, directory, other };

OutputPathKind outputPathKind(const std::string& path);

// A new temporary file beside `path`, named so that a user who finds one knows
// what it is ("NAME.morvatix-unfinished-XXXXXXXX"); it takes the permissions of
// an existing regular file of that name. False when it cannot be created.
bool createTemporaryOutput(const std::string& path, OutputHandle& file, std::string& temporaryPath);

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

inline bool isSameFile(const FileIdentity& first, const FileIdentity& second)
{
    return (!first.entry.empty() && first.entry == second.entry) ||
           (first.exists && second.exists && first.device == second.device && first.file == second.file);
}

}  // namespace morvatix
