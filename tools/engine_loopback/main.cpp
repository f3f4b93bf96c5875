// engine_loopback --in speech.wav --out out.wav [--loss 5] [--jitter 30]
//                 [--seed 7]
#include <cstdio>

#include "engine_loopback.h"

// Runs one loopback from the command line and turns its report into printed counters and an exit
// code: 2 when the options are rejected, 1 when the run itself fails, 0 otherwise, so a script can
// tell the cases apart.
int main(int argc, char **argv)
{
    engine_loopback::Options options;
    std::string error;
    if (!engine_loopback::ParseArgs(argc, argv, &options, &error)) {
        std::fprintf(stderr,
                     "%s\nusage: engine_loopback --in IN.wav --out OUT.wav [--loss PERCENT] [--burst START:MEAN] "
                     "[--adapt] [--jitter MS] [--seed N] [--delay-monitor]\n",
                     error.c_str());
        return 2;
    }
    const engine_loopback::Report report = engine_loopback::Run(options);
    if (!report.ok) {
        // Errors go to stderr, which leaves stdout with nothing but the two result lines.
        std::fprintf(stderr, "engine_loopback: %s\n", report.error.c_str());
        return 1;
    }
    // The casts match %llu, because the type behind uint64_t differs between platforms.
    std::printf("rtp sent %llu, delivered %llu, lost %llu\n", static_cast<unsigned long long>(report.rtpSent),
                static_cast<unsigned long long>(report.rtpDelivered), static_cast<unsigned long long>(report.rtpLost));
    std::printf("redundant packets %llu, highest redundancy level %d, jitter-buffer lost %u, concealed frames %u\n",
                static_cast<unsigned long long>(report.redPackets), static_cast<int>(report.maxRedLevel),
                static_cast<unsigned>(report.jbLost), static_cast<unsigned>(report.plcFrames));
    return 0;
}
