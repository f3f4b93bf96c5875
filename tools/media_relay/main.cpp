// The loopback media relay as a program: prints the port it listens on and
// then applies one control command per line of its standard input (see
// relay_control.h), answering each on its standard output, until the input
// ends or says "quit".
#include <cstdio>
#include <iostream>
#include <string>

#include "media_relay.h"
#include "relay_control.h"

int main()
{
    media_relay::MediaRelay relay;
    std::string error;
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "media_relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("media_relay listening 127.0.0.1:%u\n", relay.Port());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") {
            break;
        }
        if (line.empty()) {
            continue;
        }
        std::printf("%s\n", media_relay::ApplyControlLine(relay, line).c_str());
        std::fflush(stdout);
    }
    relay.Stop();
    return 0;
}
