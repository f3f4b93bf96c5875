// The audio statistics: the one-second timer base, the report schedule of
// dot data (every 5th tick) and UI statistics (every 2nd tick), the stream
// walk, and the interval arithmetic of the record (rates, wraps, restarts,
// maxima and means), with ticks driven one by one against a fake engine
// that scripts every channel's statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media_event_sink.h"
#include "media_fake_audio_engine.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/stats/media_audio_statistics.h"

namespace {

using media_test::EventSink;
using media_test::FakeAudioEngine;
using media_test::SinkEvent;
using namespace std::chrono_literals;

// Distinct enough to be recognised in the events: the fake owner returns it and the no-stream test
// expects it back as the event's session id.
constexpr uint32_t kSession = 77;

// Event ids in the order they were raised (the pass raises on the test's
// thread).
std::vector<uint32_t> &Seen()
{
    // Static storage lets the captureless callback of the order test reach the vector, as that
    // callback cannot hold a reference to a local. The contents outlive a test, so a user clears
    // them before driving ticks.
    static std::vector<uint32_t> seen;
    return seen;
}
// The up stream sits on channel 0 throughout; the down streams use other ids, so one engine script
// per channel keeps the two directions apart.
constexpr int32_t kUpChannel = 0;

// Plays the stream manager for the statistics: a test edits the stream list and the statistics
// pass reads it through the interface. A post is only counted and runs no pass, so reports come
// from the ticks a test drives itself.
class FakeOwner final : public IAudioStatsOwner {
public:
    void StatsStreamsInfo(AudioStreamList *list) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        *list = list_;
        // As the stream manager: a restart flag is read once.
        for (uint32_t i = 0; i < list_.ucCount; ++i) {
            // Cleared in the owner's own list after the copy was taken. The caller therefore sees
            // the 1 in exactly one pass; clearing first would hide the restart from it.
            list_.astEntry[i].uiRestart = 0;
        }
    }
    // Null until UseCoder is called, which is how the default-format test gets its case.
    const CRTCAudioCoder *StatsCoder() override { return withCoder_ ? &coder_ : nullptr; }
    uint8_t StatsSpeakerVolume() override { return 1; }
    uint32_t StatsSessionId() override { return kSession; }
    int32_t StatsPostInspect() override
    {
        // Notified under the lock: the waiter may end the test and destroy
        // this object as soon as it sees the count, which it can only do
        // once the timer's thread is done with the condition variable.
        std::lock_guard<std::mutex> lock(mutex_);
        ++posts_;
        posted_.notify_all();
        return 0;
    }
    bool WaitPost(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate looks at the count, so a post that arrived before the wait began still
        // ends it at once, and a spurious wake-up does not. False means the timeout passed without
        // a post.
        return posted_.wait_for(lock, timeout, [&] { return posts_ > 0; });
    }

    // The restart flag defaults to 1, so an added stream is announced as new to the next pass.
    void Add(uint32_t type, uint32_t ssrc, int32_t channel, uint32_t restart = 1)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list_.astEntry[list_.ucCount++] = {type, ssrc, channel, restart};
    }
    void Placeholder()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An unused slot: it has no type and channel -1 but still raises ucCount, so the walk has
        // to skip it by its contents and cannot rely on the count.
        list_.astEntry[list_.ucCount++] = {0, 0, -1, 0};
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list_ = {};
    }
    // Swaps the ssrc in place and raises the flag, leaving the entry's position and channel id
    // alone. To the statistics this is a new stream on a known channel.
    void Restart(int32_t channel, uint32_t ssrc)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t i = 0; i < list_.ucCount; ++i) {
            if (list_.astEntry[i].iChannel == channel) {
                list_.astEntry[i].uiSsrc = ssrc;
                list_.astEntry[i].uiRestart = 1;
            }
        }
    }
    void UseCoder(uint32_t rate, uint32_t channels)
    {
        // Call this before any tick or Start: the coder and its flag are not covered by the lock,
        // here or in StatsCoder.
        withCoder_ = true;
        coder_.m_uiSampleRate = rate;
        coder_.m_uiChannelNum = channels;
    }

private:
    // Guards the stream list and the post count, which the test's thread and the timer's thread
    // can both touch.
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    AudioStreamList list_{};
    CRTCAudioCoder coder_;
    bool withCoder_ = false;
    int posts_ = 0;
};

