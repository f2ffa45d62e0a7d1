// What the host's process does differently from system to system.
#pragma once

// Called first thing in main: signals, allocator and console settings.
void prepareHostProcess();

// True when standard error is a terminal (a progress bar may then redraw its line).
bool errorOutputIsTerminal();
