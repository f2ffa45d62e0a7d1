// Text from outside (a decoder's reason, a plugin's message, a file name) made safe for a terminal:
// control characters and bytes that are no UTF-8 become "\xNN", so no escape sequence reaches it.
#pragma once

#include <string>

std::string printableText(const std::string& text);