// Each test gets fresh statistics whose tick count starts at 0. The timer stays off unless a test
// starts it, so ticks run one after another on the test's thread and the results do not depend on
// real time.
class AudioStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { RTCAudioSetEventCallback(&MediaAudioEventNotify); }
    // Runs before the members are destroyed, so the callback is gone before the sink is.
    void TearDown() override { RTCAudioSetEventCallback(nullptr); }

    // Runs ticks first..last (1-based, as the statistics count them).
    void Ticks(int count)
    {
        // The tick count carries on between calls: Ticks(2) twice reaches tick 4 and yields the UI
        // reports of ticks 2 and 4.
        for (int i = 0; i < count; ++i) {
            stats_.AudioInspectProcess();
        }
    }
    AudioDotdataStatistics Last(uint32_t id) const
    {
        const auto events = sink_.Of(id);
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded here and a zeroed record is returned, so back() is never called on an empty
        // list.
        EXPECT_FALSE(events.empty());
        return events.empty() ? AudioDotdataStatistics{} : events.back().As<AudioDotdataStatistics>();
    }

    FakeAudioEngine engine_;
    EventSink sink_;
    FakeOwner owner_;
    // Declared after the owner, whose address it keeps. Members are destroyed in reverse order, so
    // the owner outlives the statistics and their timer.
    CRTCAudioStatistcs stats_{&owner_};
};

TEST_F(AudioStatisticsTest, DotDataOnEveryFifthTickUiOnEverySecondDotDataFirstOnSharedTicks)
{
    std::vector<std::pair<int, uint32_t>> order;
    for (int tick = 1; tick <= 20; ++tick) {
        // Emptied per tick, so whatever the sink holds afterwards was raised by this tick alone.
        sink_.Clear();
        stats_.AudioInspectProcess();
        // The list is gathered by id, dot data first. On ticks 10 and 20 it therefore shows that
        // both reports came; the order in which they were raised is checked by the next test.
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_A_DOTDATA)) {
            order.emplace_back(tick, e.id);
        }
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_A_UISTATS)) {
            order.emplace_back(tick, e.id);
        }
    }
    std::vector<std::pair<int, uint32_t>> expected;
    for (int tick = 1; tick <= 20; ++tick) {
        if (tick % 5 == 0) {
            expected.emplace_back(tick, RTC_MEDIA_NTF_A_DOTDATA);
        }
        if (tick % 2 == 0) {
            expected.emplace_back(tick, RTC_MEDIA_NTF_A_UISTATS);
        }
    }
    EXPECT_EQ(order, expected);
}

TEST_F(AudioStatisticsTest, SharedTickRaisesDotDataBeforeUiStatistics)
{
    // Replaces the callback set in SetUp, because only a direct callback sees the order across
    // both ids. TearDown removes it again.
    RTCAudioSetEventCallback([](uint32_t id, uint32_t, void *, uint32_t) -> void * {
        Seen().push_back(id);
        return nullptr;
    });
    Seen().clear();
    Ticks(10);
    // By tick: 2 and 4 give 10, 5 gives 6, 6 and 8 give 10, and the shared tick 10 gives 6 and
    // then 10. The 6 is the dot data and the 10 the UI statistics.
    EXPECT_EQ(Seen(), (std::vector<uint32_t>{10, 10, 6, 10, 10, 6, 10}));
}

TEST_F(AudioStatisticsTest, WithoutStreamsReportsStillGoOutEmptyWithTheDeviceBlock)
{
    MediaVmeRecPlayStats device{};
    // A different value in each slot, so a shifted copy shows: slot 0 must read 100 and slot 18
    // must read 118.
    for (int i = 0; i < MEDIA_VME_REC_PLAY_VALUES; ++i) {
        device.aiValue[i] = 100 + i;
    }
    engine_.SetRecPlay(device);
    Ticks(5);
    const auto dot = Last(RTC_MEDIA_NTF_A_DOTDATA);
    EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_A_DOTDATA).back().sessionId, kSession);
    EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_A_DOTDATA).back().payload.size(), sizeof(AudioDotdataStatistics));
    EXPECT_EQ(dot.uiCount, 0U);
    EXPECT_EQ(dot.uiDecCount, 0U);
    EXPECT_EQ(dot.uiTotalSendBitRate, 0U);
    EXPECT_EQ(dot.uiTotalRecvBitRate, 0U);
    EXPECT_EQ(dot.aiRecPlayStats[0], 100);
    EXPECT_EQ(dot.aiRecPlayStats[18], 118);
    EXPECT_EQ(dot.stMicDotdataStatistics.uiSrcCapVEL, 0U);
    // The device block is read without any channel; with an empty stream list no channel
    // statistics are fetched at all.
    EXPECT_EQ(engine_.ChannelReads(), 0U);
}

