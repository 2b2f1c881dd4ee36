// The temporary output files that exist now, for the removal on interruption.
// Every change is made under the lock. An interruption takes the lock, removes
// every file and keeps the lock until the process ends, so that no temporary
// file is made or put in place after it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace morvatix {

struct TemporaryRegistry {
    std::mutex lock;
    std::vector<std::string> paths;
};

TemporaryRegistry& temporaryRegistry();

// Notes `path` (under the lock held by the caller); false when there is no memory to note it.
bool noteTemporary(TemporaryRegistry& registry, const std::string& path);
void forgetTemporary(TemporaryRegistry& registry, const std::string& path);

// "NAME.morvatix-unfinished-XXXXXXXX" beside `path`, or
// "morvatix-unfinished-XXXXXXXX" in its folder when the name or the path would
// grow too long with the mark; the eight digits differ on every call.
// `separators`: the characters that end a folder's name.
std::string temporaryNameBeside(const std::string& path, const char* separators, std::size_t longestName,
                                std::size_t longestPath);

}  // namespace morvatix
