// The system's text for a Windows error code, on one line.
#pragma once

#include <string>

std::string windowsErrorText(unsigned long code);