TEST_F(AudioStatisticsTest, OfEighteenActiveDownStreamsTheFirstSeventeenBySsrcAreReported)
{
    for (int32_t i = 0; i < 18; ++i) {
        // Ssrc, channel and packet count all rise with i, so an entry paired with another
        // channel's statistics would be noticed. The stream left out is the one with the highest
        // ssrc, 0x111 on channel 27.
        owner_.Add(AUDIO_STREAM_DOWN, 0x100 + static_cast<uint32_t>(i), 10 + i);
        MediaVmeChannelStats s{};
        s.PktRecv = static_cast<uint32_t>(1000 + i);
        engine_.SetStats(10 + i, s);
    }
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    // Fatal, because the loop below depends on 17 filled entries.
    ASSERT_EQ(ui.uiDecCount, 17U);
    for (uint32_t i = 0; i < 17; ++i) {
        EXPECT_EQ(ui.stDecDotdataStatistics[i].uiSsrc, 0x100 + i);
        EXPECT_EQ(ui.stDecDotdataStatistics[i].uiPktRecd, 1000 + i);
    }
    // One read per reported channel and tick.
    EXPECT_EQ(engine_.ChannelReads(), 2U * 17U);
}

TEST_F(AudioStatisticsTest, EngineValuesLandInTheirFields)
{
    owner_.UseCoder(48000, 2);
    owner_.Add(AUDIO_STREAM_UP, 0x1000, kUpChannel);
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    MediaVmeChannelStats up{};
    // The scripted values differ from each other where they could be mixed up, such as 31 for the
    // captured level and 33 for the sent one, so a value copied from the wrong block fails.
    up.stUpLevel.aiSpeech[2] = 31;
    up.stUpLevel.aiNoise[2] = 62;
    up.stUpLevel.aiMeanSpeech[4] = 9;
    up.stSendLevel.aiSpeech[2] = 33;
    up.CapErrCnt = 4;
    up.Rtt = 120;
    up.SntLosFormRtcp = 12;
    up.RedDph = 2;
    engine_.SetStats(kUpChannel, up);
    MediaVmeChannelStats down{};
    down.stRecvLevel.aiSpeech[2] = 40;
    down.stDownLevel.aiSpeech[2] = 41;
    down.Jitr = 18;
    down.RtpLos = 5;
    // Wider than 16 bits on purpose: the record keeps the low half, so 0x10003 arrives as 3.
    down.DecExcCnt = 0x10003;
    down.uiFreezeAux = 77;
    down.usNetAteValue = 3;
    down.RndrErrCnt = 2;
    engine_.SetStats(5, down);
    engine_.SetMos(5, 4.25F);
    engine_.SetUserNo(kUpChannel, 111);
    engine_.SetUserNo(5, 222);
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    const auto &mic = ui.stMicDotdataStatistics;
    EXPECT_EQ(mic.uiSrcCapVEL, 31U);
    EXPECT_EQ(mic.uiSrcCapNEL, 62U);
    EXPECT_EQ(mic.aiMicSpeech[4], 9);
    EXPECT_EQ(mic.uiMicRecoderErrNum, 4U);
    // The 42 is not scripted in this test; neither are the two volume scales nor the up stream's
    // jitter of 7 checked below.
    EXPECT_EQ(mic.ucMicVolume, 42U);
    EXPECT_FLOAT_EQ(mic.fSrcMicVolumeScale, 1.0F);
    const auto &e = ui.stEncDotDataStatistics;
    EXPECT_EQ(ui.uiCount, 1U);
    EXPECT_EQ(e.uiSsrc, 0x1000U);
    EXPECT_EQ(e.streamUuid, 111U);
    EXPECT_EQ(e.uiSrcSndVEL, 33U);
    EXPECT_EQ(e.uiRTT, 120U);
    EXPECT_EQ(e.uiJitter, 7U);
    EXPECT_EQ(e.ucSrcLossFormRtcp, 12U);
    EXPECT_EQ(e.uiRednRate, 2U);
    EXPECT_EQ(e.iSampleRate, 48000);
    EXPECT_EQ(e.iChannels, 2);
    EXPECT_EQ(e.enCodecType, 1U);
    EXPECT_FLOAT_EQ(e.fSrcChanInputVolumeSacle, 1.5F);
    const auto &d = ui.stDecDotdataStatistics[0];
    EXPECT_EQ(d.uiSsrc, 0x2000U);
    EXPECT_EQ(d.streamUuid, 222U);
    EXPECT_EQ(d.uiDstRcvVEL, 40U);
    EXPECT_EQ(d.uiJitter, 18U);
    EXPECT_EQ(d.ucDstAudioRealLostRate, 5U);
    EXPECT_EQ(d.usDecExcCnt, 3U);
    EXPECT_EQ(d.uiFreezeLossTime, 77U);
    EXPECT_EQ(d.uiRecvRednRate, 3U);
    EXPECT_FLOAT_EQ(d.fMos, 4.25F);
    // The playout level of the down channel goes to the speaker block (41), while its receive
    // level stays with the stream (40). The render errors go to the speaker block too.
    EXPECT_EQ(ui.stSpeakerDotdataStatistics.uiDstDownVEL, 41U);
    EXPECT_EQ(ui.stSpeakerDotdataStatistics.uiSpeakerPlayErrNum, 2U);
    EXPECT_EQ(ui.stSpeakerDotdataStatistics.ucSpeakerVolume, 1U);
}

