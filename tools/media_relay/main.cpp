// The loopback media relay as a program: prints the port it listens on and
// then applies one control command per line of its standard input (see
// relay_control.h), answering each on its standard output. It runs until
// SIGINT, SIGTERM or the command "quit"; the end of its input ends it only
// with --stop-at-eof (else it goes on relaying without commands).
#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "media_relay.h"
#include "relay_control.h"
#include "stop_wait.h"

int main(int argc, char **argv)
{
    // Before the relay's threads start, which then leave SIGINT and SIGTERM
    // to the wait below.
    cli::StopWait stopWait;
    bool stopAtEof = false;
    const std::vector<cli::Option> table = {
        {"--stop-at-eof", "", "stop when standard input closes, not only at SIGINT, SIGTERM or \"quit\"",
         [&](const std::string &, std::string *) {
             stopAtEof = true;
             return true;
         }},
    };
    std::string error;
    switch (cli::Parse(table, argc, argv, &error)) {
        case cli::Parsed::kHelp:
            std::printf("%s", cli::Usage(argv[0],
                                         "A loopback media relay on 127.0.0.1. It prints \"media_relay listening "
                                         "127.0.0.1:PORT\",\nthen applies one control command per line of its "
                                         "standard input. It runs until\nSIGINT or SIGTERM (Ctrl-C) or the command "
                                         "\"quit\"; with --stop-at-eof the end of its\ninput stops it too.",
                                         table, "")
                                  .c_str());
            return 0;
        case cli::Parsed::kBad:
            std::fprintf(stderr, "%s: %s (--help lists the options)\n", argv[0], error.c_str());
            return 2;
        case cli::Parsed::kRun:
            break;
    }
    media_relay::MediaRelay relay;
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "media_relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("media_relay listening 127.0.0.1:%u\n", relay.Port());
    std::fflush(stdout);
    cli::StopWait::Input input;
    input.read = true;
    input.stopAtEnd = stopAtEof;
    input.onLine = [&relay](const std::string &line) {
        if (line == "quit") {
            return false;
        }
        if (!line.empty()) {
            std::printf("%s\n", media_relay::ApplyControlLine(relay, line).c_str());
            std::fflush(stdout);
        }
        return true;
    };
    input.onEndKept = [] {
        std::printf("input ended: relaying until SIGINT or SIGTERM\n");
        std::fflush(stdout);
    };
    (void)stopWait.Wait(input);
    relay.Stop();
    return 0;
}
