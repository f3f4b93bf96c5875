// The hop-by-hop delay of a call's pictures from the two times files.
#include "frame_hops.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "percentile.h"

namespace video_call {

namespace {

// Cannot clash with a time read from the files, as those come from unsigned nanoseconds.
constexpr double kNone = -1;

// What the two sides noted of one RTP timestamp, in ms of the monotonic
// clock (kNone: not noted).
struct Notes {
    double captureMs = kNone;
    double firstSentMs = kNone;
    double lastSentMs = kNone;
    double lastArrivedMs = kNone;
    double decodeMs = kNone;
    double decodedMs = kNone;
    double shownMs = kNone;
};

// The capture time the timestamp stands for: the last time before noteMs
// whose 90 kHz count wraps to it.
double CaptureMsOf(uint32_t timestamp, double noteMs)
{
    // The unsigned subtraction gives the distance back to the timestamp even across a wrap. At
    // noteMs 1000 there are 90000 ticks; timestamp 89100 is 900 behind, which gives 990 ms. With
    // ticks at 2^32 + 90 and timestamp 2^32 - 90, it is 180 behind, or 2 ms.
    const uint64_t ticks = static_cast<uint64_t>(noteMs * 90.0);
    const uint32_t behind = static_cast<uint32_t>(ticks) - timestamp;
    return (static_cast<double>(ticks) - static_cast<double>(behind)) / 90.0;
}

void Earliest(double &into, double ms)
{
    // kNone is tested first because, being -1, it would otherwise win as the smallest time.
    if (into == kNone || ms < into) {
        into = ms;
    }
}

void Latest(double &into, double ms)
{
    if (into == kNone || ms > into) {
        into = ms;
    }
}

// Adds one side's lines to the map both sides share, so that they meet under the same timestamp. A
// kind counts only in the file of its own side; lines of another form or kind are skipped.
void ReadNotes(const std::string &text, bool sender, std::map<uint32_t, Notes> &notes)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        char what[32] = {0};
        unsigned long long index = 0;
        unsigned long long ns = 0;
        // The width 31 leaves room for the terminator in what. index is read wider than 32 bits so
        // that a too large value is rejected rather than cut down to some other picture's
        // timestamp.
        if (std::sscanf(line.c_str(), "%31s %llu %llu", what, &index, &ns) != 3 || index > UINT32_MAX) {
            continue;
        }
        const std::string kind = what;
        const double ms = static_cast<double>(ns) / 1e6;
        const uint32_t timestamp = static_cast<uint32_t>(index);
        if (sender && kind == "sent") {
            Notes &n = notes[timestamp];
            // The packets of a picture share its timestamp, so its sent lines spread into a first
            // and a last time.
            Earliest(n.firstSentMs, ms);
            Latest(n.lastSentMs, ms);
            Earliest(n.captureMs, CaptureMsOf(timestamp, ms));
        } else if (!sender && kind == "arrived") {
            Latest(notes[timestamp].lastArrivedMs, ms);
        } else if (!sender && kind == "decode") {
            Earliest(notes[timestamp].decodeMs, ms);
        } else if (!sender && kind == "decoded") {
            Earliest(notes[timestamp].decodedMs, ms);
        } else if (!sender && kind == "shown") {
            Earliest(notes[timestamp].shownMs, ms);
        }
    }
}

}  // namespace

FrameHops ParseFrameHops(const std::string &senderTimes, const std::string &receiverTimes, double skipMs)
{
    std::map<uint32_t, Notes> notes;
    ReadNotes(senderTimes, true, notes);
    ReadNotes(receiverTimes, false, notes);
    // Taken over the pictures A sent, including those that were not shown, so a late first picture
    // at B does not move the start.
    double firstCapture = kNone;
    for (const auto &[timestamp, n] : notes) {
        if (n.captureMs != kNone) {
            Earliest(firstCapture, n.captureMs);
        }
    }
    std::vector<double> toSend, pacer, link, buffer, decode, render, total;
    for (const auto &[timestamp, n] : notes) {
        // The sent times need no test: ReadNotes sets them together with captureMs. With a first
        // capture at 5000 ms and skipMs 2000, a picture captured at 6999 is left out and one at
        // 7000 stays.
        if (n.captureMs == kNone || n.lastArrivedMs == kNone || n.decodeMs == kNone || n.decodedMs == kNone ||
            n.shownMs == kNone || n.captureMs < firstCapture + skipMs) {
            continue;
        }
        // For one picture the six hops add up to the total, since each starts where the one before
        // it ends. Their percentiles need not add up, as they can come from different pictures.
        toSend.push_back(n.firstSentMs - n.captureMs);
        pacer.push_back(n.lastSentMs - n.firstSentMs);
        link.push_back(n.lastArrivedMs - n.lastSentMs);
        buffer.push_back(n.decodeMs - n.lastArrivedMs);
        decode.push_back(n.decodedMs - n.decodeMs);
        render.push_back(n.shownMs - n.decodedMs);
        total.push_back(n.shownMs - n.captureMs);
    }
    const auto figures = [](const std::vector<double> &values) {
        return HopFigures{Percentile(values, 0.5), Percentile(values, 0.95)};
    };
    FrameHops hops;
    hops.pictures = total.size();
    hops.toSend = figures(toSend);
    hops.pacer = figures(pacer);
    hops.link = figures(link);
    hops.buffer = figures(buffer);
    hops.decode = figures(decode);
    hops.render = figures(render);
    hops.total = figures(total);
    return hops;
}

FrameHops ReadFrameHops(const std::string &senderPath, const std::string &receiverPath, double skipMs)
{
    const auto read = [](const std::string &path) {
        std::ifstream in(path);
        std::stringstream content;
        // A file that cannot be opened gives an empty string, and so no notes from that side.
        content << in.rdbuf();
        return content.str();
    };
    return ParseFrameHops(read(senderPath), read(receiverPath), skipMs);
}

std::string FormatFrameHops(const FrameHops &h)
{
    char line[512];
    std::snprintf(line, sizeof(line),
                  "picture hops p50/p95 ms over %zu pictures: to first packet %.0f/%.0f, pacer %.0f/%.0f, "
                  "link %.0f/%.0f, receive buffer %.0f/%.0f, decode %.0f/%.0f, render %.0f/%.0f; total %.0f/%.0f\n",
                  h.pictures, h.toSend.p50Ms, h.toSend.p95Ms, h.pacer.p50Ms, h.pacer.p95Ms, h.link.p50Ms,
                  h.link.p95Ms, h.buffer.p50Ms, h.buffer.p95Ms, h.decode.p50Ms, h.decode.p95Ms, h.render.p50Ms,
                  h.render.p95Ms, h.total.p50Ms, h.total.p95Ms);
    return line;
}

}  // namespace video_call