TEST_F(AudioStatisticsTest, WithoutACoderTheFormatIsSixteenKilohertzMono)
{
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    // The owner returns a null coder here, so these are the fallback values of the statistics.
    EXPECT_EQ(ui.stDecDotdataStatistics[0].iSampleRate, 16000);
    EXPECT_EQ(ui.stDecDotdataStatistics[0].iChannels, 1);
}

// ---- Interval arithmetic ----

struct IntervalCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *name;
    bool ui;          // UI statistics (2 s) or dot data (5 s)
    bool down;        // received bytes of a down stream, or sent bytes of the up stream
    uint32_t first;   // cumulative bytes at the first report
    uint32_t second;  // cumulative bytes at the second report
    uint32_t rate;    // kbit/s of the second report
    uint32_t bytes;   // bytes of the second report's interval
};

class AudioStatisticsIntervalTest : public AudioStatisticsTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(AudioStatisticsIntervalTest, SecondReportCountsTheIntervalsBytes)
{
    const IntervalCase &c = GetParam();
    const int32_t channel = c.down ? 5 : kUpChannel;
    owner_.Add(c.down ? AUDIO_STREAM_DOWN : AUDIO_STREAM_UP, 0x3000, channel);
    // Ticks up to the first report of the kind under test, and again from there to the second.
    const int period = c.ui ? 2 : 5;
    MediaVmeChannelStats s{};
    (c.down ? s.ByteRecv : s.ByteSnt) = c.first;
    engine_.SetStats(channel, s);
    Ticks(period);
    (c.down ? s.ByteRecv : s.ByteSnt) = c.second;
    engine_.SetStats(channel, s);
    // In the dot data cases UI reports also go out at ticks 6 and 8, after the counter has moved.
    // The dot data of tick 10 must still see the whole step, so each kind of report needs its own
    // baseline.
    Ticks(period);
    const auto record = Last(c.ui ? RTC_MEDIA_NTF_A_UISTATS : RTC_MEDIA_NTF_A_DOTDATA);
    if (c.down) {
        EXPECT_EQ(record.stDecDotdataStatistics[0].uiDstAudioBitRate, c.rate);
        EXPECT_EQ(record.stDecDotdataStatistics[0].uiDstIncBytes, c.bytes);
        // With a single stream the total has to equal that stream's rate.
        EXPECT_EQ(record.uiTotalRecvBitRate, c.rate);
    } else {
        EXPECT_EQ(record.stEncDotDataStatistics.uiSrcAudioBitRate, c.rate);
        EXPECT_EQ(record.stEncDotDataStatistics.uiSrcIncBytes, c.bytes);
        EXPECT_EQ(record.uiTotalSendBitRate, c.rate);
    }
}

