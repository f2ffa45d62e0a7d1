// Standard error of the tools' processes.
#pragma once

// True when standard error is a terminal (a progress bar may then redraw its line).
bool errorOutputIsTerminal();
