// The benchmark's own text files, read line by line: a line's fields, and the one line that refuses a
// line that cannot be read, so a damaged file stops the run instead of changing its figures.
#pragma once

#include <string>
#include <vector>

// The line's fields, separated by any run of spaces or tabs.
std::vector<std::string> lineFields(const std::string& line);

// "PATH line NUMBER: cannot read "LINE"", the line shortened and made safe to print.
std::string unreadLine(const std::string& path, long number, const std::string& line);