// Rate is bytes * 8 / 1000 / seconds: 10000 bytes in 5 s and 4000 bytes in 2 s both give 16. For
// the wrap, 6 bytes lead from 4294967290 to 2^32 and 10 follow, so unsigned subtraction gives 16
// bytes; that is far below 1 kbit/s and the rate is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioStatisticsIntervalTest,
    ::testing::Values(IntervalCase{"TenThousandBytesSentInFiveSeconds", false, false, 0, 10000, 16, 10000},
                      IntervalCase{"FourThousandBytesSentInTwoSeconds", true, false, 0, 4000, 16, 4000},
                      IntervalCase{"TenThousandBytesReceivedInFiveSeconds", false, true, 5000, 15000, 16, 10000},
                      IntervalCase{"FourThousandBytesReceivedInTwoSeconds", true, true, 1000, 5000, 16, 4000},
                      IntervalCase{"SentCounterWrapCountsSixteenBytes", false, false, 4294967290U, 10, 0, 16},
                      IntervalCase{"ReceivedCounterWrapCountsSixteenBytes", true, true, 4294967290U, 10, 0, 16},
                      IntervalCase{"NothingSentGivesZero", true, false, 700, 700, 0, 0}),
    [](const ::testing::TestParamInfo<IntervalCase> &info) { return std::string(info.param.name); });

struct RestartCase {
    const char *name;
    uint32_t restart;  // restart flag of the stream that takes over the channel
    uint32_t sent;     // sent bytes of the first report after the change
    uint32_t received; // received bytes of the same report
};

class AudioStatisticsRestartTest : public AudioStatisticsTest, public ::testing::WithParamInterface<RestartCase> {};

// A new stream on a channel id seen before: its restart flag zeroes the
// byte and packet baselines, so its first report counts from 0; without the
// flag the amounts resume against the last report's values.
TEST_P(AudioStatisticsRestartTest, ReusedChannelIdCountsFromItsBaseline)
{
    const RestartCase &c = GetParam();
    owner_.Add(AUDIO_STREAM_UP, 0x1000, kUpChannel);
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    // One set of counters serves both channels; the up stream is judged by its sent fields and the
    // down stream by its received and lost ones.
    MediaVmeChannelStats s{};
    s.ByteSnt = 50000;
    s.PktSnt = 500;
    s.ByteRecv = 60000;
    s.PktLos = 30;
    engine_.SetStats(kUpChannel, s);
    engine_.SetStats(5, s);
    Ticks(2);
    s.ByteSnt = 52000;
    s.PktSnt = 520;
    s.ByteRecv = 62000;
    s.PktLos = 33;
    engine_.SetStats(kUpChannel, s);
    engine_.SetStats(5, s);
    if (c.restart != 0) {
        // The flag is consumed by the pass of tick 3, yet the report follows at tick 4. The zeroed
        // baseline has to last until then.
        owner_.Restart(kUpChannel, 0x1111);
        owner_.Restart(5, 0x2222);
    }
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    EXPECT_EQ(ui.stEncDotDataStatistics.uiSrcIncBytes, c.sent);
    EXPECT_EQ(ui.stDecDotdataStatistics[0].uiDstIncBytes, c.received);
    // Packets per second over the 2 s interval: 520 / 2 = 260 from a zero baseline, (520 - 500) /
    // 2 = 10 otherwise.
    EXPECT_EQ(ui.stEncDotDataStatistics.uiPktRate, c.restart != 0 ? 260U : 10U);
    // The loss is a plain difference: 33 - 0 after a restart, 33 - 30 without one.
    EXPECT_EQ(ui.stDecDotdataStatistics[0].uiPktLoss, c.restart != 0 ? 33U : 3U);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioStatisticsRestartTest,
                         ::testing::Values(RestartCase{"RestartFlagCountsFromZero", 1, 52000, 62000},
                                           RestartCase{"NoRestartResumesFromLastReport", 0, 2000, 2000}),
                         [](const ::testing::TestParamInfo<RestartCase> &info) { return std::string(info.param.name); });

