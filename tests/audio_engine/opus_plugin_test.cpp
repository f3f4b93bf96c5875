/*
 * Drives the Opus plugin through the function table that VME_Codec_Opus_GetOps hands out, and
 * compares its audio with libopus called directly. A default record is requested for a sample
 * rate, changed where a test needs it, and passed to control calls that initialise an encoder and
 * a decoder before use. Encoded 20 ms frames go through pack, which joins them into one packet,
 * and that packet goes to decode. The error tests send one bad argument at a time and compare the
 * exact return code.
 */
#include <gtest/gtest.h>

#include <opus/opus.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio_engine/codec/opus_plugin.h"
#include "common/speech_fixture.h"

namespace {

using dodada_test::BestLag;
using dodada_test::MakeSpeech;
using dodada_test::SnrDb;
using Pcm = std::vector<int16_t>;

// Fetches the table again on each call and returns a reference to it, so the plugin must set the
// pointer and keep the table alive after this function returns.
const VME_CODEC_OPS_STRU &Ops()
{
    const VME_CODEC_OPS_STRU *ops = nullptr;
    VME_Codec_Opus_GetOps(&ops);
    return *ops;
}

// The rate is set before the call because getDefaults chooses its values from it; the other fields
// start at zero. An unsupported rate is replaced in the result, as 44100 becomes 16000, so read
// sampleRate back rather than assuming the one passed in.
VME_CODEC_INFO_STRU Defaults(uint16_t rate)
{
    VME_CODEC_INFO_STRU info{};
    info.sampleRate = rate;
    Ops().getDefaults(&info);
    return info;
}

// An encoder and a decoder made and initialised through the table.
struct PluginCodec {
    explicit PluginCodec(const VME_CODEC_INFO_STRU &info)
    {
        // The holder only carries each new handle out of its create call. Its instance is saved
        // and cleared before the decoder is made, so one holder serves both without mixing the
        // handles.
        VME_CODEC_INST_STRU holder{nullptr, &Ops()};
        EXPECT_EQ(Ops().encCreate(&holder), 0);
        encoder = holder.instance;
        holder.instance = nullptr;
        EXPECT_EQ(Ops().decCreate(&holder), 0);
        decoder = holder.instance;
        // The control calls take a pointer to a writable record, so they get a copy and the
        // caller's const record cannot change.
        VME_CODEC_INFO_STRU copy = info;
        EXPECT_EQ(Ops().encCtl(encoder, VME_CODEC_CTL_INIT, &copy), 0);
        EXPECT_EQ(Ops().decCtl(decoder, VME_CODEC_CTL_INIT, &copy), 0);
    }
    ~PluginCodec()
    {
        Ops().encDestroy(encoder);
        Ops().decDestroy(decoder);
    }
    // The destructor destroys both handles, so a copied object would destroy them a second time.
    PluginCodec(const PluginCodec &) = delete;
    PluginCodec &operator=(const PluginCodec &) = delete;

