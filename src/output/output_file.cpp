#include "output/file_target.h"

#include <new>
#include <system_error>

namespace morvatix {

namespace {

// Writes a buffer; to a temporary file, what came before it starts on its way to the disk meanwhile.
bool writeJob(FileTarget& target, const char* bytes, std::size_t length)
{
    if (!target.temporaryPath.empty() && target.written > 0) {
        startWritingToDisk(target.file, target.written);
    }
    target.written += length;
    return writeOutput(target.file, bytes, length);
}

void writeJobs(FileTarget& target)
{
    if (!target.temporaryPath.empty()) {
        // While the first lines are formatted: the old file's cached copy will be dropped anyway.
        dropCachedCopy(target.path);
    }
    std::unique_lock<std::mutex> lock(target.mutex);
    for (;;) {
        target.changed.wait(lock, [&] { return target.job != nullptr || target.stopping; });
        if (target.job == nullptr) {
            return;
        }
        const char* bytes = target.job;
        const std::size_t length = target.jobLength;
        lock.unlock();
        const bool written = !target.writeFailed && writeJob(target, bytes, length);
        lock.lock();
        target.writeFailed = target.writeFailed || !written;
        target.job = nullptr;
        target.changed.notify_all();
    }
}

// Waits until the last buffer handed over is written; false when any write failed.
bool waitForWrites(FileTarget& target)
{
    std::unique_lock<std::mutex> lock(target.mutex);
    target.changed.wait(lock, [&] { return target.job == nullptr; });
    return !target.writeFailed;
}

void stopThread(FileTarget& target)
{
    if (!target.thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        target.stopping = true;
    }
    target.changed.notify_all();
    target.thread.join();
}

// The buffers first: when they cannot be had, no file is created.
std::unique_ptr<FileTarget> newFileTarget()
{
    std::unique_ptr<FileTarget> target(new (std::nothrow) FileTarget);
    if (!target) {
        return nullptr;
    }
    for (auto& buffer : target->buffers) {
        buffer.reset(new (std::nothrow) char[kOutputBufferSize]);
        if (!buffer) {
            return nullptr;
        }
    }
    return target;
}

// Starts the writing thread, if one can be had.
void startThread(FileTarget& target)
{
    try {
        target.thread = std::thread([raw = &target] { writeJobs(*raw); });
    } catch (const std::system_error&) {
        // Without a second thread the same bytes are written, only not alongside the formatting.
    }
}

}  // namespace

FileTarget::~FileTarget()
{
    stopThread(*this);
    if (ownsFile) {
        closeOutput(file);
    }
    if (!temporaryPath.empty()) {
        removeTemporaryOutput(temporaryPath);
    }
}

bool handOver(FileTarget& target, std::size_t length)
{
    if (length == 0) {
        return true;
    }
    if (!target.thread.joinable()) {
        target.writeFailed = target.writeFailed || !writeJob(target, target.buffers[target.filling].get(), length);
        return !target.writeFailed;
    }
    if (!waitForWrites(target)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        target.job = target.buffers[target.filling].get();
        target.jobLength = length;
    }
    target.changed.notify_all();
    target.filling ^= 1;
    return true;
}

bool flushAndClose(FileTarget& target, std::size_t length)
{
    bool written = handOver(target, length) && (!target.thread.joinable() || waitForWrites(target));
    stopThread(target);
    written = !target.writeFailed && written;
    if (!target.temporaryPath.empty()) {
        written = grantFinalPermissions(target.file) && written;
    }
    if (target.ownsFile) {
        // A close that fails may have lost bytes the system held.
        written = closeOutput(target.file) && written;
    }
    return written;
}

OutputOpenResult openFileOutput(const std::string& path, const OutputRules& rules, Output& output)
{
    output = Output();
    const OutputPathKind kind = outputPathKind(path);
    if (kind == OutputPathKind::directory || kind == OutputPathKind::readOnlyFile) {
        return OutputOpenResult::cannotCreate;
    }
    std::unique_ptr<FileTarget> target = newFileTarget();
    if (!target) {
        return OutputOpenResult::memoryError;
    }
    target->path = path;
    target->rules = rules;
    const bool opened = kind == OutputPathKind::other
                            ? openDirectOutput(path, target->file)
                            : createTemporaryOutput(path, target->file, target->temporaryPath);
    if (!opened) {
        target->temporaryPath.clear();
        return OutputOpenResult::cannotCreate;
    }
    startThread(*target);
    output.next_ = target->buffers[0].get();
    output.room_ = kOutputBufferSize;
    output.file_ = std::move(target);
    return OutputOpenResult::ok;
}

OutputOpenResult openStandardOutput(Output& output)
{
    output = Output();
    std::unique_ptr<FileTarget> target = newFileTarget();
    if (!target) {
        return OutputOpenResult::memoryError;
    }
    target->file = standardOutputHandle();
    target->ownsFile = false;
    target->path.push_back('-');  // a literal assigned here trips a false warning of GCC 12
    startThread(*target);
    output.next_ = target->buffers[0].get();
    output.room_ = kOutputBufferSize;
    output.file_ = std::move(target);
    return OutputOpenResult::ok;
}

namespace {

// Puts a finished temporary file in place, unless its name stands for the file
// another output of the batch was put in place as.
bool putInPlace(FileTarget& target, std::string* takenBy)
{
    OutputClaims* claims = target.rules.claims;
    if (claims == nullptr) {
        return putTemporaryInPlace(target.temporaryPath, target.path);
    }
    std::lock_guard<std::mutex> held(claims->lock);
    const FileIdentity before = entryIdentityOf(target.path);
    for (const auto& [file, owner] : claims->placed) {
        if (isSameFile(before, file)) {
            if (takenBy != nullptr) {
                *takenBy = owner;
            }
            return false;  // the temporary file goes with the target
        }
    }
    if (!putTemporaryInPlace(target.temporaryPath, target.path)) {
        return false;
    }
    claims->placed.emplace_back(entryIdentityOf(target.path), target.rules.owner);
    return true;
}

}  // namespace

bool finishOutput(Output& output, std::string* takenBy)
{
    if (output.file_ == nullptr) {
        const bool written = output.memory_ != nullptr && !output.failed_;
        output.memory_ = nullptr;
        output.fail();
        return written;
    }
    std::unique_ptr<FileTarget> target = std::move(output.file_);
    const std::size_t pending =
        output.failed_ ? 0 : static_cast<std::size_t>(output.next_ - target->buffers[target->filling].get());
    bool written = flushAndClose(*target, pending) && !output.failed_;
    output.fail();
    if (!target->temporaryPath.empty() && (written || target->rules.onFailure == FailedOutput::keptAsWritten)) {
        const bool placed = putInPlace(*target, takenBy);
        written = placed && written;
        if (placed) {
            target->temporaryPath.clear();
        }
    }
    return written;  // a temporary file still named is removed with the target
}

void discardOutput(Output& output)
{
    output.file_.reset();  // stops the thread, closes the file and removes a temporary one
    output.memory_ = nullptr;
    output.fail();
}

}  // namespace morvatix
