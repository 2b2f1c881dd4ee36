/*
 * Keeps the notes of temporary outputs in a fixed array of slots, each guarded by an atomic state.
 * noteTemporary claims a free slot, fills it and only then publishes it as noted.
 * removeEveryTemporary scans up to the highest slot ever used and acts only on published notes, so
 * it needs no lock and no allocation. The same code also makes the unique names those temporary
 * files are given.
 */
#include "platform/temporary_registry.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace morvatix {

namespace {

// A slot is free, being filled or emptied, or holds a file's note.
enum SlotState : int { kFree = 0, kBusy = 1, kNoted = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    std::intptr_t folder = -1;
    char name[kTemporaryNameCapacity] = {};
};

// Static storage: nothing to allocate when a note is made, nothing destroyed while a handler reads.
Slot slots[kMostTemporaries];
// The count is only ever raised; a forgotten slot stays below it as free.
std::atomic<std::size_t> slotsInUse{0};  // slots from 0 below this may be noted

std::timed_mutex* const kLock = new std::timed_mutex;  // never destroyed: an interruption may hold it at exit

std::atomic<std::uint64_t> nameCounter{0};

constexpr char kMark[] = "morvatix-unfinished-";

// Eight hexadecimal digits that differ between processes and between calls.
std::string uniqueDigits()
{
    // The steady clock, a per-process counter and a stack address are mixed together, and only the
    // low 32 bits become digits.
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t mixed = now ^ (nameCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                          reinterpret_cast<std::uintptr_t>(&mixed);
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9ull;
    mixed ^= mixed >> 32;
    std::string digits(8, '0');
    // The lowest four bits come first: the string's first digit holds the lowest nibble.
    for (char& digit : digits) {
        digit = "0123456789abcdef"[mixed & 0xF];
        mixed >>= 4;
    }
    return digits;
}

}  // namespace

std::timed_mutex& temporaryLock()
{
    return *kLock;
}

int noteTemporary(std::intptr_t folder, const std::string& name)
{
    if (name.size() >= kTemporaryNameCapacity) {
        return -1;
    }
    for (std::size_t index = 0; index < kMostTemporaries; ++index) {
        Slot& slot = slots[index];
        int expected = kFree;
        // The swap from free to busy gives this caller sole use of the slot; a busy or noted slot
        // is passed over.
        if (!slot.state.compare_exchange_strong(expected, kBusy)) {
            continue;
        }
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        std::size_t inUse = slotsInUse.load();
        // slotsInUse is raised to index + 1 unless another caller has already raised it past that.
        // Filling slot 5 while it is 3 makes it 6.
        while (inUse <= index && !slotsInUse.compare_exchange_weak(inUse, index + 1)) {
        }
        // The state is stored last, so a scan never sees a half-written name as noted.
        slot.state.store(kNoted);
        return static_cast<int>(index);
    }
    return -1;
}

void forgetTemporary(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < kMostTemporaries) {
        slots[slot].state.store(kFree);
    }
}

void removeEveryTemporary(void (*remove)(std::intptr_t folder, const char* name))
{
    const std::size_t inUse = slotsInUse.load();
    for (std::size_t index = 0; index < inUse; ++index) {
        // Busy slots are skipped because their names may still be incomplete.
        if (slots[index].state.load() == kNoted) {
            remove(slots[index].folder, slots[index].name);
        }
    }
}

std::string temporaryNameBeside(const std::string& path, const char* separators, std::size_t longestName,
                                std::size_t longestPath)
{
    const std::size_t separator = path.find_last_of(separators);
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::string digits = uniqueDigits();
    const std::size_t markLength = sizeof kMark - 1 + digits.size();
    // Example: "out/night.txt" with "/" has the 9-character name "night.txt". The mark adds a dot
    // and 28 characters, so it is appended when the name limit allows 38 and the path limit allows
    // 42.
    if (path.size() - nameStart + 1 + markLength <= longestName && path.size() + 1 + markLength <= longestPath) {
        return path + "." + kMark + digits;
    }
    // Otherwise the mark alone replaces the name, in the same folder.
    return path.substr(0, nameStart) + kMark + digits;
}

}  // namespace morvatix
