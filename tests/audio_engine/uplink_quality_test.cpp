// What the up-link does to speech before it reaches the network. A speech
// fixture is pushed by the application, as the capture device would hand
// it, into a sending channel with the settings the media layer gives it
// (Opus at 16 kHz, 30 kbit/s, 20 ms packets, complexity class 0); the
// packets its send transport is handed are decoded by plain libopus and
// compared with the speech. The measure is the same speech through a
// reference resampler and libopus alone with the same encoder settings.
// Captured at 16 kHz the two are the same; captured at 44.1 kHz the hub's
// resampler to the 16 kHz conference rate costs about 0.006 (measured
// 0.9596 against 0.9658). Complexity class 0, which is Opus complexity 1,
// costs about 0.005 against complexity 10; both are the engine's rates and
// settings, so the reference shares them.
// The capture is fed faster than real time: a frame goes in whenever the
// up pool has room, and nothing in the up-link depends on the clock.
#include <gtest/gtest.h>

#include <opus/opus.h>

extern "C" {
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_align.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "support/rtc_av_library.h"
#include "vme_real_engine.h"

namespace {

constexpr int kSpeechRate = 44100;
constexpr int kCodecRate = 16000;
constexpr int kBitRate = 30000;
constexpr int kPacketSamples = kCodecRate / 50;
// Complexity class 0, as the media layer asks, is Opus complexity 1.
constexpr int kOpusComplexity = 1;

// The whole signal through libswresample (its default filter), flushed;
// the library comes opened on first use, as the engine takes it.
std::vector<int16_t> Resample(const std::vector<int16_t> &in, int from, int to)
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    if (av == nullptr) {
        return {};
    }
    SwrContext *swr = nullptr;
    AVChannelLayout mono = RtcAvMonoLayout();
    if (av->swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, to, &mono, AV_SAMPLE_FMT_S16, from, 0, nullptr) < 0 ||
        av->swr_init(swr) < 0) {
        av->swr_free(&swr);
        return {};
    }
    std::vector<int16_t> out(in.size() * static_cast<size_t>(to) / static_cast<size_t>(from) + 4096);
    uint8_t *outData = reinterpret_cast<uint8_t *>(out.data());
    const uint8_t *inData = reinterpret_cast<const uint8_t *>(in.data());
    const int got = av->swr_convert(swr, &outData, static_cast<int>(out.size()), &inData, static_cast<int>(in.size()));
    int total = std::max(got, 0);
    uint8_t *rest = reinterpret_cast<uint8_t *>(out.data() + total);
    const int flushed = av->swr_convert(swr, &rest, static_cast<int>(out.size()) - total, nullptr, 0);
    total += std::max(flushed, 0);
    av->swr_free(&swr);
    out.resize(static_cast<size_t>(total));
    return out;
}

// The speech at the codec rate through libopus alone, decoded.
std::vector<int16_t> ThroughLibopus(const std::vector<int16_t> &speech16k, int complexity)
{
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(kCodecRate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder *dec = opus_decoder_create(kCodecRate, 1, &error);
    std::vector<int16_t> out;
    if (enc == nullptr || dec == nullptr) {
        opus_encoder_destroy(enc);
        opus_decoder_destroy(dec);
        return out;
    }
    (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(kBitRate));
    (void)opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_AUTO));
    (void)opus_encoder_ctl(enc, OPUS_SET_VBR(1));
    (void)opus_encoder_ctl(enc, OPUS_SET_VBR_CONSTRAINT(0));
    (void)opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(complexity));
    (void)opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(0));
    (void)opus_encoder_ctl(enc, OPUS_SET_DTX(0));
    (void)opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(0));
    (void)opus_encoder_ctl(enc, OPUS_SET_LSB_DEPTH(16));
    unsigned char packet[1500];
    int16_t frame[kPacketSamples];
    for (size_t at = 0; at + kPacketSamples <= speech16k.size(); at += kPacketSamples) {
        const opus_int32 bytes = opus_encode(enc, &speech16k[at], kPacketSamples, packet, sizeof(packet));
        const int got = bytes > 0 ? opus_decode(dec, packet, bytes, frame, kPacketSamples, 0) : 0;
        out.insert(out.end(), frame, frame + std::max(got, 0));
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
    return out;
}

