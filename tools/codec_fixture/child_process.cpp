#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace dodada_fixture {

namespace {

void RedirectTo(int fd, const std::string &path)
{
    const int target = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (target >= 0) {
        dup2(target, fd);
        close(target);
    }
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
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) {
            dup2(in, 0);
            close(in);
        }
        RedirectTo(1, stdoutPath);
        RedirectTo(2, stderrPath);
        execvp(args[0], args.data());
        _exit(127);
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
