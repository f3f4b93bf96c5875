// Tests of the sound effects: their volumes, the effects-mixing switch as
// effects start and stop, closing the players of stopped effects, the
// finished notify, and what happens outside a joined room.
#include <gtest/gtest.h>


#include <fstream>

#include "common/process_threads.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "joined_room_fixture.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_effect_manager.h"

namespace {

using media_feature_test::DriveHooks;
using media_feature_test::Files;
using media_feature_test::PathPayload;

// Drives the effect services through their entry points and reads the outcome back from the media
// player registry, the effect manager singleton and the mixing switch in the room's control block.
// A sound id is also the player id, so the same number serves the effect calls and the player
// calls. Effects outlive a test, so SetUp clears them and each test plays under ids of its own.
// Audio moves on while DriveHooks runs, which is how the finish and position tests make time pass.
// The second fixture prepares its room differently and expects the same calls to fail.
constexpr uint32_t kFailed = static_cast<uint32_t>(-1);

class SoundEffectsTest : public media_feature_test::MixingFeatureTest {
protected:
    void SetUp() override
    {
        Prepare(true);
        // The book is process-wide: start from no effect at effects volume 100.
        (void)RtcServiceStopAllEffects();
        // The volume test leaves this at 50, which would halve the player volumes read by a later
        // test. A fatal failure here also skips the test body.
        ASSERT_EQ(RtcServiceSetEffectsVolume(100), 0U);
    }

    // Packs the fixed parameters and the path into one payload, as the service takes a single
    // pointer. The named vector keeps those bytes alive until the call has returned. The returned
    // code is the service's own, so a caller can expect failure too.
    uint32_t Play(int32_t soundId, double gain, int32_t loop = 1, const std::string &path = Files().Mono16k())
    {
        RtcPlayEffectParam fixed {};
        fixed.soundId = soundId;
        fixed.loop = loop;
        fixed.gain = gain;
        fixed.publish = 1;
        const std::vector<uint8_t> payload = PathPayload(fixed, path);
        return RtcServicePlayEffect(payload.data());
    }
    RtcMediaEffectManager &Effects() { return *RtcMediaEffectManager::Instance(); }
};

// The player gets own volume * effects volume / 100: 80 * 100 / 100 = 80, then 80 * 50 / 100 = 40,
// then 60 * 50 / 100 = 30.
TEST_F(SoundEffectsTest, EffectVolumeIsOwnVolumeTimesEffectsVolume)
{
    ASSERT_EQ(Play(1, 80.0), 0U);
    EXPECT_EQ(MediaPlayerGetVolume(1), 80);
    ASSERT_EQ(RtcServiceSetEffectsVolume(50), 0U);
    EXPECT_EQ(MediaPlayerGetVolume(1), 40);
    ASSERT_EQ(RtcServiceSetVolumeOfEffect(1, 60), 0U);
    EXPECT_EQ(MediaPlayerGetVolume(1), 30);
    // The manager reports the effect's own volume unscaled, 60 and not the 30 that the player
    // holds.
    EXPECT_EQ(Effects().GetVolume(1), 60);
    EXPECT_EQ(Effects().GetEffectsVolume(), 50);
}

TEST_F(SoundEffectsTest, GainIsTruncatedToWholePercent)
{
    ASSERT_EQ(Play(2, 75.9), 0U);
    // Rounding would give 76. The effects volume is 100 here, so the fraction can only be lost in
    // the gain itself.
    EXPECT_EQ(MediaPlayerGetVolume(2), 75);
    EXPECT_EQ(Effects().GetVolume(2), 75);
}

TEST_F(SoundEffectsTest, UnknownEffectHasNoVolume)
{
    // A read answers with a signed -1, while the setter answers with kFailed, the same bits seen
    // as unsigned.
    EXPECT_EQ(Effects().GetVolume(404), -1);
    EXPECT_EQ(RtcServiceSetVolumeOfEffect(404, 50), kFailed);
}

TEST_F(SoundEffectsTest, StoppingTheLastPlayingEffectSwitchesEffectsMixingOff)
{
    ASSERT_EQ(Play(3, 100.0), 0U);
    ASSERT_EQ(Play(4, 100.0), 0U);
    // The switch is shared by all effects: it stays 1 while at least one plays and drops only with
    // the last.
    EXPECT_EQ(Block()->effectsMixing, 1U);
    ASSERT_EQ(RtcServiceStopEffect(3), 0U);
    EXPECT_EQ(Block()->effectsMixing, 1U) << "one effect still plays";
    ASSERT_EQ(RtcServiceStopEffect(4), 0U);
    EXPECT_EQ(Block()->effectsMixing, 0U);
}

TEST_F(SoundEffectsTest, StoppingAnUnknownEffectFails)
{
    EXPECT_EQ(RtcServiceStopEffect(405), kFailed);
}

// A stopped effect keeps no player and no decode thread.
TEST_F(SoundEffectsTest, StoppedEffectsLeaveNoDecodeThreadBehind)
{
    // Thread counts are compared with this baseline, since the process may already hold threads of
    // that name.
    const int before = dodada_test::ThreadsNamed("RtcAudioDecode");
    ASSERT_EQ(Play(5, 100.0), 0U);
    ASSERT_EQ(Play(6, 100.0), 0U);
    ASSERT_EQ(Play(7, 100.0), 0U);
    // Pausing keeps the player open, so effect 7 still counts as one of the three decode threads
    // below.
    ASSERT_EQ(RtcServicePauseEffect(7), 0U);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before + 3), before + 3);
    ASSERT_EQ(RtcServiceStopEffect(5), 0U);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before + 2), before + 2);
    EXPECT_EQ(GetPlayerCurrentState(5), -1) << "the player left the registry";
    // Effect 6 plays and effect 7 is paused. If only playing effects were closed, one decode
    // thread would stay and the next check would fail.
    ASSERT_EQ(RtcServiceStopAllEffects(), 0U) << "one playing, one paused";
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before), before);
    EXPECT_EQ(Effects().PlayingCount(), 0U);
}

