// Pass 2 draws on one headless GL context, rasterised by all the cores. Debian 12's llvmpipe (Mesa
// 22.3) checks on every texture upload, read-back and draw from a rendered texture whether any context
// of the process still uses that texture, walking the other contexts' queued scenes while their own
// threads are binning and ending them: with two contexts drawing at once it reads freed memory and
// can crash (bench/raster_stress). With one context no other thread changes those lists.
#pragma once

#include <string>

// The LP_NUM_THREADS value the program draws with: the user's when set and not empty, else one thread
// per usable core.
std::string rasteriserThreadsValue(const char* userValue, unsigned cores);

// Sets LP_NUM_THREADS to that value; must run before the first GL context is made, since the
// rasteriser reads it once, when the process's display is opened.
void applyRasteriserThreads(unsigned cores);
