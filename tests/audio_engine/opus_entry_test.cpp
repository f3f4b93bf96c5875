/*
 * Checks the VL_ZRT_OPUS encoder and decoder layer, mostly by decoding the same packets with plain
 * libopus and comparing the audio. EncodeAll turns a signal into packets, Decode runs them through
 * the layer, RefDecode makes the library call that should give the same result, and
 * ExpectSameAudio compares the two. Decoders carry state from one call to the next, so the
 * reference must go through the same sequence, concealment included. With delayed FEC on, the
 * layer plays the packet stored by the call before, which is why the packet indices on the two
 * sides of a comparison differ by one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio_engine/codec/opus_entry.h"
#include "common/speech_fixture.h"

namespace {

using dodada_test::MakeSine;
using dodada_test::MakeSpeech;
using dodada_test::SnrDb;

using Packet = std::vector<unsigned char>;
using Pcm = std::vector<int16_t>;

// States from the layer and from libopus must each go back to their own destroy call, so every
// kind has its own deleter type. unique_ptr does not call the deleter on null, so a failed create
// never reaches destroy.
struct EncoderDeleter {
    void operator()(VL_ZRT_OPUS_ENCODER *st) const { VL_ZRT_OPUS_encoder_destroy(st); }
};
struct DecoderDeleter {
    void operator()(VL_ZRT_OPUS_DECODER *st) const { VL_ZRT_OPUS_decoder_destroy(st); }
};
struct RefDecoderDeleter {
    void operator()(OpusDecoder *st) const { opus_decoder_destroy(st); }
};
using Encoder = std::unique_ptr<VL_ZRT_OPUS_ENCODER, EncoderDeleter>;
using Decoder = std::unique_ptr<VL_ZRT_OPUS_DECODER, DecoderDeleter>;
using RefDecoder = std::unique_ptr<OpusDecoder, RefDecoderDeleter>;

// Creation just provides the state; init must come next and the controls after it. The frame
// length has to be set here because the encode call takes no length argument.
Encoder MakeEncoder(int rate, int frameLength, int bitRate, bool fec)
{
    int error = 0;
    Encoder enc(VL_ZRT_OPUS_encoder_create(1, &error));
    // EXPECT is used because the fatal ASSERT forms can't be used in a function that returns a
    // value.
    EXPECT_NE(enc, nullptr);
    EXPECT_EQ(VL_ZRT_OPUS_encoder_init(enc.get(), rate, 1, OPUS_APPLICATION_VOIP), OPUS_OK);
    EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_SET_BITRATE_REQUEST, bitRate), OPUS_OK);
    EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), VL_ZRT_OPUS_SET_FRAME_LENGTH, frameLength), OPUS_OK);
    if (fec) {
        // In-band FEC needs both settings: libopus adds the redundant copy of a frame when the
        // flag is on and the expected loss is above zero.
        EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_SET_INBAND_FEC_REQUEST, 1), OPUS_OK);
        EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, 20), OPUS_OK);
    }
    return enc;
}

Decoder MakeDecoder(int rate)
{
    int error = 0;
    Decoder dec(VL_ZRT_OPUS_decoder_create(1, &error));
    EXPECT_NE(dec, nullptr);
    EXPECT_EQ(VL_ZRT_OPUS_decoder_init(dec.get(), rate, 1), OPUS_OK);
    return dec;
}

RefDecoder MakeRefDecoder(int rate)
{
    int error = 0;
    return RefDecoder(opus_decoder_create(rate, 1, &error));
}

// Encodes consecutive frames of the signal; frameLength samples each.
std::vector<Packet> EncodeAll(VL_ZRT_OPUS_ENCODER *enc, const Pcm &signal, int frameLength, int count,
                              std::vector<uint32_t> *indicators = nullptr)
{
    std::vector<Packet> packets;
    for (int i = 0; i < count; ++i) {
        Packet out(1500);
        uint32_t indicator = 0;
        // frameLength must equal the length set in the encoder, since that setting decides how
        // many samples are read from this pointer; the signal must hold at least count *
        // frameLength samples.
        const int32_t n = VL_ZRT_OPUS_encode(enc, signal.data() + static_cast<size_t>(i) * frameLength, out.data(),
                                             1500, &indicator);
        EXPECT_GT(n, 0);
        // A negative error code would turn into a huge size, so it is clamped to 0 and the packet
        // becomes empty.
        out.resize(static_cast<size_t>(std::max(n, 0)));
        packets.push_back(out);
        if (indicators != nullptr) {
            indicators->push_back(indicator);
        }
    }
    return packets;
}

// A null packet reports a loss. The expected count is passed apart from frameSize because they
// often differ: frameSize is the room offered, while the result is the duration that was actually
// played.
Pcm Decode(VL_ZRT_OPUS_DECODER *dec, const Packet *packet, int frameSize, int lost, int expected)
{
    // 5760 samples are 120 ms at 48 kHz, the longest an Opus packet can last, so every frameSize
    // used here fits.
    Pcm pcm(5760);
    const int n = VL_ZRT_OPUS_decode(dec, packet ? packet->data() : nullptr,
                                     packet ? static_cast<int32_t>(packet->size()) : 0, pcm.data(), frameSize, lost);
    EXPECT_EQ(n, expected);
    pcm.resize(static_cast<size_t>(std::max(n, 0)));
    return pcm;
}

// With a null packet libopus conceals exactly frameSize samples. With fec set to 1 it decodes the
// redundant copy of the previous frame, and frameSize must then be the missing duration rather
// than spare room.
Pcm RefDecode(OpusDecoder *dec, const Packet *packet, int frameSize, int fec)
{
    Pcm pcm(5760);
    const int n = opus_decode(dec, packet ? packet->data() : nullptr, packet ? static_cast<int32_t>(packet->size()) : 0,
                              pcm.data(), frameSize, fec);
    EXPECT_GT(n, 0);
    pcm.resize(static_cast<size_t>(std::max(n, 0)));
    return pcm;
}

// The layer runs the same library calls as the published sequence, so the
// two outputs agree to within rounding (50 dB leaves room for none but
// tiny differences).
void ExpectSameAudio(const Pcm &ours, const Pcm &reference)
{
    // A different length is reported before the samples are compared. The ASSERT leaves just this
    // helper, so the calling test goes on with its next step.
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_GT(SnrDb(reference, ours), 50.0);
}

// The speech is made once for the whole suite and shared by its tests, which copy stretches out of
// it and leave it unchanged.
class OpusEntrySpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        speech16_ = MakeSpeech("The quick brown fox jumps over the lazy dog near the river bank.", 16000);
        speech48_ = MakeSpeech("The quick brown fox jumps over the lazy dog near the river bank.", 48000);
    }
    void SetUp() override
    {
        // A failure here keeps the test body from running. The longest 16 kHz stretch used ends at
        // sample 12000 (4000 skipped plus 8000), so 16000 samples are enough.
        ASSERT_GT(speech16_.size(), 16000u) << "espeak-ng and sox are needed";
    }
    // Speech from a voiced stretch (skip the leading silence).
    static const int16_t *Voiced(const Pcm &speech, int rate) { return speech.data() + rate / 4; }
    static Pcm speech16_;
    static Pcm speech48_;
};
Pcm OpusEntrySpeech::speech16_;
Pcm OpusEntrySpeech::speech48_;

TEST(OpusEntry, SizesAndInitChecks)
{
    EXPECT_EQ(VL_ZRT_OPUS_decoder_get_size(3), -1);
    EXPECT_EQ(VL_ZRT_OPUS_encoder_get_size(0), -1);
    // The layer's state must be larger than the library's because it keeps data of its own, such
    // as the stored packet, beside the Opus decoder.
    EXPECT_GT(VL_ZRT_OPUS_decoder_get_size(1), opus_decoder_get_size(1));
    // The odd start value tells an untouched error from one written as OPUS_OK, which is 0.
    int error = 12345;
    EXPECT_EQ(VL_ZRT_OPUS_decoder_create(3, &error), nullptr);
    EXPECT_EQ(error, OPUS_BAD_ARG);
    error = 12345;
    Decoder dec(VL_ZRT_OPUS_decoder_create(1, &error));
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(error, 12345) << "success leaves the error untouched";
    EXPECT_EQ(VL_ZRT_OPUS_decoder_init(dec.get(), 44100, 1), OPUS_BAD_ARG);
    EXPECT_EQ(VL_ZRT_OPUS_decoder_init(dec.get(), 16000, 3), OPUS_BAD_ARG);
    Pcm pcm(960);
    // Both init calls above failed, so the state is still as create left it.
    EXPECT_EQ(VL_ZRT_OPUS_decode(dec.get(), nullptr, 0, pcm.data(), 320, 1), OPUS_BAD_ARG)
        << "an uninitialised state is refused";
    ASSERT_EQ(VL_ZRT_OPUS_decoder_init(dec.get(), 16000, 1), OPUS_OK);
    EXPECT_EQ(VL_ZRT_OPUS_decode(dec.get(), nullptr, 0, pcm.data(), 0, 1), OPUS_BAD_ARG);
    EXPECT_STREQ(VL_ZRT_OPUS_get_version_string(), "libopus unknown-fixed");
}

TEST(OpusEntry, EncodeFrameLengthComesFromRequest4044)
{
    Encoder enc = MakeEncoder(16000, 320, 20000, false);
    const Pcm input = MakeSine(440, 8000, 16000, 16000);
    Packet out(1500);
    uint32_t indicator = 0;
    // The control accepts a length that isn't valid: 100 samples are 6.25 ms at 16 kHz, no Opus
    // frame size. The refusal comes from the encode call, and the value stays set until it is
    // replaced.
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), VL_ZRT_OPUS_SET_FRAME_LENGTH, 100), OPUS_OK);
    EXPECT_EQ(VL_ZRT_OPUS_encode(enc.get(), input.data(), out.data(), 1500, &indicator), OPUS_BAD_ARG);
    int32_t length = 0;
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl_ptr(enc.get(), VL_ZRT_OPUS_GET_FRAME_LENGTH, &length), OPUS_OK);
    EXPECT_EQ(length, 100);
    // At 16 kHz these are 2.5, 5, 10, 20, 40 and 60 ms. The duration is read back from the packet
    // itself, so the check does not rely on the encoder's own report.
    for (int frame : {40, 80, 160, 320, 640, 960}) {
        ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), VL_ZRT_OPUS_SET_FRAME_LENGTH, frame), OPUS_OK);
        const int32_t n = VL_ZRT_OPUS_encode(enc.get(), input.data(), out.data(), 1500, &indicator);
        ASSERT_GT(n, 0) << frame;
        EXPECT_EQ(opus_packet_get_nb_samples(out.data(), n, 16000), frame);
    }
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), VL_ZRT_OPUS_SET_FRAME_LENGTH, 1280), OPUS_OK);
    EXPECT_EQ(VL_ZRT_OPUS_encode(enc.get(), input.data(), out.data(), 1500, &indicator), OPUS_BAD_ARG)
        << "80 ms is above the layer's 60 ms";
}

TEST(OpusEntry, ControlForms)
{
    Encoder enc = MakeEncoder(16000, 320, 20000, false);
    int32_t value = 0;
    EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(nullptr, OPUS_SET_BITRATE_REQUEST, 20000), OPUS_BAD_ARG);
    // A get needs somewhere to write its answer, so it has to use the pointer form.
    EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_GET_BITRATE_REQUEST, 0), OPUS_BAD_ARG)
        << "a get through the value form";
    EXPECT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), 4999, 0), OPUS_UNIMPLEMENTED);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl_ptr(enc.get(), OPUS_GET_BITRATE_REQUEST, &value), OPUS_OK);
    EXPECT_EQ(value, 20000);
    // A set through the pointer form uses the pointer's value.
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl_ptr(enc.get(), OPUS_SET_COMPLEXITY_REQUEST, reinterpret_cast<void *>(7)),
              OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl_ptr(enc.get(), OPUS_GET_COMPLEXITY_REQUEST, &value), OPUS_OK);
    EXPECT_EQ(value, 7);

    Decoder dec = MakeDecoder(16000);
    EXPECT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), 4045, &value), OPUS_UNIMPLEMENTED);
    // The gain is in 1/256 dB, so -256 is 1 dB quieter. 40000 is refused below because the range
    // ends at 32767.
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), OPUS_SET_GAIN_REQUEST, -256), OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), VL_ZRT_OPUS_GET_GAIN, &value), OPUS_OK);
    EXPECT_EQ(value, -256);
    EXPECT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), OPUS_SET_GAIN_REQUEST, 40000), OPUS_BAD_ARG);
    EXPECT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 2), OPUS_BAD_ARG);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_POSTPROCESS, 1), OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), VL_ZRT_OPUS_GET_DELAYED_FEC, &value), OPUS_OK);
    EXPECT_EQ(value, 1);
    // A reset also clears the layer's own switches, so a caller that resets a decoder in use must
    // turn delayed FEC and post-processing on again.
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), OPUS_RESET_STATE, 0), OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), VL_ZRT_OPUS_GET_DELAYED_FEC, &value), OPUS_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), VL_ZRT_OPUS_GET_POSTPROCESS, &value), OPUS_OK);
    EXPECT_EQ(value, 0);
}

TEST_F(OpusEntrySpeech, DelayedFecInOrderPacketsLagOnePacket)
{
    Encoder enc = MakeEncoder(16000, 320, 20000, true);
    const Pcm signal(Voiced(speech16_, 16000), Voiced(speech16_, 16000) + 320 * 3);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 320, 3);

    Decoder dec = MakeDecoder(16000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    RefDecoder ref = MakeRefDecoder(16000);
    // First call: 60 ms of concealment, then P1, then P2.
    ExpectSameAudio(Decode(dec.get(), &p[0], 960, 0, 960), RefDecode(ref.get(), nullptr, 960, 0));
    // Each call stores its packet and plays the one before: p[1] goes in and the audio of p[0]
    // comes out. The 960 is room for 60 ms; the 320 returned is the packet's own 20 ms. p[2] is
    // still stored when the test ends.
    ExpectSameAudio(Decode(dec.get(), &p[1], 960, 0, 320), RefDecode(ref.get(), &p[0], 960, 0));
    ExpectSameAudio(Decode(dec.get(), &p[2], 960, 0, 320), RefDecode(ref.get(), &p[1], 960, 0));
}

TEST_F(OpusEntrySpeech, DelayedFecRebuildsALostPacketFromTheNext)
{
    Encoder enc = MakeEncoder(16000, 320, 20000, true);
    const Pcm signal(Voiced(speech16_, 16000), Voiced(speech16_, 16000) + 320 * 8);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 320, 8);

    Decoder dec = MakeDecoder(16000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    RefDecoder ref = MakeRefDecoder(16000);
    RefDecoder clean = MakeRefDecoder(16000);
    Pcm cleanOut;
    for (int i = 0; i < 6; ++i) {
        cleanOut = RefDecode(clean.get(), &p[static_cast<size_t>(i)], 960, 0);
    }
    // P1..P4 in order, P5 (index 4) lost, then P6.
    ExpectSameAudio(Decode(dec.get(), &p[0], 960, 0, 960), RefDecode(ref.get(), nullptr, 960, 0));
    for (int i = 1; i < 4; ++i) {
        ExpectSameAudio(Decode(dec.get(), &p[static_cast<size_t>(i)], 960, 0, 320),
                        RefDecode(ref.get(), &p[static_cast<size_t>(i - 1)], 960, 0));
    }
    // The loss call plays the stored p[3] and stores nothing in its place, so the store is empty
    // when the next packet arrives.
    ExpectSameAudio(Decode(dec.get(), nullptr, 320, 1, 320), RefDecode(ref.get(), &p[3], 960, 0));
    // With nothing stored, the layer takes the missing p[4] out of the redundant copy in p[5] and
    // keeps p[5] for the following call. The reference asks for exactly 320 samples because that
    // is the length of the gap.
    const Pcm rebuilt = Decode(dec.get(), &p[5], 960, 0, 320);
    ExpectSameAudio(rebuilt, RefDecode(ref.get(), &p[5], 320, 1));
    // The rebuilt frame is the lost packet's audio, not a guess: it
    // resembles the clean decode of P5 far better than silence does.
    RefDecoder clean2 = MakeRefDecoder(16000);
    Pcm p5;
    // Stops after p[4], so p5 ends up holding the clean audio of the very packet that was lost.
    for (int i = 0; i < 5; ++i) {
        p5 = RefDecode(clean2.get(), &p[static_cast<size_t>(i)], 960, 0);
    }
    // Silence would score 0 dB, its error being as strong as the signal. The bar stays low because
    // the redundant copy is coded more coarsely than the frame itself.
    EXPECT_GT(SnrDb(p5, rebuilt), 3.0);
    // And the stored P6 plays next.
    ExpectSameAudio(Decode(dec.get(), &p[6], 960, 0, 320), RefDecode(ref.get(), &p[5], 960, 0));
}

TEST_F(OpusEntrySpeech, FecCoversThePacketsWholeDuration)
{
    // A 40 ms SILK packet rebuilding a loss: 20 ms of concealment and the
    // FEC frame; the result is the packet's duration, not the room given.
    Encoder enc = MakeEncoder(16000, 640, 20000, true);
    const Pcm signal(Voiced(speech16_, 16000), Voiced(speech16_, 16000) + 640 * 4);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 640, 4);
    Decoder dec = MakeDecoder(16000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    // These three calls give 60 ms of concealment, then p[0], then p[1] in the loss call, which
    // leaves the store empty for p[3].
    Decode(dec.get(), &p[0], 960, 0, 960);
    Decode(dec.get(), &p[1], 960, 0, 640);
    Decode(dec.get(), nullptr, 640, 1, 640);
    // The room is 1920 samples, but the rebuilt stretch must last 640, the 40 ms that p[3] itself
    // lasts. Filling the whole room would play 80 ms too much.
    Decode(dec.get(), &p[3], 1920, 0, 640);
    int32_t duration = 0;
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl_ptr(dec.get(), OPUS_GET_LAST_PACKET_DURATION_REQUEST, &duration), OPUS_OK);
    EXPECT_EQ(duration, 640);
}

TEST_F(OpusEntrySpeech, CeltOnlyPacketsRebuildByConcealment)
{
    // Restricted low delay codes CELT only: FEC decoding conceals the
    // packet's duration instead.
    int error = 0;
    // The encoder is built by hand because MakeEncoder always picks the VoIP application.
    Encoder enc(VL_ZRT_OPUS_encoder_create(1, &error));
    ASSERT_EQ(VL_ZRT_OPUS_encoder_init(enc.get(), 48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY), OPUS_OK);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), VL_ZRT_OPUS_SET_FRAME_LENGTH, 960), OPUS_OK);
    const Pcm signal(Voiced(speech48_, 48000), Voiced(speech48_, 48000) + 960 * 4);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 960, 4);
    // The top five bits of a packet's first byte give its configuration; 16 to 31 are the
    // CELT-only ones, which carry no FEC data.
    ASSERT_GE(p[0][0] >> 3, 16) << "CELT-only configuration";

    Decoder dec = MakeDecoder(48000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    RefDecoder ref = MakeRefDecoder(48000);
    ExpectSameAudio(Decode(dec.get(), &p[0], 2880, 0, 2880), RefDecode(ref.get(), nullptr, 2880, 0));
    // The stored P1 is decoded with the stored frame size.
    ExpectSameAudio(Decode(dec.get(), nullptr, 960, 1, 960), RefDecode(ref.get(), &p[0], 2880, 0));
    // p[1] was lost and p[2] finds the store empty. It has no FEC data to offer, so 960 samples
    // are concealed, the duration of p[2] and not the 2880 of room.
    ExpectSameAudio(Decode(dec.get(), &p[2], 2880, 0, 960), RefDecode(ref.get(), nullptr, 960, 0));
}

TEST_F(OpusEntrySpeech, DelayedFecKeepsPacketsAboveNineHundredSixtyBytes)
{
    // 60 ms at 256 kbit/s would take about 1920 bytes, so the 1500 bytes EncodeAll offers are the
    // limit, and the packets come out large but still storable.
    Encoder enc = MakeEncoder(48000, 2880, 256000, false);
    const Pcm signal(Voiced(speech48_, 48000), Voiced(speech48_, 48000) + 2880 * 2);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 2880, 2);
    ASSERT_GT(p[0].size(), 960u);

    Decoder dec = MakeDecoder(48000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(dec.get(), VL_ZRT_OPUS_SET_DELAYED_FEC, 1), OPUS_OK);
    RefDecoder ref = MakeRefDecoder(48000);
    ExpectSameAudio(Decode(dec.get(), &p[0], 2880, 0, 2880), RefDecode(ref.get(), nullptr, 2880, 0));
    ExpectSameAudio(Decode(dec.get(), &p[1], 2880, 0, 2880), RefDecode(ref.get(), &p[0], 2880, 0));

    // Above the engine's 1500-byte limit nothing is stored (and nothing
    // written past the store): that packet's time is concealed.
    Packet oversized(2000, 0x55);
    // The oversized packet still triggers playback of the stored p[1]; it just isn't kept itself.
    ExpectSameAudio(Decode(dec.get(), &oversized, 2880, 0, 2880), RefDecode(ref.get(), &p[1], 2880, 0));
    ExpectSameAudio(Decode(dec.get(), &p[1], 2880, 0, 2880), RefDecode(ref.get(), nullptr, 2880, 0));
}

TEST(OpusEntry, DtxAtHighRatesIsOnlyStored)
{
    const Pcm silence(960 * 100, 0);
    for (int rate : {16000, 48000}) {
        Encoder enc = MakeEncoder(rate, rate / 50, rate == 48000 ? 32000 : 20000, false);
        ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_SET_DTX_REQUEST, 1), OPUS_OK);
        int32_t dtx = 0;
        ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl_ptr(enc.get(), OPUS_GET_DTX_REQUEST, &dtx), OPUS_OK);
        // The setting reads back as 1 at both rates, though it has an effect at just one of them,
        // so a caller can't tell from the control whether DTX is active.
        EXPECT_EQ(dtx, 1) << rate;
        std::vector<uint32_t> indicators;
        const std::vector<Packet> packets = EncodeAll(enc.get(), silence, rate / 50, 50, &indicators);
        size_t tiny = 0;
        for (const Packet &packet : packets) {
            // Packets of one or two bytes carry no coded audio and mark the frames that DTX leaves
            // out. The first silent frames are still coded in full, so the check below asks for
            // more than 30 of 50 and not for all.
            tiny += packet.size() <= 2 ? 1 : 0;
        }
        if (rate == 48000) {
            EXPECT_EQ(tiny, 0u) << "frames stay coded at 48 kHz";
            EXPECT_EQ(indicators.back(), 0u);
        } else {
            EXPECT_GT(tiny, 30u) << "discontinuous transmission at 16 kHz";
            EXPECT_EQ(indicators.back(), 2u) << "a frame coded while in DTX";
        }
    }
}

TEST_F(OpusEntrySpeech, FrameIndicatorMarksSilenceAndModeChanges)
{
    Encoder enc = MakeEncoder(16000, 320, 20000, false);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), OPUS_SET_DTX_REQUEST, 1), OPUS_OK);
    // Half a second of speech, then silence.
    Pcm signal(Voiced(speech16_, 16000), Voiced(speech16_, 16000) + 8000);
    // The added zeros make 16000 samples: frames 0 to 24 are speech and 25 to 49 are silence.
    signal.resize(16000, 0);
    std::vector<uint32_t> indicators;
    EncodeAll(enc.get(), signal, 320, 50, &indicators);
    int speechActive = 0;
    // Frame 0 is left out, and 16 of the remaining 24 are enough, since speech has short pauses
    // that may be marked.
    for (int i = 1; i < 25; ++i) {
        speechActive += indicators[static_cast<size_t>(i)] == 0 ? 1 : 0;
    }
    EXPECT_GT(speechActive, 15) << "voiced frames read 0";
    EXPECT_EQ(indicators.back(), 2u);

    // A forced change of coding mode marks the frame that changes.
    Encoder wide = MakeEncoder(48000, 960, 32000, false);
    const Pcm tone = MakeSine(300, 8000, 48000, 960 * 6);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(wide.get(), 11002, 1000), OPUS_OK);  // SILK only
    std::vector<uint32_t> marks;
    // Both runs append to marks, so entries 0 to 2 belong to the SILK run and 3 onwards to the
    // CELT run.
    EncodeAll(wide.get(), tone, 960, 3, &marks);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(wide.get(), 11002, 1002), OPUS_OK);  // CELT only
    // EncodeAll starts at the beginning of what it is given, so the tone is cut at frame 3 to
    // continue without a jump.
    const std::vector<Packet> celt = EncodeAll(wide.get(), Pcm(tone.begin() + 960 * 3, tone.end()), 960, 3, &marks);
    ASSERT_GE(celt.back()[0] >> 3, 16);
    EXPECT_EQ(marks[1], 0u);
    EXPECT_EQ(marks[2], 0u);
    size_t firstCelt = 3;
    // The switch may take effect later than the first frame after the request, so the first CELT
    // packet is searched for. marks[k] belongs to celt[k - 3], the first three marks having come
    // from the earlier run.
    while (firstCelt < marks.size() && (celt[firstCelt - 3][0] >> 3) < 16) {
        ++firstCelt;
    }
    ASSERT_LT(firstCelt, marks.size());
    EXPECT_EQ(marks[firstCelt], 1u);
    EXPECT_EQ(marks.back(), 0u);
}

TEST_F(OpusEntrySpeech, PostProcessingPassesGoodFramesAndFillsLostOnes)
{
    Encoder enc = MakeEncoder(48000, 960, 32000, false);
    ASSERT_EQ(VL_ZRT_OPUS_encoder_ctl(enc.get(), 11002, 1002), OPUS_OK);  // CELT only
    const Pcm signal(Voiced(speech48_, 48000), Voiced(speech48_, 48000) + 960 * 6);
    const std::vector<Packet> p = EncodeAll(enc.get(), signal, 960, 6);

    Decoder plain = MakeDecoder(48000);
    Decoder post = MakeDecoder(48000);
    ASSERT_EQ(VL_ZRT_OPUS_decoder_ctl(post.get(), VL_ZRT_OPUS_SET_POSTPROCESS, 1), OPUS_OK);
    Pcm last;
    for (int i = 0; i < 5; ++i) {
        last = Decode(plain.get(), &p[static_cast<size_t>(i)], 2880, 0, 960);
        // Delayed FEC is off in both decoders, so each packet is played at once and the outputs
        // line up frame by frame.
        ExpectSameAudio(Decode(post.get(), &p[static_cast<size_t>(i)], 2880, 0, 960), last);
    }
    // After a CELT-only frame at 48 kHz the stage builds the lost frame
    // from its history: the last pitch period (2.5..15 ms) repeated at full
    // level for the first lost frame.
    const Pcm lost = Decode(post.get(), nullptr, 960, 1, 960);
    bool repeatsAPeriod = false;
    // At 48 kHz, 120 to 720 samples are the 2.5 to 15 ms in which the pitch period can lie.
    for (int period = 120; period <= 720 && !repeatsAPeriod; ++period) {
        bool match = true;
        for (int i = 0; i < 960 && match; ++i) {
            // The last period of the good frame is repeated from its start. With a period of 120,
            // samples 0 to 119 match last[840] to last[959], and sample 120 is last[840] again.
            // The match is exact, so any fading in the first lost frame would fail it.
            match = lost[static_cast<size_t>(i)] == last[static_cast<size_t>(960 - period + i % period)];
        }
        repeatsAPeriod = match;
    }
    EXPECT_TRUE(repeatsAPeriod);
    // A silent tail in the last good frame would also pass the period search, so silence is ruled
    // out separately.
    EXPECT_NE(lost, Pcm(960, 0)) << "not silence";
    // Good frames after the loss pass through unchanged in length.
    Decode(post.get(), &p[5], 2880, 0, 960);
}

}  // namespace
