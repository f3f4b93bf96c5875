/*
 * Drives the conference mixer in 10 ms rounds: decoded frames go in per channel, the loudspeaker
 * mix comes out, then the microphone frame goes in and each channel's send frame is fetched. Most
 * checks measure the amplitude of single tones, which tells who is heard by whom, while silence
 * and the microphone check are compared sample by sample. The mixer is one shared conference that
 * each fixture creates in SetUp and destroys in TearDown, and channels have to be registered
 * before they can be set up. A parameterized fixture adds a log folder of its own, to count the
 * error lines written for rates that cannot be converted.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/log/vme_log.h"
#include "vme_test_env.h"
#include "vme_tone.h"

namespace {

using vme_test::Tone;
using vme_test::ToneAmplitude;

constexpr int kParties = 5;

// Wraps samples as a 16-bit mono frame of 10 ms. The vector grows to 480 samples, enough for 48000
// Hz, and the frame points into it, so it must outlive the frame and not be reallocated. 16000 Hz
// gives 320 bytes. A rate of 0 gives 0 bytes and is used for output frames, whose size and rate
// the called function fills in.
VME_AUDIO_FRAME_STRU Frame(std::vector<int16_t> &samples, int32_t rate)
{
    samples.resize(480);
    return VME_AUDIO_FRAME_STRU{samples.data(), rate / 50, rate, 16, 1, 0, 0, 0, 0};
}

class Conference : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VME_Conf_Create(), 0U); }
    void TearDown() override { EXPECT_EQ(VME_Conf_Destroy(), 0U); }

    // Registration comes first because the send rate is refused for an unknown channel. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Party(int32_t channel, uint32_t sendRate)
    {
        ASSERT_EQ(VME_Conf_RegChannel(channel), 0U);
        ASSERT_EQ(VME_Conf_SetChannelSendFreq(channel, sendRate), 0U);
        ASSERT_EQ(VME_Conf_SetPlayoutStatus(channel, 1), 0U);
        ASSERT_EQ(VME_Conf_SetSendStatus(channel, 1), 0U);
    }

    // One 10 ms round: each party's decoded tone in, the loudspeaker mix
    // out, then the microphone and each party's send frame.
    void Round(const std::vector<double> &frequencies, const std::vector<double> &amplitudes, double micFrequency,
               std::array<std::vector<int16_t>, kParties> &sent)
    {
        // The number of parties follows from frequencies, so amplitudes needs as many entries, and
        // there may be no more than kParties because sent has a fixed size.
        for (int c = 0; c < static_cast<int>(frequencies.size()); ++c) {
            // No offset is passed, so each round repeats the same 10 ms. This is seamless because
            // the frequencies used are multiples of 100 Hz and complete whole periods in 160
            // samples: 400 Hz makes exactly 4.
            std::vector<int16_t> down = Tone(frequencies[c], 16000, amplitudes[c], 160);
            VME_AUDIO_FRAME_STRU frame = Frame(down, 16000);
            ASSERT_EQ(VME_ConfDown_PutFrame(c, &frame), 0U);
        }
        std::vector<int16_t> speaker(480);
        VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
        ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
        std::vector<int16_t> mic = Tone(micFrequency, 16000, 3000, 160);
        VME_AUDIO_FRAME_STRU micFrame = Frame(mic, 16000);
        // The microphone frame has to go in before the send frames are fetched, since each of them
        // is built on it.
        ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
        for (int c = 0; c < static_cast<int>(frequencies.size()); ++c) {
            // Cleared each round, so samples from the round before cannot be taken for new ones.
            sent[c].assign(480, 0);
            VME_AUDIO_FRAME_STRU up = Frame(sent[c], 0);
            ASSERT_EQ(VME_Conf_UpGetFrame(c, &up), 0U);
            ASSERT_EQ(up.iBytes, 320);
            ASSERT_EQ(up.iFrequency, 16000);
        }
    }
};

// Five parties, each with its own tone; the three loudest make up the
// conference. Every party hears the microphone and the selected others,
// never itself.
TEST_F(Conference, EachPartyGetsMicPlusThreeLoudestOthersWithoutItsOwnVoice)
{
    // Neighbouring tones lie 200 Hz apart, and the microphone's 1500 Hz is 300 Hz from the
    // nearest. Over 160 samples at 16000 Hz such tones do not leak into each other, which allows
    // limits as tight as 5.
    const std::vector<double> frequencies = {400, 600, 800, 1000, 1200};
    const std::vector<double> amplitudes = {8000, 6000, 4000, 2000, 1000};
    const double mic = 1500;
    for (int c = 0; c < kParties; ++c) {
        Party(c, 16000);
        // Setting up a party does not put it into the conference; this separate switch does.
        ASSERT_EQ(VME_Conf_SetConferenceStatus(c, 1), 0U);
    }
    std::array<std::vector<int16_t>, kParties> sent;
    // Until a party's mix pool holds five frames it adds nothing.
    for (int round = 1; round < VME_CONF_MIX_PRIME_FRAMES; ++round) {
        // Covers the rounds in which each pool still holds fewer than five frames. The microphone
        // is already sent at full level, and no party hears another.
        Round(frequencies, amplitudes, mic, sent);
        for (int c = 0; c < kParties; ++c) {
            EXPECT_NEAR(ToneAmplitude(sent[c].data(), 160, mic, 16000), 3000, 30) << "round " << round;
            for (int other = 0; other < kParties; ++other) {
                EXPECT_LT(ToneAmplitude(sent[c].data(), 160, frequencies[other], 16000), 5)
                    << "round " << round << " party " << c << " hears " << other;
            }
        }
    }
    for (int round = 0; round < 20; ++round) {
        Round(frequencies, amplitudes, mic, sent);
    }
    for (int c = 0; c < kParties; ++c) {
        EXPECT_NEAR(ToneAmplitude(sent[c].data(), 160, mic, 16000), 3000, 30) << "party " << c;
        for (int other = 0; other < kParties; ++other) {
            const double heard = ToneAmplitude(sent[c].data(), 160, frequencies[other], 16000);
            // The amplitudes are in falling order, so the three loudest are parties 0 to 2.
            const bool loudest = other < 3;
            // A selected party is left out of its own frame without a replacement. Party 0 hears
            // 600 and 800 Hz but not party 3's 1000 Hz, while party 3 hears 400, 600 and 800 Hz.
            if (other != c && loudest) {
                EXPECT_NEAR(heard, amplitudes[other], amplitudes[other] * 0.01) << "party " << c << " hears " << other;
            } else {
                EXPECT_LT(heard, 5) << "party " << c << " hears " << other;
            }
        }
    }
}

TEST_F(Conference, ChannelWithoutSendCodecSendsSilenceAt8kHz)
{
    // Registered only, with no send rate set, so the channel falls back to 8000 Hz: 80 samples,
    // 160 bytes.
    ASSERT_EQ(VME_Conf_RegChannel(3), 0U);
    std::vector<int16_t> mic = Tone(1000, 16000, 3000, 160);
    VME_AUDIO_FRAME_STRU micFrame = Frame(mic, 16000);
    ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
    // The 77s must be overwritten, so the silence has to be written by the call and cannot be left
    // over from the buffer.
    std::vector<int16_t> sent(480, 77);
    VME_AUDIO_FRAME_STRU up = Frame(sent, 0);
    ASSERT_EQ(VME_Conf_UpGetFrame(3, &up), 0U);
    EXPECT_EQ(up.iBytes, 160);
    EXPECT_EQ(up.iFrequency, 8000);
    EXPECT_EQ(std::vector<int16_t>(sent.begin(), sent.begin() + 80), std::vector<int16_t>(80, 0));
}

// A channel that sends at another rate than the microphone's gets the
// microphone converted; a muted channel sends silence.
TEST_F(Conference, SendFrameFollowsSendRateAndMute)
{
    // Channel 0 needs the 16000 Hz microphone converted to 8000 Hz. Channel 1 matches its rate and
    // differs only by the mute.
    Party(0, 8000);
    Party(1, 16000);
    ASSERT_EQ(VME_Conf_SetChannelMute(1, 1), 0U);
    std::vector<int16_t> sent(480);
    for (int round = 0; round < 5; ++round) {
        // The offset keeps the tone continuous over the rounds, so the converter settles on a
        // steady signal.
        std::vector<int16_t> mic = Tone(1000, 16000, 3000, 160, round * 160);
        VME_AUDIO_FRAME_STRU micFrame = Frame(mic, 16000);
        ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
        VME_AUDIO_FRAME_STRU up = Frame(sent, 0);
        ASSERT_EQ(VME_Conf_UpGetFrame(0, &up), 0U);
        ASSERT_EQ(up.iBytes, 160);
        ASSERT_EQ(up.iFrequency, 8000);
        VME_AUDIO_FRAME_STRU muted = Frame(sent, 0);
        std::vector<int16_t> mutedSamples(480, 5);
        // Points the frame at a separate buffer, so fetching the muted channel does not overwrite
        // channel 0's samples, which are measured after the loop.
        muted.pData = mutedSamples.data();
        ASSERT_EQ(VME_Conf_UpGetFrame(1, &muted), 0U);
        EXPECT_EQ(std::vector<int16_t>(mutedSamples.begin(), mutedSamples.begin() + 160), std::vector<int16_t>(160, 0));
    }
    // After the converter's start-up the tone is there at 8 kHz.
    EXPECT_NEAR(ToneAmplitude(sent.data(), 80, 1000, 8000), 3000, 3000 * 0.1);
}

TEST_F(Conference, DecodedFrameAt48kHzIsMixedAt16kHz)
{
    Party(0, 16000);
    std::vector<int16_t> speaker(480);
    VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
    for (int round = 0; round < 5; ++round) {
        std::vector<int16_t> decoded = Tone(1000, 48000, 6000, 480, round * 480);
        VME_AUDIO_FRAME_STRU frame = Frame(decoded, 48000);
        // 480 samples of two bytes. The mix returns a third of that, 320 bytes.
        ASSERT_EQ(frame.iBytes, 960);
        ASSERT_EQ(VME_ConfDown_PutFrame(0, &frame), 0U);
        // The size stays at 480, so the storage does not move and out, made before the loop, keeps
        // pointing at it.
        speaker.assign(480, 0);
        ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
        EXPECT_EQ(out.iBytes, 320);
        EXPECT_EQ(out.iFrequency, 16000);
    }
    EXPECT_NEAR(ToneAmplitude(speaker.data(), 160, 1000, 16000), 6000, 6000 * 0.1);
}

// Opposite-sign samples cannot overflow, so they add plainly.
TEST_F(Conference, OppositeSignFramesCancel)
{
    Party(0, 16000);
    Party(1, 16000);
    // 16384 + (-16384) is exactly 0 in each sample. Any scaling that treated the two signs
    // differently would leave a remainder.
    std::vector<int16_t> plus(160, 16384);
    std::vector<int16_t> minus(160, -16384);
    VME_AUDIO_FRAME_STRU a = Frame(plus, 16000);
    VME_AUDIO_FRAME_STRU b = Frame(minus, 16000);
    ASSERT_EQ(VME_ConfDown_PutFrame(0, &a), 0U);
    ASSERT_EQ(VME_ConfDown_PutFrame(1, &b), 0U);
    std::vector<int16_t> speaker(480, 99);
    VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
    ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
    EXPECT_EQ(std::vector<int16_t>(speaker.begin(), speaker.begin() + 160), std::vector<int16_t>(160, 0));
}

// A channel that is not played out contributes silence to the loudspeaker.
TEST_F(Conference, ChannelNotPlayedOutIsSilent)
{
    Party(0, 16000);
    // Party switched playout on. Turning it off again leaves the channel registered, and it still
    // accepts decoded frames.
    ASSERT_EQ(VME_Conf_SetPlayoutStatus(0, 0), 0U);
    std::vector<int16_t> decoded = Tone(1000, 16000, 6000, 160);
    VME_AUDIO_FRAME_STRU frame = Frame(decoded, 16000);
    ASSERT_EQ(VME_ConfDown_PutFrame(0, &frame), 0U);
    std::vector<int16_t> speaker(480, 99);
    VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
    ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
    EXPECT_EQ(std::vector<int16_t>(speaker.begin(), speaker.begin() + 160), std::vector<int16_t>(160, 0));
}

TEST_F(Conference, MicCheckWithoutChannelsPlaysTheMic)
{
    // No channel is registered in this test, so whatever the loudspeaker plays has to come from
    // the microphone itself.
    std::vector<int16_t> mic = Tone(700, 16000, 5000, 160);
    VME_AUDIO_FRAME_STRU micFrame = Frame(mic, 16000);
    std::vector<int16_t> speaker(480, 99);
    VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
    // Without the check the loudspeaker stays silent.
    ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
    ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
    EXPECT_EQ(std::vector<int16_t>(speaker.begin(), speaker.begin() + 160), std::vector<int16_t>(160, 0));
    VME_Conf_SetMicCheck(1);
    EXPECT_EQ(VME_Conf_GetStatus(), 1);
    // The switch is set before a new microphone frame is given, and that frame must come back
    // sample for sample, with no gain or conversion applied.
    ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
    ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
    EXPECT_EQ(std::vector<int16_t>(speaker.begin(), speaker.begin() + 160),
              std::vector<int16_t>(mic.begin(), mic.begin() + 160));
}

// A sent digit is heard in the loudspeaker for 100 ms (ten frames) only
// while local tones are on; digit 1 is 697 Hz with 1209 Hz.
TEST_F(Conference, LocalDtmfToneFillsTenFramesOnlyWhenSwitchedOn)
{
    std::vector<int16_t> speaker(480, 99);
    VME_AUDIO_FRAME_STRU out = Frame(speaker, 16000);
    // With local tones off the call still returns 0, so the return value does not tell whether
    // anything will be played.
    ASSERT_EQ(VME_Conf_PlayDTMFToneIfEnabled(1), 0U);
    ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
    EXPECT_EQ(std::vector<int16_t>(speaker.begin(), speaker.begin() + 160), std::vector<int16_t>(160, 0))
        << "off after creation: nothing is played";
    VME_Conf_SetDTMFToneEnable(1);
    ASSERT_EQ(VME_Conf_PlayDTMFToneIfEnabled(1), 0U);
    std::vector<int16_t> played;
    // One frame more than the tone lasts, so the end of the tone is recorded too.
    for (int frame = 0; frame < 11; ++frame) {
        ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
        played.insert(played.end(), speaker.begin(), speaker.begin() + 160);
    }
    // Ten frames of 160 samples, or 100 ms at 16000 Hz.
    const int tone = 1600;
    const double low = ToneAmplitude(played.data(), tone, 697, 16000);
    const double high = ToneAmplitude(played.data(), tone, 1209, 16000);
    // 941 Hz is a DTMF frequency that digit 1 does not use, so it has to stay well below the two
    // that do.
    const double other = ToneAmplitude(played.data(), tone, 941, 16000);
    EXPECT_GT(low, 500.0);
    EXPECT_GT(high, 500.0);
    EXPECT_LT(other, low / 10);
    EXPECT_EQ(std::vector<int16_t>(played.begin() + tone, played.end()), std::vector<int16_t>(160, 0))
        << "the eleventh frame is silent again";
    // A second digit replaces what is left of the first.
    ASSERT_EQ(VME_Conf_PlayDTMFToneIfEnabled(1), 0U);
    // Queued digits would give 20 sounding frames and replaced ones give 10. The 25 frames fetched
    // below are enough to tell the two apart.
    ASSERT_EQ(VME_Conf_PlayDTMFToneIfEnabled(1), 0U);
    int32_t frames = 0;
    for (int frame = 0; frame < 25; ++frame) {
        ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
        // The comparison adds 1 for each frame that is not silent.
        frames += std::vector<int16_t>(speaker.begin(), speaker.begin() + 160) != std::vector<int16_t>(160, 0);
    }
    EXPECT_EQ(frames, 10);
}

TEST_F(Conference, PlaySlotsRunOutAtIndexFive)
{
    std::vector<int32_t> given;
    // One request more than there are slots. The last one also returns 0 and reports a full table
    // by giving index 5, which is no slot, so callers must check the index.
    for (int i = 0; i < VME_CONF_PLAY_SLOTS + 1; ++i) {
        int32_t index = -1;
        ASSERT_EQ(VME_Conf_AllocPlayPcmIndex(&index), 0U);
        given.push_back(index);
    }
    EXPECT_EQ(given, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // Slot 2 is now the only free one, so the next request must find it.
    VME_Conf_StopPlayPCM(2);
    int32_t index = -1;
    ASSERT_EQ(VME_Conf_AllocPlayPcmIndex(&index), 0U);
    EXPECT_EQ(index, 2);
    // The index one past the last slot is not ignored: slot 3 was taken and never stopped by its
    // own number, yet it is given out next.
    VME_Conf_StopPlayPCM(VME_CONF_PLAY_SLOTS);
    ASSERT_EQ(VME_Conf_AllocPlayPcmIndex(&index), 0U);
    EXPECT_EQ(index, 3) << "the search starts after the last slot given";
}

// Rates the converters cannot take (0 Hz: a channel never handed a frame,
// a microphone frame without a rate) cost one attempt and one error line
// per change of rate, not one every 10 ms frame; the next rate that can be
// converted is converted again.
struct RatePhase {
    // Number of 10 ms rounds spent at these rates.
    int frames;
    int32_t downRate;  // -1: the channel is handed no frame
    int32_t micRate;
};

struct UnconvertibleRateCase {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char *name;
    std::vector<RatePhase> phases;
    // Error lines expected over all phases together: one for each change to a rate that cannot be
    // converted, however many frames follow.
    size_t downFailures;
    size_t upFailures;
};

class ConferenceRates : public Conference, public ::testing::WithParamInterface<UnconvertibleRateCase> {
protected:
    void SetUp() override
    {
        Conference::SetUp();
        // Logging may already be running for another test, so it is shut down and started anew
        // before it is pointed at this test's folder.
        VME_Log_UnInit();
        ASSERT_EQ(VME_Log_Init(), 0U);
        ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
    }

    size_t ConfLines(const std::string &text)
    {
        // The log files are closed before they are read back, so the lines written so far are
        // counted.
        VME_Log_CloseAll();
        const std::string all = log_.Slot("VME_Conf");
        size_t count = 0;
        // Searching on from at + 1 finds each further occurrence and lets the loop end at npos.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    // frames rounds: the channel's decoded 1 kHz tone (unless downRate is
    // -1), the loudspeaker mix, the microphone's 1 kHz tone and the
    // channel's 8 kHz send frame.
    void Run(const RatePhase &phase)
    {
        // round_ runs on over phases, so the tones keep their place in time when the rate changes:
        // round 10 starts at sample 4800 for 48000 Hz and at 1600 for 16000 Hz, both 100 ms in.
        for (int frame = 0; frame < phase.frames; ++frame, ++round_) {
            if (phase.downRate >= 0) {
                const int samples = phase.downRate / 100;
                std::vector<int16_t> decoded = Tone(1000, phase.downRate > 0 ? phase.downRate : 1, 6000, samples,
                                                    static_cast<int64_t>(round_) * samples);
                VME_AUDIO_FRAME_STRU down = Frame(decoded, phase.downRate);
                ASSERT_EQ(VME_ConfDown_PutFrame(0, &down), 0U);
            }
            speaker_.assign(480, 0);
            VME_AUDIO_FRAME_STRU out = Frame(speaker_, 16000);
            ASSERT_EQ(VME_Conf_DownProcess(&out), 0U);
            const int micSamples = phase.micRate / 100;
            std::vector<int16_t> mic = Tone(1000, phase.micRate > 0 ? phase.micRate : 1, 3000, micSamples,
                                            static_cast<int64_t>(round_) * micSamples);
            VME_AUDIO_FRAME_STRU micFrame = Frame(mic, phase.micRate);
            ASSERT_EQ(VME_Conf_Channel_Mix_Output(&micFrame), 0U);
            // Filled anew before the frame is made, so the pointer is current and samples from the
            // round before are gone.
            sent_.assign(480, 0);
            VME_AUDIO_FRAME_STRU up = Frame(sent_, 0);
            ASSERT_EQ(VME_Conf_UpGetFrame(0, &up), 0U);
        }
    }

    vme_test::LogFolder log_;
    int round_ = 0;
    // Both buffers keep the last round's output after Run returns, for the amplitude checks.
    std::vector<int16_t> speaker_;
    std::vector<int16_t> sent_;
};

TEST_P(ConferenceRates, UnconvertibleRateIsTriedOncePerChange)
{
    const UnconvertibleRateCase &c = GetParam();
    // Sending at 8000 Hz forces a conversion from the 16000 Hz microphone, so the up path is
    // exercised as well as the down path.
    Party(0, 8000);
    for (const RatePhase &phase : c.phases) {
        Run(phase);
    }
    // Counted before the closing 48000 Hz phase, so the numbers cover just the phases of the case.
    EXPECT_EQ(ConfLines("VME_Conf_DownProcess pcm_resample_create err"), c.downFailures);
    EXPECT_EQ(ConfLines("VME_Conf_Up pcm_resample_create err"), c.upFailures);
    // Back to 48 kHz decoded and a 16 kHz microphone: both are converted.
    Run(RatePhase{10, 48000, 16000});
    // Ten rounds after the last bad rate both tones are back at their level, so one failed attempt
    // does not block the converter for good.
    EXPECT_NEAR(ToneAmplitude(speaker_.data(), 160, 1000, 16000), 6000, 6000 * 0.1);
    EXPECT_NEAR(ToneAmplitude(sent_.data(), 80, 1000, 8000), 3000, 3000 * 0.1);
}

// In the last case the rates drop to 0 Hz twice for ten rounds each, with good rates in between,
// which makes two lines per direction instead of twenty. In the first case no frame is handed over
// for 40 rounds, and this is not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConferenceRates,
    ::testing::Values(UnconvertibleRateCase{"NeverHandedAFrame", {{40, -1, 16000}}, 0, 0},
                      UnconvertibleRateCase{"DecodedAt0HzAfter48kHz", {{10, 48000, 16000}, {30, 0, 16000}}, 1, 0},
                      UnconvertibleRateCase{"MicrophoneAt0Hz", {{30, 48000, 0}}, 0, 1},
                      UnconvertibleRateCase{"TwoChangesToUnconvertible",
                                            {{10, 48000, 16000}, {10, 0, 0}, {10, 48000, 16000}, {10, 0, 0}},
                                            2,
                                            2}),
    [](const ::testing::TestParamInfo<UnconvertibleRateCase> &info) { return std::string(info.param.name); });

// Uses no fixture, because the first calls must find no conference. It creates and destroys its
// own.
TEST(ConferenceLifecycle, CallsWithoutConferenceOrChannelAreRefused)
{
    EXPECT_EQ(VME_Conf_PlayDTMFToneIfEnabled(1), VME_CONF_ERR_NO_CONF);
    uint32_t mode = 0;
    EXPECT_EQ(VME_Conf_GetConferenceStatus(0, &mode), VME_CONF_ERR_NO_CONF);
    int32_t index = 0;
    EXPECT_EQ(VME_Conf_AllocPlayPcmIndex(&index), VME_CONF_ERR_NO_CONF);
    ASSERT_EQ(VME_Conf_Create(), 0U);
    EXPECT_EQ(VME_Conf_Create(), 0U) << "a second creation keeps the first";
    // An unregistered channel gives the same code as a missing conference, so the code alone does
    // not tell the two apart.
    EXPECT_EQ(VME_Conf_SetChannelSendFreq(4, 16000), VME_CONF_ERR_NO_CONF);
    // Channel numbers end at VME_MAX_CHANNELS - 1, so this is the first one out of range, and it
    // is reported as a bad argument.
    EXPECT_EQ(VME_Conf_RegChannel(VME_MAX_CHANNELS), VME_CONF_ERR_ARGS);
    ASSERT_EQ(VME_Conf_RegChannel(4), 0U);
    EXPECT_EQ(VME_Conf_UnRegChannel(4), 0U);
    // Unregistering takes the channel back to the refused state, though the same call would have
    // been accepted while it was registered.
    EXPECT_EQ(VME_Conf_SetChannelSendFreq(4, 16000), VME_CONF_ERR_NO_CONF);
    EXPECT_EQ(VME_Conf_Destroy(), 0U);
}

}  // namespace