    // Encodes one frame into a 1500-byte buffer, then shrinks the vector to the length the plugin
    // reports. The size of the result is therefore the exact frame size that pack must be given.
    std::vector<unsigned char> Encode(const int16_t *pcm, int32_t frameLength)
    {
        std::vector<unsigned char> out(1500);
        VME_CODEC_ENCODE_STRU record{pcm, frameLength, 99, 0, out.data(), 0, 0};
        EXPECT_EQ(Ops().encode(encoder, &record), 0);
        out.resize(static_cast<size_t>(record.outputLength));
        return out;
    }
    void *encoder = nullptr;
    void *decoder = nullptr;
};

TEST(OpusPlugin, DefaultsPerRate)
{
    const VME_CODEC_INFO_STRU fallback = Defaults(44100);
    EXPECT_EQ(fallback.sampleRate, 16000);
    EXPECT_STREQ(fallback.name, "opus");
    EXPECT_EQ(fallback.payloadType, 112);
    // 20 ms at the fallback rate: 16000 / 50 = 320 samples.
    EXPECT_EQ(fallback.encFrameLength, 320u);
    EXPECT_EQ(fallback.bitRateCount, 10);
    EXPECT_EQ(fallback.bitRates[0], 7000);
    EXPECT_EQ(fallback.encBitRate, 30000);
    EXPECT_EQ(fallback.dtx, 0);
    EXPECT_EQ(fallback.kind, VME_CODEC_INFO_DEFAULTS);

    const VME_CODEC_INFO_STRU wide = Defaults(48000);
    EXPECT_EQ(wide.frameLengths[0], 960);
    EXPECT_EQ(wide.encBitRate, 64000);
    // At 48 and 24 kHz dtx is reported as not set, while the 16 kHz defaults above give 0.
    EXPECT_EQ(wide.dtx, kVmeCodecNotSet);
    EXPECT_EQ(Defaults(24000).dtx, kVmeCodecNotSet);
    EXPECT_EQ(Defaults(8000).bitRates[9], 12000);
    EXPECT_EQ(Ops().getId(), 201);
    Ops().getDefaults(nullptr);  // ignored
}

TEST(OpusPlugin, VersionText)
{
    char buffer[128] = {};
    ASSERT_EQ(Ops().getVersion(buffer, sizeof(buffer)), 0);
    const size_t length = std::strlen(buffer);
    EXPECT_GT(length, 20u);
    // The size must also cover the terminating zero: a buffer of exactly the text length is
    // refused, and one byte more is just enough.
    EXPECT_EQ(Ops().getVersion(buffer, static_cast<uint32_t>(length)), VME_OPUS_ERR_VERSION_BUFFER);
    EXPECT_EQ(Ops().getVersion(buffer, static_cast<uint32_t>(length + 1)), 0);
    EXPECT_EQ(Ops().getVersion(nullptr, 128), VME_OPUS_ERR_NULL_HANDLE);
}

// One change to a default record and the codes it must produce. Encoder and decoder have separate
// codes because they do not check the same fields: a dtx of 2 stops only the encoder, a
// postProcessing of 2 only the decoder.
struct ControlCase {
    std::string name;
    uint16_t rate;
    std::function<void(VME_CODEC_INFO_STRU &)> change;
    int32_t encoderCode;
    int32_t decoderCode;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ControlCase. Without it a failure message would show the raw bytes of the struct.
void PrintTo(const ControlCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpusPluginControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(OpusPluginControl, ChecksBeforeApplying)
{
    const ControlCase &c = GetParam();
    VME_CODEC_INFO_STRU info = Defaults(c.rate);
    // The codec is built from the untouched defaults, so its own INIT calls succeed and the later
    // codes can come only from the change.
    PluginCodec codec(info);
    c.change(info);
    EXPECT_EQ(Ops().encCtl(codec.encoder, VME_CODEC_CTL_APPLY, &info), c.encoderCode);
    EXPECT_EQ(Ops().decCtl(codec.decoder, VME_CODEC_CTL_APPLY, &info), c.decoderCode);
    // INIT must run the same checks as APPLY, even on an encoder that is already initialised.
    EXPECT_EQ(Ops().encCtl(codec.encoder, VME_CODEC_CTL_INIT, &info), c.encoderCode);
}

// Values sit next to the limits where possible: 30001 is one above the highest 16 kHz bit rate,
// and 101 is one above a full percentage. 255 passes for dtx and lossPercent although it is out of
// range, because it means not set. The names become test name suffixes, so they must be unique and
// contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Checks, OpusPluginControl,
    ::testing::Values(
        ControlCase{"DefaultsPass", 16000, [](auto &) {}, 0, 0},
        ControlCase{"Rate44100", 16000, [](auto &i) { i.sampleRate = 44100; }, 213, 213},
        ControlCase{"BitRateBelowLowestAt48k", 48000, [](auto &i) { i.encBitRate = i.decBitRate = 31000; }, 214, 214},
        ControlCase{"HighestBitRateAt48k", 48000, [](auto &i) { i.encBitRate = i.decBitRate = 64000; }, 0, 0},
        ControlCase{"BitRateAboveHighest", 16000, [](auto &i) { i.encBitRate = i.decBitRate = 30001; }, 214, 214},
        ControlCase{"FrameLength640At16k", 16000, [](auto &i) { i.encFrameLength = i.decFrameLength = 640; }, 215,
                    215},
        ControlCase{"DtxTwo", 16000, [](auto &i) { i.dtx = 2; }, 216, 0},
        ControlCase{"DtxNotSet", 24000, [](auto &i) { i.dtx = 255; }, 0, 0},
        ControlCase{"ComplexityThree", 16000, [](auto &i) { i.complexity = 3; }, 217, 217},
        ControlCase{"FecTwo", 16000, [](auto &i) { i.fec = 2; }, 218, 218},
        ControlCase{"Loss101", 16000, [](auto &i) { i.lossPercent = 101; }, 219, 219},
        ControlCase{"LossNotSet", 16000, [](auto &i) { i.lossPercent = 255; }, 0, 0},
        ControlCase{"PostProcessingTwo", 16000, [](auto &i) { i.postProcessing = 2; }, 0, 238}),
    [](const auto &info) { return info.param.name; });

TEST(OpusPlugin, ControlArgumentsAndReadBack)
{
    VME_CODEC_INFO_STRU info = Defaults(24000);
    EXPECT_EQ(Ops().encCtl(nullptr, VME_CODEC_CTL_INIT, &info), VME_OPUS_ERR_NULL_HANDLE);
    PluginCodec codec(info);
    EXPECT_EQ(Ops().encCtl(codec.encoder, VME_CODEC_CTL_INIT, nullptr), VME_OPUS_ERR_NULL_RECORD);
    EXPECT_EQ(Ops().decCtl(codec.decoder, 3, &info), VME_OPUS_ERR_CTL_TYPE);

    info.complexity = 2;
    info.encBitRate = 25000;
    info.dtx = 1;
    info.fec = 1;
    info.lossPercent = 10;
    ASSERT_EQ(Ops().encCtl(codec.encoder, VME_CODEC_CTL_APPLY, &info), 0);
    // Reading into a fresh zeroed record shows that the values come from the encoder and not from
    // the record that was applied.
    VME_CODEC_INFO_STRU back{};
    ASSERT_EQ(Ops().encCtl(codec.encoder, VME_CODEC_CTL_READ, &back), 0);
    EXPECT_EQ(back.kind, VME_CODEC_INFO_ENCODER);
    EXPECT_EQ(back.sampleRate, 24000);
    EXPECT_EQ(back.encBitRate, 25000);
    // The frame length was not changed, so this is still the 24 kHz default of 20 ms: 24000 / 50 =
    // 480.
    EXPECT_EQ(back.encFrameLength, 480u);
    EXPECT_EQ(back.complexity, 2u);
    EXPECT_EQ(back.dtx, 1) << "stored at 24 kHz";
    EXPECT_EQ(back.fec, 1);
    EXPECT_EQ(back.lossPercent, 10);

    info.fec = 1;
    info.postProcessing = 1;
    ASSERT_EQ(Ops().decCtl(codec.decoder, VME_CODEC_CTL_APPLY, &info), 0);
    VME_CODEC_INFO_STRU dec{};
    ASSERT_EQ(Ops().decCtl(codec.decoder, VME_CODEC_CTL_READ, &dec), 0);
    EXPECT_EQ(dec.kind, VME_CODEC_INFO_DECODER);
    EXPECT_EQ(dec.sampleRate, 24000);
    EXPECT_EQ(dec.fec, 1);
    EXPECT_EQ(dec.postProcessing, 1);
}

TEST(OpusPlugin, EncodeAndDecodeChecks)
{
    PluginCodec codec(Defaults(16000));
    Pcm pcm(960, 0);
    std::vector<unsigned char> out(1500);
    // The record starts out valid. Each step below breaks one field and restores it before the
    // next, so every code points to a single check.
    VME_CODEC_ENCODE_STRU record{pcm.data(), 320, 0, 0, out.data(), 0, 0};
    EXPECT_EQ(Ops().encode(nullptr, &record), VME_OPUS_ERR_NULL_HANDLE);
    EXPECT_EQ(Ops().encode(codec.encoder, nullptr), VME_OPUS_ERR_NULL_RECORD);
    record.pcm = nullptr;
    EXPECT_EQ(Ops().encode(codec.encoder, &record), VME_OPUS_ERR_NULL_PCM);
    record.pcm = pcm.data();
    record.output = nullptr;
    EXPECT_EQ(Ops().encode(codec.encoder, &record), VME_OPUS_ERR_NULL_OUTPUT);
    record.output = out.data();
    // 400 samples are 25 ms at 16 kHz, which is not the 320 the encoder was initialised with. The
    // PCM buffer holds 960, so the refusal is not about a short buffer.
    record.frameLength = 400;
    EXPECT_EQ(Ops().encode(codec.encoder, &record), VME_OPUS_ERR_FRAME_LENGTH);

    // Concealing before any packet asks for a frame size of 0: refused.
    Pcm decoded(2880);
    VME_CODEC_DECODE_STRU dec{decoded.data(), 0, 0, 0, nullptr, 0};
    EXPECT_EQ(Ops().decode(codec.decoder, &dec, 1), VME_OPUS_ERR_FRAME_LENGTH);
    // The packet pointer is null too, so the expected code also shows that the output buffer is
    // checked first.
    dec.pcm = nullptr;
    EXPECT_EQ(Ops().decode(codec.decoder, &dec, 0), VME_OPUS_ERR_NULL_OUTPUT);
}

TEST(OpusPlugin, PackJoinsUpToThreeFrames)
{
    PluginCodec codec(Defaults(16000));
    const Pcm tone = dodada_test::MakeSine(300, 6000, 16000, 320 * 4);
    std::vector<std::vector<unsigned char>> frames;
    std::vector<VME_CODEC_PACK_FRAME_STRU> list;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(codec.Encode(tone.data() + 320 * i, 320));
    }
    // The list only borrows pointers into frames, so frames must stay alive and unchanged until
    // the last pack call.
    for (const auto &f : frames) {
        list.push_back({0, f.data(), static_cast<int32_t>(f.size()), 0});
    }
    // The fill byte and the length of -1 are markers: if they survive the refused call with four
    // frames, pack checked the count before writing.
    std::vector<unsigned char> packet(1500, 0xAB);
    int32_t length = -1;
    EXPECT_EQ(Ops().pack(codec.encoder, list.data(), 4, packet.data(), &length), VME_OPUS_ERR_PACK_COUNT);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(packet[0], 0xAB) << "nothing written";
    EXPECT_EQ(Ops().pack(codec.encoder, nullptr, 2, packet.data(), &length), VME_OPUS_ERR_NULL_FRAMES);
    EXPECT_EQ(Ops().pack(codec.encoder, list.data(), 2, nullptr, &length), VME_OPUS_ERR_NULL_PACK_BUFFER);
    EXPECT_EQ(Ops().pack(codec.encoder, list.data(), 2, packet.data(), nullptr), VME_OPUS_ERR_NULL_PACK_LENGTH);