// The RTP packets a channel hands its transport, by sequence number.
class Collector {
public:
    static int32_t Send(void *user, int32_t, const uint8_t *data, uint32_t length, int32_t type)
    {
        auto *self = static_cast<Collector *>(user);
        if (type == 0 && length >= 12) {
            std::lock_guard<std::mutex> guard(self->lock_);
            const uint16_t seq = static_cast<uint16_t>((data[2] << 8) | data[3]);
            self->packets_[self->Unwrap(seq)] = std::vector<uint8_t>(data, data + length);
        }
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return packets_.size();
    }
    // Payload types seen and sequence numbers missing between the first
    // and the last packet.
    std::map<int64_t, std::vector<uint8_t>> Take(size_t *gaps)
    {
        std::lock_guard<std::mutex> guard(lock_);
        *gaps = packets_.empty() ? 0 : static_cast<size_t>(packets_.rbegin()->first - packets_.begin()->first + 1) -
                                           packets_.size();
        return packets_;
    }

private:
    int64_t Unwrap(uint16_t seq)
    {
        if (!started_) {
            started_ = true;
            last_ = seq;
        }
        const int64_t step = static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(last_)));
        last_ += step;
        return last_;
    }
    std::mutex lock_;
    std::map<int64_t, std::vector<uint8_t>> packets_;
    bool started_ = false;
    int64_t last_ = 0;
};

struct StageCase {
    const char *name;
    int deviceRate;  // the rate the application captures at
};

class UplinkQualityTest : public vme_test::RealEngineTest, public ::testing::WithParamInterface<StageCase> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new dodada_test::TempDir("uplink_quality");
        speech_ = dodada_fixture::MakeSpeech(
            dir_->Path(), "The quick brown fox jumps over the lazy dog, and seven green boats sail past.", kSpeechRate);
        // A quarter of a second of silence before and after.
        speech_.insert(speech_.begin(), kSpeechRate / 4, 0);
        speech_.insert(speech_.end(), kSpeechRate / 4, 0);
        const std::vector<int16_t> at16k = Resample(speech_, kSpeechRate, kCodecRate);
        reference_ = Correlation(ThroughLibopus(at16k, kOpusComplexity));
        referenceComplex_ = Correlation(ThroughLibopus(at16k, 10));
        std::printf("[ uplink ] libopus alone: correlation %.4f at complexity %d, %.4f at complexity 10\n", reference_,
                    kOpusComplexity, referenceComplex_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Mean correlation of the decoded codec-rate signal with the speech,
    // compared as the call tests compare (both band limited to 8 kHz, at
    // half the speech's rate, segments of 1 s), with the lag searched only
    // up to 100 ms: no path here delays by more.
    static double Correlation(const std::vector<int16_t> &decoded16k)
    {
        const std::vector<int16_t> back = Resample(decoded16k, kCodecRate, kSpeechRate);
        const int rate = kSpeechRate / 2;
        const std::vector<float> reference = audio_align::Decimate(audio_align::BandLimit(speech_, kSpeechRate, 8000), 2);
        const std::vector<float> test = audio_align::Decimate(audio_align::BandLimit(back, kSpeechRate, 8000), 2);
        return audio_align::Align(reference, test, rate / 10, static_cast<size_t>(rate), rate * 20 / 1000)
            .meanCorrelation;
    }

    static dodada_test::TempDir *dir_;
    static std::vector<int16_t> speech_;
    static double reference_;
    static double referenceComplex_;
};

dodada_test::TempDir *UplinkQualityTest::dir_ = nullptr;
std::vector<int16_t> UplinkQualityTest::speech_;
double UplinkQualityTest::reference_ = 0.0;
double UplinkQualityTest::referenceComplex_ = 0.0;

