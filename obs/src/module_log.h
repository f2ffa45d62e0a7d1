// The module's lines in OBS's log, each behind the module's name (OBS_PLUGIN_NAME, from the build)
// so that users find them in a log of many plugins.
#pragma once

#include <util/base.h>

void moduleLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
