// Tests of the audio file player and its mixer: states and events, volumes,
// the frame queues and what each direction mixes, cycles and positions, the
// registry's entry points, closing, and handlers that call back in.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/process_threads.h"
#include "common/audio_file_fixture.h"
#include "media_ctrl/player/media_player.h"
#include "media_ctrl/player/media_player_impl.h"

namespace {

using namespace std::chrono_literals;
using dodada_test::AudioFiles;

// Both fixtures assert Made() on this shared set in SetUp, so a test stops there when the audio
// files could not be produced instead of failing later on an odd Open result.
const AudioFiles &Files()
{
    return dodada_test::SharedAudioFiles();
}

// Events seen by the recording handler, in order.
std::mutex g_eventsLock;
// Every read and write goes through g_eventsLock, because a handler can run on a mixing thread
// while the test thread looks at the list.
std::vector<MediaPlayerEvent> g_events;

// Stores a copy of the event, so the pointer has to be valid only for the length of the call.
void RecordEvent(const MediaPlayerEvent *event)
{
    std::lock_guard<std::mutex> lock(g_eventsLock);
    g_events.push_back(*event);
}

// Hands out a copy taken under the lock. A caller can index or walk it freely while further events
// arrive, but has to call again to see those.
std::vector<MediaPlayerEvent> Events()
{
    std::lock_guard<std::mutex> lock(g_eventsLock);
    return g_events;
}

// Reduces the events to their state codes, so that a test can compare a whole sequence in one
// line. The loop runs over the copy from Events(), so the lock is not held while it works.
std::vector<int32_t> States()
{
    std::vector<int32_t> states;
    for (const MediaPlayerEvent &e : Events()) {
        states.push_back(e.state);
    }
    return states;
}

void ClearEvents()
{
    std::lock_guard<std::mutex> lock(g_eventsLock);
    g_events.clear();
}

// Threads of this process with the given name.
// A call frame of 10 ms at rate, every sample value.
struct CallFrame {
    // Ten milliseconds are rate / 100 samples: 160 at 16000, 480 at 48000. The vector is filled in
    // the initializer list, before the body takes its address.
    explicit CallFrame(int16_t value, int32_t rate = 16000)
        : samples(static_cast<size_t>(rate / 100), value)
    {
        frame.eFrameType = 0;
        frame.iSamples = rate / 100;
        frame.iSamplesPerSec = rate;
        frame.iBytesPerSample = 2;
        frame.iChannels = 1;
        // The frame points into the vector, so whatever the player writes to the frame shows up in
        // samples, where the tests read it. The vector must therefore not be resized, and a
        // CallFrame is handed around by reference.
        frame.pBuffer = reinterpret_cast<uint8_t *>(samples.data());
        // Lengths are in bytes, two for each sample: 160 samples give 320.
        frame.uiDataLen = static_cast<uint32_t>(samples.size() * 2);
        frame.uiBufferLen = frame.uiDataLen;
    }
    std::vector<int16_t> samples;
    MediaAudioFrame frame {};
};

// A decoded frame as the decoder hands it over (buffer owned by the taker).
PlayerAudioFrame Decoded(int16_t value)
{
    PlayerAudioFrame f {};
    // The buffer comes from calloc, so whoever takes the frame has to release it with free. It
    // holds 640 bytes, while the 160 samples written below fill the first 320; the rest stays
    // zero.
    f.frame = TenMsMonoFrame(static_cast<uint8_t *>(std::calloc(640, 1)), 640);
    auto *samples = reinterpret_cast<int16_t *>(f.frame.pBuffer);
    for (int i = 0; i < 160; ++i) {
        samples[i] = value;
    }
    return f;
}

// Direction codes as DoAudioMixing, FillMuteData and Queued take them: capture is the frame sent
// from the microphone, render the frame to be heard.
constexpr int32_t kCapture = 0;
constexpr int32_t kRender = 1;

// A playing player whose decoder is held still, so that the test alone
// feeds the mixer.
class HeldPlayerTest : public ::testing::Test {
protected:
    // The handler is set last, after Init and StartAudioMixing, so that a test sees no events from
    // the set-up. StartAudioMixing has to come before any use of Mixer(): without it the position
    // calls fail, as MediaPlayerPosition shows.
    void SetUp() override
    {
        ASSERT_TRUE(Files().Made());
        // Made with new but given up through Release in TearDown, never with delete.
        player_ = new VlRtcMediaPlayer(42);
        ASSERT_EQ(player_->Init(), 0);
        ASSERT_EQ(player_->StartAudioMixing(), 0);
        ClearEvents();
        player_->SetEventHandler(RecordEvent);
    }
    void TearDown() override { player_->Release(); }

