// The output stream of both programs. Writes are gathered in a large buffer;
// a full buffer is handed to a second thread that writes it to the file while
// the next one is filled. Lines are formatted straight into the buffer. An
// in-memory target serves tests and fuzzing.
#pragma once

#include "output/line_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace morvatix {

// Each of the two buffers; measured: larger ones were no faster.
constexpr std::size_t kReportBufferSize = 1 << 20;

struct BackgroundWriter;  // the writing thread and its buffers

struct ReportFile {
    std::string* memory = nullptr;       // in-memory target
    std::size_t memoryLimit = SIZE_MAX;  // the memory target refuses bytes past this, like a full disk
    std::shared_ptr<BackgroundWriter> writer;  // file target
    char* pending = nullptr;                   // the buffer being filled
    std::size_t pendingLength = 0;
    std::size_t reservedLength = 0;  // of the memory target, for an unfinished `beginBytes`
    bool failed = false;
};

// How a writer of a whole output from a capture ended.
enum class WriteOutcome {
    written,
    writeFailed,  // the output could not take a write
    readFailed,   // the capture ended before its slots did
};

enum class CreateResult {
    ok,
    cannotCreate,
    memoryError,  // the buffers could not be had; no file was created
};

// Opens `path` for writing; an existing file is emptied.
CreateResult createReportFile(const std::string& path, ReportFile& report);

// Writes to an open stream such as standard output, which stays open.
CreateResult attachReportFile(std::FILE* stream, ReportFile& report);

ReportFile memoryReportFile(std::string& target, std::size_t limit = SIZE_MAX);

// Room for up to `size` bytes (at most kReportBufferSize), of which `endBytes`
// then keeps as many as were written; null when the target cannot take more.
char* beginBytes(ReportFile& report, std::size_t size);
bool endBytes(ReportFile& report, std::size_t used);

bool writeBytes(ReportFile& report, const void* bytes, std::size_t size);

// Record lines: a line built straight in the output's buffer, then its line
// end, CR LF. `openLine` gives a line without text when the target cannot take more.
LineBuffer openLine(ReportFile& report);
bool closeLine(ReportFile& report, const LineBuffer& line);

// Writes a line built elsewhere and its line end. False when the report cannot take it.
bool writeLine(const LineBuffer& line, ReportFile& report);

// Flushes, waits for the writes and closes; false when a write or the close failed.
bool closeReportFile(ReportFile& report);

}  // namespace morvatix
