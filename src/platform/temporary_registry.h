// The temporary output files that exist now, for their removal when the
// process is interrupted or ends abnormally. A file is made and noted, put in
// place and forgotten, or removed and forgotten, under the lock. An
// interruption takes the lock, removes every file and keeps the lock until the
// process ends, so that no temporary file is made or put in place after it.
//
// The notes are fixed slots of plain bytes, so that a fault handler, which may
// take no lock, can still read them and remove the files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvatix {

// More than any batch runs at once: each conversion has one temporary file at most.
constexpr std::size_t kMostTemporaries = 1024;
constexpr std::size_t kTemporaryNameCapacity = 512;

std::timed_mutex& temporaryLock();

// Notes a file (under the lock held by the caller): the folder it is in, held
// open (POSIX; -1 on Windows, where `name` is the whole path), and its name
// there. The slot's number, or -1 when every slot is taken or the name is too long.
int noteTemporary(std::intptr_t folder, const std::string& name);
void forgetTemporary(int slot);

// Calls remove(folder, name) for every file noted now. Takes no lock and
// allocates nothing: a fault handler may call it.
void removeEveryTemporary(void (*remove)(std::intptr_t folder, const char* name));

// How long an interruption waits for the lock before it removes the files
// without it (a thread that faulted while holding it never lets go).
constexpr std::chrono::seconds kTemporaryLockPatience{2};

// "NAME.morvatix-unfinished-XXXXXXXX" beside `path`, or
// "morvatix-unfinished-XXXXXXXX" in its folder when the name or the path would
// grow too long with the mark; the eight digits differ on every call.
// `separators`: the characters that end a folder's name.
std::string temporaryNameBeside(const std::string& path, const char* separators, std::size_t longestName,
                                std::size_t longestPath);

}  // namespace morvatix