TEST_P(UplinkQualityTest, SentSpeechIsAsGoodAsLibopusAlone)
{
    const StageCase &c = GetParam();
    ASSERT_GT(speech_.size(), static_cast<size_t>(kSpeechRate)) << "espeak-ng and sox make the fixture";
    const std::vector<int16_t> input =
        c.deviceRate == kSpeechRate ? speech_ : Resample(speech_, kSpeechRate, c.deviceRate);
    const int frame = c.deviceRate / 100;

    const VME_AUDIO_DEVICE_PARAMS_STRU capture {1, 1, c.deviceRate, 1};
    ASSERT_EQ(VME_SetAudioDeviceParams(&capture), 0);
    Collector collector;
    ASSERT_EQ(VME_SetSendTransport(channel_, &Collector::Send, &collector), 0);
    VME_CODEC_PARAMS_STRU codec = vme_test::OpusCodec(96);
    codec.iRate = kBitRate;
    codec.iComplexity = 0;
    ASSERT_EQ(VME_SetSendCodec(channel_, &codec, nullptr), 0);
    ASSERT_EQ(VME_SetChannelDataType(channel_, 0), 0);
    ASSERT_EQ(VME_StartSend(channel_), 0);

    // Whole frames, then silence that pushes the last speech out.
    std::vector<int16_t> frames = input;
    frames.resize((frames.size() / frame + 1) * frame + static_cast<size_t>(c.deviceRate / 5), 0);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    size_t refused = 0;
    // At most 40 frames ahead of the packets sent: the channel's send pool
    // (30 packets) never fills, however the threads are scheduled.
    for (size_t at = 0; at + frame <= frames.size(); at += frame) {
        const size_t pushed = at / frame;
        while ((VME_External_RecordPoolIsFull() != 0 || 2 * collector.Count() + 40 < pushed) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (VME_External_Recording_SendData(&frames[at], c.deviceRate, 0, frame) != 0) {
            ++refused;
        }
    }
    const size_t expected = frames.size() / frame / 2;
    while (collector.Count() + 2 < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("[ uplink ] %s: %zu packets in %.1f s\n", c.name, collector.Count(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(VME_StopSend(channel_), 0);
    EXPECT_EQ(refused, 0U);

    size_t gaps = 0;
    const auto packets = collector.Take(&gaps);
    EXPECT_EQ(gaps, 0U) << "every packet of the up-link reached the transport";
    EXPECT_GE(packets.size() + 2, expected);
    int error = 0;
    OpusDecoder *dec = opus_decoder_create(kCodecRate, 1, &error);
    ASSERT_NE(dec, nullptr);
    std::vector<int16_t> decoded;
    int16_t pcm[kPacketSamples * 3];
    for (const auto &[seq, packet] : packets) {
        EXPECT_EQ(vme_test::RtpPayloadType(packet), 96) << "plain Opus, no redundancy";
        const size_t offset = vme_test::RtpPayloadOffset(packet);
        ASSERT_GT(offset, 0U);
        const int got = opus_decode(dec, packet.data() + offset, static_cast<opus_int32>(packet.size() - offset), pcm,
                                    kPacketSamples * 3, 0);
        ASSERT_GT(got, 0) << seq;
        decoded.insert(decoded.end(), pcm, pcm + got);
    }
    opus_decoder_destroy(dec);

    const double sent = Correlation(decoded);
    std::printf("[ uplink ] %s: sent stream correlation %.4f, libopus alone %.4f (difference %.4f)\n", c.name, sent,
                reference_, reference_ - sent);
    EXPECT_GT(sent, reference_ - 0.01);
}

INSTANTIATE_TEST_SUITE_P(Stages, UplinkQualityTest,
                         ::testing::Values(StageCase {"CapturedAt44100", kSpeechRate},
                                           StageCase {"CapturedAt16000", kCodecRate}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
