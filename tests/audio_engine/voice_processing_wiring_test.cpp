// The voice processor inside the running engine: channel B plays far-end
// speech (Opus packets made in the test) through the WAV device, whose echo
// path brings it back into the capture beside near-end speech that comes
// later; channel A sends what was captured. A's packets are decoded in the
// test: with the voice-processing word on, the far-end echo in A's stream
// must be well below what it is with the word off, while the near-end
// speech still goes out; and without a word set by hand the engine turns
// its own processor on, since the WAV device gives no echo cancellation.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/hub/vme_audio.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDeviceRate = 44100;
constexpr int kCodecRate = 16000;
constexpr int kPacketSamples = 320;  // 20 ms at the codec rate
constexpr int32_t kPayloadType = 96;
// Acoustic delay; the echo returns after the device's reported latencies
// plus this, where the engine's echo reference expects it.
constexpr int kEchoDelayMs = 40;
constexpr const char *kEchoLevelPct = "50";

// Far-end RTP packets made from speech with libopus, one per 20 ms.
std::vector<std::vector<uint8_t>> MakeFarPackets(const std::vector<int16_t> &speech16k)
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(kCodecRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (encoder == nullptr || error != OPUS_OK) {
        return {};
    }
    (void)opus_encoder_ctl(encoder, OPUS_SET_BITRATE(30000));
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + kPacketSamples <= speech16k.size(); at += kPacketSamples) {
        std::vector<uint8_t> packet(12 + 400);
        const auto seq = static_cast<uint16_t>(packets.size());
        const auto timestamp = static_cast<uint32_t>(packets.size() * kPacketSamples);
        const uint8_t header[12] = {0x80, kPayloadType, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                                    static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
                                    static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp),
                                    0x0F, 0xAE, 0x00, 0x01};
        std::copy(std::begin(header), std::end(header), packet.begin());
        const int bytes = opus_encode(encoder, speech16k.data() + at, kPacketSamples, packet.data() + 12, 400);
        if (bytes <= 0) {
            break;
        }
        packet.resize(12 + static_cast<size_t>(bytes));
        packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// What A sends, decoded; B takes one far-end packet per packet A sends, so
// the far end runs on the device's own clock.
class Call {
public:
    Call(const std::vector<std::vector<uint8_t>> &far, size_t wanted) : far_(far), wanted_(wanted) {}

    static int32_t FromA(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *call = static_cast<Call *>(user);
        if (type != 0) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(call->mutex_);
        call->sent_.emplace_back(data, data + length);
        if (call->next_ < call->far_.size()) {
            const std::vector<uint8_t> &packet = call->far_[call->next_++];
            if (VME_PacketRecvEX(call->receiver_, packet.data(), static_cast<uint32_t>(packet.size()), 0) != 0) {
                ++call->refused_;
            }
        }
        call->changed_.notify_all();
        return 0;
    }
    static int32_t Drop(void *, int32_t, const uint8_t *, uint32_t, int32_t) { return 0; }

    void SetReceiver(int32_t receiver) { receiver_ = receiver; }
    bool WaitDone(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return sent_.size() >= wanted_; });
    }
    std::vector<std::vector<uint8_t>> Sent()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    size_t Refused()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return refused_;
    }

private:
    const std::vector<std::vector<uint8_t>> &far_;
    size_t wanted_;
    int32_t receiver_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> sent_;
    size_t next_ = 0;
    size_t refused_ = 0;
};

// A's packets decoded at the codec rate, packet after packet (a missing
// sequence number is concealed so the decoded time stays the capture time).
std::vector<int16_t> Decode(const std::vector<std::vector<uint8_t>> &packets)
{
    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(kCodecRate, 1, &error);
    if (decoder == nullptr || error != OPUS_OK) {
        return {};
    }
    std::vector<int16_t> pcm;
    int16_t frame[kPacketSamples * 6];
    int previous = -1;
    for (const std::vector<uint8_t> &packet : packets) {
        if (packet.size() < 12) {
            continue;
        }
        size_t header = 12 + 4U * (packet[0] & 0x0FU);
        if ((packet[0] & 0x10U) != 0 && packet.size() >= header + 4) {
            header += 4 + 4U * ((static_cast<size_t>(packet[header + 2]) << 8) | packet[header + 3]);
        }
        if (header >= packet.size()) {
            continue;
        }
        const int seq = (packet[2] << 8) | packet[3];
        for (int lost = previous < 0 ? 0 : ((seq - previous - 1) & 0xFFFF); lost > 0 && lost < 50; --lost) {
            const int n = opus_decode(decoder, nullptr, 0, frame, kPacketSamples, 0);
            pcm.insert(pcm.end(), frame, frame + std::max(n, 0));
        }
        previous = seq;
        const int n = opus_decode(decoder, packet.data() + header, static_cast<opus_int32>(packet.size() - header),
                                  frame, kPacketSamples * 6, 0);
        pcm.insert(pcm.end(), frame, frame + std::max(n, 0));
    }
    opus_decoder_destroy(decoder);
    return pcm;
}

