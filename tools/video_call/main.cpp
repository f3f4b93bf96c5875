// video_call SIGNAL_SERVER DEMO WORK SPEECH.wav [--stay MS] [--loss PERCENT]
//            [--jitter MS] [--seed N] [--listener-first] [--size WxH]
//            [--seconds N] [--min-delivered PERCENT] [--min-psnr DB]
//            [--max-delay MS] [--cap-up KBPS] [--link-up LINK] [--link-down LINK]
//            [--share | --share-only] [--transport vrtp|netate] [--both-ways]
// Runs one video call (see video_call.h) in WORK, prints its figures, each
// process's exit status and each client's CPU time per second of call.
// Exit 0 when every process exited 0, B's video was measured and its
// figures are within the limits (by default at least 90 % of the frames
// delivered, a mean PSNR of at least 32 dB and a median capture-to-render
// delay under 200 ms). With --cap-up the relay caps A's uplink at KBPS
// kbit/s, and A's video (what it offered the cap) must also come within
// the cap from 5 s after its first video packet on. --link-up and
// --link-down pass A's uplink or B's downlink through a bottleneck link
// (LINK as the signalling server takes it: "const:KBPS",
// "rates:KBPS@SECONDS,...", or a trace file). With --share A also shares
// its screen (a 160x90 numbered clip) and B watches it; its figures are
// printed and it must be measured; with --share-only B watches the share
// alone (A's camera is then not measured). --transport has both clients ask for
// that video transport. With --both-ways B publishes the camera clip too and
// A watches it, and neither client subscribes to remote audio (B's audio
// figures are then not measured).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link_report.h"
#include "video_call.h"

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: video_call SIGNAL_SERVER DEMO WORK SPEECH.wav [--stay MS] [--loss PERCENT] [--jitter MS] "
                     "[--seed N] [--listener-first] [--size WxH] [--seconds N] [--min-delivered PERCENT] "
                     "[--min-psnr DB] [--max-delay MS] [--cap-up KBPS] [--link-up LINK] [--link-down LINK] "
                     "[--share | --share-only] [--transport vrtp|netate] [--both-ways]\n");
        return 2;
    }
    video_call::Options o;
    o.call.server = argv[1];
    o.call.demo = argv[2];
    o.call.work = argv[3];
    o.call.speech = argv[4];
    o.call.stayMs = 12000;
    o.call.timeoutMs = 120000;
    double minDelivered = 90.0;
    double minPsnr = 32.0;
    double maxDelay = 200.0;
    for (int i = 5; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--listener-first") {
            o.call.listenerFirst = true;
            --i;  // a switch without a value
            continue;
        }
        if (arg == "--share") {
            o.share = true;
            --i;
            continue;
        }
        if (arg == "--both-ways") {
            o.call.receiverPublishes = true;
            o.call.hearNone = true;
            --i;
            continue;
        }
        if (arg == "--share-only") {
            o.share = true;
            o.shareOnly = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "video_call: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char *value = argv[i + 1];
        if (arg == "--stay") {
            o.call.stayMs = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--loss") {
            o.call.lossPercent = std::atof(value);
        } else if (arg == "--jitter") {
            o.call.jitterMs = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--seed") {
            o.call.seed = std::strtoull(value, nullptr, 10);
        } else if (arg == "--size") {
            if (std::sscanf(value, "%ux%u", &o.width, &o.height) != 2) {
                std::fprintf(stderr, "video_call: --size takes WxH\n");
                return 2;
            }
        } else if (arg == "--seconds") {
            o.seconds = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (arg == "--min-delivered") {
            minDelivered = std::atof(value);
        } else if (arg == "--min-psnr") {
            minPsnr = std::atof(value);
        } else if (arg == "--max-delay") {
            maxDelay = std::atof(value);
        } else if (arg == "--link-up") {
            o.call.senderUpLink = value;
        } else if (arg == "--link-down") {
            o.call.receiverDownLink = value;
        } else if (arg == "--transport") {
            const std::string transport = value;
            o.call.clientExtras = [transport](const std::string &) {
                audio_call::ClientExtras extras;
                extras.args = {"--video-transport", transport};
                return extras;
            };
        } else if (arg == "--cap-up") {
            o.call.senderUpCapKbps = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else {
            std::fprintf(stderr, "video_call: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    const video_call::Result r = video_call::Run(o);
    if (!r.call.ok) {
        std::fprintf(stderr, "video_call: %s\n", r.call.error.c_str());
    }
    std::fputs(video_call::FormatFigures(r).c_str(), stdout);
    const double seconds = o.call.stayMs / 1000.0;
    std::printf("sender exit %d, cpu %.3f s per s of call\n", r.call.a.exitStatus, r.call.a.cpuSeconds / seconds);
    std::printf("receiver exit %d, cpu %.3f s per s of call\n", r.call.b.exitStatus, r.call.b.cpuSeconds / seconds);
    std::printf("server exit %d\n", r.call.serverStatus);
    bool within = o.shareOnly || (r.videoMeasured && r.video.deliveredPercent >= minDelivered &&
                                  r.video.meanPsnr >= minPsnr && r.video.delayMedianMs < maxDelay);
    within = within && (!o.share || r.shareMeasured);
    if (o.call.senderUpCapKbps != 0) {
        // From 5 s after A's first video packet, A's video (what it offered
        // the cap) is within the cap; its whole uplink is printed beside it.
        const double video = r.uplink.Kbps(5, true);
        const bool underCap = r.uplink.Seconds(5) > 0 && video <= o.call.senderUpCapKbps;
        std::printf("A's video from 5 s on: %.1f kbit/s (whole uplink %.1f) over %zu s, cap %u kbit/s: %s\n",
                    video, r.uplink.Kbps(5, false), r.uplink.Seconds(5), o.call.senderUpCapKbps,
                    underCap ? "within" : "NOT within");
        within = within && underCap;
    }
    if (!o.call.senderUpLink.empty() || !o.call.receiverDownLink.empty()) {
        // Where the delay is, second by second, on the link given.
        const bool up = !o.call.senderUpLink.empty();
        std::vector<video_call::SecondRow> rows = video_call::SecondsOf(
            r, video_call::ParseLinkRows(r.call.serverOutput, up ? r.call.a.user : r.call.b.user, up ? "up" : "down"));
        const std::string publisherLog = video_call::PublisherLog(o.call.work);
        video_call::AddPublisherLog(publisherLog, &rows);
        video_call::AddWatcherAudioLog(video_call::WatcherAudioLog(o.call.work), publisherLog, &rows);
        std::fputs(video_call::FormatSeconds(rows).c_str(), stdout);
        std::fputs(video_call::FormatSummary(video_call::Summarise(rows, r)).c_str(), stdout);
    }
    if (r.videoMeasured && !within) {
        std::printf("video figures outside the limits: delivered at least %.1f %%, mean PSNR at least %.1f dB, "
                    "median delay under %.0f ms\n",
                    minDelivered, minPsnr, maxDelay);
    }
    return r.call.ok && r.call.a.exitStatus == 0 && r.call.b.exitStatus == 0 && r.call.serverStatus == 0 && within
               ? 0
               : 1;
}
