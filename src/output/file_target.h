// The file side of an output: the open file, its temporary name, the two
// buffers and the thread that writes a full one while the other fills.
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
    OutputHandle file;
    bool ownsFile = true;        // false for standard output, which stays open
    std::string path;            // the output's name
    std::string temporaryPath;   // empty when the file is written directly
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
    std::uint64_t written = 0;  // bytes the writing side has written

    ~FileTarget();
};

// Sends `length` bytes of the buffer being filled on their way and makes the
// other buffer the one to fill; false when a write failed.
bool handOver(FileTarget& target, std::size_t length);

// Writes what is handed over and left, stops the thread and closes the file;
// false when any write or the close failed.
bool flushAndClose(FileTarget& target, std::size_t length);

}  // namespace morvatix
