#pragma once
// Start-up, the managed state and the end of the desktop host.

namespace orvella::host {

// Runs the host; the process exit code (0 after "Quit", 101 when start-up fails).
int runHost(int argc, char** argv);

}  // namespace orvella::host
