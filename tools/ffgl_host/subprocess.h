// A child program started from an argument vector (never through a shell, so no file name can
// change the command), with one pipe to its standard input or from its output. fork/exec on Linux
// and macOS (subprocess_posix.cpp), CreateProcess on Windows (subprocess_win32.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Subprocess {
public:
    enum class Pipe { ToChild, FromChild };

    Subprocess();
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0] (looked up in PATH). False with a one-line reason when it cannot run. With
    // `keepErrors` the child's standard error is collected for errorText() instead of reaching ours.
    bool start(const std::vector<std::string>& argv, Pipe direction, std::string& error, bool keepErrors = false);

    // Reads exactly `size` bytes. Returns the bytes read: `size`, or fewer at the end of the output.
    size_t readFully(void* data, size_t size);
    // Writes all bytes; false when the child went away.
    bool writeFully(const void* data, size_t size);

    // Closes the pipe and waits; true when the child exited with status 0.
    bool finish();
    // Stops a child whose remaining output is not wanted, then waits for it.
    void stop();

    bool running() const { return child != nullptr; }

    // What the child wrote to its standard error (when kept), complete once finish() returned; at
    // most kKeptErrorBytes of it.
    const std::string& errorText() const { return errors; }
    static constexpr size_t kKeptErrorBytes = 65536;

private:
    struct Child;  // the platform's process and pipe handles, and the reader of its errors
    std::unique_ptr<Child> child;
    std::string errors;
};

// The first line of a program's error output with text in it, for a one-line message; empty when
// there is none.
std::string firstErrorLine(const std::string& errorText);

// Runs a program to completion and collects its standard output; false when it failed.
bool runAndCapture(const std::vector<std::string>& argv, std::string& output, std::string& error);
