#include "platform/output_files.h"

#include "platform/platform.h"
#include "platform/temporary_registry.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <span>

namespace morvatix {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr int kCreateAttempts = 100;
constexpr int kPlaceAttempts = 50;  // about a second, kPlaceWaitMilliseconds apart
constexpr DWORD kPlaceWaitMilliseconds = 20;

HANDLE handleOf(const OutputHandle& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

void closeOutputHandle(OutputHandle& file)
{
    if (file.handle != -1) {
        CloseHandle(handleOf(file));
        file = OutputHandle{};
    }
}

// Opened without access rights: enough to ask what the name stands for.
HANDLE openForQuestions(const std::string& path, DWORD flags)
{
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

void notePermissionMask()
{
    // Windows files have no permission bits to carry over.
}

OutputPathKind outputPathKind(const std::string& path)
{
    HANDLE file = openForQuestions(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        return OutputPathKind::absent;
    }
    OutputPathKind kind = OutputPathKind::other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0) {
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? OutputPathKind::link
               : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? OutputPathKind::directory
                                                                           : OutputPathKind::regularFile;
    }
    CloseHandle(file);
    if (kind == OutputPathKind::link) {
        // A link to a device or a pipe is written through.
        HANDLE target = openForQuestions(path, 0);
        if (target != INVALID_HANDLE_VALUE) {
            kind = GetFileType(target) == FILE_TYPE_DISK ? kind : OutputPathKind::other;
            CloseHandle(target);
        }
    }
    return kind;
}

namespace {

bool standardOutputClosed = false;

bool readOnly(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Whether the file under `path` begins with `keep`; a file we may not read is taken as not.
bool holdsKeptBytes(const std::string& path, std::span<const std::uint8_t> keep)
{
    if (keep.empty() || keep.size() > 64) {
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::uint8_t first[64] = {};
    DWORD got = 0;
    const bool read = GetFileType(file) == FILE_TYPE_DISK &&
                      ReadFile(file, first, static_cast<DWORD>(keep.size()), &got, nullptr) != 0;
    CloseHandle(file);
    return read && got == keep.size() && std::equal(keep.begin(), keep.end(), first);
}

void removeTemporary(PendingFile& pending)
{
    closeOutputHandle(pending.file);
    if (!pending.temporaryName.empty()) {
        std::lock_guard<std::timed_mutex> held(temporaryLock());
        DeleteFileA(pending.temporaryName.c_str());
        forgetTemporary(pending.temporarySlot);
        pending.temporaryName.clear();
        pending.temporarySlot = -1;
    }
}

// A new temporary file beside `path`, made and noted at once: an interruption
// removes it, or finds it not yet made. Others may delete it while it is open,
// so that an interruption can remove it.
bool createTemporaryBeside(const std::string& path, PendingFile& pending, int& error)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string temporaryPath = temporaryNameBeside(path, "/\\", kLongestName, kMaxPathLength);
        HANDLE created = INVALID_HANDLE_VALUE;
        {
            std::lock_guard<std::timed_mutex> held(temporaryLock());
            const int slot = noteTemporary(-1, temporaryPath);
            if (slot < 0) {
                error = ERROR_NOT_ENOUGH_MEMORY;
                return false;
            }
            created = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (created == INVALID_HANDLE_VALUE) {
                error = static_cast<int>(GetLastError());
                forgetTemporary(slot);
            } else {
                pending.temporarySlot = slot;
            }
        }
        if (created != INVALID_HANDLE_VALUE) {
            pending.file.handle = reinterpret_cast<std::intptr_t>(created);
            pending.temporaryName = temporaryPath;
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

PendingResult openDirect(const std::string& path, PendingFile& pending, int& error)
{
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return PendingResult::cannotCreate;
    }
    // A regular file that took the name since it was looked at would be overwritten in place.
    if (GetFileType(opened) == FILE_TYPE_DISK) {
        CloseHandle(opened);
        error = ERROR_FILE_EXISTS;
        return PendingResult::cannotCreate;
    }
    pending.file.handle = reinterpret_cast<std::intptr_t>(opened);
    pending.placement = Placement::direct;
    pending.target = path;
    return PendingResult::ok;
}

}  // namespace

void noteStandardOutputClosed()
{
    standardOutputClosed = true;
}

PendingResult openPendingFile(const std::string& path, std::span<const std::uint8_t> keep, PendingFile& pending,
                              int& error)
{
    pending = PendingFile{};
    error = 0;
    const OutputPathKind kind = outputPathKind(path);
    if (kind == OutputPathKind::directory) {
        error = ERROR_DIRECTORY;
        return PendingResult::cannotCreate;
    }
    if (kind == OutputPathKind::other) {
        return openDirect(path, pending, error);
    }
    const std::size_t separator = path.find_last_of("/\\");
    if (path.size() - (separator == std::string::npos ? 0 : separator + 1) > kLongestName) {
        error = ERROR_FILENAME_EXCED_RANGE;  // the name could never be put in place
        return PendingResult::cannotCreate;
    }
    if (kind != OutputPathKind::absent && readOnly(path)) {
        error = ERROR_ACCESS_DENIED;  // a file made read-only is kept from being rewritten
        return PendingResult::cannotCreate;
    }
    if (kind != OutputPathKind::absent && holdsKeptBytes(path, keep)) {
        return PendingResult::protectedFile;
    }
    if (!createTemporaryBeside(path, pending, error)) {
        return PendingResult::cannotCreate;
    }
    pending.placement = Placement::rename;
    pending.target = path;
    return PendingResult::ok;
}

PendingResult placePendingFile(PendingFile& pending, std::span<const std::uint8_t> keep, int& error)
{
    error = 0;
    const HANDLE file = handleOf(pending.file);
    pending.file = OutputHandle{};
    // A close that fails may have lost bytes the system held.
    const bool closed = file == INVALID_HANDLE_VALUE || CloseHandle(file) != 0;
    if (!closed) {
        error = static_cast<int>(GetLastError());
    }
    if (pending.placement == Placement::direct || !closed) {
        removeTemporary(pending);
        return closed ? PendingResult::ok : PendingResult::cannotCreate;
    }
    bool placed = false;
    for (int attempt = 1;; ++attempt) {
        // Asked again before each attempt: a file to keep may have taken the name while the old one was held.
        if (holdsKeptBytes(pending.target, keep)) {
            removeTemporary(pending);
            return PendingResult::protectedFile;
        }
        std::unique_lock<std::timed_mutex> held(temporaryLock());
        placed = MoveFileExA(pending.temporaryName.c_str(), pending.target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        error = placed ? 0 : static_cast<int>(GetLastError());
        // The old file may be held open for a moment (by another export of the same name replacing it, a
        // virus scanner, an indexer), which refuses its replacement: tried again, the lock let go meanwhile.
        const bool refused = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (placed || !refused || attempt == kPlaceAttempts) {
            if (!placed) {
                DeleteFileA(pending.temporaryName.c_str());
            }
            forgetTemporary(pending.temporarySlot);
            break;
        }
        held.unlock();
        Sleep(kPlaceWaitMilliseconds);
    }
    pending.temporaryName.clear();
    pending.temporarySlot = -1;
    return placed ? PendingResult::ok : PendingResult::cannotCreate;
}

void discardPendingFile(PendingFile& pending)
{
    removeTemporary(pending);
    pending = PendingFile{};
}

bool standardOutputHandle(OutputHandle& file, int& error)
{
    if (standardOutputClosed) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    std::fflush(stdout);
    file.handle = _get_osfhandle(_fileno(stdout));
    return true;
}

bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count, int& error)
{
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (WriteFile(handleOf(file), next, piece, &written, nullptr) == 0 || written == 0) {
            error = written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : static_cast<int>(GetLastError());
            return false;
        }
        next += written;
        count -= written;
    }
    return true;
}

bool isClosedPipe(int error)
{
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

void dropCachedCopy(const PendingFile&)
{
    // The system's cache manager does not take this advice.
}

void startWritingToDisk(OutputHandle&, std::uint64_t)
{
    // The system writes a file's cache on its own schedule; nothing is gained by asking.
}

std::string systemErrorText(int error)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string shown(text, length);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' ' || shown.back() == '.')) {
        shown.pop_back();
    }
    return shown.empty() ? "error " + std::to_string(error) : shown;
}

bool isResourceShortage(int error)
{
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

namespace {

std::string lowerCase(std::string text)
{
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return text;
}

// The folder's final path, links and junctions resolved; the name as given when the folder cannot be opened.
std::string realFolder(const std::string& folder)
{
    HANDLE handle = openForQuestions(folder, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        return folder;
    }
    char real[MAX_PATH * 4] = {};
    const DWORD length = GetFinalPathNameByHandleA(handle, real, sizeof real, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    return length > 0 && length < sizeof real ? std::string(real, length) : folder;
}

FileIdentity identityOfHandle(HANDLE handle)
{
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0) {
        identity.exists = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    }
    return identity;
}

}  // namespace

FileIdentity fileIdentityOf(const std::string& path)
{
    HANDLE handle = openForQuestions(path, 0);
    FileIdentity identity = identityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    const std::size_t separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    identity.entry = lowerCase(realFolder(folder) + "\\" + name);
    return identity;
}

FileIdentity standardOutputIdentity()
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    return GetFileType(handle) == FILE_TYPE_DISK ? identityOfHandle(handle) : FileIdentity{};
}

}  // namespace morvatix
