/*
 * Looks for a sibling of a file whose name is spelt the same apart from letter case, as a hint. It
 * walks the path's folder, or the current one, in directory order and compares each name with
 * ASCII-only case folding. It returns the first name that differs from the given one, keeping the
 * given folder prefix.
 */
#include "platform/platform.h"

#include <filesystem>
#include <system_error>

namespace morvatix {

namespace {

// A folder of more names than this is not searched: the hint is not worth a long wait.
constexpr unsigned kMostNamesLookedAt = 100'000;

bool sameLetters(const std::string& first, const std::string& second)
{
    // Only A–Z are folded; every other byte, including each byte of a multi-byte character, must
    // match exactly.
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t index = 0; index < first.size(); ++index) {
        const auto lower = [](char character) {
            return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
        };
        if (lower(first[index]) != lower(second[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string nameDifferingInCase(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path given(path);
    const std::string name = given.filename().string();
    const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
    // A path ending in a separator has an empty last part and finds nothing.
    if (name.empty()) {
        return "";
    }
    fs::directory_iterator entries(folder, error);
    unsigned looked = 0;
    // An error opening or advancing the listing ends the search with no result, and so does
    // reaching the limit.
    for (; !error && entries != fs::directory_iterator() && looked < kMostNamesLookedAt; entries.increment(error)) {
        ++looked;
        const std::string other = entries->path().filename().string();
        // The name itself is skipped. For "data/night.DT" beside "data/night.dt" the result is
        // "data/night.dt".
        if (other != name && sameLetters(other, name)) {
            return given.has_parent_path() ? (given.parent_path() / other).string() : other;
        }
    }
    return "";
}

}  // namespace morvatix