TEST_F(SoundEffectsTest, PauseAndResumeMoveTheEffectAndTheSwitch)
{
    ASSERT_EQ(Play(8, 100.0), 0U);
    ASSERT_EQ(RtcServicePauseEffect(8), 0U);
    EXPECT_EQ(GetPlayerCurrentState(8), MEDIA_PLAYER_PAUSE);
    // A paused effect does not count as playing, so pausing the only one turns the switch off
    // although its player is still open.
    EXPECT_EQ(Block()->effectsMixing, 0U) << "nothing plays";
    ASSERT_EQ(RtcServiceResumeEffect(8), 0U);
    EXPECT_EQ(GetPlayerCurrentState(8), MEDIA_PLAYER_PLAY);
    EXPECT_EQ(Block()->effectsMixing, 1U);
    ASSERT_EQ(RtcServicePauseAllEffects(), 0U);
    EXPECT_EQ(GetPlayerCurrentState(8), MEDIA_PLAYER_PAUSE);
    ASSERT_EQ(RtcServiceResumeAllEffects(), 0U);
    EXPECT_EQ(GetPlayerCurrentState(8), MEDIA_PLAYER_PLAY);
    // The effect plays again after the resume, so the first pause succeeds. The second finds
    // nothing playing under this id and fails.
    EXPECT_EQ(RtcServicePauseEffect(8), 0U);
    EXPECT_EQ(RtcServicePauseEffect(8), kFailed) << "already paused";
}

TEST_F(SoundEffectsTest, PauseAllWithNothingPlayingSwitchesMixingOff)
{
    // Set by hand, so the 0 read afterwards must have been written by the call itself even though
    // it had no effect to pause.
    Block()->effectsMixing = 1;
    EXPECT_EQ(RtcServicePauseAllEffects(), 0U);
    EXPECT_EQ(Block()->effectsMixing, 0U);
}

TEST_F(SoundEffectsTest, PreloadAndUnloadChangeNothing)
{
    // Both calls report success, yet no player appears under the id.
    EXPECT_EQ(RtcServicePreloadEffect(9, Files().Mono16k().c_str()), 0U);
    EXPECT_EQ(RtcServiceUnloadEffect(9), 0U);
    EXPECT_EQ(GetPlayerCurrentState(9), -1);
}

