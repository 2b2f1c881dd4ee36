#include "cli/batch_export.h"

#include "cli/capture_names.h"
#include "cli/exit_status.h"
#include "cli/messages.h"
#include "platform/output_files.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace morvatix {

namespace {

// One capture of the list, as planned before any work starts.
struct BatchItem {
    std::string inputPath;
    std::string outputPath;
    std::string prefix;   // "\"run0.DT\" -> \"run0.log\": ", names shown escaped
    std::string refusal;  // the whole line's message when the capture is not converted
};

struct BatchResult {
    std::string message;
    int status = kExitConversionFailed;  // as one capture's run would end
    bool outOfMemory = false;  // not even the message could be had
    bool unexpected = false;   // something other than memory failed
    bool shortage = false;     // it failed for lack of descriptors or memory, which others may have held
    bool done = false;
};

struct BatchState {
    BatchState(const ExporterOptions& given, const std::vector<BatchItem>& planned)
        : options(given), items(planned), results(planned.size())
    {
    }

    const ExporterOptions& options;
    const std::vector<BatchItem>& items;
    OutputClaims claims;
    std::vector<BatchResult> results;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
};

std::string quoted(const std::string& name)
{
    return quotedName(name, Voice::exporter);
}

// Resolves every capture and output to the file it really is, so that no two
// jobs write one file and no output replaces a capture of the list: a capture
// whose output is the output of an earlier one, or any capture of the list, or
// not a regular file, is refused with the reason.
std::vector<BatchItem> planBatch(const ExporterOptions& options)
{
    std::vector<BatchItem> items(options.captures.size());
    FileIndex captures;
    for (std::size_t index = 0; index < items.size(); ++index) {
        BatchItem& item = items[index];
        item.inputPath = options.captures[index];
        if (!formExportedCapturePath(item.inputPath) ||
            !renameExtension(item.outputPath = item.inputPath, options.request.format->suffix)) {
            item.prefix = quoted(options.captures[index]) + ": ";
            item.refusal = "Input error";
            continue;
        }
        item.prefix = quoted(item.inputPath) + " -> " + quoted(item.outputPath) + ": ";
        captures.add(fileIdentityOf(item.inputPath), index);
    }
    FileIndex outputs;  // of the captures converted
    for (std::size_t index = 0; index < items.size(); ++index) {
        BatchItem& item = items[index];
        if (!item.refusal.empty()) {
            continue;
        }
        const FileIdentity output = fileIdentityOf(item.outputPath);
        std::string reason;
        if (outputPathKind(item.outputPath) == OutputPathKind::other) {
            reason = "not a regular file; each output of --to is a file beside its capture";
        }
        if (const std::size_t other = captures.first(output); reason.empty() && other != SIZE_MAX) {
            reason = other == index ? "it is the capture itself" : "it is the capture " + quoted(items[other].inputPath);
        }
        if (const std::size_t earlier = outputs.first(output); reason.empty() && earlier != SIZE_MAX) {
            reason = "it is also the output of " + quoted(items[earlier].inputPath);
        }
        if (reason.empty()) {
            outputs.add(output, index);
        } else {
            item.refusal = inOneLine(cannotCreateText(item.outputPath, reason, Voice::exporter));
        }
    }
    return items;
}

BatchResult convertOne(const ExporterOptions& options, const BatchItem& item, OutputClaims& claims) noexcept
{
    BatchResult result;
    try {
        ConversionRequest request = options.request;
        request.output.claims = &claims;
        request.output.owner = quoted(item.inputPath);
        const ConversionResult converted = convertCapture(item.inputPath, item.outputPath, request);
        const ResultText text = resultText(converted, item.inputPath, item.outputPath, request, Voice::exporter);
        // A capture refused as a request would be is one that failed, as every failure in a batch.
        result.status = converted.outcome == ConversionOutcome::undated ? kExitConversionFailed : exitStatusOf(converted);
        result.shortage = converted.outcome == ConversionOutcome::noMemory ||
                          (converted.outcome != ConversionOutcome::converted && isResourceShortage(converted.systemError));
        result.message = inOneLine(text);
    } catch (const std::bad_alloc&) {
        result.status = kExitConversionFailed;
        result.outOfMemory = true;
        result.shortage = true;
    } catch (...) {
        result.status = kExitConversionFailed;
        result.unexpected = true;
    }
    return result;
}

void work(BatchState& state) noexcept
{
    for (;;) {
        const std::size_t index = state.next++;
        if (index >= state.results.size()) {
            return;
        }
        const BatchItem& item = state.items[index];
        BatchResult result = item.refusal.empty() ? convertOne(state.options, item, state.claims) : BatchResult{};
        result.done = true;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.results[index] = std::move(result);
        }
        state.finished.notify_all();
    }
}

const char* messageOf(const BatchItem& item, const BatchResult& result)
{
    if (!item.refusal.empty()) {
        return item.refusal.c_str();
    }
    if (result.outOfMemory) {
        return "Memory allocation error; Reason: the system did not give the memory the conversion needs";
    }
    return result.unexpected ? "Internal error: the conversion stopped" : result.message.c_str();
}

}  // namespace

int runBatch(const ExporterOptions& options, std::FILE* console)
{
    std::vector<BatchItem> items = planBatch(options);
    const unsigned cores = usableCores();
    unsigned jobs = options.jobs != 0 ? options.jobs : cores;
    if (jobs == 0) {
        jobs = 1;
    }
    if (jobs > items.size()) {
        jobs = static_cast<unsigned>(items.size());
    }
    // The captures converted at once share the cores: each formats on its share of them.
    ExporterOptions shared = options;
    shared.request.workers = workersOfCores(cores, jobs);
    BatchState state(shared, items);
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    for (unsigned job = 0; job < jobs; ++job) {
        try {
            workers.emplace_back([&state] { work(state); });
        } catch (const std::system_error&) {
            break;  // fewer helpers; the work still gets done
        }
    }
    if (workers.empty()) {
        work(state);
    }

    // A failure outweighs a salvage, which outweighs success.
    int status = kExitSuccess;
    bool workersDone = false;
    for (std::size_t index = 0; index < state.results.size(); ++index) {
        {
            // Printed after the wait, so that a slow console never holds up the workers.
            std::unique_lock<std::mutex> lock(state.mutex);
            state.finished.wait(lock, [&] { return state.results[index].done; });
        }
        BatchResult& result = state.results[index];
        if (result.shortage) {
            // Descriptors or memory that the other conversions held: tried once more, alone, after them.
            if (!workersDone) {
                for (std::thread& worker : workers) {
                    worker.join();
                }
                workersDone = true;
            }
            result = convertOne(options, items[index], state.claims);
        }
        status = status == kExitConversionFailed || result.status == kExitConversionFailed ? kExitConversionFailed
                                                                                        : std::max(status, result.status);
        std::fprintf(console, "%s%s\n", items[index].prefix.c_str(), messageOf(items[index], result));
        std::fflush(console);
    }
    if (!workersDone) {
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    return status;
}

}  // namespace morvatix
