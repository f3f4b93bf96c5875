/* The loopback signalling server (tools/signal_server) as a child process
 * for the Objective-C tests: started on a port the system chooses, its URL
 * read from the line it prints, stopped by closing its standard input. */
#ifndef DODADA_TESTS_OBJC_SIGNAL_SERVER_PROCESS_H
#define DODADA_TESTS_OBJC_SIGNAL_SERVER_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace objc_test {

class SignalServerProcess {
public:
    ~SignalServerProcess() { Stop(); }

    /* Starts the program and waits (bounded) for its "listening on" line. */
    bool Start(const char *program)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            (void)close(in[0]);
            (void)close(in[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            (void)dup2(in[0], STDIN_FILENO);
            (void)dup2(out[1], STDOUT_FILENO);
            execl(program, program, "--stop-at-eof", static_cast<char *>(nullptr));
            _exit(127);
        }
        (void)close(in[0]);
        (void)close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (pid_ < 0) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (poll(&p, 1, left > 0 ? left : 0) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = read(output_, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
            const size_t at = text.find("listening on ");
            const size_t end = at != std::string::npos ? text.find('\n', at) : std::string::npos;
            if (end != std::string::npos) {
                url_ = text.substr(at + 13, end - at - 13);
                return true;
            }
        }
        return false;
    }

    const std::string &Url() const { return url_; }

    /* Closes the server's input (it stops and exits) and reaps it. */
    void Stop()
    {
        if (input_ >= 0) {
            (void)close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            (void)waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (output_ >= 0) {
            (void)close(output_);
            output_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string url_;
};

}  // namespace objc_test

#endif
