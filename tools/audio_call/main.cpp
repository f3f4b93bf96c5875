// audio_call SIGNAL_SERVER DEMO WORK SPEECH.wav [--stay MS] [--loss PERCENT]
//            [--jitter MS] [--seed N] [--top3] [--listener-first]
//            [--cued SPEECH-MS]
// Runs one audio call (see audio_call.h), leaves out.wav and both devices'
// first-buffer times in WORK for wav_compare, and prints each process's
// exit status and each client's CPU time per second of call. With --cued
// the speech (SPEECH-MS long) starts once the call is up and the clients
// leave when it is over (the stay only bounds the waits). Exit 0 when
// every process exited 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio_call.h"

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: audio_call SIGNAL_SERVER DEMO WORK SPEECH.wav [--stay MS] [--loss PERCENT] "
                     "[--jitter MS] [--seed N] [--top3] [--listener-first] [--cued SPEECH-MS]\n");
        return 2;
    }
    audio_call::Options o;
    o.server = argv[1];
    o.demo = argv[2];
    o.work = argv[3];
    o.speech = argv[4];
    for (int i = 5; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--top3" || arg == "--listener-first") {
            (arg == "--top3" ? o.topThree : o.listenerFirst) = true;
            --i;  // a switch without a value
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "audio_call: %s needs a value\n", arg.c_str());
            return 2;
        }
        if (arg == "--stay") {
            o.stayMs = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (arg == "--loss") {
            o.lossPercent = std::atof(argv[i + 1]);
        } else if (arg == "--jitter") {
            o.jitterMs = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (arg == "--cued") {
            o.cued = true;
            o.speechMs = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (arg == "--seed") {
            o.seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "audio_call: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    const audio_call::Result r = audio_call::Run(o);
    if (!r.ok) {
        std::fprintf(stderr, "audio_call: %s\n", r.error.c_str());
    }
    if (r.readyMs >= 0) {
        std::printf("call up %.0f ms after the second client started\n", r.readyMs);
    }
    const double seconds = o.stayMs / 1000.0;
    std::printf("sender exit %d, cpu %.3f s per s of call\n", r.a.exitStatus, r.a.cpuSeconds / seconds);
    std::printf("receiver exit %d, cpu %.3f s per s of call\n", r.b.exitStatus, r.b.cpuSeconds / seconds);
    std::printf("server exit %d\n", r.serverStatus);
    return r.ok && r.a.exitStatus == 0 && r.b.exitStatus == 0 && r.serverStatus == 0 ? 0 : 1;
}
