// The file side of an output: the file being made (or standard output), the
// two buffers and the thread that writes a full one while the other fills.
#pragma once

#include "output/output.h"
#include "platform/output_files.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace morvatix {

struct FileTarget {
    PendingFile pending;          // a file, with its temporary file and how it takes its name
    OutputHandle standardOutput;  // used instead when `toStandardOutput`; it stays open
    bool toStandardOutput = false;
    OutputRules rules;
    std::unique_ptr<char[]> buffers[2];
    int filling = 0;  // the buffer being filled; the other one may be on its way to the file
    std::thread thread;  // none when no thread could be started: then each buffer is written in place

    std::mutex mutex;
    std::condition_variable changed;
    const char* job = nullptr;  // the buffer the thread is writing, until it is done
    std::size_t jobLength = 0;
    bool stopping = false;
    bool writeFailed = false;
    int writeError = 0;         // the system's code of the write that failed
    std::uint64_t written = 0;  // bytes the writing side has written
    std::uint64_t startedToDisk = 0;  // of those, the bytes the disk was told to start writing

    OutputHandle& file() { return toStandardOutput ? standardOutput : pending.file; }

    ~FileTarget();
};

// Sends `length` bytes of the buffer being filled on their way and makes the
// other buffer the one to fill; false when a write failed.
bool handOver(FileTarget& target, std::size_t length);

// Sends `length` bytes that lie elsewhere on their way, after what was handed over before.
bool handOverBytes(FileTarget& target, const char* bytes, std::size_t length);

// Waits until what was handed over is written; false when any write failed.
bool waitForWrites(FileTarget& target);

// Writes what is handed over and left and stops the thread; false when any write failed.
bool flushWrites(FileTarget& target, std::size_t length);

}  // namespace morvatix