double EnergyDb(const std::vector<int16_t> &pcm, size_t from, size_t to)
{
    to = std::min(to, pcm.size());
    double sum = 1e-3;
    for (size_t i = from; i < to; ++i) {
        sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    return 10.0 * std::log10(sum / static_cast<double>(std::max<size_t>(to - std::min(from, to), 1)));
}

struct TalkResult {
    bool ok = false;
    std::string error;
    std::vector<int16_t> decoded;
    uint32_t word = 0;  // the voice-processing word while the call ran
};

// voiceProcessing -1 leaves the word to the engine's own choice.
TalkResult Talk(const std::vector<std::vector<uint8_t>> &far, size_t packets, int32_t voiceProcessing)
{
    TalkResult run;
    VME_INIT_PARAMS_STRU params{};
    params.iParaNum = 6;
    void *codecField = nullptr;
    params.pfnRegCodec = &codecField;
    if (VME_Init(&params) != 0) {
        run.error = "engine start";
        return run;
    }
    if (voiceProcessing >= 0) {
        VME_Audio_SetVoiceProcessing(static_cast<uint32_t>(voiceProcessing));
    }
    Call call(far, packets);
    int32_t a = -1;
    int32_t b = -1;
    VME_CODEC_PARAMS_STRU codec{};
    (void)VME_GetCodecInfor(0, &codec, nullptr);
    codec.iPayloadType = kPayloadType;
    codec.iSampleFreq = kCodecRate;
    codec.iChannels = 1;
    codec.iPacketSize = kPacketSamples;
    VME_CODEC_PARAMS_STRU send = codec;
    VME_CODEC_PARAMS_STRU recv = codec;
    const bool ready = VME_CreateChannel(&a) == 0 && VME_CreateChannel(&b) == 0 &&
                       (call.SetReceiver(b), VME_SetChannelDataType(a, 0) == 0) &&
                       VME_SetChannelDataType(b, 1) == 0 && VME_SetSendCodec(a, &send, nullptr) == 0 &&
                       VME_SetRecvPayloadType(b, &recv) == 0 &&
                       VME_SetSendTransport(a, &Call::FromA, &call) == 0 &&
                       VME_SetSendTransport(b, &Call::Drop, nullptr) == 0 && VME_StartListen(b) == 0 &&
                       VME_StartPlayout(b) == 0 && VME_StartSend(a) == 0;
    if (!ready) {
        run.error = "channel set-up";
    } else if (!call.WaitDone(std::chrono::milliseconds(packets * 20 * 3) + 10s)) {
        run.error = "A did not send its packets in time: " + std::to_string(call.Sent().size());
    } else if (call.Refused() != 0) {
        run.error = "B refused far-end packets: " + std::to_string(call.Refused());
    }
    run.word = VME_Audio_GetVoiceProcessing();
    if (a >= 0) {
        (void)VME_StopSend(a);
    }
    if (b >= 0) {
        (void)VME_StopPlayout(b);
        (void)VME_StopListen(b);
    }
    (void)VME_DeleteChannel(a);
    (void)VME_DeleteChannel(b);
    VME_Audio_SetVoiceProcessing(0);
    (void)VME_Terminate();
    run.decoded = Decode(call.Sent());
    run.ok = run.error.empty();
    return run;
}

// The room: far-end speech (the sentence twice, the canceller adapts during
// the first, then encoded silence) played through the WAV device, whose
// echo path convolves it with a made-up room response (40 ms, a decaying
// response whose first tap is 0.5) into the capture; the near-end talker
// comes in after the far end, with its own sentence.
class VoiceProcessingRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<int16_t> farSpeech =
            dodada_fixture::MakeSpeech(dir_.Path(), "Please call me back when the meeting is over today.", kCodecRate);
        const std::vector<int16_t> nearSpeech = dodada_fixture::MakeSpeech(
            dir_.Path(), "Seven green boxes arrived on the boat.", kDeviceRate, "en-us+f3");
        ASSERT_GT(farSpeech.size(), static_cast<size_t>(kCodecRate)) << "espeak-ng and sox make the fixture";
        ASSERT_GT(nearSpeech.size(), static_cast<size_t>(kDeviceRate / 2));

        std::vector<int16_t> farSignal = farSpeech;
        farSignal.insert(farSignal.end(), farSpeech.begin(), farSpeech.end());
        const size_t farTalk = farSignal.size();
        const size_t nearStart16k = farTalk + kCodecRate / 2;
        total16k_ = nearStart16k + nearSpeech.size() * kCodecRate / kDeviceRate + kCodecRate / 2;
        farSignal.resize(total16k_, 0);
        far_ = MakeFarPackets(farSignal);
        ASSERT_FALSE(far_.empty());
        std::vector<int16_t> mic(nearStart16k * kDeviceRate / kCodecRate, 0);
        mic.insert(mic.end(), nearSpeech.begin(), nearSpeech.end());
        mic.resize(total16k_ * kDeviceRate / kCodecRate + kDeviceRate, 0);
        const std::string in = dir_.Join("mic.wav");
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, mic, kDeviceRate));

        ASSERT_EQ(setenv("DODADA_AUDIO_DEVICE", "wav", 1), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_IN", in.c_str(), 1), 0);
        ASSERT_EQ(unsetenv("DODADA_AUDIO_OUT"), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_PACE", "realtime", 1), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_RATE", std::to_string(kDeviceRate).c_str(), 1), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_ECHO_MS", std::to_string(kEchoDelayMs).c_str(), 1), 0);
        ASSERT_EQ(setenv("DODADA_AUDIO_ECHO_LEVEL", kEchoLevelPct, 1), 0);

        // Far end alone: the second sentence, after the canceller had the
        // first to adapt. Near end alone: its sentence, the far end silent.
        echoFrom_ = farSpeech.size() + kCodecRate / 5;
        echoTo_ = farTalk;
        nearFrom_ = nearStart16k + kCodecRate / 5;
        nearTo_ = far_.size() * kPacketSamples - kCodecRate / 4;
    }
    void TearDown() override
    {
        (void)unsetenv("DODADA_AUDIO_ECHO_MS");
        (void)unsetenv("DODADA_AUDIO_ECHO_LEVEL");
    }

    struct Levels {
        double echo;
        double nearEnd;
    };
    // One call; A sends a little longer than the far end lasts.
    TalkResult Run(int32_t voiceProcessing) { return Talk(far_, far_.size() + 10, voiceProcessing); }
    Levels Measure(const TalkResult &run)
    {
        EXPECT_GE(run.decoded.size(), total16k_);
        return {EnergyDb(run.decoded, echoFrom_, echoTo_), EnergyDb(run.decoded, nearFrom_, nearTo_)};
    }

    dodada_test::TempDir dir_{"vp_wiring"};
    std::vector<std::vector<uint8_t>> far_;
    size_t total16k_ = 0;
    size_t echoFrom_ = 0;
    size_t echoTo_ = 0;
    size_t nearFrom_ = 0;
    size_t nearTo_ = 0;
};