    // Opens the file with the switches and stops its decoding.
    void Play(int32_t publish, int32_t replace, int32_t cycles)
    {
        ASSERT_EQ(player_->Open(Files().Mono16k().c_str(), publish, replace, cycles, 0), 0);
        // The order matters. Pausing the decoder first keeps it from queueing more, then Reset
        // drops what it had already delivered, and ClearEvents removes the opening, opened and
        // playing events. Only the decoder is paused, not the player, which stays in its playing
        // state, so Pause() still succeeds afterwards.
        ASSERT_EQ(player_->Decoder()->pause(), 0);
        player_->Mixer()->Reset();
        ClearEvents();
    }
    // Builds a new frame with its own buffer each time, since the mixer takes the buffer over.
    // Each frame fed is 10 ms of sound, so Feed(5, 120) queues 1.2 seconds.
    void Feed(int16_t value, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            PlayerAudioFrame f = Decoded(value);
            player_->Mixer()->onAudioFrame(&f);
        }
    }
    // An end mark carries no buffer and no samples, just the flag. It goes in through the same
    // call as the sound, so it takes its place behind the frames fed before it.
    void FeedEnd()
    {
        PlayerAudioFrame end {};
        end.endOfStream = 1;
        player_->Mixer()->onAudioFrame(&end);
    }
    // Returns the player's result code; the mixed sound is left in call.samples, since the frame
    // is changed in place.
    int32_t Mix(int32_t direction, CallFrame &call) { return player_->DoAudioMixing(direction, &call.frame); }

    VlRtcMediaPlayer *player_ = nullptr;
};

// The events are read right after Open without waiting, so all three must have been raised by the
// time it returns.
TEST_F(HeldPlayerTest, OpenRaisesOpeningOpenedWithDurationThenPlaying)
{
    ASSERT_EQ(player_->Open(Files().Mono16k().c_str(), 1, 0, 1, 0), 0);
    const std::vector<MediaPlayerEvent> events = Events();
    ASSERT_EQ(States(), (std::vector<int32_t> {1, 0, 3}));
    // The opened event carries the duration in milliseconds: 5000 for the five-second file.
    EXPECT_EQ(events[1].value, 5000U);
    EXPECT_EQ(events[1].playerId, 42);
    EXPECT_EQ(player_->GetCurrentState(), MEDIA_PLAYER_PLAY);
}

TEST_F(HeldPlayerTest, FileThatCannotOpenRaisesOpeningAndOpenFailed)
{
    // A failed open still raises the opening event (1) first, then the failure (7) with its
    // reason, and leaves the player stopped rather than half open.
    EXPECT_EQ(player_->Open(Files().Truncated().c_str(), 1, 0, 1, 0), -1);
    ASSERT_EQ(States(), (std::vector<int32_t> {1, 7}));
    EXPECT_EQ(Events()[1].reason, AUDIO_DECODER_REASON_OPEN);
    EXPECT_EQ(player_->GetCurrentState(), MEDIA_PLAYER_STOP);
}

TEST_F(HeldPlayerTest, StateChangesFollowTheTable)
{
    EXPECT_EQ(player_->Pause(), -1) << "pause while stopped";
    EXPECT_EQ(player_->Resume(), -1) << "resume while stopped";
    EXPECT_EQ(player_->Stop(), -1) << "stop while stopped";
    // Play clears the events, so the list checked at the end starts from here. It holds pause (5),
    // playing (3) and stop (6) only, which shows that the refused Resume and the second Pause
    // raise no event.
    Play(1, 0, 1);
    EXPECT_EQ(player_->Resume(), -1) << "resume while playing";
    EXPECT_EQ(player_->Pause(), 0);
    EXPECT_EQ(player_->Pause(), -1) << "second pause";
    EXPECT_EQ(player_->Resume(), 0);
    EXPECT_EQ(player_->Stop(), 0);
    EXPECT_EQ(States(), (std::vector<int32_t> {5, 3, 6}));
    EXPECT_EQ(player_->GetCurrentState(), MEDIA_PLAYER_STOP);
}

