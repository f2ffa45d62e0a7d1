// What the host's process does differently from system to system.
#pragma once

// Called first thing in main: signals, allocator and console settings.
void prepareHostProcess();
