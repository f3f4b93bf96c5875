// Two-process 640x360 video calls whose publisher's uplink crosses a
// bottleneck link of the relay (a drop-tail queue of 150,000 bytes served
// at the link's rate, then 20 ms), one call per link, after a clean call
// without one (the constant links' audio delay is also given over its):
// constant 300, 600 and
// 1,200 kbit/s, a step down from 1,200 to 300 and up from 300 to 1,200, a
// 10 s dip to 50 kbit/s, a sawtooth and a random walk; named alone, a
// ten-minute call at 10 % loss and 40 ms jitter whose receiver is stopped
// for 5 s at five minutes ("starve"; "starve-90" the same in 90 s, stopped
// at 40 s, and "lossy-90" that call without the stop; "gap", a 6 Mbit/s
// link without service for 1.7 s). For each it prints
// one summary line: the queue delay p95 over the first 5 s and after them,
// the share of the capacity used, what was dropped, B's capture-to-render
// p95 and late median and B's audio mouth-to-ear delay from 30 s on (with
// the audio packets' own queue delay on the link and B's audio buffer's
// wait and target wait over the same seconds); with
// --seconds, the per-second table of every call as well.
//   narrow_link_bench [--seconds] [--call SECONDS] [--only NAME]
// The step and dip calls also print what the goals name: for a step down,
// how long after it the queue was under 200 ms again; for a step up, how
// long until A offered 80 % of its rate before the step down; for the dip,
// what A offered in it and how long after it the queue and B's audio delay
// were back within 20 % (or 30 ms) of those before it; for the starved
// receiver, how long after it was continued its delays were back within
// 20 % of the first minute's (back means for 5 s on average, not for one
// second). Every call ends with where its pictures'
// delay was, hop by hop (frame_hops.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link_report.h"
#include "scratch_dir.h"
#include "speech_fixture.h"
#include "video_call.h"

namespace {

constexpr int kRate = 44100;

struct Scenario {
    const char *name;
    const char *link;  // A's uplink ("": none)
    int changeAt;   // the second the link changes, or B is stopped (-1: never)
    int changeEnd;  // the second it ends (the dip's end, B continued), or -1
    double lossPercent = 0;  // the relay's loss and jitter on every client's packets
    uint32_t jitterMs = 0;
    uint32_t callSeconds = 0;  // 0: --call's; a call of its own length runs only when named by --only
    bool stopReceiver = true;  // no link: B stopped from changeAt to changeEnd (false: the control call)
};

const Scenario kScenarios[] = {
    // No link: the delays the others are measured against.
    {"clean", "", -1, -1},
    {"const-300", "const:300", -1, -1},
    {"const-600", "const:600", -1, -1},
    {"const-1200", "const:1200", -1, -1},
    {"step-down", "rates:1200@20,300@100", 20, -1},
    {"step-up", "rates:300@20,1200@100", 20, -1},
    {"dip-50", "rates:1200@20,50@10,1200@100", 20, 30},
    {"sawtooth", "sawtooth:100-1500@20", -1, -1},
    // A wide link that carries nothing for 1.7 s at 30 s (run when named).
    {"gap", "rates:6000@30,0@1.7,6000@100", 30, 32, 0, 0, 60},
    {"walk", "walk:100-2000@7", -1, -1},
    // Ten minutes at 10 % loss and 40 ms jitter, B stopped for 5 s at 5 min.
    {"starve", "", 300, 305, 10.0, 40, 600},
    // The same in a minute and a half, B stopped at 40 s: for iterating.
    {"starve-90", "", 40, 45, 10.0, 40, 90},
    // starve-90 without the stop: what the same seconds show when nothing
    // happens to B (its delays move with the rate and the losses alone).
    {"lossy-90", "", 40, 45, 10.0, 40, 90, false},
};

// The first whole second from `from` on whose queue p95 is under limitMs
// (-1: none).
int QueueUnderFrom(const std::vector<video_call::SecondRow> &rows, size_t from, unsigned limitMs)
{
    for (size_t i = from; i + 1 < rows.size(); ++i) {
        if (rows[i].link.queueP95Ms < limitMs) {
            return static_cast<int>(i - from);
        }
    }
    return -1;
}

double Mean(const std::vector<video_call::SecondRow> &rows, size_t from, size_t to, double video_call::SecondRow::*what)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i + 1 < rows.size(); ++i) {
        if (rows[i].*what >= 0) {
            sum += rows[i].*what;
            ++n;
        }
    }
    return n > 0 ? sum / static_cast<double>(n) : -1;
}