TEST_F(HeldPlayerTest, StopResetsBothVolumes)
{
    Play(1, 0, 1);
    // Two different values, neither of them the default 100, so that a setter or getter reaching
    // the wrong volume would show.
    player_->AdjustAudioPlayoutVolume(30);
    player_->AdjustAudioPublishVolume(60);
    int32_t playout = 0;
    int32_t publish = 0;
    player_->GetAudioPlayoutVolume(&playout);
    player_->GetAudioPublishVolume(&publish);
    EXPECT_EQ(playout, 30);
    EXPECT_EQ(publish, 60);
    ASSERT_EQ(player_->Stop(), 0);
    // GetAudioVolume is used here in place of GetAudioPlayoutVolume: after the stop it too has to
    // give the playout volume's default.
    player_->GetAudioVolume(&playout);
    player_->GetAudioPublishVolume(&publish);
    EXPECT_EQ(playout, 100);
    EXPECT_EQ(publish, 100);
}

TEST_F(HeldPlayerTest, ProbePlayerDropsEveryDecodedFrameForGood)
{
    // Opening with a path alone makes this a probe player. The second Open passes the playing
    // switches and succeeds, yet the frames fed afterwards still reach neither queue.
    ASSERT_EQ(player_->Open(Files().Mono16k().c_str()), 0);
    ASSERT_EQ(player_->Open(Files().Mono16k().c_str(), 1, 0, 1, 0), 0) << "later played";
    ASSERT_EQ(player_->Decoder()->pause(), 0);
    player_->Mixer()->Reset();
    // 25 frames are more than the 20 a queue needs to become ready, so an empty queue cannot be
    // put down to feeding too little.
    Feed(100, 25);
    FeedEnd();
    EXPECT_EQ(player_->Mixer()->Queued(kCapture), 0U);
    EXPECT_EQ(player_->Mixer()->Queued(kRender), 0U);
}

TEST_F(HeldPlayerTest, NothingIsMixedBeforeTwentyFrames)
{
    Play(1, 1, 1);
    Feed(1000, 19);
    CallFrame call(7);
    // Mix returns 0 both when it mixes and when it is not ready yet, so the sample has to tell the
    // two apart: 7 is the untouched call frame, 1000 the file.
    EXPECT_EQ(Mix(kCapture, call), 0);
    EXPECT_EQ(call.samples[0], 7) << "19 frames queued: not ready";
    Feed(1000);
    EXPECT_EQ(Mix(kCapture, call), 0);
    EXPECT_EQ(call.samples[0], 1000) << "ready at 20: the file replaces the microphone";
}

TEST_F(HeldPlayerTest, CallFrameOfAnotherRateIsRefusedUnchanged)
{
    Play(1, 1, 1);
    // With 20 frames queued the mixer is ready, so the refusal can only come from the rate: the
    // call frame holds 480 samples where a queued frame holds 160.
    Feed(1000, 20);
    CallFrame call(7, 48000);
    EXPECT_EQ(Mix(kCapture, call), -1);
    EXPECT_EQ(call.samples, std::vector<int16_t>(480, 7));
}

struct DirectionCase {
    const char *name;
    int32_t publish;
    int32_t replace;
    int32_t direction;
    int16_t expected;  // call frame 300, file 1000; kMediaMix: the media layer's mix of both
};

// Marks a row whose expected sample is computed with MediaMixOf instead of written down. As -1 is
// also a possible sample value, no row may expect a real -1; the table uses 300 and 1000.
constexpr int16_t kMediaMix = -1;

// What the media layer's mix makes of a file sample added to a call sample.
int16_t MediaMixOf(int16_t file, int16_t call)
{
    // The result is read from the destination, which starts as the call frame and is mixed into in
    // place. Taking the expected value from the media layer itself keeps the tests free of its
    // mixing formula.
    CallFrame source(file);
    CallFrame destination(call);
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one.
    EXPECT_EQ(MEDIA_AudioMix(&source.frame, &destination.frame), 0U);
    return destination.samples[0];
}

