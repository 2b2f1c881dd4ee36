/*
 * Implements the platform functions with POSIX calls. Extension edits find the last component by
 * the final '/' and its extension by the final dot inside that component. Each clock conversion
 * runs localtime_r or mktime while holding clockLock, because both read the shared time-zone
 * state. A capture is opened as a descriptor and measured once by seeking to its end and back. It
 * is then read and repositioned through that same descriptor until closeInputFile.
 */
#include "platform/platform.h"

#include "platform/broken_down_time.h"

#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace morvatix {

namespace {

// Index of the extension's dot in the last component, or npos.
std::string::size_type extensionStart(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto componentStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot at the very start of the component still counts. For ".profile" the extension starts
    // at 0, so addExtension leaves the name alone and renameExtension replaces the whole name.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < componentStart) {
        return std::string::npos;
    }
    return dot;
}

// The C library's time-zone state is shared by all threads; one at a time reads it.
std::mutex clockLock;

}  // namespace

void removeEnclosingQuotes(std::string& path)
{
    // A name made only of one '"' is both front and back, so it ends up empty.
    if (!path.empty() && path.front() == '"' && path.back() == '"') {
        path.pop_back();
        if (!path.empty()) {
            path.erase(0, 1);
        }
    }
}

bool addExtension(std::string& path, const char* extension)
{
    // A name that already has an extension is accepted unchanged, whatever its length.
    if (extensionStart(path) != std::string::npos) {
        return true;
    }
    if (path.size() + std::strlen(extension) > kMaxPathLength) {
        return false;
    }
    path += extension;
    return true;
}

bool renameExtension(std::string& path, const char* extension)
{
    const auto dot = extensionStart(path);
    // The stem is the length that is kept: everything before the dot, or the whole name. For
    // "logs/night.DT" and ".txt" the stem is 10, and the result "logs/night.txt" has 14
    // characters.
    const auto stem = dot == std::string::npos ? path.size() : dot;
    if (stem + std::strlen(extension) > kMaxPathLength) {
        return false;
    }
    path.erase(stem);
    path += extension;
    return true;
}

LocalTime readLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The lock is taken after std::time, which needs no time-zone state, so only the conversion is
    // serialised.
    const std::lock_guard<std::mutex> held(clockLock);
    localtime_r(&now, &local);
    return localTimeOf(local);
}

LocalTime localTimeAt(std::int64_t epochSeconds)
{
    const auto moment = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    const std::lock_guard<std::mutex> held(clockLock);
    localtime_r(&moment, &local);
    return localTimeOf(local);
}

std::optional<std::int64_t> epochSecondsOf(const LocalTime& local)
{
    std::tm fields = brokenDownTimeOf(local);
    const std::lock_guard<std::mutex> held(clockLock);
    const std::time_t seconds = std::mktime(&fields);
    // mktime normalises fields that are out of range, which is how an hour past 23 rolls into the
    // next day. Only its failure value -1 gives none.
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> fileModificationTime(const std::string& path)
{
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtime);
}

InputOpenResult openInputFile(const std::string& path, InputFile& file, std::uint64_t& size)
{
    file = InputFile{};
    size = 0;
    struct stat info {};
    // The name is looked at first, so a folder, pipe or socket is refused without ever being
    // opened. A failed stat falls through, and open reports the error.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            file.systemError = EISDIR;
            return InputOpenResult::cannotOpen;
        }
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
            return InputOpenResult::cannotRead;
        }
    }
    // Not waiting in the open keeps a pipe that took the name's place since the look above from hanging us.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        file.systemError = errno;
        return InputOpenResult::cannotOpen;
    }
    file.handle = descriptor;
    // The type is checked again on the open descriptor, since the name may now lead somewhere
    // other than what stat saw.
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        closeInputFile(file);
        file.systemError = error;
        return InputOpenResult::cannotOpen;
    }
    // Once the file is known to be neither a pipe nor a socket, O_NONBLOCK is cleared so later
    // reads wait as usual. The size is the offset of the end, and the position goes back to 0
    // before the first read.
    const int flags = fcntl(descriptor, F_GETFL);
    const off_t end = lseek(descriptor, 0, SEEK_END);
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 || end < 0 || lseek(descriptor, 0, SEEK_SET) != 0) {
        closeInputFile(file);
        return InputOpenResult::cannotRead;
    }
    size = static_cast<std::uint64_t>(end);
    return InputOpenResult::ok;
}

bool readInputFile(InputFile& file, void* bytes, std::size_t count)
{
    auto* out = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = read(static_cast<int>(file.handle), out, count);
        // A read interrupted by a signal before any byte arrived is retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended, and systemError 0 tells that apart from an error. Asking for
        // 10 bytes with 4 left reads 4, then gets 0 and returns false.
        if (got <= 0) {
            file.systemError = got < 0 ? errno : 0;
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool seekInputFile(InputFile& file, std::uint64_t offset)
{
    // Offsets above INT64_MAX would turn negative as off_t, so they are refused. Success needs
    // lseek to land exactly on the offset.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           lseek(static_cast<int>(file.handle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

void closeInputFile(InputFile& file)
{
    if (file.handle >= 0) {
        close(static_cast<int>(file.handle));
        file.handle = -1;
    }
}

unsigned usableCores()
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // On Linux the affinity mask decides, so a process pinned to 2 of 8 cores gets 2. Elsewhere,
    // or when the mask cannot be read, hardware_concurrency is used, which may be 0.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace morvatix