    ASSERT_EQ(Ops().pack(codec.encoder, list.data(), 3, packet.data(), &length), 0);
    ASSERT_GT(length, 0);
    EXPECT_EQ(opus_packet_get_nb_frames(packet.data(), length), 3);
    Pcm decoded(2880);
    VME_CODEC_DECODE_STRU dec{decoded.data(), 0, 0, 0, packet.data(), static_cast<uint32_t>(length)};
    ASSERT_EQ(Ops().decode(codec.decoder, &dec, 0), 0);
    // Three frames of 320 samples give 960, yet framesDecoded is 1 because the joined packet
    // counts once.
    EXPECT_EQ(dec.decodedSamples, 960);
    EXPECT_EQ(dec.framesDecoded, 1u);
    // Concealment after it covers the last packet's 60 ms.
    ASSERT_EQ(Ops().decode(codec.decoder, &dec, 1), 0);
    EXPECT_EQ(dec.decodedSamples, 960);

    // The low two bits of 0x03 select code 3, where the next byte carries the frame count. 0xFF
    // asks for 63 frames, but no frame data follows, so the repacketizer must reject it.
    std::vector<unsigned char> garbage = {0x03, 0xFF};  // code 3 with no frames
    VME_CODEC_PACK_FRAME_STRU bad{0, garbage.data(), 2, 0};
    EXPECT_EQ(Ops().pack(codec.encoder, &bad, 1, packet.data(), &length), VME_OPUS_ERR_PACK_ADD);
}

// Round trip through the table against direct libopus with the same
// settings (VOIP, same bit rate and complexity): decoded speech SNR of the
// two paths must agree within a fixed tolerance.
struct RoundTripCase {
    std::string name;
    int rate;
    int frames;  // 20 ms frames per packet
};

void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpusPluginRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Removes the codec delay by dropping the first lag samples, so that sample 0 of the result lines
// up with sample 0 of the input. The result is shorter than the decoded signal by lag samples, and
// lag must not be negative.
Pcm Aligned(const Pcm &input, const Pcm &decoded)
{
    const int lag = BestLag(input, decoded, 400);
    return Pcm(decoded.begin() + lag, decoded.end());
}

TEST_P(OpusPluginRoundTrip, MatchesDirectLibopus)
{
    const RoundTripCase &c = GetParam();
    const Pcm speech = MakeSpeech("Audio travels through the engine and comes back almost unchanged.", c.rate);
    ASSERT_GT(speech.size(), static_cast<size_t>(c.rate)) << "espeak-ng and sox are needed";
    const int frame = c.rate / 50;
    // The plugin path encodes c.frames separate 20 ms frames and packs them, while libopus encodes
    // the same samples as one native frame. At 48 kHz with three frames that is 3 * 960 = 2880
    // samples, the size of the decode buffer below.
    const int packetSamples = frame * c.frames;
    const int packets = static_cast<int>(speech.size()) / packetSamples;
    // The incomplete tail is cut off so that every packet is full: 50000 samples in packets of 960
    // would give 52 packets and keep 49920.
    const Pcm input(speech.begin(), speech.begin() + packets * packetSamples);

    VME_CODEC_INFO_STRU info = Defaults(static_cast<uint16_t>(c.rate));
    info.complexity = 1;
    PluginCodec codec(info);
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(c.rate, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder *dec = opus_decoder_create(c.rate, 1, &error);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(info.encBitRate));
    // The plugin's complexity 1 is set against 5 here because the scales differ: the plugin
    // refuses 3, while libopus accepts 0 to 10.
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(5));
    opus_encoder_ctl(enc, OPUS_SET_VBR_CONSTRAINT(0));