class MixDirection : public HeldPlayerTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(MixDirection, MixesReplacesOrLeavesTheCallFrame)
{
    const DirectionCase &c = GetParam();
    Play(c.publish, c.replace, 1);
    Feed(1000, 20);
    CallFrame call(300);
    EXPECT_EQ(Mix(c.direction, call), 0);
    // For RenderMixed this is what the media layer makes of 1000 and 300; for CaptureReplaced it
    // is 1000, the file alone.
    const int16_t expected = c.expected == kMediaMix ? MediaMixOf(1000, 300) : c.expected;
    EXPECT_EQ(call.samples, std::vector<int16_t>(160, expected));
}

// The publish switch decides about the capture side first: with publish 0 the microphone's 300
// goes out unchanged even when replace is 1. Replace matters only for a published capture, and the
// render side is mixed whatever the switches say.
const DirectionCase kDirections[] = {
    {"CaptureMixed", 1, 0, kCapture, kMediaMix},
    {"CaptureReplaced", 1, 1, kCapture, 1000},
    {"CaptureNotPublished", 0, 0, kCapture, 300},
    {"CaptureNotPublishedEvenWhenReplacing", 0, 1, kCapture, 300},
    {"RenderMixed", 1, 0, kRender, kMediaMix},
    {"RenderMixedWhenNotPublished", 0, 0, kRender, kMediaMix},
    {"RenderMixedWhenReplacing", 1, 1, kRender, kMediaMix},
};

// Each row's name becomes part of the test name, so it has to be unique within the table and made
// of letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Switches, MixDirection, ::testing::ValuesIn(kDirections),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HeldPlayerTest, ReplacingSendsSilenceWhileTheFileIsMissing)
{
    Play(1, 1, 1);
    Feed(1000, 20);
    CallFrame call(300);
    // Each pass takes one frame, so twenty passes empty the queue. The 20-frame limit counts only
    // for the start: once ready, the play goes on while fewer are left.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Mix(kCapture, call), 0);
    }
    // The 21st pass finds nothing. The call frame still holds 1000 from the pass before, so the
    // zeros show that it was overwritten with silence, although the call reports -1.
    EXPECT_EQ(Mix(kCapture, call), -1) << "queue empty";
    EXPECT_EQ(call.samples, std::vector<int16_t>(160, 0));
}

TEST_F(HeldPlayerTest, PausedReplacingPlayerFillsTheCapturedFrameWithSilence)
{
    Play(1, 1, 1);
    CallFrame call(300);
    // Silence is written only when the player is paused, set to replace and asked for the capture
    // side. The first two calls each miss one of these, leave the 300 alone and still return 0.
    EXPECT_EQ(player_->FillMuteData(kCapture, &call.frame), 0);
    EXPECT_EQ(call.samples[0], 300) << "playing: untouched";
    ASSERT_EQ(player_->Pause(), 0);
    EXPECT_EQ(player_->FillMuteData(kRender, &call.frame), 0);
    EXPECT_EQ(call.samples[0], 300) << "render side: untouched";
    EXPECT_EQ(player_->FillMuteData(kCapture, &call.frame), 0);
    EXPECT_EQ(call.samples, std::vector<int16_t>(160, 0));
}

struct VolumeCase {
    const char *name;
    int32_t volume;
    int16_t sample;
    int16_t expected;
};

class FrameVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(FrameVolume, ScalesTruncatesAndClamps)
{
    CallFrame call(GetParam().sample);
    AdjustFrameVolume(&call.frame, GetParam().volume);
    EXPECT_EQ(call.samples, std::vector<int16_t>(160, GetParam().expected));
}

// The volume is a percentage. 1001 at 50 gives 500.5 and is cut to 500; -1001 gives -500, so the
// cut goes toward zero and not downward. 10000 at 400 would be 40000, beyond a 16-bit sample, and
// stops at 32767 instead of wrapping round.
const VolumeCase kVolumes[] = {
    {"HalfOfPositive", 50, 1001, 500},       {"HalfOfNegative", 50, -1001, -500},
    {"FourTimesClampsHigh", 400, 10000, 32767}, {"FourTimesClampsLow", 400, -10000, -32768},
    {"Unchanged", 100, 1234, 1234},          {"Silent", 0, 1234, 0},
};

