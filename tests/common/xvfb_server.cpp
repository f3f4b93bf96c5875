/*
 * Starts Xvfb as a child process, reads the display number it picked from a pipe and points
 * DISPLAY at it until the object is destroyed. The constructor reports failure by returning early
 * with ok_ false; a child already started then keeps its pid_, so the destructor still stops it.
 * ok_ also records that DISPLAY was changed, and the destructor restores the variable only in that
 * case.
 */
#include "common/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char **environ;

namespace dodada_test {
namespace {

constexpr int kStartWaitMs = 10000;
constexpr int kStopWaitMs = 5000;

}  // namespace

XvfbServer::XvfbServer(int width, int height) : dir_("xvfb")
{
    int fds[2] = {-1, -1};
    // pipe() leaves both ends inheritable, which the server relies on: it gets fds[1] by number in
    // its arguments.
    if (pipe(fds) != 0) {
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv;
    for (std::string &a : args) {
        // argv points into the strings of args, so args must not change before the spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errPath = dir_.Join("log");
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that dies early ends the pipe and
    // read() returns 0 instead of leaving the loop to wait out its 10 s.
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked even when the server writes
        // nothing.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (pid_ <= 0 || number.empty()) {
        return;
    }
    display_ = ":" + number;
    const char *old = getenv("DISPLAY");
    hadDisplay_ = old != nullptr;
    oldDisplay_ = old != nullptr ? old : "";
    (void)setenv("DISPLAY", display_.c_str(), 1);
    ok_ = true;
}

XvfbServer::~XvfbServer()
{
    if (ok_) {
        if (hadDisplay_) {
            (void)setenv("DISPLAY", oldDisplay_.c_str(), 1);
        } else {
            (void)unsetenv("DISPLAY");
        }
    }
    if (pid_ <= 0) {
        return;
    }
    (void)kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (std::chrono::steady_clock::now() < until) {
        // 0 means still running; the pid (reaped) or -1 (no such child) both end the wait.
        if (waitpid(pid_, nullptr, WNOHANG) != 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (void)kill(pid_, SIGKILL);
    (void)waitpid(pid_, nullptr, 0);
}

std::string XvfbServer::Log() const
{
    return ReadFileText(dir_.Join("log"));
}

}  // namespace dodada_test
