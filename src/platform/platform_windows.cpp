/*
 * Implements the platform functions on Windows. Extension edits go through the shell's Path
 * functions, which work in place on a fixed buffer copied from the string and copied back. The
 * local clock comes straight from GetLocalTime, while conversions of given moments use the 64-bit
 * CRT functions under clockLock. A capture is a CRT descriptor opened in binary mode and measured
 * by seeking to its end and back. It is then read in pieces and repositioned until closeInputFile.
 */
#include "platform/platform.h"

#include "platform/broken_down_time.h"

#include <windows.h>
#include <shlwapi.h>

#include <fcntl.h>
#include <io.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <bit>
#include <mutex>
#include <thread>

namespace morvatix {

namespace {

// The shell functions work in place on a buffer of MAX_PATH characters.
struct PathBuffer {
    // The buffer is one character beyond MAX_PATH and zero-filled, so a copy of at most MAX_PATH
    // characters always stays terminated.
    char text[MAX_PATH + 1] = {};
};

PathBuffer toBuffer(const std::string& path)
{
    PathBuffer buffer;
    // std::string::copy writes no terminator; the zeroed buffer supplies it. A longer name is cut
    // at MAX_PATH characters.
    path.copy(buffer.text, MAX_PATH);
    return buffer;
}

// Characters before the extension that the shell recognises, or the whole name.
std::size_t stemLength(const PathBuffer& buffer)
{
    // PathFindExtensionA points at the extension's dot or at the terminating null. The difference
    // is therefore either the stem's length or the whole name's.
    return static_cast<std::size_t>(PathFindExtensionA(buffer.text) - buffer.text);
}

// The C library's time-zone state is shared by all threads; one at a time reads it.
std::mutex clockLock;

}  // namespace

void removeEnclosingQuotes(std::string& path)
{
    PathBuffer buffer = toBuffer(path);
    // PathUnquoteSpacesA strips the quotes only when the name both starts and ends with one.
    PathUnquoteSpacesA(buffer.text);
    path.assign(buffer.text);
}

bool addExtension(std::string& path, const char* extension)
{
    PathBuffer buffer = toBuffer(path);
    // The stem is shorter than the name exactly when the shell sees an extension. Only then is the
    // length check skipped, since PathAddExtensionA then changes nothing.
    const bool hasExtension = stemLength(buffer) < path.size();
    if (!hasExtension && path.size() + std::strlen(extension) > kMaxPathLength) {
        return false;
    }
    PathAddExtensionA(buffer.text, extension);
    path.assign(buffer.text);
    return true;
}

bool renameExtension(std::string& path, const char* extension)
{
    PathBuffer buffer = toBuffer(path);
    // The old extension is replaced, so only the stem counts. "night.DT" with ".txt" needs 5 + 4 =
    // 9 characters.
    if (stemLength(buffer) + std::strlen(extension) > kMaxPathLength) {
        return false;
    }
    PathRenameExtensionA(buffer.text, extension);
    path.assign(buffer.text);
    return true;
}

LocalTime readLocalTime()
{
    // The time is asked of the system rather than of the C library's time-zone state, so no lock
    // is taken.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    return time;
}

LocalTime localTimeAt(std::int64_t epochSeconds)
{
    const auto moment = static_cast<__time64_t>(epochSeconds);
    std::tm local{};
    const std::lock_guard<std::mutex> held(clockLock);
    // A moment _localtime64_s rejects gives a LocalTime with every field 0.
    if (_localtime64_s(&local, &moment) != 0) {
        return LocalTime{};
    }
    return localTimeOf(local);
}

std::optional<std::int64_t> epochSecondsOf(const LocalTime& local)
{
    std::tm fields = brokenDownTimeOf(local);
    const std::lock_guard<std::mutex> held(clockLock);
    const __time64_t seconds = _mktime64(&fields);
    if (seconds == -1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> fileModificationTime(const std::string& path)
{
    struct __stat64 status{};
    if (_stat64(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtime);
}

namespace {

bool isDirectory(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

InputOpenResult openInputFile(const std::string& path, InputFile& file, std::uint64_t& size)
{
    file = InputFile{};
    size = 0;
    // A folder opens for reading on some systems but is never a capture.
    if (isDirectory(path)) {
        file.systemError = ERROR_DIRECTORY;
        return InputOpenResult::cannotOpen;
    }
    // _O_BINARY hands over the bytes as they are, with no translation of line ends.
    const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        // The library keeps the system's own code beside its errno.
        file.systemError = static_cast<int>(_doserrno);
        return InputOpenResult::cannotOpen;
    }
    file.handle = descriptor;
    const __int64 end = _lseeki64(descriptor, 0, SEEK_END);
    // A descriptor that cannot seek to its end and back is closed and reported as cannotRead.
    if (end < 0 || _lseeki64(descriptor, 0, SEEK_SET) != 0) {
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
        // _read takes an unsigned count but returns an int, so each piece is capped at INT_MAX to
        // keep the returned count representable. A 3 GiB read takes two pieces.
        const unsigned piece = count > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(count);
        const int got = _read(static_cast<int>(file.handle), out, piece);
        if (got <= 0) {
            // Zero is the end of the file and is stored as systemError 0. A failure stores the
            // system's code from _doserrno.
            file.systemError = got < 0 ? static_cast<int>(_doserrno) : 0;
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool seekInputFile(InputFile& file, std::uint64_t offset)
{
    // Offsets above INT64_MAX would turn negative as __int64, so they are refused. Success needs
    // the seek to land exactly on the offset.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           _lseeki64(static_cast<int>(file.handle), static_cast<__int64>(offset), SEEK_SET) ==
               static_cast<__int64>(offset);
}

void closeInputFile(InputFile& file)
{
    if (file.handle >= 0) {
        _close(static_cast<int>(file.handle));
        file.handle = -1;
    }
}

unsigned usableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // Each set bit of the process mask is a core the process may use, so a mask of 0b1011 gives 3.
    // An unreadable or empty mask falls back to hardware_concurrency, which may be 0.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return std::thread::hardware_concurrency();
}

}  // namespace morvatix