// The first second from `from` on at which B's delay (audio or video) is
// back within 20 % of ref, or within slackMs of it, and stays back: that
// second and the mean of it and the kHoldSeconds - 1 after it are within
// the bound (-1: never). One good second between bad ones is not back: at
// 10 % loss a starved watcher's video had one second at its first minute's
// level and then 20 s at twice it.
constexpr size_t kHoldSeconds = 5;

int BackFrom(const std::vector<video_call::SecondRow> &rows, size_t from, double video_call::SecondRow::*what,
             double ref, double slackMs)
{
    const double bound = std::max(ref * 1.2, ref + slackMs);
    for (size_t i = from; i + 1 < rows.size(); ++i) {
        const double now = rows[i].*what;
        if (now < 0 || ref < 0 || now > bound) {
            continue;
        }
        const double held = Mean(rows, i, std::min(i + kHoldSeconds, rows.size() - 1), what);
        if (held >= 0 && held <= bound) {
            return static_cast<int>(i - from);
        }
    }
    return -1;
}

// The starved receiver: its delays in the first minute (from 10 s on, up to
// the stop when that comes sooner), and how long after it was continued
// both were back within 20 % of them (and stayed back, see BackFrom).
void StarveGoals(const Scenario &s, const std::vector<video_call::SecondRow> &rows)
{
    const size_t end = static_cast<size_t>(s.changeEnd);
    const size_t firstEnd = std::min<size_t>(60, static_cast<size_t>(s.changeAt));
    const double audioFirst = Mean(rows, 10, firstEnd, &video_call::SecondRow::audioDelayMs);
    const double videoFirst = Mean(rows, 10, firstEnd, &video_call::SecondRow::videoDelayMs);
    const int audioBack = BackFrom(rows, end, &video_call::SecondRow::audioDelayMs, audioFirst, 0);
    const int videoBack = BackFrom(rows, end, &video_call::SecondRow::videoDelayMs, videoFirst, 0);
    std::printf("  %s: B's first minute: audio %.0f ms, video %.0f ms; after B was %s, back within 20 %%: "
                "audio in %d s, video in %d s; the 10 s after:",
                s.name, audioFirst, videoFirst, s.stopReceiver ? "continued" : "not stopped (the same seconds)",
                audioBack, videoBack);
    for (size_t i = end; i < end + 10 && i + 1 < rows.size(); ++i) {
        std::printf(" %.0f/%.0f", rows[i].audioDelayMs, rows[i].videoDelayMs);
    }
    std::printf(" (audio/video ms)\n");
}

void Goals(const Scenario &s, const std::vector<video_call::SecondRow> &rows)
{
    if (s.changeAt < 0 || rows.size() < static_cast<size_t>(s.changeAt) + 5) {
        return;
    }
    if (s.link[0] == '\0') {
        StarveGoals(s, rows);
        return;
    }
    const size_t at = static_cast<size_t>(s.changeAt);
    if (s.changeEnd < 0 && std::strcmp(s.name, "step-down") == 0) {
        std::printf("  %s: queue under 200 ms again %d s after the step\n", s.name, QueueUnderFrom(rows, at + 1, 200));
        return;
    }
    if (s.changeEnd < 0) {
        const double before = Mean(rows, at - 5, at, &video_call::SecondRow::sentKbps);
        int back = -1;
        double most = 0;
        for (size_t i = at; i + 1 < rows.size(); ++i) {
            most = std::max(most, rows[i].sentKbps);
        }
        for (size_t i = at; i + 1 < rows.size() && back < 0; ++i) {
            if (rows[i].sentKbps >= 0.8 * most) {
                back = static_cast<int>(i - at);
            }
        }
        std::printf("  %s: A offered %.0f kbit/s before the step, at most %.0f after; 80 %% of that %d s after it\n",
                    s.name, before, most, back);
        return;
    }
    const size_t end = static_cast<size_t>(s.changeEnd);
    const double inDip = Mean(rows, at + 2, end, &video_call::SecondRow::sentKbps);
    const double audioBefore = Mean(rows, at - 8, at, &video_call::SecondRow::audioDelayMs);
    const double videoBefore = Mean(rows, at - 8, at, &video_call::SecondRow::videoDelayMs);
    const int audioBack = BackFrom(rows, end, &video_call::SecondRow::audioDelayMs, audioBefore, 30);
    const int videoBack = BackFrom(rows, end, &video_call::SecondRow::videoDelayMs, videoBefore, 30);
    std::printf("  %s: A offered %.0f kbit/s in the dip; after it the queue was under 200 ms in %d s, B's audio "
                "delay back (%.0f ms before) in %d s, its video delay (%.0f ms before) in %d s\n",
                s.name, inDip, QueueUnderFrom(rows, end, 200), audioBefore, audioBack, videoBefore, videoBack);
}

}  // namespace

