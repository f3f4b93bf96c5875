#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace dodada_fixture {

namespace {

// The child's descriptor fd opened on path (empty: /dev/null) for writing.
int AddOutput(posix_spawn_file_actions_t &actions, int fd, const std::string &path)
{
    return posix_spawn_file_actions_addopen(&actions, fd, path.empty() ? "/dev/null" : path.c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::vector<std::string> &argv, const std::string &stdoutPath,
                         const std::string &stderrPath)
{
    if (argv.empty() || m_pid > 0) {
        return false;
    }
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    // posix_spawn, not fork: glibc starts the child in the parent's memory
    // until the exec, where fork would copy the page tables of a test
    // program (hundreds of MB under AddressSanitizer) and make the parent
    // fault on its next write to each of those pages.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    pid_t pid = -1;
    const bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                          AddOutput(actions, 1, stdoutPath) == 0 && AddOutput(actions, 2, stderrPath) == 0;
    const bool started = prepared && posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        return false;
    }
    m_pid = pid;
    return true;
}

bool ChildProcess::Wait(int timeoutMs, int &exitCode)
{
    if (m_pid <= 0) {
        exitCode = -1;
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (done < 0) {
            m_pid = -1;
            exitCode = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::Kill()
{
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

int RunBounded(const std::vector<std::string> &argv, int timeoutMs, const std::string &stdoutPath,
               const std::string &stderrPath)
{
    ChildProcess child;
    if (!child.Start(argv, stdoutPath, stderrPath)) {
        return -1;
    }
    int code = -1;
    if (!child.Wait(timeoutMs, code)) {
        child.Kill();
        return -1;
    }
    return code;
}

}  // namespace dodada_fixture
