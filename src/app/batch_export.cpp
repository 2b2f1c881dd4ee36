/*
 * Converts many captures at once and prints one line per capture, in the order the captures were
 * given. Worker threads take the next capture index from a shared atomic counter, convert that
 * capture with its messages kept in memory, and store the finished line under the mutex, waking
 * the caller. The calling thread waits for each slot in turn, so a capture that finishes early
 * still prints after the ones before it; the workers are joined only after every line is out. The
 * exit status is success only when every capture converted.
 */
#include "app/batch_export.h"

#include "app/converter_run.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace morvatix {

namespace {

// One capture's printed line and outcome; `done` marks a slot the workers have filled, which is
// what the printing loop waits on.
struct BatchResult {
    std::string line;
    bool converted = false;
    bool done = false;
};

// Shared by the workers and the printer: one result slot per capture, written only under `mutex`.
// `options` is held by reference, so the caller's options must outlive the batch.
struct BatchState {
    explicit BatchState(const ExporterOptions& given) : options(given), results(given.captures.size()) {}

    const ExporterOptions& options;
    std::vector<BatchResult> results;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
};

// The messages of one capture on one line: "a; b".
std::string joinedMessages(const std::string& messages)
{
    std::string line;
    std::size_t start = 0;
    // Each newline-ended message becomes one part: leading spaces are dropped and blank lines
    // skipped, e.g. "  From: a\nComplete\n" gives "From: a; Complete".
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos) {
            end = messages.size();
        }
        std::size_t first = messages.find_first_not_of(' ', start);
        // find_first_not_of gives npos when only spaces remain, and a position past `end` when
        // this line is blank; both fail the test, so the line is skipped.
        if (first < end) {
            line += (line.empty() ? "" : "; ") + messages.substr(first, end - first);
        }
        start = end + 1;
    }
    return line;
}

BatchResult convertOne(const ExporterOptions& options, const std::string& name)
{
    BatchResult result;
    std::string inputPath = name;
    std::string outputPath;
    // The assignment copies the formed input path into `outputPath` before its extension is
    // replaced by the target's suffix; a name that cannot be formed reports the name as given.
    if (!formCapturePath(inputPath) || !renameExtension(outputPath = inputPath, options.target.suffix)) {
        result.line = "\"" + name + "\": Input error";
        return result;
    }
    std::string messages;
    try {
        if (options.target.format) {
            ExportRequest request = options.request;
            request.format = *options.target.format;
            result.converted = convertToExport(inputPath, outputPath, request, keptConsole(messages));
        } else {
            result.converted = convertToReport(inputPath, outputPath, keptConsole(messages));
        }
    } catch (const std::bad_alloc&) {
        messages += "Memory allocation error\n";
        result.converted = false;
    }
    result.line = "\"" + inputPath + "\" -> \"" + outputPath + "\": " + joinedMessages(messages);
    return result;
}

void work(BatchState& state)
{
    for (;;) {
        // The atomic increment hands each index to exactly one thread; once the count passes the
        // last capture, every worker returns.
        const std::size_t index = state.next++;
        if (index >= state.results.size()) {
            return;
        }
        BatchResult result = convertOne(state.options, state.options.captures[index]);
        result.done = true;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // The slot is written under the lock that the printer's wait also holds, and `done` is
            // already set in the moved value, so the printer never sees a half-written result.
            state.results[index] = std::move(result);
        }
        state.finished.notify_all();
    }
}

}  // namespace

int runBatch(const ExporterOptions& options, std::FILE* console)
{
    BatchState state(options);
    // hardware_concurrency may report 0 when unknown, hence the floor of one job.
    unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    if (jobs == 0) {
        jobs = 1;
    }
    // No more threads than captures; with no captures `jobs` becomes 0 and no thread starts.
    if (jobs > options.captures.size()) {
        jobs = static_cast<unsigned>(options.captures.size());
    }
    std::vector<std::thread> workers;
    for (unsigned job = 0; job < jobs; ++job) {
        try {
            workers.emplace_back([&state] { work(state); });
        } catch (const std::system_error&) {
            // A thread that cannot be created throws system_error; the threads already started
            // share all the work.
            break;  // fewer helpers; the work still gets done
        }
    }
    if (workers.empty()) {
        // Without any worker the caller converts everything itself before printing; with no
        // captures this returns at once and the run succeeds.
        work(state);
    }

    bool allConverted = true;
    for (std::size_t index = 0; index < state.results.size(); ++index) {
        std::unique_lock<std::mutex> lock(state.mutex);
        // Waits for this capture's slot only, so lines print in input order while later captures
        // keep converting.
        state.finished.wait(lock, [&] { return state.results[index].done; });
        const BatchResult& result = state.results[index];
        allConverted = allConverted && result.converted;
        std::fprintf(console, "%s\n", result.line.c_str());
        std::fflush(console);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return allConverted ? kExitSuccess : kExitConversionFailed;
}

}  // namespace morvatix