TEST_F(VoiceProcessingRoom, TheWordOnTakesTheFarEndEchoOutOfTheSentStreamAndKeepsTheNearEnd)
{
    const TalkResult off = Run(0);
    const TalkResult on = Run(1);
    ASSERT_TRUE(off.ok) << off.error;
    ASSERT_TRUE(on.ok) << on.error;
    const Levels offLevels = Measure(off);
    const Levels onLevels = Measure(on);
    std::printf("[ wiring ] far-end echo %.1f dB off, %.1f dB on (%.1f dB less); near end %.1f dB off, %.1f dB on\n",
                offLevels.echo, onLevels.echo, offLevels.echo - onLevels.echo, offLevels.nearEnd, onLevels.nearEnd);
    // Measured: 96.6 dB less far-end echo with the word on (the canceller
    // and the suppressors behind it leave the far-end-only stretch near
    // digital silence), the near end 1.9 dB louder (pre-gain against gain
    // control). Required: at least 15 dB less echo; the near end may lose
    // at most 6 dB, where a canceller that mutes everything loses over 60.
    EXPECT_GE(offLevels.echo - onLevels.echo, 15.0);
    EXPECT_GE(onLevels.nearEnd, offLevels.nearEnd - 6.0);
}

// Without a word set by hand the engine chooses: the device asks for voice
// processing (as the phone's does) and the WAV device, like every Linux
// device, gives none, so the engine's own processor runs; the setting
// DODADA_AUDIO_VOICE_PROCESSING=off leaves the capture plain.
TEST_F(VoiceProcessingRoom, WithoutPlatformEchoCancellationTheEngineRunsItsOwn)
{
    ASSERT_EQ(setenv(VME_AUDIO_VOICE_PROCESSING_ENV, "off", 1), 0);
    const TalkResult off = Run(-1);
    ASSERT_EQ(unsetenv(VME_AUDIO_VOICE_PROCESSING_ENV), 0);
    const TalkResult chosen = Run(-1);
    ASSERT_TRUE(off.ok) << off.error;
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(off.word, 0U) << "the setting keeps the capture plain";
    EXPECT_EQ(chosen.word, 1U) << "the engine's own processor where the platform gives none";
    const Levels offLevels = Measure(off);
    const Levels chosenLevels = Measure(chosen);
    std::printf("[ chosen ] far-end echo %.1f dB off, %.1f dB chosen (%.1f dB less); near end %.1f dB off, %.1f dB "
                "chosen\n",
                offLevels.echo, chosenLevels.echo, offLevels.echo - chosenLevels.echo, offLevels.nearEnd,
                chosenLevels.nearEnd);
    // The bounds of the test above, which sets the word by hand.
    EXPECT_GE(offLevels.echo - chosenLevels.echo, 15.0);
    EXPECT_GE(chosenLevels.nearEnd, offLevels.nearEnd - 6.0);
}

}  // namespace
