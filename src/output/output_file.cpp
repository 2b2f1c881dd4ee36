/*
 * Streams a program output to a file or standard output through two buffers and a second thread:
 * the formatting side fills one buffer while the thread writes the other. `handOver` and
 * `passBytes` post one job at a time under the mutex, and `waitForWrites` blocks until the thread
 * has cleared it. Without a thread, each job is written in place. `finishOutput` flushes the last
 * buffer, stops the thread and, for a file, puts the temporary file in place, using the batch's
 * shared claims so that no two outputs take the same file.
 */
#include "output/file_target.h"

#include <new>
#include <system_error>

namespace morvatix {

namespace {

// Writes a buffer; to a temporary file, what came before it starts on its way to the disk meanwhile.
bool writeJob(FileTarget& target, const char* bytes, std::size_t length)
{
    // Once a buffer's worth more is written: the ranges of the range loop come in smaller pieces.
    if (!target.toStandardOutput && target.pending.placement != Placement::direct &&
        target.written >= target.startedToDisk + kOutputBufferSize) {
        // With a buffer size of B, writes totalling B bytes since the last request bring this
        // request for those bytes on the next write. It applies only to a temporary file, not to a
        // direct output or standard output.
        startWritingToDisk(target.file(), target.written);
        target.startedToDisk = target.written;
    }
    // Counts the bytes asked for, even when the write then fails.
    target.written += length;
    int error = 0;
    const bool written = writeOutput(target.file(), bytes, length, error);
    // Only the first error is kept.
    if (!written && target.writeError == 0) {
        target.writeError = error;
    }
    return written;
}

void writeJobs(FileTarget& target)
{
    // Runs on the writing thread, before it waits for the first job.
    if (!target.toStandardOutput) {
        // While the first lines are formatted: the old file's cached copy will be dropped anyway.
        dropCachedCopy(target.pending);
    }
    std::unique_lock<std::mutex> lock(target.mutex);
    for (;;) {
        // A stop ends the loop only when no job is posted, so a job handed over before the stop is
        // still written.
        target.changed.wait(lock, [&] { return target.job != nullptr || target.stopping; });
        if (target.job == nullptr) {
            return;
        }
        const char* bytes = target.job;
        const std::size_t length = target.jobLength;
        // The lock is released for the write so the other side can post or wait. `job` stays set,
        // so `waitForWrites` blocks until the write ends.
        lock.unlock();
        // After one failure, later jobs are skipped but still cleared, so waiters wake.
        const bool written = !target.writeFailed && writeJob(target, bytes, length);
        lock.lock();
        target.writeFailed = target.writeFailed || !written;
        target.job = nullptr;
        target.changed.notify_all();
    }
}

void stopThread(FileTarget& target)
{
    // Also reached a second time from the destructor after `flushWrites`; the joined thread is
    // then no longer joinable.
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
    // Any failed allocation returns null, and the unique pointer frees what was had.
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
        // The thread holds a raw pointer, so the destructor stops it before any member goes.
        target.thread = std::thread([raw = &target] { writeJobs(*raw); });
    } catch (const std::system_error&) {
        // Without a second thread the same bytes are written, only not alongside the formatting.
    }
}

}  // namespace

bool waitForWrites(FileTarget& target)
{
    if (!target.thread.joinable()) {
        return !target.writeFailed;
    }
    std::unique_lock<std::mutex> lock(target.mutex);
    // Blocks while the thread still holds a posted job.
    target.changed.wait(lock, [&] { return target.job == nullptr; });
    return !target.writeFailed;
}

FileTarget::~FileTarget()
{
    stopThread(*this);
    if (!toStandardOutput) {
        discardPendingFile(pending);
    }
}

bool handOverBytes(FileTarget& target, const char* bytes, std::size_t length)
{
    if (length == 0) {
        return true;
    }
    // Without a thread, the bytes are written here, before returning.
    if (!target.thread.joinable()) {
        target.writeFailed = target.writeFailed || !writeJob(target, bytes, length);
        return !target.writeFailed;
    }
    // Waiting first means at most one job is posted. The buffer the thread held becomes free
    // before the caller fills it again.
    if (!waitForWrites(target)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        target.job = bytes;
        target.jobLength = length;
    }
    target.changed.notify_all();
    return true;
}

bool handOver(FileTarget& target, std::size_t length)
{
    if (length == 0) {
        return true;
    }
    if (!handOverBytes(target, target.buffers[target.filling].get(), length)) {
        return false;
    }
    // Switches between buffers 0 and 1; the buffer just handed over is not touched until the next
    // wait.
    target.filling ^= 1;
    return true;
}

bool flushWrites(FileTarget& target, std::size_t length)
{
    // The wait makes the final job finish before the thread is stopped.
    const bool written = handOver(target, length) && (!target.thread.joinable() || waitForWrites(target));
    stopThread(target);
    return !target.writeFailed && written;
}

