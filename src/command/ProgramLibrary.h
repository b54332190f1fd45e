#pragma once

namespace quorvane::command {

enum class ProgramLibrary { commands, app };

// Loads one of the program's libraries (ProgramFiles.h) from beside this executable and runs
// its entry point with the command line: the process's exit status. 1, with the reason on
// standard error, when the library cannot be found or loaded.
int runProgramLibrary(ProgramLibrary library, int argc, char** argv);

} // namespace quorvane::command
