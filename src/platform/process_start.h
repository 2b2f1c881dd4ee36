// What both programs do before anything else.
#pragma once

namespace morvatix {

// Opens the null device on any standard descriptor that is closed, so that no
// output file can take its place; makes a closed pipe or a full file a failed
// write, not death by a signal; loads the time zone once, before any thread
// asks for it; and has any signal that would end the process (or a console
// event) remove the temporary output files before it does. False when a standard
// descriptor could not be filled: then the program must stop.
bool prepareProcess();

// Ends the process as a shell tool ends when the reader of its output went
// away: quietly, by SIGPIPE where there is one, else with `status`.
[[noreturn]] void endForClosedPipe(int status);

// Arguments like "*.DT" reach the program expanded, as a POSIX shell expands
// them; cmd.exe hands them over as typed, so on Windows the runtime expands
// them for a program that calls this (the exporter, not morvatix).
void expandWildcardArguments();

}  // namespace morvatix