INSTANTIATE_TEST_SUITE_P(Volumes, FrameVolume, ::testing::ValuesIn(kVolumes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HeldPlayerTest, EachDirectionUsesItsOwnVolume)
{
    Play(1, 1, 1);
    player_->AdjustAudioPublishVolume(50);
    player_->AdjustAudioPlayoutVolume(400);
    // One feed serves both directions, as each has its own queue. 1001 at 50 percent is sent as
    // 500, and at 400 percent is heard as 4004 before the mix. Were the sent frame's scaling to
    // reach the render side, it would start from 500 and give 2000.
    Feed(1001, 20);
    CallFrame sent(0);
    ASSERT_EQ(Mix(kCapture, sent), 0);
    EXPECT_EQ(sent.samples[0], 500);
    CallFrame heard(0);
    ASSERT_EQ(Mix(kRender, heard), 0);
    EXPECT_EQ(heard.samples[0], MediaMixOf(4004, 0));
}

TEST_F(HeldPlayerTest, PositionEventFollowsTheHundredthFrame)
{
    Play(1, 0, 1);
    EXPECT_EQ(player_->Mixer()->Position(), 0U);
    // 120 frames leave some to spare over the 100 passes below, so the queue does not run dry
    // before the event is due.
    Feed(5, 120);
    CallFrame call(0);
    // A pass plays 10 ms: after 99 the position is 990 and no event has come; the hundredth
    // reaches 1000 and raises the position event (8) with that value.
    for (int i = 0; i < 99; ++i) {
        ASSERT_EQ(Mix(kRender, call), 0);
    }
    EXPECT_TRUE(Events().empty()) << "990 ms";
    ASSERT_EQ(Mix(kRender, call), 0);
    ASSERT_EQ(States(), (std::vector<int32_t> {8}));
    EXPECT_EQ(Events()[0].value, 1000U);
    uint64_t position = 0;
    EXPECT_EQ(player_->GetAudioCurrentPosition(&position), 0);
    EXPECT_EQ(position, 1000U);
}

struct CycleCase {
    const char *name;
    int32_t cycles;
    int32_t ends;  // end marks fed
    std::vector<int32_t> events;
    int32_t state;
};

// Runs on a held player, so the test decides exactly when the mixer meets an end of file.
class Cycles : public HeldPlayerTest, public ::testing::WithParamInterface<CycleCase> {};

// Each end mark comes after 20 frames; the render side plays them, then
// meets the mark.
TEST_P(Cycles, EndOfFileRepeatsOrEndsThePlay)
{
    const CycleCase &c = GetParam();
    Play(1, 0, c.cycles);
    CallFrame call(0);
    for (int end = 0; end < c.ends; ++end) {
        Feed(5, 20);
        FeedEnd();
        // Twenty passes play the frames and the 21st meets the mark, which must also return 0. At
        // most three rounds are played, 60 frames in all, so no position event, due at the
        // hundredth frame, gets into the expected list.
        for (int i = 0; i < 21; ++i) {
            ASSERT_EQ(Mix(kRender, call), 0) << "end " << end << " frame " << i;
        }
    }
    EXPECT_EQ(States(), c.events);
    EXPECT_EQ(player_->GetCurrentState(), c.state);
}

// The cycle count is how often the file plays in all: with 2, the first end mark starts it again
// without an event and the second ends it with stopped (6), then finished (4). Zero sets no limit,
// checked here over three marks.
const CycleCase kCycles[] = {
    {"OnceEndsWithStoppedThenFinished", 1, 1, {6, 4}, MEDIA_PLAYER_STOP},
    {"TwiceRepeatsOnce", 2, 1, {}, MEDIA_PLAYER_PLAY},
    {"TwiceEndsAfterTheSecondPlay", 2, 2, {6, 4}, MEDIA_PLAYER_STOP},
    {"ZeroRepeatsWithoutEnd", 0, 3, {}, MEDIA_PLAYER_PLAY},
};

INSTANTIATE_TEST_SUITE_P(Plays, Cycles, ::testing::ValuesIn(kCycles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MediaPlayerPosition, NeedsAMixerAndStartsAtZero)
{
    auto *player = new VlRtcMediaPlayer(43);
    ASSERT_EQ(player->Init(), 0);
    // Starts at 9 so that the 0 checked after StartAudioMixing is known to have been written by
    // the call.
    uint64_t position = 9;
    EXPECT_EQ(player->GetAudioCurrentPosition(&position), -1);
    EXPECT_EQ(player->SetAudioPosition(0, 1), -1);
    ASSERT_EQ(player->StartAudioMixing(), 0);
    EXPECT_EQ(player->GetAudioCurrentPosition(&position), 0);
    EXPECT_EQ(position, 0U);
    player->Release();
}

// ---- The registry and its entry points ----

class MediaPlayerRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Files().Made());
        // The registry is shared by the whole process, so players left from elsewhere are closed
        // first. The events are cleared after that, so that none raised by closing is counted in
        // the test.
        MediaPlayerCloseAll();
        ClearEvents();
    }
    void TearDown() override { MediaPlayerCloseAll(); }
};

