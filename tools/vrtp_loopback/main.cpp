// vrtp_loopback --in IN.h264|IN.h265 --out OUT [--codec h264|h265] [--fps N]
//               [--loss PERCENT] [--burst START:MEAN] [--delay MS] [--jitter MS]
//               [--reorder PERCENT] [--cap KBPS] [--fec none|sec3|rers]
//               [--red PERCENT] [--no-arq] [--bandwidth KBPS] [--seed N]
// Carries an Annex B file through a send and a receive connection over UDP
// on 127.0.0.1, writes the frames the receiver got (Annex B, in arrival
// order) and prints the statistics of both ends and of the link.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "annexb_split.h"
#include "vrtp_loopback.h"

namespace {

// strtod leaves end at the first character it could not use, so an empty text and one with a tail
// such as 30ms both fail. Both limits are included, and nan fails the comparisons. *value is
// written even when the result is false, so callers use it only after true.
bool Number(const std::string &text, double low, double high, double *value)
{
    char *end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && *value >= low && *value <= high;
}

// The length test has to come first: for a text shorter than the tail the unsigned subtraction
// would wrap and compare would throw out_of_range.
bool EndsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Options {
    std::string in;
    std::string out;
    // Stays empty unless --codec is given; ParseArgs then derives it from the name of the input.
    std::string codec;
    vrtp_loopback::Settings settings;
};

// Walks the arguments once, so a repeated option keeps its last value. Most numeric options test
// their range inside the else-if condition, which lets a value such as --fps 500 fall through to
// the last branch and be reported there. On false *error is set and *o may be partly filled.
bool ParseArgs(int argc, char **argv, Options *o, std::string *error)
{
    impairment::Settings &link = o->settings.toReceiver;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-arq") {
            o->settings.enableArq = 0;
            continue;
        }
        // The options handled below all take a value, and this test runs before the name is looked
        // at, so an unknown option in last place is also reported as missing its value.
        if (i + 1 >= argc) {
            *error = "missing value after " + arg;
            return false;
        }
        const std::string value = argv[++i];
        double number = 0;
        if (arg == "--in") {
            o->in = value;
        } else if (arg == "--out") {
            o->out = value;
        } else if (arg == "--codec") {
            o->codec = value;
        } else if (arg == "--fps" && Number(value, 1, 120, &number)) {
            // Fractions are cut off: 29.97 becomes 29. The lower limit of 1 keeps Run's divisions
            // by fps away from zero.
            o->settings.fps = static_cast<uint32_t>(number);
        } else if (arg == "--loss" && Number(value, 0, 100, &number)) {
            link.lossRate = number / 100.0;
        } else if (arg == "--burst") {
            // With 2:5 the start rate becomes 0.02 and the mean length 5. A malformed pair is
            // reported here and never reaches the last branch.
            const std::string::size_type colon = value.find(':');
            double mean = 0;
            if (colon == std::string::npos || !Number(value.substr(0, colon), 0, 100, &number) ||
                !Number(value.substr(colon + 1), 1, 1000, &mean)) {
                *error = "--burst takes start-percent:mean-length";
                return false;
            }
            link.burstStartRate = number / 100.0;
            link.burstMeanLength = mean;
        } else if (arg == "--delay" && Number(value, 0, 5000, &number)) {
            link.delayMs = static_cast<uint32_t>(number);
            // The delay is set for both directions, so --delay 50 adds about 100 ms to the round
            // trip. Loss, bursts, jitter, reorder and the cap apply only on the way to the
            // receiver.
            o->settings.toSender.delayMs = link.delayMs;
        } else if (arg == "--jitter" && Number(value, 0, 1000, &number)) {
            link.jitterMs = static_cast<uint32_t>(number);
        } else if (arg == "--reorder" && Number(value, 0, 100, &number)) {
            link.reorderRate = number / 100.0;
        } else if (arg == "--cap" && Number(value, 1, 1000000, &number)) {
            // Multiplying before the cast keeps fractions of a kilobit: 1.5 gives 1500 bit/s. A
            // cap also switches bandwidth estimation on, which no other option does.
            link.bandwidthBps = static_cast<uint64_t>(number * 1000);
            o->settings.bwe = true;
        } else if (arg == "--fec" && (value == "none" || value == "sec3" || value == "rers")) {
            o->settings.fecType = static_cast<VrtpFecType>(value == "sec3" ? 1 : value == "rers" ? 2 : 0);
            // A FEC type chosen while the redundancy is still zero brings 30 percent with it.
            // Options act in order, so a later --red replaces the 30, and a nonzero --red given
            // earlier is kept.
            if (o->settings.redRate == 0 && value != "none") {
                o->settings.redRate = 30;
            }
        } else if (arg == "--red" && Number(value, 0, 100, &number)) {
            o->settings.redRate = static_cast<uint32_t>(number);
        } else if (arg == "--bandwidth" && Number(value, 50, 100000, &number)) {
            o->settings.sendBandwidth = static_cast<uint32_t>(number);
        } else if (arg == "--seed" && Number(value, 0, 1e18, &number)) {
            // The limit of 1e18 fits in uint64_t, so the cast is well defined.
            o->settings.seed = static_cast<uint64_t>(number);
        } else {
            *error = "bad option or value: " + arg + " " + value;
            return false;
        }
    }
    if (o->in.empty() || o->out.empty()) {
        *error = "--in and --out are needed";
        return false;
    }
    if (o->codec.empty()) {
        // The comparison is case-sensitive, and a name with neither ending is taken as H.264.
        o->codec = EndsWith(o->in, ".h265") || EndsWith(o->in, ".hevc") ? "h265" : "h264";
    }
    if (o->codec != "h264" && o->codec != "h265") {
        *error = "--codec takes h264 or h265";
        return false;
    }
    o->settings.codec = o->codec == "h264" ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
    // Checked after the loop, when the settings toward the receiver are complete. The other
    // direction only ever gets a delay, whose range was tested above.
    if (!impairment::Valid(link)) {
        *error = "impairment settings out of range";
        return false;
    }
    return true;
}

}  // namespace