TEST_F(AudioStatisticsTest, FailedDownReadReportsZerosForThatStreamOnly)
{
    for (int32_t ch : {1, 2, 3}) {
        owner_.Add(AUDIO_STREAM_DOWN, 0x100 + static_cast<uint32_t>(ch), ch);
        MediaVmeChannelStats s{};
        s.PktRecv = 100U * static_cast<uint32_t>(ch);
        s.Rtt = 10U * static_cast<uint32_t>(ch);
        s.stDownLevel.aiSpeech[2] = ch;
        engine_.SetStats(ch, s);
    }
    // Channel 2 has been scripted with 200 packets and an Rtt of 20, so the zeros expected below
    // can only come from the failed read.
    engine_.FailChannelRead(2);
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    ASSERT_EQ(ui.uiDecCount, 3U);
    EXPECT_EQ(ui.stDecDotdataStatistics[0].uiPktRecd, 100U);
    // The ssrc comes from the stream list and not from the engine, so the entry keeps its identity
    // and place when the read fails.
    EXPECT_EQ(ui.stDecDotdataStatistics[1].uiSsrc, 0x102U);
    EXPECT_EQ(ui.stDecDotdataStatistics[1].uiPktRecd, 0U);
    EXPECT_EQ(ui.stDecDotdataStatistics[1].uiRTT, 0U);
    EXPECT_EQ(ui.stDecDotdataStatistics[2].uiPktRecd, 300U);
    EXPECT_EQ(ui.stDecDotdataStatistics[2].uiRTT, 30U);
    // The speaker part comes from the last down channel read.
    EXPECT_EQ(ui.stSpeakerDotdataStatistics.uiDstDownVEL, 3U);
}

TEST_F(AudioStatisticsTest, BothReportsCarryTheMaximaOfTheirOwnInterval)
{
    owner_.Add(AUDIO_STREAM_UP, 0x1000, kUpChannel);
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    const uint32_t perTick[] = {30, 80, 20, 10, 15, 25};
    std::vector<uint32_t> uiMax;
    std::vector<uint32_t> uiEncMax;
    std::vector<uint32_t> dotMax;
    uint32_t captured = 0;
    for (uint32_t value : perTick) {
        // Built anew each tick, so the engine shows only that tick's maximum and the statistics
        // must remember the larger earlier ones themselves.
        MediaVmeChannelStats s{};
        s.uiBufferMaxLength = value;
        s.uiRecPktMaxInterval = value + 1;
        // The capture count is cumulative, unlike the maxima, so every tick shows 50 newly
        // captured frames.
        captured += 50;
        s.uiUpCaptureCnt = captured;
        s.uiUpVqeMaxDelay = value;
        engine_.SetStats(kUpChannel, s);
        engine_.SetStats(5, s);
        sink_.Clear();
        stats_.AudioInspectProcess();
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_A_UISTATS)) {
            const auto r = e.As<AudioDotdataStatistics>();
            uiMax.push_back(r.stDecDotdataStatistics[0].uiBufferMaxLength);
            uiEncMax.push_back(r.stEncDotDataStatistics.uiUpVqeMaxDelay);
        }
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_A_DOTDATA)) {
            dotMax.push_back(e.As<AudioDotdataStatistics>().stDecDotdataStatistics[0].uiPktRecvMaxInterval);
        }
    }
    // The UI intervals are the pairs (30, 80), (20, 10) and (15, 25). The 20 shows that the 80 was
    // dropped after the first report.
    EXPECT_EQ(uiMax, (std::vector<uint32_t>{80, 20, 25}));
    EXPECT_EQ(uiEncMax, (std::vector<uint32_t>{80, 20, 25}));
    // Ticks 1 to 5 peak at 80 + 1. Had the UI reports of ticks 2 and 4 reset this maximum too,
    // only the 16 of tick 5 would be left.
    EXPECT_EQ(dotMax, (std::vector<uint32_t>{81}));
}

