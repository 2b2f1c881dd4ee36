#include "platform/output_files.h"

#include "platform/temporary_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace morvatix {

namespace {

constexpr std::size_t kLongestName = NAME_MAX;
constexpr int kCreateAttempts = 100;
constexpr int kMostLinks = 40;  // as the system follows them
constexpr int kNameLooks = 5;   // at an output's name that other programs keep replacing
constexpr std::size_t kCopyBufferSize = 1 << 20;

#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::atomic<bool> standardOutputClosed{false};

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

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a name leads to when every link under it is followed; the last
// one need not exist. False, with `error`, when the links go round or cannot be read.
bool followLinks(const std::string& path, std::string& target, int& error)
{
    target = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return true;
            }
            error = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string leadsTo(link, static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        target = leadsTo.front() == '/' || slash == std::string::npos ? leadsTo : target.substr(0, slash + 1) + leadsTo;
    }
    error = ELOOP;
    return false;
}

bool sameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether the file open as `descriptor` begins with `keep`; a file we may not read is taken as not.
bool beginsWith(int descriptor, std::span<const std::uint8_t> keep)
{
    if (keep.empty()) {
        return false;
    }
    std::uint8_t first[64];
    if (keep.size() > sizeof first) {
        return false;
    }
    std::size_t got = 0;
    while (got < keep.size()) {
        const ssize_t read = pread(descriptor, first + got, keep.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return std::memcmp(first, keep.data(), keep.size()) == 0;
}

bool holdsKeptBytes(int folder, const std::string& name, std::span<const std::uint8_t> keep)
{
    if (keep.empty()) {
        return false;
    }
    const int descriptor = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    const bool holds = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && beginsWith(descriptor, keep);
    close(descriptor);
    return holds;
}

void closeDescriptor(std::intptr_t& descriptor)
{
    if (descriptor >= 0) {
        close(static_cast<int>(descriptor));
        descriptor = -1;
    }
}

// A new private temporary file in `folder` for the output named `name`,
// made and noted at once: an interruption removes it, or finds it not yet made.
bool createTemporaryIn(int folder, const std::string& name, PendingFile& pending, int& error)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string temporaryName = temporaryNameBeside(name, "/", kLongestName, SIZE_MAX);
        int descriptor = -1;
        {
            std::lock_guard<std::timed_mutex> held(temporaryLock());
            const int slot = noteTemporary(folder, temporaryName);
            if (slot < 0) {
                error = ENOMEM;
                return false;
            }
            // Private while it is written; it gets its permissions when it is put in place.
            descriptor = openat(folder, temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0) {
                error = errno;
                forgetTemporary(slot);
            } else {
                pending.temporarySlot = slot;
            }
        }
        if (descriptor >= 0) {
            pending.file.handle = descriptor;
            pending.folder = folder;
            pending.temporaryName = temporaryName;
            return true;
        }
        if (error != EEXIST) {
            return false;
        }
    }
    return false;
}

// The system's folder for temporary files: where a file whose own folder takes no new file is made.
std::string systemTemporaryFolder()
{
    const char* given = std::getenv("TMPDIR");
    return given != nullptr && given[0] == '/' ? given : "/tmp";
}

bool createTemporaryElsewhere(const std::string& name, PendingFile& pending, int& error)
{
    const int folder = open(systemTemporaryFolder().c_str(), kFolderOpenFlags);
    if (folder < 0) {
        error = errno;
        return false;
    }
    if (!createTemporaryIn(folder, name, pending, error)) {
        close(folder);
        return false;
    }
    return true;
}

void removeTemporary(PendingFile& pending)
{
    closeDescriptor(pending.file.handle);
    if (!pending.temporaryName.empty()) {
        std::lock_guard<std::timed_mutex> held(temporaryLock());
        unlinkat(static_cast<int>(pending.folder), pending.temporaryName.c_str(), 0);
        forgetTemporary(pending.temporarySlot);
        pending.temporaryName.clear();
        pending.temporarySlot = -1;
    }
}

void releaseAll(PendingFile& pending)
{
    removeTemporary(pending);
    closeDescriptor(pending.existing);
    if (pending.targetFolder != pending.folder) {
        closeDescriptor(pending.targetFolder);
    }
    closeDescriptor(pending.folder);
    pending.targetFolder = -1;
}