TEST_F(SoundEffectsTest, FileThatCannotOpenPlaysNothing)
{
    EXPECT_EQ(Play(10, 100.0, 1, Files().Truncated()), kFailed);
    // A failed play must leave no entry behind: the effect has no volume and is not counted as
    // playing.
    EXPECT_EQ(Effects().GetVolume(10), -1);
    EXPECT_EQ(Effects().PlayingCount(), 0U);
}

// A finished effect is reported with notify 58 and can still be stopped,
// which closes its player.
TEST_F(SoundEffectsTest, FinishedEffectIsReportedAndStopsCleanly)
{
    const int before = dodada_test::ThreadsNamed("RtcAudioDecode");
    ASSERT_EQ(Play(11, 100.0), 0U);
    // The effect plays once (loop is 1), so driving the hooks brings it to its end. The predicate
    // is polled until the notify has arrived.
    ASSERT_TRUE(DriveHooks([&] { return !Notifies<RtcNotifyAudioPlayerStateInfo>(RTC_NOTIFY_AUDIO_CLIP_FINISHED).empty(); }));
    const auto finished = Notifies<RtcNotifyAudioPlayerStateInfo>(RTC_NOTIFY_AUDIO_CLIP_FINISHED);
    // One finish gives exactly one notify. This check is fatal because element 0 is read next.
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].soundId, 11U);
    EXPECT_EQ(finished[0].state, 4U);
    // Finishing stops the player but leaves it registered, so the state is STOP and not -1. The
    // explicit stop below is what removes its decode thread.
    EXPECT_EQ(GetPlayerCurrentState(11), MEDIA_PLAYER_STOP);
    EXPECT_EQ(RtcServiceStopEffect(11), 0U);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before), before);
    EXPECT_EQ(Block()->effectsMixing, 0U);
}

TEST_F(SoundEffectsTest, PositionFollowsThePlayedAudio)
{
    ASSERT_EQ(Play(12, 100.0), 0U);
    // No hook has been driven yet, so nothing has been played and the position is still 0.
    EXPECT_EQ(Effects().GetPosition(12), 0);
    ASSERT_TRUE(DriveHooks([&] { return Effects().GetPosition(12) >= 1000; }));
    EXPECT_EQ(RtcServiceSetEffectPosition(12, 3000), 0U);
    // The hooks are not driven between the set and this read, so the position can be compared
    // exactly.
    EXPECT_EQ(Effects().GetPosition(12), 3000);
    EXPECT_EQ(Effects().GetPosition(406), -1);
}

TEST_F(SoundEffectsTest, ShutdownClosesEveryPlayer)
{
    const int before = dodada_test::ThreadsNamed("RtcAudioDecode");
    ASSERT_EQ(Play(13, 100.0), 0U);
    // This player is opened directly and not as an effect, so the close call has to cover the
    // whole registry and not just the manager's effects.
    ASSERT_EQ(MediaPlayerOpen(MEDIA_PLAYER_ID_AUDIO_MIXING), 0);
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before + 2), before + 2);
    RtcServiceCloseMediaPlayers();
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RtcAudioDecode", before), before);
    EXPECT_EQ(MediaPlayerCount(), 0U);
}

class NoRoomEffectsTest : public media_feature_test::MixingFeatureTest {
protected:
    void SetUp() override { Prepare(false); }
};

TEST_F(NoRoomEffectsTest, SwitchingEffectsNeedsAJoinedRoom)
{
    EXPECT_EQ(RtcServicePauseAllEffects(), kFailed);
    RtcPlayEffectParam fixed {};
    fixed.soundId = 14;
    fixed.gain = 100.0;
    const std::vector<uint8_t> payload = PathPayload(fixed, Files().Mono16k());
    // The payload has the same form and file as in the joined tests, so the refusal comes from the
    // room state and not from the input.
    EXPECT_EQ(RtcServicePlayEffect(payload.data()), kFailed);
    EXPECT_EQ(GetPlayerCurrentState(14), -1) << "no player was made";
}

}  // namespace