TEST_F(AudioStatisticsTest, MeansDivideTheIntervalsTotalsByItsCounts)
{
    owner_.Add(AUDIO_STREAM_UP, 0x1000, kUpChannel);
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    MediaVmeChannelStats s{};
    engine_.SetStats(kUpChannel, s);
    engine_.SetStats(5, s);
    // A first report on zero counters uses up the restart flags and sets the baselines, so the
    // values below are the second interval's amounts.
    Ticks(5);
    s.uiUpCaptureCnt = 250;
    s.uiUpVqeTotalDelay = 2500;
    s.uiPreSendTotalDelay = 5000;
    s.uiUpEncSendPktCnt = 100;
    s.uiUpEncSendTotalDelay = 700;
    s.uiBufferCalCnt = 50;
    s.uiBufferTotalLength = 3000;
    s.uiRecPktCnt = 250;
    engine_.SetStats(kUpChannel, s);
    engine_.SetStats(5, s);
    Ticks(5);
    const auto dot = Last(RTC_MEDIA_NTF_A_DOTDATA);
    const auto &e = dot.stEncDotDataStatistics;
    EXPECT_EQ(e.uiUpCaptureCnt, 250U);
    // 2500 / 250 captured frames.
    EXPECT_EQ(e.uiUpVqeMeanDelay, 10U);
    // The interval's 5000 ms spread over 250 frames, so this mean comes from the report period and
    // not from an engine total.
    EXPECT_EQ(e.uiUpCaptureMeanInterval, 20U);
    // Divided by the 250 captured frames; the 100 sent packets would give 50.
    EXPECT_EQ(e.uiPreSendMeanDelay, 20U);
    EXPECT_EQ(e.uiUpEncSendPktCnt, 100U);
    // This one does divide by the sent packets: 700 / 100.
    EXPECT_EQ(e.uiUpEncSendMeanDelay, 7U);
    const auto &d = dot.stDecDotdataStatistics[0];
    EXPECT_EQ(d.uiBufferCalCnt, 50U);
    // 3000 / 50 buffer samples.
    EXPECT_EQ(d.uiBufferMeanLength, 60U);
    EXPECT_EQ(d.uiRecPktCnt, 250U);
    // Again the period over the count: 5000 ms / 250 packets.
    EXPECT_EQ(d.uiPktRecvMeanInterval, 20U);
    // An interval without captured frames or received packets leaves the
    // means 0 (no division by 0).
    Ticks(5);
    // The engine's counters still hold their old values, so every difference of this interval is
    // 0.
    const auto idle = Last(RTC_MEDIA_NTF_A_DOTDATA);
    EXPECT_EQ(idle.stEncDotDataStatistics.uiUpVqeMeanDelay, 0U);
    EXPECT_EQ(idle.stDecDotdataStatistics[0].uiPktRecvMeanInterval, 0U);
    EXPECT_EQ(idle.stDecDotdataStatistics[0].uiBufferMeanLength, 0U);
}

TEST_F(AudioStatisticsTest, AStreamThatStopsDropsOutOfTheNextRecord)
{
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    owner_.Add(AUDIO_STREAM_DOWN, 0x2001, 6);
    Ticks(2);
    EXPECT_EQ(Last(RTC_MEDIA_NTF_A_UISTATS).uiDecCount, 2U);
    // Rebuilds the list without 0x2001. The placeholder added afterwards keeps the list at two
    // entries, so the count of 1 below shows that the slot is passed over.
    owner_.Clear();
    owner_.Add(AUDIO_STREAM_DOWN, 0x2000, 5);
    owner_.Placeholder();
    Ticks(2);
    const auto ui = Last(RTC_MEDIA_NTF_A_UISTATS);
    EXPECT_EQ(ui.uiDecCount, 1U);
    EXPECT_EQ(ui.stDecDotdataStatistics[0].uiSsrc, 0x2000U);
}

// ---- The timer base ----

TEST_F(AudioStatisticsTest, StartTwiceKeepsOneTimerAndStopEndsIt)
{
    // Construction alone does not start the timer.
    EXPECT_FALSE(stats_.TimerRunning());
    stats_.Stop();  // nothing to stop
    stats_.Start();
    ASSERT_TRUE(stats_.TimerRunning());
    // A second Start must leave the running timer alone; the single Stop further down has to be
    // enough to end it.
    stats_.Start();
    EXPECT_TRUE(stats_.TimerRunning());
    // The timer posts the inspection through the owner.
    EXPECT_TRUE(owner_.WaitPost(5s));
    // Stopped while the owner is still alive, as the timer posts through it.
    stats_.Stop();
    EXPECT_FALSE(stats_.TimerRunning());
}

}  // namespace
