/*
 * Runs a command line through /bin/sh in a chosen folder. Standard input, output and error go
 * through files in a scratch temporary folder, which is read back and then removed. Every path and
 * argument is wrapped by shellQuote. Environment variables choose the program and an optional
 * runner, and when a runner is set, CR LF line ends are turned into LF.
 */
#include "program_runner.h"

#include "capture_writer.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace morvatix::testing {

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            // Closes the quote, adds an escaped quote, then reopens it; for example, it's becomes
            // 'it'\''s'.
            quoted.append("'\\''");
        } else {
            quoted.push_back(character);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Empty text gives no lines, and a final LF adds no empty line; for example, "a\n\nb\n" gives
    // "a", "", "b".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool haveCommand(const std::string& check)
{
    // The braces make the redirection cover the whole command list.
    return std::system(("sh -c " + shellQuote("{ " + check + "; } >/dev/null 2>&1")).c_str()) == 0;
}

std::string programCommand(const std::string& defaultProgram, const char* override)
{
    const char* program = std::getenv(override);
    const char* runner = std::getenv("MORVATIX_PROGRAM_RUNNER");
    // A variable that is set but empty counts as unset.
    std::string command = shellQuote(program != nullptr && *program != '\0' ? program : defaultProgram);
    if (runner != nullptr && *runner != '\0') {
        // The runner is left unquoted, so it can carry its own arguments.
        command = std::string(runner) + " " + command;
    }
    return command;
}

bool windowsProgram()
{
    const char* runner = std::getenv("MORVATIX_PROGRAM_RUNNER");
    return runner != nullptr && *runner != '\0';
}

std::string systemWords(const char* posix, const char* windows)
{
    return windowsProgram() ? windows : posix;
}

namespace {

std::string withUnixLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Drops a CR only when an LF follows it, so a lone CR is kept.
        if (!(text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')) {
            out.push_back(text[index]);
        }
    }
    return out;
}

std::string readText(const std::filesystem::path& path)
{
    const Bytes bytes = readFile(path.string());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ProgramRun runProgram(const std::string& command, const ProgramCall& call)
{
    const std::string scratch = makeTemporaryFolder();
    const std::filesystem::path scratchPath(scratch);
    writeFile((scratchPath / "stdin").string(), Bytes(call.input.begin(), call.input.end()));

    std::string line = "cd ";
    // The prefix goes in unquoted so that it can hold shell statements that run before the
    // command.
    line.append(shellQuote(call.folder)).append(" && ").append(call.shellPrefix).append(" ").append(command);
    for (const std::string& argument : call.arguments) {
        line.append(" ").append(shellQuote(argument));
    }
    if (call.closedInput) {
        // The <&- redirection closes descriptor 0 instead of connecting it to an empty file.
        line.append(" <&-");
    } else {
        line.append(" < ").append(shellQuote((scratchPath / "stdin").string()));
    }
    line.append(" > ").append(shellQuote((scratchPath / "stdout").string()));
    line.append(" 2> ").append(shellQuote((scratchPath / "stderr").string()));

    const int raw = std::system(("/bin/sh -c " + shellQuote(line)).c_str());
    ProgramRun run;
    // A shell that a signal ends is reported as 128 plus the signal number; for example, SIGABRT
    // (6) gives 134.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.standardOutput = readText(scratchPath / "stdout");
    run.standardError = readText(scratchPath / "stderr");
    if (windowsProgram()) {
        run.standardOutput = withUnixLineEnds(run.standardOutput);
        run.standardError = withUnixLineEnds(run.standardError);
    }
    removeFolder(scratch);
    return run;
}

std::string makeTemporaryFolder()
{
    std::random_device random;
    // Tries up to 100 names, each made of two random numbers. create_directory returns false when
    // the name already exists, so an existing folder is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("morvatix-test-" + std::to_string(random()) + std::to_string(random()));
        if (std::filesystem::create_directory(path)) {
            return path.string();
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

void removeFolder(const std::string& folder)
{
    std::error_code ignored;
    // Errors are ignored, so a folder that is already gone causes no failure.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace morvatix::testing