OutputOpenResult openFileOutput(const std::string& path, const OutputRules& rules, Output& output, int& systemError)
{
    // Every early return leaves an empty output. A target made here is destroyed on the way out,
    // and its destructor stops no thread, because none has been started yet.
    output = Output();
    systemError = 0;
    std::unique_ptr<FileTarget> target = newFileTarget();
    if (!target) {
        return OutputOpenResult::memoryError;
    }
    target->rules = rules;
    switch (openPendingFile(path, rules.keep, target->pending, systemError)) {
    case PendingResult::ok:
        break;
    case PendingResult::cannotCreate:
        return OutputOpenResult::cannotCreate;
    case PendingResult::protectedFile:
        return OutputOpenResult::protectedFile;
    }
    startThread(*target);
    output.next_ = target->buffers[0].get();
    output.room_ = kOutputBufferSize;
    output.file_ = std::move(target);
    return OutputOpenResult::ok;
}

OutputOpenResult openStandardOutput(Output& output, int& systemError)
{
    output = Output();
    systemError = 0;
    std::unique_ptr<FileTarget> target = newFileTarget();
    if (!target) {
        return OutputOpenResult::memoryError;
    }
    target->toStandardOutput = true;
    if (!standardOutputHandle(target->standardOutput, systemError)) {
        return OutputOpenResult::cannotCreate;
    }
    startThread(*target);
    output.next_ = target->buffers[0].get();
    output.room_ = kOutputBufferSize;
    output.file_ = std::move(target);
    return OutputOpenResult::ok;
}

namespace {

// Puts a finished file in place, unless its name stands for the file another
// output of the batch was put in place as.
bool putInPlace(FileTarget& target, FinishFailure& failure)
{
    const auto place = [&] {
        const PendingResult placed = placePendingFile(target.pending, target.rules.keep, failure.systemError);
        failure.protectedFile = placed == PendingResult::protectedFile;
        return placed == PendingResult::ok;
    };
    OutputClaims* claims = target.rules.claims;
    if (claims == nullptr) {
        return place();
    }
    std::lock_guard<std::mutex> held(claims->lock);
    const FileIdentity before = fileIdentityOf(target.pending.target);
    // The lock is held across the look-up and the placement, so two outputs of the batch cannot
    // both place the same file.
    if (const std::size_t taken = claims->placed.first(before); taken != SIZE_MAX) {
        failure.takenBy = claims->owners[taken];
        return false;  // the temporary file goes with the target
    }
    const std::string placedAs = target.pending.target;
    if (!place()) {
        return false;
    }
    // The index is the owner's position before the push, so `owners[taken]` finds it. The identity
    // is taken once the file exists, so its device and file keys are recorded.
    claims->placed.add(fileIdentityOf(placedAs), claims->owners.size());
    claims->owners.push_back(target.rules.owner);
    return true;
}

}  // namespace

bool finishOutput(Output& output, FinishFailure* failure)
{
    FinishFailure ignored;
    FinishFailure& said = failure != nullptr ? *failure : ignored;
    said = FinishFailure{};
    if (output.file_ == nullptr) {
        const bool written = output.memory_ != nullptr && !output.failed_;
        output.memory_ = nullptr;
        output.fail();
        return written;
    }
    std::unique_ptr<FileTarget> target = std::move(output.file_);
    // The bytes formatted into the current buffer since its last hand-over; a failed output hands
    // over none.
    const std::size_t pending =
        output.failed_ ? 0 : static_cast<std::size_t>(output.next_ - target->buffers[target->filling].get());
    const bool written = flushWrites(*target, pending) && !output.failed_;
    output.fail();
    said.systemError = target->writeError;
    if (target->toStandardOutput) {
        return written;
    }
    // Placement is skipped; the target's destructor then discards the pending file.
    if (!written && target->rules.onFailure == FailedOutput::removed) {
        return false;  // the temporary file goes with the target
    }
    const int writeError = said.systemError;
    const bool placed = putInPlace(*target, said);
    // `putInPlace` may write its own error code, but a write error comes first.
    if (!written && writeError != 0) {
        said.systemError = writeError;  // the first failure is the one to tell
    }
    return placed && written;
}

bool passBytes(Output& output, const char* bytes, std::size_t size)
{
    if (size == 0) {
        return !output.failed_;  // a range of no record: nothing to write, not even a hand-over
    }
    if (output.file_ == nullptr) {
        return output.writeBytes(bytes, size);
    }
    if (output.failed_) {
        return false;
    }
    FileTarget& target = *output.file_;
    char* const start = target.buffers[target.filling].get();
    // Bytes already in the buffer go first, so the output keeps its order.
    if (output.next_ != start) {
        if (!handOver(target, static_cast<std::size_t>(output.next_ - start))) {
            output.fail();
            return false;
        }
        output.next_ = target.buffers[target.filling].get();
        output.room_ = kOutputBufferSize;
    }
    // Only a pointer to the caller's bytes is posted; the thread reads them later, so they must
    // stay unchanged until the next hand-over or wait.
    if (!handOverBytes(target, bytes, size)) {
        output.fail();
        return false;
    }
    return true;
}

bool waitForOutput(Output& output)
{
    return output.file_ == nullptr ? !output.failed_ : waitForWrites(*output.file_) && !output.failed_;
}

void discardOutput(Output& output)
{
    // Destroying the target runs its destructor, which joins the thread before the pending file is
    // discarded.
    output.file_.reset();  // stops the thread and removes a temporary file
    output.memory_ = nullptr;
    output.fail();
}

}  // namespace morvatix