bool writeAll(int descriptor, const char* bytes, std::size_t count, off_t at, int& error)
{
    while (count > 0) {
        const ssize_t written = pwrite(descriptor, bytes, count, at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        at += written;
    }
    return true;
}

// The whole temporary file into the old one, which then ends where the new bytes end.
bool copyInto(int from, int to, int& error)
{
    std::unique_ptr<char[]> large(new (std::nothrow) char[kCopyBufferSize]);
    char small[4096];
    char* buffer = large ? large.get() : small;
    const std::size_t size = large ? kCopyBufferSize : sizeof small;
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(from, buffer, size, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(to, buffer, static_cast<std::size_t>(got), at, error)) {
            return false;
        }
        at += got;
    }
    if (ftruncate(to, at) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Opens the old file to copy into; `expected`, when given, is the file it must be.
int openExisting(int folder, const std::string& name, const struct stat* expected, int& error)
{
    int descriptor = openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0 && errno == EACCES) {
        descriptor = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || (expected != nullptr && !sameFile(info, *expected))) {
        error = EEXIST;  // something else took the name since it was looked at
        close(descriptor);
        return -1;
    }
    return descriptor;
}

PendingResult copyIntoExisting(PendingFile& pending, std::span<const std::uint8_t> keep, int& error)
{
    const int existing = static_cast<int>(pending.existing);
    if (beginsWith(existing, keep)) {
        releaseAll(pending);
        return PendingResult::protectedFile;
    }
    bool copied = copyInto(static_cast<int>(pending.file.handle), existing, error);
    if (close(existing) != 0 && copied) {
        error = errno;
        copied = false;
    }
    pending.existing = -1;
    releaseAll(pending);
    return copied ? PendingResult::ok : PendingResult::cannotCreate;
}

PendingResult openDirect(const std::string& path, PendingFile& pending, int& error)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return PendingResult::cannotCreate;
    }
    struct stat info {};
    // A regular file that took the name since it was looked at would be overwritten in place.
    if (fstat(descriptor, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        close(descriptor);
        error = EEXIST;
        return PendingResult::cannotCreate;
    }
    pending.file.handle = descriptor;
    pending.placement = Placement::direct;
    pending.target = path;
    return PendingResult::ok;
}

}  // namespace

void notePermissionMask()
{
    newFilePermissions();
}

void noteStandardOutputClosed()
{
    standardOutputClosed = true;
}

OutputPathKind outputPathKind(const std::string& path)
{
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        return OutputPathKind::absent;
    }
    struct stat target {};
    const bool leads = stat(path.c_str(), &target) == 0;
    if (leads && S_ISDIR(target.st_mode)) {
        return OutputPathKind::directory;
    }
    if (leads && !S_ISREG(target.st_mode)) {
        return OutputPathKind::other;
    }
    return S_ISLNK(entry.st_mode) ? OutputPathKind::link : OutputPathKind::regularFile;
}

