#pragma once

namespace quorvane {

// Starts the desktop application, or brings the running one forward and returns.
// Returns the process's exit status.
int runGuiApplication(int argc, char** argv);

} // namespace quorvane
