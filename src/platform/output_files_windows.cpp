#include "platform/output_files.h"

#include "platform/platform.h"
#include "platform/temporary_registry.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

namespace morvatix {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr int kCreateAttempts = 100;

HANDLE handleOf(const OutputHandle& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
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
               : (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0    ? OutputPathKind::readOnlyFile
                                                                           : OutputPathKind::regularFile;
    }
    CloseHandle(file);
    if (kind == OutputPathKind::link) {
        // A link to a device or a pipe is written through; any other is replaced.
        HANDLE target = openForQuestions(path, 0);
        if (target != INVALID_HANDLE_VALUE) {
            kind = GetFileType(target) == FILE_TYPE_DISK ? kind : OutputPathKind::other;
            CloseHandle(target);
        }
    }
    return kind;
}

bool createTemporaryOutput(const std::string& path, OutputHandle& file, std::string& temporaryPath)
{
    file = OutputHandle{};
    const std::size_t separator = path.find_last_of("/\\");
    if (path.size() - (separator == std::string::npos ? 0 : separator + 1) > kLongestName) {
        return false;  // the name could never be put in place
    }
    TemporaryRegistry& registry = temporaryRegistry();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporaryPath = temporaryNameBeside(path, "/\\", kLongestName, kMaxPathLength);
        HANDLE created = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        {
            // Made and noted at once: an interruption removes it, or finds it not yet made. Others may
            // delete it while it is open, so that an interruption can remove it.
            std::lock_guard<std::mutex> held(registry.lock);
            if (!noteTemporary(registry, temporaryPath)) {
                return false;
            }
            created = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (created == INVALID_HANDLE_VALUE) {
                error = GetLastError();
                forgetTemporary(registry, temporaryPath);
            }
        }
        if (created != INVALID_HANDLE_VALUE) {
            file.handle = reinterpret_cast<std::intptr_t>(created);
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

bool putTemporaryInPlace(const std::string& temporaryPath, const std::string& path)
{
    TemporaryRegistry& registry = temporaryRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    const bool placed = MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!placed) {
        DeleteFileA(temporaryPath.c_str());
    }
    forgetTemporary(registry, temporaryPath);
    return placed;
}

void removeTemporaryOutput(const std::string& temporaryPath)
{
    TemporaryRegistry& registry = temporaryRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    DeleteFileA(temporaryPath.c_str());
    forgetTemporary(registry, temporaryPath);
}

bool openDirectOutput(const std::string& path, OutputHandle& file)
{
    file = OutputHandle{};
    HANDLE opened = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A regular file that took the name since it was looked at would be overwritten in place.
    if (GetFileType(opened) == FILE_TYPE_DISK) {
        CloseHandle(opened);
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(opened);
    return true;
}

OutputHandle standardOutputHandle()
{
    std::fflush(stdout);
    return OutputHandle{_get_osfhandle(_fileno(stdout))};
}

bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count)
{
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (WriteFile(handleOf(file), next, piece, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        next += written;
        count -= written;
    }
    return true;
}

bool grantFinalPermissions(OutputHandle&)
{
    return true;  // a new file takes its folder's access rights
}

void dropCachedCopy(const std::string&)
{
    // The system's cache manager does not take this advice.
}

void startWritingToDisk(OutputHandle&, std::uint64_t)
{
    // The system writes a file's cache on its own schedule; nothing is gained by asking.
}

bool closeOutput(OutputHandle& file)
{
    const HANDLE handle = handleOf(file);
    file = OutputHandle{};
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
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

FileIdentity entryIdentityOf(const std::string& path)
{
    HANDLE handle = openForQuestions(path, FILE_FLAG_OPEN_REPARSE_POINT);
    FileIdentity identity = identityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return identity;
}

FileIdentity standardOutputIdentity()
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    return GetFileType(handle) == FILE_TYPE_DISK ? identityOfHandle(handle) : FileIdentity{};
}

}  // namespace morvatix
