// The wait for SIGINT, SIGTERM or the end of standard input, on a signalfd
// and the input polled together.
#include "stop_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

namespace {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// A background job of an interactive shell that reads its terminal is
// stopped (SIGTTIN): such a server leaves its input alone.
bool InputIsOurs()
{
    if (!isatty(STDIN_FILENO)) {
        return true;
    }
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

}  // namespace

StopWait::StopWait()
{
    // The signals stay as they were where no descriptor can wait for them.
    const sigset_t set = StopSignals();
    signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd_ >= 0) {
        (void)pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
}

StopWait::~StopWait()
{
    if (signalFd_ >= 0) {
        (void)close(signalFd_);
    }
}

std::string StopWait::Wait(const Input &input)
{
    bool reading = input.read && InputIsOurs();
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int count = poll(fds, reading ? 2 : 1, -1);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return "a failed wait";
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (read(signalFd_, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
                return info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM";
            }
        }
        if (!reading || fds[1].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (!pending.empty() && input.onLine && !input.onLine(pending)) {
                return "a command";
            }
            pending.clear();
            if (input.stopAtEnd) {
                return "the end of the input";
            }
            reading = false;
            if (input.onEndKept) {
                input.onEndKept();
            }
            continue;
        }
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (input.onLine && !input.onLine(line)) {
                return "a command";
            }
        }
    }
}

}  // namespace cli