// Exit code 2 means a bad command line, 1 a failure to read, run or write, and 0 a finished run,
// however many frames were lost on the way.
int main(int argc, char **argv)
{
    Options o;
    std::string error;
    if (!ParseArgs(argc, argv, &o, &error)) {
        std::fprintf(stderr,
                     "%s\nusage: vrtp_loopback --in IN --out OUT [--codec h264|h265] [--fps N] [--loss PERCENT] "
                     "[--burst START:MEAN] [--delay MS] [--jitter MS] [--reorder PERCENT] [--cap KBPS] "
                     "[--fec none|sec3|rers] [--red PERCENT] [--no-arq] [--bandwidth KBPS] [--seed N]\n",
                     error.c_str());
        return 2;
    }
    std::ifstream input(o.in, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that did not open yields no bytes, so it ends in the same message as an
    // empty one.
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (stream.empty()) {
        std::fprintf(stderr, "vrtp_loopback: cannot read %s\n", o.in.c_str());
        return 1;
    }
    o.settings.frames = dodada_fixture::SplitAccessUnits(
        stream, o.settings.codec == VRTP_CODEC_H264 ? dodada_fixture::VideoCodec::H264 : dodada_fixture::VideoCodec::H265);
    const vrtp_loopback::Result r = vrtp_loopback::Run(o.settings);
    if (!r.ok) {
        std::fprintf(stderr, "vrtp_loopback: %s\n", r.error.c_str());
        return 1;
    }
    // Opened only after the run succeeded, so a failed run leaves an existing output file as it
    // was.
    std::ofstream output(o.out, std::ios::binary | std::ios::trunc);
    for (const vrtp_loopback::ReceivedFrame &frame : r.frames) {
        output.write(reinterpret_cast<const char *>(frame.bytes.data()), static_cast<std::streamsize>(frame.bytes.size()));
    }
    // Stream errors stick, so this one test covers both a failed open and a failed write in the
    // loop.
    if (!output.good()) {
        std::fprintf(stderr, "vrtp_loopback: cannot write %s\n", o.out.c_str());
        return 1;
    }
    std::printf("frames sent %zu, received %zu\n", o.settings.frames.size(), r.frames.size());
    std::printf("link to receiver: offered %" PRIu64 ", delivered %" PRIu64 ", lost %" PRIu64 ", burst lost %" PRIu64
                ", queue dropped %" PRIu64 "\n",
                r.toReceiver.offered, r.toReceiver.delivered, r.toReceiver.lost, r.toReceiver.burstLost,
                r.toReceiver.queueDropped);
    std::printf("send: packets %u, bitrate %u kbit/s, rtt %u ms, red rate %u%%, nack received %u, resent %u, "
                "key requests %u\n",
                r.send.totalPacketNum, r.send.sendBitrate, r.send.rtt, r.send.redRate, r.send.nackReceived,
                r.send.nackResent, r.send.idrRequestsReceived);
    std::printf("receive: packets %u, bitrate %u kbit/s, lost %u%%, jitter %u, fec %u%%, recovered %u%%, nack sent %u, "
                "frames out %u, failed builds %u\n",
                r.recv.totalPacketNum, r.recv.recvBitrate, r.recv.lostRate, r.recv.jitter, r.recv.fecPercent,
                r.recv.recoverPercent, r.recv.nackSent, r.recv.outFrames, r.recv.failedBuilds);
    std::printf("estimated bandwidth %u kbit/s, notices %zu\n", r.recvConnection.estimatedBandwidth,
                r.bandwidthNotices.size());
    return 0;
}
