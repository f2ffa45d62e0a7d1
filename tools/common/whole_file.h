// Output files that appear only when whole. Each is written under a temporary name beside its own
// (hidden, marked partial, the extension kept so encoders still pick their format by it) and renamed
// into place once every byte is known to be on disk; a failed write leaves no file that looks done.
#pragma once

#include <cstddef>
#include <string>

// "out/clip.mkv" -> "out/.clip.partial.mkv"
std::string partialName(const std::string& path);

// Writes `size` bytes to `path` through its partial name. False with a one-line reason ("cannot
// write out.png: No space left on device"); the partial file is then gone.
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// For files another program wrote under the partial name (an encoder): moves it into place when it
// holds at least one byte, else removes it; false with a one-line reason.
bool commitPartialFile(const std::string& path, std::string& error);
void discardPartialFile(const std::string& path);
