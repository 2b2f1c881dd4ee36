// Where a report's or an export's bytes go: a file, standard output, or
// memory (tests and the fuzzer). Writes are gathered in a large buffer; a full
// buffer goes to a second thread that writes it while the next one fills, and
// lines are formatted straight into the buffer.
//
// A file is written whole or not at all: its bytes go to a temporary file,
// which becomes the output only when it is finished (see platform/output_files.h).
// An output that is not a regular file (standard output, a FIFO, a device) is
// written directly.
#pragma once

#include "output/line_buffer.h"
#include "platform/output_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morvatix {

// Each of the two buffers; measured: larger ones were no faster.
constexpr std::size_t kOutputBufferSize = 1 << 20;

struct FileTarget;  // the file, its temporary name and the writing thread

// What becomes of a file when a write to it failed.
enum class FailedOutput {
    removed,        // the old file of the name stays as it was
    keptAsWritten,  // what reached the file takes the name all the same
};

// The files the outputs of one batch were put in place as. An output whose name
// turns out to stand for one of them (another path to the same folder, a file
// system that ignores case) is not put in place: no two outputs of a batch end
// in one file.
struct OutputClaims {
    std::mutex lock;
    std::vector<std::string> owners;  // whose output each file placed is, in the order placed
    FileIndex placed;                 // the files placed, by their place in `owners`
};

struct OutputRules {
    FailedOutput onFailure = FailedOutput::removed;
    OutputClaims* claims = nullptr;  // for the outputs of a batch
    std::string owner;               // whose output this is, as claims name it
    std::span<const std::uint8_t> keep;  // an existing file that begins with these bytes is never replaced
};

enum class OutputOpenResult {
    ok,
    cannotCreate,   // the system's code says why
    protectedFile,  // the name holds a file that begins with the bytes to keep
    memoryError,    // the buffers could not be had; no file was created
};

// Why an output could not be finished.
struct FinishFailure {
    int systemError = 0;         // of the write, close or placing that failed; 0 when none failed
    bool protectedFile = false;  // the name came to hold a file to keep; it was not touched
    std::string takenBy;         // the output of a batch whose file the name stands for
};

class Output {
public:
    Output();
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    ~Output();  // an output that was not finished is discarded

    // Room for up to `size` bytes (at most kOutputBufferSize), of which
    // `endBytes` then keeps as many as were written; null when the output
    // cannot take more.
    char* beginBytes(std::size_t size) { return size <= room_ ? next_ : makeRoom(size); }

    bool endBytes(std::size_t used)
    {
        next_ += used;
        room_ -= used;
        return memory_ == nullptr || keepInMemory();
    }

    bool writeBytes(const void* bytes, std::size_t size);

private:
    friend OutputOpenResult openFileOutput(const std::string& path, const OutputRules& rules, Output& output,
                                           int& systemError);
    friend OutputOpenResult openStandardOutput(Output& output, int& systemError);
    friend Output memoryOutput(std::string& target, std::size_t limit);
    friend bool finishOutput(Output& output, FinishFailure* failure);
    friend void discardOutput(Output& output);
    friend Output rangeOutput(std::string& target);
    friend std::size_t bytesKept(const Output& output);
    friend bool passBytes(Output& output, const char* bytes, std::size_t size);
    friend bool waitForOutput(Output& output);

    char* makeRoom(std::size_t size);
    char* growRange(std::size_t size);
    bool keepInMemory();
    void fail();

    char* next_ = nullptr;  // where the next bytes go
    std::size_t room_ = 0;  // how many fit there without a hand-over
    bool failed_ = false;
    std::unique_ptr<FileTarget> file_;
    std::string* memory_ = nullptr;
    std::size_t memoryLimit_ = 0;  // bytes past it are refused, like a full disk
    std::size_t memoryKept_ = 0;
    std::string* range_ = nullptr;  // a range's bytes, formatted apart from the output they go to
};

// `path` is written through a temporary file, or directly when it is an
// existing FIFO or device; a folder or a file we may not write cannot be an
// output. `systemError`: why it could not be created.
OutputOpenResult openFileOutput(const std::string& path, const OutputRules& rules, Output& output, int& systemError);

// Standard output, which stays open; cannot be created when it was closed when the program started.
OutputOpenResult openStandardOutput(Output& output, int& systemError);

Output memoryOutput(std::string& target, std::size_t limit = SIZE_MAX);

// Writes what is left and ends the output: a file takes its name. False when
// any write or the close failed; then the file is removed or kept as written,
// as opened. False too when the name came to hold a file to keep, or stands
// for a file another output of the batch was put in place as. `failure`, when
// given, says which.
bool finishOutput(Output& output, FinishFailure* failure = nullptr);

// Ends an output whose run failed: a temporary file is removed, and an old
// file of the name stays as it was.
void discardOutput(Output& output);

// The bytes of one range of records, formatted apart: they fill `target` from
// its start, and `target` grows as needed but never shrinks, so that a string
// used again for the next range is neither cleared nor refilled. Only the
// first `bytesKept` bytes are the range's.
Output rangeOutput(std::string& target);
std::size_t bytesKept(const Output& output);

// Puts `size` bytes formatted elsewhere after what was written so far. They
// are written from where they lie: they must stay as they are until the next
// passBytes, waitForOutput or finishOutput returns.
bool passBytes(Output& output, const char* bytes, std::size_t size);

// Waits until the bytes passed are written; false when any write failed.
bool waitForOutput(Output& output);

// Record lines: a line built straight in the output's buffer, then its line
// end, CR LF. `openLine` gives a line without text when the output cannot take more.
LineBuffer openLine(Output& output);
bool closeLine(Output& output, const LineBuffer& line);

}  // namespace morvatix
