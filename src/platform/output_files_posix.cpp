#include "platform/output_files.h"

#include "platform/temporary_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace morvatix {

namespace {

constexpr std::size_t kLongestName = NAME_MAX;
constexpr int kCreateAttempts = 100;

// The permissions a new file gets: read and write for all, less the process's mask.
mode_t newFilePermissions()
{
    static const mode_t mask = [] {
        // Read once, before any thread runs (the process start asks first): setting it back is not atomic.
        const mode_t current = umask(022);
        umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

std::size_t nameLength(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path.size() : path.size() - slash - 1;
}

FileIdentity identityOfStatus(const struct stat& info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

}  // namespace

void notePermissionMask()
{
    newFilePermissions();
}

OutputPathKind outputPathKind(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return OutputPathKind::absent;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link to a FIFO or a device (/dev/stdout, /dev/fd/N) is written through; any other is replaced.
        struct stat target {};
        const bool special = stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
        return special ? OutputPathKind::other : OutputPathKind::link;
    }
    if (S_ISDIR(info.st_mode)) {
        return OutputPathKind::directory;
    }
    if (!S_ISREG(info.st_mode)) {
        return OutputPathKind::other;
    }
    // A report made read-only is kept from being replaced, as it was from being rewritten.
    return access(path.c_str(), W_OK) == 0 ? OutputPathKind::regularFile : OutputPathKind::readOnlyFile;
}

bool createTemporaryOutput(const std::string& path, OutputHandle& file, std::string& temporaryPath)
{
    file = OutputHandle{};
    if (nameLength(path) > kLongestName) {
        return false;  // the name could never be put in place
    }
    struct stat old {};
    // An old file's permissions, without set-user or set-group bits, which a new file must not inherit.
    const bool replacing = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const auto finalPermissions = static_cast<std::uint32_t>(replacing ? old.st_mode & 0777 : newFilePermissions());
    TemporaryRegistry& registry = temporaryRegistry();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        temporaryPath = temporaryNameBeside(path, "/", kLongestName, SIZE_MAX);
        int descriptor = -1;
        {
            // Made and noted at once: an interruption removes it, or finds it not yet made.
            std::lock_guard<std::mutex> held(registry.lock);
            if (!noteTemporary(registry, temporaryPath)) {
                return false;
            }
            // Private while it is written; it gets its permissions when it is put in place.
            descriptor = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0) {
                forgetTemporary(registry, temporaryPath);
            }
        }
        if (descriptor >= 0) {
            file.handle = descriptor;
            file.finalPermissions = finalPermissions;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool putTemporaryInPlace(const std::string& temporaryPath, const std::string& path)
{
    TemporaryRegistry& registry = temporaryRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    const bool placed = std::rename(temporaryPath.c_str(), path.c_str()) == 0;
    if (!placed) {
        unlink(temporaryPath.c_str());
    }
    forgetTemporary(registry, temporaryPath);
    return placed;
}

void removeTemporaryOutput(const std::string& temporaryPath)
{
    TemporaryRegistry& registry = temporaryRegistry();
    std::lock_guard<std::mutex> held(registry.lock);
    unlink(temporaryPath.c_str());
    forgetTemporary(registry, temporaryPath);
}

bool openDirectOutput(const std::string& path, OutputHandle& file)
{
    file = OutputHandle{};
    const int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    // A regular file that took the name since it was looked at would be overwritten in place.
    if (fstat(descriptor, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        close(descriptor);
        return false;
    }
    file.handle = descriptor;
    return true;
}

OutputHandle standardOutputHandle()
{
    return OutputHandle{STDOUT_FILENO};
}

bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count)
{
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(static_cast<int>(file.handle), next, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

void dropCachedCopy(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    }
    close(descriptor);
}

bool grantFinalPermissions(OutputHandle& file)
{
    return fchmod(static_cast<int>(file.handle), static_cast<mode_t>(file.finalPermissions)) == 0;
}

FileIdentity entryIdentityOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? identityOfStatus(info) : FileIdentity{};
}

void startWritingToDisk(OutputHandle& file, std::uint64_t count)
{
#ifdef __linux__
    sync_file_range(static_cast<int>(file.handle), 0, static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)count;
#endif
}

bool closeOutput(OutputHandle& file)
{
    const int descriptor = static_cast<int>(file.handle);
    file = OutputHandle{};
    return descriptor < 0 || close(descriptor) == 0;
}


FileIdentity fileIdentityOf(const std::string& path)
{
    FileIdentity identity;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        identity = identityOfStatus(info);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
    identity.entry = (real ? std::string(real.get()) : folder) + "/" + name;
    return identity;
}

FileIdentity standardOutputIdentity()
{
    struct stat info {};
    return fstat(STDOUT_FILENO, &info) == 0 ? identityOfStatus(info) : FileIdentity{};
}

}  // namespace morvatix
