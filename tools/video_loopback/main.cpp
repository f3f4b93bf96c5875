// video_loopback --in clip.y4m --out out.y4m [--mode 0|1] [--push]
//                [--bitrate 400] [--loss 3 --jitter 20 --seed 7] [--pcap DIR]
//                [--no-srtp]
// Prints the report; exit 0 only after a clean start, run and stop.
#include <cstdio>

#include "video_loopback.h"

int main(int argc, char **argv)
{
    video_loopback::Options options;
    std::string error;
    if (!video_loopback::ParseArgs(argc, argv, options, error)) {
        std::fprintf(stderr,
                     "%s\nusage: video_loopback --in CLIP.y4m --out OUT.y4m [--mode 0|1] [--push] [--bitrate KBPS] "
                     "[--loss PERCENT] [--jitter MS] [--seed N] [--pcap DIR] [--no-srtp] [--tail MS]\n",
                     error.c_str());
        return 2;
    }
    const video_loopback::Report report = video_loopback::Run(options);
    if (!report.ok) {
        std::fprintf(stderr, "video_loopback: %s\n", report.error.c_str());
        return 1;
    }
    std::fputs(video_loopback::FormatReport(report).c_str(), stdout);
    return 0;
}