    Pcm ours;
    Pcm direct;
    std::vector<int16_t> buffer(2880);
    for (int p = 0; p < packets; ++p) {
        const int16_t *pcm = input.data() + p * packetSamples;
        std::vector<std::vector<unsigned char>> frames;
        std::vector<VME_CODEC_PACK_FRAME_STRU> list;
        for (int f = 0; f < c.frames; ++f) {
            frames.push_back(codec.Encode(pcm + f * frame, frame));
        }
        for (const auto &f : frames) {
            list.push_back({0, f.data(), static_cast<int32_t>(f.size()), 0});
        }
        std::vector<unsigned char> packet(1500);
        int32_t length = 0;
        ASSERT_EQ(Ops().pack(codec.encoder, list.data(), c.frames, packet.data(), &length), 0);
        VME_CODEC_DECODE_STRU record{buffer.data(), 0, 0, 0, packet.data(), static_cast<uint32_t>(length)};
        ASSERT_EQ(Ops().decode(codec.decoder, &record, 0), 0);
        ASSERT_EQ(record.decodedSamples, packetSamples);
        // Both decoders write to the same buffer, so these samples must be saved before
        // opus_decode overwrites them.
        ours.insert(ours.end(), buffer.begin(), buffer.begin() + packetSamples);

        std::vector<unsigned char> ref(1500);
        const int n = opus_encode(enc, pcm, packetSamples, ref.data(), 1500);
        ASSERT_GT(n, 0);
        ASSERT_EQ(opus_decode(dec, ref.data(), n, buffer.data(), 2880, 0), packetSamples);
        direct.insert(direct.end(), buffer.begin(), buffer.begin() + packetSamples);
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);

