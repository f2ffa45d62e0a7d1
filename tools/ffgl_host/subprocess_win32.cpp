/*
 * The same child process interface over CreateProcess and anonymous pipes. start() builds a quoted
 * command line, passes the child its pipe ends as standard handles and closes our copies of them.
 * Reads and writes then go through the remaining end, while a thread collects the error output if
 * it is kept. finish() closes the pipe, waits, joins that thread and only then frees the state it
 * writes to.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tools/ffgl_host/subprocess.h"
#include "ffgl/reader/windows_error.h"

#include <algorithm>
#include <thread>

struct Subprocess::Child {
    HANDLE process = nullptr;
    HANDLE pipe = nullptr;  // our end
    HANDLE errorPipe = nullptr;
    std::string errors;
    std::thread errorReader;  // drains the error pipe, so a chatty child never blocks on it
};

namespace {

void collect(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    // ReadFile fails once the last write end is closed, which ends the loop after the child has
    // gone.
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        // Past the cap the room is 0: the data is still read, to keep the pipe moving, but
        // dropped.
        const size_t room = Subprocess::kKeptErrorBytes - std::min(into.size(), Subprocess::kKeptErrorBytes);
        into.append(buffer, std::min(static_cast<size_t>(n), room));
    }
    CloseHandle(pipe);
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a space,
// tab or quote, with the backslashes before a quote doubled.
std::string quoteArgument(const std::string& argument) {
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3: two stand for the backslash and the
        // third escapes the quote. Before other characters the backslashes stay as they are.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Backslashes at the end meet the closing quote, so they are doubled: "my dir\" is written
    // with two, and the quote still closes.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return line;
}

}  // namespace

Subprocess::Subprocess() = default;
Subprocess::~Subprocess() { stop(); }

bool Subprocess::start(const std::vector<std::string>& argv, Pipe direction, std::string& error, bool keepErrors) {
    // TRUE makes both ends of a new pipe inheritable; the flag is taken off our ends again below.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    HANDLE errorRead = nullptr, errorWrite = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        error = "cannot create a pipe: " + windowsErrorText(GetLastError());
        return false;
    }
    if (keepErrors && !CreatePipe(&errorRead, &errorWrite, &inheritable, 0)) {
        error = "cannot create a pipe: " + windowsErrorText(GetLastError());
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    if (keepErrors)
        SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
    errors.clear();
    // Only the child's end is inherited; ours must not be, or the child never sees the pipe close.
    HANDLE ours = direction == Pipe::ToChild ? writeEnd : readEnd;
    HANDLE theirs = direction == Pipe::ToChild ? readEnd : writeEnd;
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles are taken from the structure, so the ones not
    // redirected are filled in with our own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = direction == Pipe::ToChild ? theirs : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = direction == Pipe::FromChild ? theirs : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = keepErrors ? errorWrite : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::string line = commandLine(argv);
    // A null application name makes CreateProcess search the PATH for argv[0] (adding ".exe").
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // Saved at once, because the CloseHandle calls below may change the last error.
    const DWORD code = GetLastError();
    // While we held a copy of the child's write end, our reads would not reach the end of its
    // output.
    CloseHandle(theirs);
    if (keepErrors)
        CloseHandle(errorWrite);
    if (!started) {
        CloseHandle(ours);
        if (keepErrors)
            CloseHandle(errorRead);
        error = "cannot run " + argv[0] + ": " + windowsErrorText(code);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            error += " (is it installed and on the PATH?)";
        return false;
    }
    // Waiting and the exit code need just the process handle.
    CloseHandle(info.hThread);
    child = std::make_unique<Child>();
    child->process = info.hProcess;
    child->pipe = ours;
    if (keepErrors) {
        // The thread writes into the heap object, which stays in place until finish() has joined
        // it.
        Child* c = child.get();
        c->errorPipe = errorRead;
        c->errorReader = std::thread([c] { collect(c->errorPipe, c->errors); });
    }
    return true;
}

size_t Subprocess::readFully(void* data, size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (child && done < size) {
        DWORD n = 0;
        // The size is a 32-bit DWORD, so large requests go in pieces of at most 1 GiB; 2.5 GiB
        // takes three or more rounds.
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!ReadFile(child->pipe, bytes + done, ask, &n, nullptr) || n == 0)
            break;
        done += n;
    }
    return done;
}

bool Subprocess::writeFully(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (child && done < size) {
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        if (!WriteFile(child->pipe, bytes + done, ask, &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return done == size;
}

bool Subprocess::finish() {
    if (!child)
        return false;
    // Closed before the wait, so that a child reading until the end of its input can finish.
    CloseHandle(child->pipe);
    WaitForSingleObject(child->process, INFINITE);
    // Starting from 1 makes a failed query of the exit code count as failure.
    DWORD status = 1;
    GetExitCodeProcess(child->process, &status);
    CloseHandle(child->process);
    if (child->errorReader.joinable()) {
        // The text may be moved out only after the reader has stopped appending to it.
        child->errorReader.join();
        errors = std::move(child->errors);
    }
    child.reset();
    return status == 0;
}

void Subprocess::stop() {
    if (child)
        TerminateProcess(child->process, 1);  // its remaining output is unwanted
    // Also releases the handles and joins the reader; without a child it returns at once.
    finish();
}