TEST_F(MediaPlayerRegistryTest, OpenTwiceKeepsOnePlayer)
{
    EXPECT_EQ(MediaPlayerOpen(5), 0);
    EXPECT_EQ(MediaPlayerOpen(5), 0);
    EXPECT_EQ(MediaPlayerCount(), 1U);
}

// The call is a plain function pointer, so the lambdas in the table cannot capture anything and
// each carries its id and arguments itself.
struct UnknownIdCase {
    const char *name;
    int64_t (*call)();
};

class UnknownPlayer : public MediaPlayerRegistryTest, public ::testing::WithParamInterface<UnknownIdCase> {};

TEST_P(UnknownPlayer, EntryPointFailsWithMinusOne)
{
    EXPECT_EQ(GetParam().call(), -1);
}

// Id 77 is opened by no test here, and SetUp has emptied the registry. Braces widen the smaller
// results to int64_t, and would not compile if a value could be cut. Files() is called inside the
// lambdas, so building the table does not touch the audio files.
const UnknownIdCase kUnknownIds[] = {
    {"OpenAudioFile", [] { return int64_t {MediaPlayerOpenAudioFile(77, Files().Mono16k().c_str())}; }},
    {"StartAudioPlaying",
     [] { return int64_t {MediaPlayerStartAudioPlaying(77, Files().Mono16k().c_str(), 1, 0, 1, 0)}; }},
    {"Stop", [] { return int64_t {MediaPlayerStopAudioPlaying(77)}; }},
    {"Pause", [] { return int64_t {MediaPlayerPauseAudioPlaying(77)}; }},
    {"Resume", [] { return int64_t {MediaPlayerResumeAudioPlaying(77)}; }},
    {"PlayMixingMyself", [] { return int64_t {MediaPlayerPlayMixingMyself(77, 1)}; }},
    {"MixingWithMicrophone", [] { return int64_t {MediaPlayerMixingWithMicrophone(77, 1)}; }},
    {"AdjustVolume", [] { return int64_t {MediaPlayerAdjustAudioVolume(77, 50)}; }},
    {"GetVolume", [] { return int64_t {MediaPlayerGetVolume(77)}; }},
    {"GetPublishVolume", [] { return int64_t {MediaPlayerGetPublishVolume(77)}; }},
    {"Duration", [] { return MediaPlayerGetAudioDuration(77); }},
    {"Position", [] { return MediaPlayerGetAudioCurrentPosition(77); }},
    {"SetPosition", [] { return int64_t {MediaPlayerSetAudioPosition(77, 0)}; }},
    {"RegisterHandler", [] { return int64_t {MediaPlayerRegisterEventHandler(77, RecordEvent)}; }},
    {"StartMixing", [] { return int64_t {MediaPlayerStartAudioMixing(77)}; }},
    {"State", [] { return int64_t {GetPlayerCurrentState(77)}; }},
    {"Close", [] { return int64_t {MediaPlayerClose(77)}; }},
};