    // Each path is aligned on its own, so a different delay in one of them does not count as
    // noise.
    const double oursSnr = SnrDb(input, Aligned(input, ours));
    const double directSnr = SnrDb(input, Aligned(input, direct));
    // Properties go into the XML report, which keeps the measured values visible even when the
    // test passes.
    RecordProperty("snr_ours", std::to_string(oursSnr));
    RecordProperty("snr_direct", std::to_string(directSnr));
    // Measured: identical at 20 ms; joined 20 ms frames against native
    // 40/60 ms frames differ by at most 0.21 dB. Tolerance 1 dB.
    EXPECT_NEAR(oursSnr, directSnr, 1.0);
    // The comparison alone would also pass if both paths were equally bad, so a floor is needed.
    EXPECT_GT(oursSnr, 3.0) << "speech comes through";
}

INSTANTIATE_TEST_SUITE_P(RatesAndPackets, OpusPluginRoundTrip,
                         ::testing::Values(RoundTripCase{"At16kHz20ms", 16000, 1}, RoundTripCase{"At16kHz40ms", 16000, 2},
                                           RoundTripCase{"At16kHz60ms", 16000, 3}, RoundTripCase{"At24kHz20ms", 24000, 1},
                                           RoundTripCase{"At24kHz40ms", 24000, 2}, RoundTripCase{"At24kHz60ms", 24000, 3},
                                           RoundTripCase{"At48kHz20ms", 48000, 1}, RoundTripCase{"At48kHz40ms", 48000, 2},
                                           RoundTripCase{"At48kHz60ms", 48000, 3}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
