// Child processes for tests and benchmarks: a program with its arguments (no
// shell), its output optionally sent to files, waited for with a bound and
// killed when it overruns.
#ifndef DODADA_TOOLS_CHILD_PROCESS_H
#define DODADA_TOOLS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace dodada_fixture {

class ChildProcess {
public:
    ChildProcess() = default;
    // Kills and reaps a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts argv[0] (searched on PATH); standard output and error go to the
    // given files (empty: /dev/null). False when it could not be started.
    bool Start(const std::vector<std::string> &argv, const std::string &stdoutPath = "",
               const std::string &stderrPath = "");
    // Waits up to timeoutMs for the exit; true with the exit code (-1 for a
    // signal) when it ended, false when it is still running.
    bool Wait(int timeoutMs, int &exitCode);
    void Kill();
    bool Running() const { return m_pid > 0; }
    // The child's process id while it runs, -1 otherwise.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Runs a program to its end within timeoutMs; its exit code, or -1 when it
// could not start, died of a signal or was killed for overrunning.
int RunBounded(const std::vector<std::string> &argv, int timeoutMs, const std::string &stdoutPath = "",
               const std::string &stderrPath = "");

}  // namespace dodada_fixture

#endif
