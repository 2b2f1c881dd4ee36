#include "platform/temporary_registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

namespace morvatix {

namespace {

// Made once and never destroyed: an interruption may use it while the process ends.
TemporaryRegistry* const kRegistry = new TemporaryRegistry;

std::atomic<std::uint64_t> nameCounter{0};

constexpr char kMark[] = "morvatix-unfinished-";

// Eight hexadecimal digits that differ between processes and between calls.
std::string uniqueDigits()
{
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t mixed = now ^ (nameCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                          reinterpret_cast<std::uintptr_t>(&mixed);
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9ull;
    mixed ^= mixed >> 32;
    std::string digits(8, '0');
    for (char& digit : digits) {
        digit = "0123456789abcdef"[mixed & 0xF];
        mixed >>= 4;
    }
    return digits;
}

}  // namespace

TemporaryRegistry& temporaryRegistry()
{
    return *kRegistry;
}

bool noteTemporary(TemporaryRegistry& registry, const std::string& path)
{
    try {
        registry.paths.push_back(path);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void forgetTemporary(TemporaryRegistry& registry, const std::string& path)
{
    const auto found = std::find(registry.paths.begin(), registry.paths.end(), path);
    if (found != registry.paths.end()) {
        registry.paths.erase(found);
    }
}

std::string temporaryNameBeside(const std::string& path, const char* separators, std::size_t longestName,
                                std::size_t longestPath)
{
    const std::size_t separator = path.find_last_of(separators);
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::string digits = uniqueDigits();
    const std::size_t markLength = sizeof kMark - 1 + digits.size();
    if (path.size() - nameStart + 1 + markLength <= longestName && path.size() + 1 + markLength <= longestPath) {
        return path + "." + kMark + digits;
    }
    return path.substr(0, nameStart) + kMark + digits;
}

}  // namespace morvatix
