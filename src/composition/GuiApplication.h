#pragma once

namespace quorvane {

// Starts the desktop application, or brings the running one forward and returns.
// Returns the process's exit status. afterRelaunch: started by a copy that is quitting to
// make way for this one; its instance lock is waited for (up to 10 s) instead of handed over to.
int runGuiApplication(int argc, char** argv, bool afterRelaunch = false);

} // namespace quorvane