int main(int argc, char **argv)
{
    bool seconds = false;
    uint32_t callSeconds = 60;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = true;
        } else if (std::strcmp(argv[i], "--call") == 0 && i + 1 < argc) {
            callSeconds = static_cast<uint32_t>(std::max(20, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: narrow_link_bench [--seconds] [--call SECONDS] [--only NAME]\n");
            return 2;
        }
    }
    uint32_t longest = callSeconds;
    for (const Scenario &s : kScenarios) {
        if (only == s.name) {
            longest = std::max(longest, s.callSeconds);
        }
    }
    const size_t speechSamples = static_cast<size_t>(longest + 10) * kRate;
    dodada_scratch::ScratchDir scratch("narrow_link_bench");
    std::vector<int16_t> speech;
    for (int i = 0; speech.size() < speechSamples && i < 40; ++i) {
        const std::vector<int16_t> part = dodada_fixture::MakeSpeech(
            scratch.Path(), "Sentence " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.", kRate);
        if (part.empty()) {
            std::fprintf(stderr, "espeak-ng and sox could not make the speech\n");
            return 1;
        }
        speech.insert(speech.end(), part.begin(), part.end());
    }
    // A long call hears the forty sentences again: two minutes apart, far
    // beyond any delay the correlation looks for.
    const std::vector<int16_t> sentences = speech;
    while (speech.size() < speechSamples) {
        speech.insert(speech.end(), sentences.begin(), sentences.end());
    }
    const std::string in = scratch.Path() + "/speech.wav";
    if (!dodada_fixture::WriteWavMono16(in, speech, kRate)) {
        std::fprintf(stderr, "the speech was not written\n");
        return 1;
    }
    int failed = 0;
    double cleanAudioMs = -1;  // the clean call's late audio delay, once it ran
    for (const Scenario &s : kScenarios) {
        if ((!only.empty() || s.callSeconds > 0) && only != s.name) {
            continue;
        }
        const uint32_t length = s.callSeconds > 0 ? s.callSeconds : callSeconds;
        // Each call in a folder of its own, removed after it.
        dodada_scratch::ScratchDir dir("narrow_link_bench_call");
        video_call::Options options;
        options.call.server = BENCH_SIGNAL_SERVER;
        options.call.demo = BENCH_DEMO;
        options.call.work = dir.Path();
        options.call.speech = in;
        options.call.rate = kRate;
        options.call.stayMs = length * 1000;
        options.call.timeoutMs = (length + 120) * 1000;
        options.call.senderUpLink = s.link;
        options.call.lossPercent = s.lossPercent;
        options.call.jitterMs = s.jitterMs;
        if (s.link[0] == '\0' && s.changeAt >= 0 && s.stopReceiver) {
            options.call.receiverStopAtMs = static_cast<uint32_t>(s.changeAt) * 1000;
            options.call.receiverStopMs = static_cast<uint32_t>(s.changeEnd - s.changeAt) * 1000;
        }
        options.seconds = 60;
        const video_call::Result r = video_call::Run(options);
        if (!r.call.ok) {
            std::printf("%-11s the call failed: %s\n", s.name, r.call.error.c_str());
            ++failed;
            continue;
        }
        std::vector<video_call::SecondRow> rows =
            video_call::SecondsOf(r, video_call::ParseLinkRows(r.call.serverOutput, r.call.a.user, "up"));
        const std::string publisherLog = video_call::PublisherLog(dir.Path());
        video_call::AddPublisherLog(publisherLog, &rows);
        video_call::AddWatcherAudioLog(video_call::WatcherAudioLog(dir.Path()), publisherLog, &rows);
        if (seconds) {
            std::printf("== %s (%s)\n%s", s.name, s.link, video_call::FormatSeconds(rows).c_str());
        }
        const video_call::LinkSummary summary = video_call::Summarise(rows, r);
        std::printf("%-11s %s", s.name, video_call::FormatSummary(summary).c_str());
        if (std::strcmp(s.name, "clean") == 0) {
            cleanAudioMs = summary.audioDelayLateMs;
        } else if (std::strncmp(s.name, "const-", 6) == 0 && cleanAudioMs >= 0 && summary.audioDelayLateMs >= 0) {
            std::printf("  %s: audio delay %.0f ms over the clean call's\n", s.name,
                        summary.audioDelayLateMs - cleanAudioMs);
        }
        Goals(s, rows);
        std::printf("  %s", video_call::FormatFrameHops(r.hops).c_str());
        std::fflush(stdout);
    }
    return failed == 0 ? 0 : 1;
}
