/*
 * Child processes over fork, exec and pipes. start() forks, learns through a second pipe whether
 * exec worked, and keeps one end of the data pipe for readFully() or writeFully(). If errors are
 * kept, a thread drains them alongside until finish() joins it and hands the text over. Each
 * successful start() needs a finish() or stop(), and the destructor calls stop() for a child still
 * running.
 */
#include "tools/ffgl_host/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

struct Subprocess::Child {
    pid_t pid = -1;
    int fd = -1;
    int errorFd = -1;
    std::string errors;
    std::thread errorReader;  // drains the error pipe, so a chatty child never blocks on it
};

namespace {

void collect(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // At the cap the room is 0, yet reading goes on, so the child can keep writing while the
        // surplus is dropped.
        const size_t room = Subprocess::kKeptErrorBytes - std::min(into.size(), Subprocess::kKeptErrorBytes);
        into.append(buffer, std::min(static_cast<size_t>(n), room));
    }
    close(fd);
}

}  // namespace

Subprocess::Subprocess() = default;
Subprocess::~Subprocess() { stop(); }

bool Subprocess::start(const std::vector<std::string>& argv, Pipe direction, std::string& error, bool keepErrors) {
    int data[2];
    int execStatus[2];  // reports a failed exec back to the parent; closed by a successful one
    int errorPipe[2] = {-1, -1};
    // Close-on-exec drops these ends in the child once exec succeeds; the copies made by dup2 lack
    // the flag and survive as its standard streams.
    if (pipe2(data, O_CLOEXEC) != 0 || pipe2(execStatus, O_CLOEXEC) != 0 ||
        (keepErrors && pipe2(errorPipe, O_CLOEXEC) != 0)) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    errors.clear();
    // Built before the fork, because allocating in the child could hang on a lock another thread
    // held at that moment. The pointers borrow from argv.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t process = fork();
    if (process < 0) {
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        close(data[0]), close(data[1]), close(execStatus[0]), close(execStatus[1]);
        if (keepErrors)
            close(errorPipe[0]), close(errorPipe[1]);
        return false;
    }
    if (process == 0) {
        if (direction == Pipe::ToChild)
            dup2(data[0], STDIN_FILENO);
        else
            dup2(data[1], STDOUT_FILENO);
        if (keepErrors)
            dup2(errorPipe[1], STDERR_FILENO);
        // An ignored SIGPIPE would be inherited through exec; with the default back, a child
        // writing to a closed pipe ends.
        signal(SIGPIPE, SIG_DFL);
        execvp(args[0], args.data());
        // Reached only when exec failed. _exit() leaves out the exit handlers and stdio buffers
        // copied from the parent.
        const int code = errno;
        (void)!write(execStatus[1], &code, sizeof code);
        _exit(127);
    }
    // Our copy of the write end must go first, or the read below would never see the pipe close.
    close(execStatus[1]);
    if (keepErrors)
        close(errorPipe[1]);
    int code = 0;
    ssize_t n;
    // Waits for the outcome of exec: 0 bytes means it succeeded and closed the pipe, more bytes
    // are its errno.
    while ((n = read(execStatus[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    close(execStatus[0]);
    if (n > 0) {
        close(data[0]), close(data[1]);
        if (keepErrors)
            close(errorPipe[0]);
        // The child that failed to exec still has to be reaped, or it stays a zombie.
        waitpid(process, nullptr, 0);
        error = "cannot run " + argv[0] + ": " + std::strerror(code);
        if (code == ENOENT)
            error += " (is it installed?)";
        return false;
    }
    child = std::make_unique<Child>();
    child->pid = process;
    if (keepErrors) {
        // The thread uses the heap object directly, so finish() must join it before resetting the
        // pointer.
        Child* c = child.get();
        c->errorFd = errorPipe[0];
        c->errorReader = std::thread([c] { collect(c->errorFd, c->errors); });
    }
    if (direction == Pipe::ToChild) {
        close(data[0]);
        child->fd = data[1];
    } else {
        close(data[1]);
        child->fd = data[0];
    }
    return true;
}

size_t Subprocess::readFully(void* data, size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (child && done < size) {
        const ssize_t n = read(child->fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool Subprocess::writeFully(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (child && done < size) {
        const ssize_t n = write(child->fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return done == size;
}

bool Subprocess::finish() {
    if (!child)
        return false;
    // Closing comes before waiting: a child reading its input until the end would otherwise never
    // exit.
    close(child->fd);
    int status = 0;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child->errorReader.joinable()) {
        child->errorReader.join();
        errors = std::move(child->errors);
    }
    child.reset();
    // A child ended by a signal counts as failed, whatever its status bits hold.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Subprocess::stop() {
    if (child)
        kill(child->pid, SIGKILL);  // its remaining output is unwanted: no chance to complain about the closed pipe
    finish();
}
