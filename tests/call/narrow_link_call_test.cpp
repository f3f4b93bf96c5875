// Two-process video calls whose publisher's uplink crosses a bottleneck
// link of the relay (tools/impairment/bottleneck_link.h: a drop-tail queue
// of 150,000 bytes served at the link's rate, then 20 ms): the sender must
// follow the link's capacity instead of filling its queue, and the
// receiver's delay must come back down once the queue has gone.
// - A constant narrow link: after the start-up, the link's queue stays
//   bounded.
// - A dip to 50 kbit/s and back: after it, the queue and B's audio
//   mouth-to-ear delay come back to those of the link before the dip.
// The figures are those of the link's per-second report and of B's speech
// and pictures (tools/video_call/link_report.h). The bounds are generous
// for two sanitized clients on two busy cores; the measured runs are given
// beside each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "link_report.h"
#include "speech_fixture.h"
#include "video_call.h"
#include "video_call_checks.h"

namespace {

constexpr uint32_t kCallMs = 30000;

// A's speech through the whole call, so that B's mouth-to-ear delay is
// measured in every part of it.
bool PrepareLongCall(const std::string &dir, video_call::Options *options)
{
    if (!video_call_checks::PrepareCall(dir, options)) {
        return false;
    }
    std::vector<int16_t> speech;
    for (int i = 0; i < 8 && speech.size() < static_cast<size_t>(video_call_checks::kRate) * 40; ++i) {
        const std::vector<int16_t> part = dodada_fixture::MakeSpeech(
            dir, "Part " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog, then runs home.",
            video_call_checks::kRate);
        speech.insert(speech.end(), part.begin(), part.end());
        speech.insert(speech.end(), static_cast<size_t>(video_call_checks::kRate / 4), 0);
    }
    if (speech.size() < static_cast<size_t>(video_call_checks::kRate) * 20) {
        return false;
    }
    options->call.speech = dir + "/long_speech.wav";
    options->call.stayMs = kCallMs;
    options->call.senderStayMs = kCallMs + 6000;
    options->call.listenerFirst = true;  // B watches from A's first picture on
    return dodada_fixture::WriteWavMono16(options->call.speech, speech, video_call_checks::kRate);
}

struct LinkCall {
    video_call::Result result;
    std::vector<video_call::SecondRow> rows;
};

LinkCall CallOver(const std::string &dir, const std::string &link)
{
    LinkCall run;
    video_call::Options options;
    EXPECT_TRUE(PrepareLongCall(dir, &options)) << "espeak-ng and sox make the fixture";
    options.call.senderUpLink = link;
    run.result = video_call::Run(options);
    EXPECT_TRUE(run.result.call.ok) << run.result.call.error << "\n" << run.result.call.serverOutput;
    run.rows = video_call::SecondsOf(run.result,
                                     video_call::ParseLinkRows(run.result.call.serverOutput, run.result.call.a.user, "up"));
    const std::string publisherLog = video_call::PublisherLog(dir);
    video_call::AddPublisherLog(publisherLog, &run.rows);
    video_call::AddWatcherAudioLog(video_call::WatcherAudioLog(dir), publisherLog, &run.rows);
    std::printf("[ narrow link ] %s:\n%s%s", link.c_str(), video_call::FormatSeconds(run.rows).c_str(),
                video_call::FormatSummary(video_call::Summarise(run.rows, run.result)).c_str());
    return run;
}

// The largest queue p95 of the whole seconds from..to (to excluded).
unsigned WorstQueue(const std::vector<video_call::SecondRow> &rows, size_t from, size_t to)
{
    unsigned worst = 0;
    for (size_t i = from; i < to && i + 1 < rows.size(); ++i) {
        worst = std::max(worst, rows[i].link.queueP95Ms);
    }
    return worst;
}

double MedianAudio(const std::vector<video_call::SecondRow> &rows, size_t from, size_t to)
{
    std::vector<double> values;
    for (size_t i = from; i < to && i + 1 < rows.size(); ++i) {
        if (rows[i].audioDelayMs >= 0) {
            values.push_back(rows[i].audioDelayMs);
        }
    }
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(NarrowLinkCall, TheQueueOfAConstantNarrowLinkStaysBounded)
{
    dodada_test::TempDir dir("nlink");
    const LinkCall run = CallOver(dir.Path(), "const:250");
    ASSERT_GE(run.rows.size(), 20u) << run.result.call.serverOutput;
    // Measured: at most 501 ms from second 10 on (a rise probing above the
    // link), 1.1 s in the start's first seconds. A start at 1.2 Mbit/s and
    // more filled this link's 4.8 s of buffer, and a reduction that kept
    // the queue's rate held it for tens of seconds.
    const unsigned worst = WorstQueue(run.rows, 10, run.rows.size());
    EXPECT_LT(worst, 1000u) << video_call::FormatSeconds(run.rows);
    // The link carried what A sent: nothing was dropped.
    EXPECT_LT(video_call::Summarise(run.rows, run.result).droppedPercent, 1.0);
    EXPECT_GT(run.result.audio.correlation, 0.2) << "B heard A";
}

TEST(NarrowLinkCall, TheDelayComesBackAfterADip)
{
    dodada_test::TempDir dir("nlinkdip");
    // 8 s at 600 kbit/s, 6 s at 50, then 600 again.
    const LinkCall run = CallOver(dir.Path(), "rates:600@8,50@6,600@60");
    ASSERT_GE(run.rows.size(), 26u) << run.result.call.serverOutput;
    // The dip filled the queue; 6 s after it the queue is back under the
    // figures of a constant link. Measured: 5.1 s in the dip, at most 32 ms
    // from second 20 on.
    EXPECT_GT(WorstQueue(run.rows, 8, 15), 500u) << "the dip made a queue";
    EXPECT_LT(WorstQueue(run.rows, 20, run.rows.size()), 600u) << video_call::FormatSeconds(run.rows);
    // B's playout came back down with it: its audio delay after the dip is
    // within reach of that before it. Measured: 140 ms before, 158 ms from
    // 8 s after it.
    const double before = MedianAudio(run.rows, 3, 8);
    const double after = MedianAudio(run.rows, 22, run.rows.size());
    std::printf("[ narrow link ] audio delay before the dip %.0f ms, from 8 s after it %.0f ms\n", before, after);
    ASSERT_GT(before, 0) << "B's audio delay was measured before the dip";
    ASSERT_GT(after, 0) << "B's audio delay was measured after the dip";
    EXPECT_LT(after, before + 250.0);
}

}  // namespace
