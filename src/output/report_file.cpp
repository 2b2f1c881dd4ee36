#include "output/report_file.h"

#include "platform/platform.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace morvatix {

struct BackgroundWriter {
    std::FILE* stream = nullptr;  // written in binary mode, without a buffer of its own
    bool ownsStream = true;       // false for standard output: flushed at the end, not closed
    bool emptyFirst = true;       // an old file of the output's name is emptied before the first write
    std::unique_ptr<char[]> buffers[2];
    int filling = 0;  // the buffer the formatting side fills; the other one may be on its way to the file
    std::thread thread;  // none when no thread could be started: then each buffer is written in place

    std::mutex mutex;
    std::condition_variable changed;
    const char* job = nullptr;  // the buffer the thread is writing, until it is done
    std::size_t jobLength = 0;
    bool stopping = false;
    bool writeFailed = false;

    ~BackgroundWriter()
    {
        stopThread();
        if (stream != nullptr && ownsStream) {
            std::fclose(stream);
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Emptying an old file of the same name can take as long as writing the new one: it is done here,
        // while the first lines are formatted.
        writeFailed = emptyFirst && !emptyOutputFile(stream);
        for (;;) {
            changed.wait(lock, [this] { return job != nullptr || stopping; });
            if (job == nullptr) {
                return;
            }
            const char* bytes = job;
            const std::size_t length = jobLength;
            lock.unlock();
            const bool written = !writeFailed && std::fwrite(bytes, 1, length, stream) == length;
            lock.lock();
            writeFailed = writeFailed || !written;
            job = nullptr;
            changed.notify_all();
        }
    }

    // Waits until the last buffer handed over is written; false when any write failed.
    bool waitForWrites()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return job == nullptr; });
        return !writeFailed;
    }

    void stopThread()
    {
        if (!thread.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
};

namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};

// Sends the filled buffer on its way and makes the other one the buffer to fill.
bool handOver(ReportFile& report)
{
    BackgroundWriter& writer = *report.writer;
    if (report.pendingLength > 0 && !report.failed) {
        if (!writer.thread.joinable()) {
            report.failed = std::fwrite(report.pending, 1, report.pendingLength, writer.stream) != report.pendingLength;
        } else if (!writer.waitForWrites()) {
            report.failed = true;
        } else {
            {
                std::lock_guard<std::mutex> lock(writer.mutex);
                writer.job = report.pending;
                writer.jobLength = report.pendingLength;
            }
            writer.changed.notify_all();
            writer.filling ^= 1;
            report.pending = writer.buffers[writer.filling].get();
        }
    }
    report.pendingLength = 0;
    return !report.failed;
}

}  // namespace

namespace {

std::shared_ptr<BackgroundWriter> newBackgroundWriter()
{
    std::shared_ptr<BackgroundWriter> writer(new (std::nothrow) BackgroundWriter);
    if (!writer) {
        return nullptr;
    }
    for (auto& buffer : writer->buffers) {
        buffer.reset(new (std::nothrow) char[kReportBufferSize]);
        if (!buffer) {
            return nullptr;
        }
    }
    return writer;
}

CreateResult startWriting(std::shared_ptr<BackgroundWriter> writer, ReportFile& report)
{
    // Our own buffers gather whole lines; a third one would only copy them again.
    std::setvbuf(writer->stream, nullptr, _IONBF, 0);
    try {
        writer->thread = std::thread([raw = writer.get()] { raw->run(); });
    } catch (const std::system_error&) {
        // Without a second thread the same bytes are written, only not alongside the formatting.
        if (writer->emptyFirst && !emptyOutputFile(writer->stream)) {
            return CreateResult::cannotCreate;
        }
    }
    report.pending = writer->buffers[0].get();
    report.writer = std::move(writer);
    return CreateResult::ok;
}

}  // namespace

CreateResult createReportFile(const std::string& path, ReportFile& report)
{
    report = ReportFile{};
    // The buffers first: when they cannot be had, no file is created or emptied.
    std::shared_ptr<BackgroundWriter> writer = newBackgroundWriter();
    if (!writer) {
        return CreateResult::memoryError;
    }
    // Opened for appending, so that an old file is emptied by the writing thread, not here; every write
    // then goes to the end of what this run wrote.
    writer->stream = std::fopen(path.c_str(), "ab");
    if (writer->stream == nullptr) {
        return CreateResult::cannotCreate;
    }
    return startWriting(std::move(writer), report);
}

CreateResult attachReportFile(std::FILE* stream, ReportFile& report)
{
    report = ReportFile{};
    std::shared_ptr<BackgroundWriter> writer = newBackgroundWriter();
    if (!writer) {
        return CreateResult::memoryError;
    }
    useBinaryMode(stream);
    writer->stream = stream;
    writer->ownsStream = false;
    writer->emptyFirst = false;
    return startWriting(std::move(writer), report);
}

ReportFile memoryReportFile(std::string& target, std::size_t limit)
{
    ReportFile report;
    report.memory = &target;
    report.memoryLimit = limit;
    return report;
}

char* beginBytes(ReportFile& report, std::size_t size)
{
    if (report.failed) {
        return nullptr;
    }
    if (report.memory != nullptr) {
        report.reservedLength = size;
        report.memory->resize(report.memory->size() + size);
        return report.memory->data() + report.memory->size() - size;
    }
    if (size > kReportBufferSize) {
        report.failed = true;
        return nullptr;
    }
    if (report.pendingLength + size > kReportBufferSize && !handOver(report)) {
        return nullptr;
    }
    return report.pending + report.pendingLength;
}

bool endBytes(ReportFile& report, std::size_t used)
{
    if (report.memory != nullptr) {
        const std::size_t before = report.memory->size() - report.reservedLength;
        report.reservedLength = 0;
        if (before + used > report.memoryLimit) {
            report.memory->resize(before);
            report.failed = true;
            return false;
        }
        report.memory->resize(before + used);
        return true;
    }
    report.pendingLength += used;
    return true;
}

bool writeBytes(ReportFile& report, const void* bytes, std::size_t size)
{
    char* room = beginBytes(report, size);
    if (room == nullptr) {
        return false;
    }
    std::memcpy(room, bytes, size);
    return endBytes(report, size);
}

LineBuffer openLine(ReportFile& report)
{
    return LineBuffer{beginBytes(report, kLineCapacity - 1 + sizeof kLineEnd), 0};
}

bool closeLine(ReportFile& report, const LineBuffer& line)
{
    std::memcpy(line.text + line.length, kLineEnd, sizeof kLineEnd);
    return endBytes(report, line.length + sizeof kLineEnd);
}

bool writeLine(const LineBuffer& line, ReportFile& report)
{
    LineBuffer room = openLine(report);
    if (room.text == nullptr) {
        return false;
    }
    std::memcpy(room.text, line.text, line.length);
    room.length = line.length;
    return closeLine(report, room);
}

bool closeReportFile(ReportFile& report)
{
    if (report.writer == nullptr) {
        return !report.failed;
    }
    BackgroundWriter& writer = *report.writer;
    bool written = handOver(report) && (!writer.thread.joinable() || writer.waitForWrites());
    writer.stopThread();
    // A close that fails may have lost buffered bytes of the system.
    written = (writer.ownsStream ? std::fclose(writer.stream) : std::fflush(writer.stream)) == 0 && written;
    writer.stream = nullptr;
    report.writer.reset();
    report.failed = !written;
    return written;
}

}  // namespace morvatix