INSTANTIATE_TEST_SUITE_P(EntryPoints, UnknownPlayer, ::testing::ValuesIn(kUnknownIds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaPlayerRegistryTest, VolumeGettersReadTheirOwnVolume)
{
    ASSERT_EQ(MediaPlayerOpen(6), 0);
    // Changes the publish volume alone, so the playout getters must still give 100.
    // MediaPlayerAdjustAudioVolume further down sets both at once, to 70.
    EXPECT_EQ(MediaPlayerAdjustAudioPublishVolume(6, 40), 0);
    EXPECT_EQ(MediaPlayerGetVolume(6), 100) << "the playout volume";
    EXPECT_EQ(MediaPlayerGetPlayoutVolume(6), 100);
    EXPECT_EQ(MediaPlayerGetPublishVolume(6), 40);
    EXPECT_EQ(MediaPlayerAdjustAudioVolume(6, 70), 0);
    EXPECT_EQ(MediaPlayerGetVolume(6), 70);
    EXPECT_EQ(MediaPlayerGetPublishVolume(6), 70);
}

TEST_F(MediaPlayerRegistryTest, ClosingEndsThePlayersDecodeThread)
{
    // The checks compare with the count taken before the open, so decode threads that already run
    // in the process do not disturb them.
    const int before = dodada_test::ThreadsNamed("RtcAudioDecode");
    ASSERT_EQ(MediaPlayerOpen(8), 0);
    ASSERT_EQ(MediaPlayerStartAudioPlaying(8, Files().Mono16k().c_str(), 1, 0, 1, 0), 0);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before + 1), before + 1);
    EXPECT_EQ(MediaPlayerClose(8), 0);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before), before) << "joined when the last reference went";
    EXPECT_EQ(GetPlayerCurrentState(8), -1);
}

// A handler that calls back into the players on the events of a mixing pass
// (position every second, finished at the end) runs to completion: the
// events come after the pass let go of the registry. The watchdog ends the
// process if the pass ever hangs.
std::atomic<int> g_volumeReads {0};
// Set by the handler and read by the mixing loop and the test thread, hence atomic.
std::atomic<bool> g_finished {false};

void CallingHandler(const MediaPlayerEvent *event)
{
    RecordEvent(event);
    if (event->state == MEDIA_PLAYER_EVENT_POSITION || event->state == MEDIA_PLAYER_EVENT_FINISHED) {
        // A volume of 100 also proves that the player can still be found from inside the handler,
        // since an unknown id would give -1.
        if (MediaPlayerGetVolume(event->playerId) == 100) {
            ++g_volumeReads;
        }
        (void)GetPlayerCurrentState(event->playerId);
    }
    // Set after the calls back into the players, so the flag tells that these have returned, not
    // just that the event arrived.
    if (event->state == MEDIA_PLAYER_EVENT_FINISHED) {
        g_finished = true;
    }
}

TEST_F(MediaPlayerRegistryTest, HandlerMayCallPlayersOnMixingEvents)
{
    constexpr int32_t id = 9;
    ASSERT_EQ(MediaPlayerOpen(id), 0);
    ASSERT_EQ(MediaPlayerRegisterEventHandler(id, CallingHandler), 0);
    ASSERT_EQ(MediaPlayerStartAudioMixing(id), 0);
    // Both are globals that outlive a test run, so a repeated run would otherwise start with old
    // values and skip the loop.
    g_volumeReads = 0;
    g_finished = false;
    ASSERT_EQ(MediaPlayerStartAudioPlaying(id, Files().Mono16k().c_str(), 1, 0, 1, 0), 0);

    // The audio threads: capture and render frames until the file ends.
    auto audio = std::async(std::launch::async, [] {
        // Shorter than the 30 seconds waited below. A play that merely never finishes leaves the
        // loop by itself and fails on g_finished; only a pass that is really blocked reaches the
        // watchdog.
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!g_finished && std::chrono::steady_clock::now() < limit) {
            // New silent frames for every pass, as the one before was mixed into. Both directions
            // are served, as in a call, and there is no 10 ms pause between passes, so the file
            // need not take its five seconds.
            CallFrame captured(0);
            CallFrame played(0);
            (void)MediaPlayerAudioMixing(0, &captured.frame);
            (void)MediaPlayerAudioMixing(1, &played.frame);
            std::this_thread::yield();
        }
    });
    if (audio.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "a mixing pass hung on a handler that called back in";
        // A normal failure would hang as well: the destructor of a future from std::async waits
        // for its thread. _Exit ends the process without running destructors.
        std::_Exit(1);
    }
    EXPECT_TRUE(g_finished);
    std::vector<int32_t> tail = States();
    // Needed before stepping back two places from the end. Only the last two states are compared,
    // as the position events come before them.
    ASSERT_GE(tail.size(), 2U);
    EXPECT_EQ(std::vector<int32_t>(tail.end() - 2, tail.end()), (std::vector<int32_t> {6, 4}));
    // Position events at 1 to 5 s, then the finish (the stop put the
    // volumes back to 100 before it).
    EXPECT_EQ(g_volumeReads.load(), 6);
}

}  // namespace
