// A server's wait until it is told to stop: SIGINT or SIGTERM, or, where
// the caller asks for it, the end of standard input (a test or script that
// holds the server's input open and closes it to stop it). Standard input
// can also carry command lines, handed over one by one.
#ifndef DODADA_TOOLS_CLI_OPTIONS_STOP_WAIT_H
#define DODADA_TOOLS_CLI_OPTIONS_STOP_WAIT_H

#include <functional>
#include <string>

namespace cli {

class StopWait {
public:
    // Blocks SIGINT and SIGTERM in the calling thread: make it before any
    // thread starts, so that every thread inherits the mask and the signal
    // waits for Wait.
    StopWait();
    ~StopWait();
    StopWait(const StopWait &) = delete;
    StopWait &operator=(const StopWait &) = delete;

    struct Input {
        bool read = false;       // read standard input (else leave it alone)
        bool stopAtEnd = false;  // the end of the input stops the wait
        // Each line read (without its newline); false stops the wait.
        std::function<bool(const std::string &line)> onLine;
        // Called once when the input ends and the wait goes on.
        std::function<void()> onEndKept;
    };
    // Waits for the stop; what stopped it: "SIGINT", "SIGTERM", "the end of
    // the input" or "a command".
    std::string Wait(const Input &input);

private:
    int signalFd_ = -1;
};

}  // namespace cli

#endif