PendingResult openPendingFile(const std::string& path, std::span<const std::uint8_t> keep, PendingFile& pending,
                              int& error)
{
    struct stat old {};
    bool exists = false;
    int targetFolder = -1;
    // Another program may put a new file at the name between the looks below (a second export to the same
    // name, finishing just then): the name is then looked at again, from the start.
    for (int look = 1;; ++look) {
        pending = PendingFile{};
        error = 0;
        exists = stat(path.c_str(), &old) == 0;
        if (!exists && errno != ENOENT) {
            error = errno;
            return PendingResult::cannotCreate;
        }
        if (exists && S_ISDIR(old.st_mode)) {
            error = EISDIR;
            return PendingResult::cannotCreate;
        }
        if (exists && !S_ISREG(old.st_mode)) {
            return openDirect(path, pending, error);
        }
        if (exists && access(path.c_str(), W_OK) != 0) {
            // A file made read-only is kept from being rewritten.
            error = errno;
            return PendingResult::cannotCreate;
        }
        if (!followLinks(path, pending.target, error)) {
            return PendingResult::cannotCreate;
        }
        pending.targetName = nameOf(pending.target);
        if (pending.targetName.size() > kLongestName) {
            error = ENAMETOOLONG;
            return PendingResult::cannotCreate;
        }
        targetFolder = open(folderOf(pending.target).c_str(), kFolderOpenFlags);
        if (targetFolder < 0) {
            error = errno;
            return PendingResult::cannotCreate;
        }
        pending.targetFolder = targetFolder;
        struct stat named {};
        // The name found by following the links must be the file the system opens (not so for /proc's links,
        // which never agree however often they are looked at).
        const bool found = exists &&
                           fstatat(targetFolder, pending.targetName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           sameFile(named, old);
        if (!exists || found) {
            break;
        }
        releaseAll(pending);
        if (look == kNameLooks) {
            error = EEXIST;
            return PendingResult::cannotCreate;
        }
    }
    if (exists && holdsKeptBytes(targetFolder, pending.targetName, keep)) {
        releaseAll(pending);
        return PendingResult::protectedFile;
    }

    bool besideTarget = createTemporaryIn(targetFolder, pending.targetName, pending, error);
    if (!besideTarget) {
        pending.folder = -1;
        // A folder that takes no new file may still hold an old file we may write.
        const bool folderRefuses = error == EACCES || error == EPERM || error == EROFS;
        if (!exists || !folderRefuses || !createTemporaryElsewhere(pending.targetName, pending, error)) {
            releaseAll(pending);
            return PendingResult::cannotCreate;
        }
    }
    pending.placement = Placement::rename;
    pending.finalPermissions = static_cast<std::uint32_t>(exists ? old.st_mode & 0777 : newFilePermissions());
    if (!exists) {
        return PendingResult::ok;
    }
    // A rename would give the name a new file: one without the old one's other
    // names, owner and group. Then the bytes are copied into the old file instead.
    struct stat made {};
    const bool keepsAll = besideTarget && old.st_nlink == 1 && fstat(static_cast<int>(pending.file.handle), &made) == 0 &&
                          made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (keepsAll) {
        return PendingResult::ok;
    }
    pending.placement = Placement::copyIn;
    pending.existing = openExisting(targetFolder, pending.targetName, &old, error);
    if (pending.existing < 0) {
        releaseAll(pending);
        return PendingResult::cannotCreate;
    }
    return PendingResult::ok;
}

PendingResult placePendingFile(PendingFile& pending, std::span<const std::uint8_t> keep, int& error)
{
    error = 0;
    if (pending.placement == Placement::direct) {
        const bool closed = pending.file.handle < 0 || close(static_cast<int>(pending.file.handle)) == 0;
        if (!closed) {
            error = errno;
        }
        pending.file.handle = -1;
        return closed ? PendingResult::ok : PendingResult::cannotCreate;
    }
    if (pending.placement == Placement::copyIn) {
        return copyIntoExisting(pending, keep, error);
    }
    const int temporary = static_cast<int>(pending.file.handle);
    if (fchmod(temporary, static_cast<mode_t>(pending.finalPermissions)) != 0) {
        error = errno;
        releaseAll(pending);
        return PendingResult::cannotCreate;
    }
    const int targetFolder = static_cast<int>(pending.targetFolder);
    if (holdsKeptBytes(targetFolder, pending.targetName, keep)) {
        releaseAll(pending);
        return PendingResult::protectedFile;
    }
    {
        std::lock_guard<std::timed_mutex> held(temporaryLock());
        if (renameat(static_cast<int>(pending.folder), pending.temporaryName.c_str(), targetFolder,
                     pending.targetName.c_str()) == 0) {
            forgetTemporary(pending.temporarySlot);
            pending.temporaryName.clear();
            pending.temporarySlot = -1;
        } else {
            error = errno;
        }
    }
    if (pending.temporaryName.empty()) {
        // A close that fails may have lost bytes the system held; the file took its name all the same.
        const bool closed = close(temporary) == 0;
        pending.file.handle = -1;
        if (!closed) {
            error = errno;
        }
        releaseAll(pending);
        return closed ? PendingResult::ok : PendingResult::cannotCreate;
    }
    // The name cannot be given to a new file (a mounted file, a folder that
    // keeps others' files): the old file takes the bytes, if it exists and may be written.
    int openError = 0;
    pending.existing = openExisting(targetFolder, pending.targetName, nullptr, openError);
    if (pending.existing < 0) {
        releaseAll(pending);
        return PendingResult::cannotCreate;
    }
    return copyIntoExisting(pending, keep, error);
}

void discardPendingFile(PendingFile& pending)
{
    if (pending.placement == Placement::direct) {
        closeDescriptor(pending.file.handle);
        pending = PendingFile{};
        return;
    }
    releaseAll(pending);
    pending = PendingFile{};
}

bool standardOutputHandle(OutputHandle& file, int& error)
{
    if (standardOutputClosed) {
        error = EBADF;
        return false;
    }
    file.handle = STDOUT_FILENO;
    return true;
}

bool writeOutput(OutputHandle& file, const void* bytes, std::size_t count, int& error)
{
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(static_cast<int>(file.handle), next, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool isClosedPipe(int error)
{
    return error == EPIPE;
}

void dropCachedCopy(const PendingFile& pending)
{
    if (pending.placement != Placement::rename || pending.targetFolder < 0) {
        return;
    }
    const int descriptor = openat(static_cast<int>(pending.targetFolder), pending.targetName.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    }
    close(descriptor);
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

FileIdentity fileIdentityOf(const std::string& path)
{
    FileIdentity identity;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.file = static_cast<std::uint64_t>(info.st_ino);
    }
    std::string target;
    int error = 0;
    if (!followLinks(path, target, error)) {
        target = path;
    }
    const std::string folder = folderOf(target);
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
    identity.entry = (real ? std::string(real.get()) : folder) + "/" + nameOf(target);
    return identity;
}

FileIdentity standardOutputIdentity()
{
    FileIdentity identity;
    struct stat info {};
    if (!standardOutputClosed && fstat(STDOUT_FILENO, &info) == 0) {
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.file = static_cast<std::uint64_t>(info.st_ino);
    }
    return identity;
}

namespace {

// The XSI and the GNU forms of strerror_r.
[[maybe_unused]] const char* errorText(int result, const char* buffer)
{
    return result == 0 ? buffer : "Unknown error";
}

[[maybe_unused]] const char* errorText(const char* result, const char*)
{
    return result;
}

}  // namespace

std::string systemErrorText(int error)
{
    char buffer[256] = {};
    return errorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

bool isResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

}  // namespace morvatix
