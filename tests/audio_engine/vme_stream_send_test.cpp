// Send stream over the real Opus module: packets per frames, packing of
// several frames, the frame store limit, rate changes, timestamp scaling,
// talk-spurt ends, telephone events and the argument checks.
#include <gtest/gtest.h>

#include <opus/opus.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/stream/vme_stream_send.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "vme_hook_log.h"
#include "audio_engine/vme_ops.h"

namespace {

// Holds copies of a packet's fields and payload, so tests can inspect them after Drain has given
// the packet back to the pool.
struct Sent {
    uint8_t marker;
    uint8_t pt;
    uint16_t seq;
    uint32_t ts;
    std::vector<uint8_t> payload;
};

// Encode lengths and frame kinds as the module produced them; a frame kind
// can be forced for one frame.
std::vector<int32_t> g_encodedLengths;
// Zero-based index among the successful encodes recorded since SetUp. The value -1 never equals a
// vector size, so no frame is forced.
int g_forceKindAt = -1;
uint32_t g_forcedKind = 0;
// The table the encoder came with. RecordingEncode calls through it, so UseEncoder sets it before
// installing the wrapper.
const VME_CODEC_OPS_STRU *g_realOps = nullptr;

// Stands in for the encoder's encode entry: the real encoder does the work, then the result is
// logged and, for one chosen frame, its kind is overwritten before the stream sees it.
int32_t RecordingEncode(void *instance, VME_CODEC_ENCODE_STRU *record)
{
    int32_t ret = g_realOps->encode(instance, record);
    if (ret == 0) {
        // The size is read before push_back, so it is the index of the frame just encoded: with
        // g_forceKindAt = 1 the second successful encode matches.
        if (static_cast<int>(g_encodedLengths.size()) == g_forceKindAt) {
            record->frameIndicator = g_forcedKind;
        }
        g_encodedLengths.push_back(record->outputLength);
    }
    return ret;
}

class StreamSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The codecs must be registered before a test sets an encoder, and the session must exist
        // before the stream that is created on it.
        ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0U);
        void *field = nullptr;
        ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(&field), 0U);
        ASSERT_EQ(GenerateCNAME(&session_, 0, 0xABCDEF01), 0U);
        ASSERT_EQ(VME_PacketPool_Create(&pool_, 30), 0);
        ASSERT_EQ(VME_StreamSend_Create(&stream_, session_, 0), 0U);
        g_encodedLengths.clear();
        g_forceKindAt = -1;
    }
    void TearDown() override
    {
        // Teardown runs against the order of creation, the stream going before the session it was
        // created on.
        VME_StreamSend_Destroy(stream_);
        VME_PacketPool_Destroy(pool_);
        VME_Rtp_SessionDestroy(session_);
        (void)VME_Codec_Mgr_Delete();
        // The count is absolute, so it comes last. A test that creates further streams must
        // destroy them itself or this check fails.
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }

    // The packet size is in samples at the given rate, so 20 ms is 960 at 48000 but 320 at 16000.
    static VME_CODEC_PARAMS_STRU Opus(int32_t rate, int32_t packetSamples)
    {
        VME_CODEC_PARAMS_STRU codec {};
        (void)snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", "opus");
        codec.iPayloadType = 112;
        codec.iSampleFreq = rate;
        codec.iChannels = 1;
        codec.iRate = 9;  // the highest bit-rate level of the rate
        codec.iPacketSize = packetSamples;
        return codec;
    }
    // Sets the encoder and applies it with one frame of silence... kept
    // out of the packets: the buffers are cleared after it.
    void UseEncoder(int32_t rate, int32_t packetSamples, bool recordEncodes = true)
    {
        VME_CODEC_PARAMS_STRU codec = Opus(rate, packetSamples);
        // A failed ASSERT here leaves only this helper; the test body goes on without the encoder
        // it asked for.
        ASSERT_EQ(VME_Stream_SetEncoder(stream_, &codec, nullptr), 0U);
        rate_ = rate;
        // SetEncoder leaves the change pending, and the next put applies it. The code below reads
        // pstEncoder, so this put has to come first.
        ASSERT_EQ(Put(), 0U);
        VME_StreamSend_ClearBuffers(stream_);
        // The tone starts again at sample 0, so sample positions and regenerated samples in the
        // tests can be counted from the start.
        position_ = 0;
        if (recordEncodes) {
            g_realOps = stream_->pstEncoder->ops;
            // The table is copied so that only this stream's encoder is wrapped and a test can
            // alter entries. The encoder keeps pointing at ops_, a fixture member, which outlives
            // the stream destroyed in TearDown.
            ops_ = *g_realOps;
            ops_.encode = RecordingEncode;
            stream_->pstEncoder->ops = &ops_;
        }
    }
    // The next 10 ms of a 440 Hz tone at the current rate, held in pcm.
    VME_AUDIO_FRAME_STRU NextTone(std::vector<int16_t> &pcm)
    {
        // 10 ms is 480 samples at 48000 and 160 at 16000.
        const int32_t samples = rate_ / 100;
        pcm.resize(static_cast<size_t>(samples));
        for (int32_t i = 0; i < samples; ++i) {
            // The phase comes from the running position, so consecutive frames join into one sine
            // without a jump at the border.
            pcm[static_cast<size_t>(i)] = static_cast<int16_t>(
                8000 * std::sin(2 * M_PI * 440 * static_cast<double>(position_ + i) / rate_));
        }
        // The frame points into the caller's pcm, which must stay alive and unresized while the
        // frame is used. Two bytes per mono sample give the byte count.
        VME_AUDIO_FRAME_STRU frame {pcm.data(), samples * 2, rate_, 16, 1, position_, 0, 0, 0};
        // The position counts samples and is not rescaled when a test changes rate_.
        position_ += samples;
        return frame;
    }
    uint32_t Put()
    {
        std::vector<int16_t> pcm;
        VME_AUDIO_FRAME_STRU frame = NextTone(pcm);
        return VME_Stream_PutFrame(stream_, &frame, 0);
    }
    // Runs the send path in steps of 10 ms, one put and one packet request each. A request returns
    // 0 also when no packet is due yet, so the packets are counted from the pool at the end.
    std::vector<Sent> Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(Put(), 0U);
            EXPECT_EQ(VME_Stream_GetRtpPacket(stream_, pool_, 0), 0U);
        }
        return Drain();
    }
    std::vector<Sent> Drain()
    {
        std::vector<Sent> sent;
        VME_PACKET_STRU *packet = nullptr;
        // A non-zero result ends the loop: the pool has no further packet to hand out.
        while (VME_PacketPool_GetPack(pool_, &packet) == 0) {
            // This refers into the packet, so the fields and payload bytes are copied out before
            // FreePack.
            const VME_RTP_FIELDS_STRU &rtp = packet->u.stRtp;
            sent.push_back({rtp.ucMarker, rtp.ucPayloadType, rtp.usSeq, rtp.uiTimeStamp,
                            std::vector<uint8_t>(rtp.pucPayload, rtp.pucPayload + rtp.uiPayloadLen)});
            VME_PacketPool_FreePack(packet);
        }
        return sent;
    }

    VME_RTP_SESSION_STRU *session_ = nullptr;
    VME_PacketPool *pool_ = nullptr;
    VME_STREAM_SEND_STRU *stream_ = nullptr;
    VME_CODEC_OPS_STRU ops_ {};
    // The rate of the generated tone. Tests may set it apart from the encoder's rate to feed PCM
    // that does not fit.
    int32_t rate_ = 48000;
    int32_t position_ = 0;
};

TEST_F(StreamSendTest, TwentyMsOpusAt48kGivesOnePacketPerTwoFrames)
{
    UseEncoder(48000, 960);
    // One put is 480 samples, half of the 960 a packet needs; the second put completes it.
    EXPECT_TRUE(Frames(1).empty());
    std::vector<Sent> sent = Frames(1);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].pt, 112);
    EXPECT_EQ(opus_packet_get_nb_samples(sent[0].payload.data(), static_cast<int32_t>(sent[0].payload.size()), 48000),
              960);
    // Four more puts are 1920 samples, so two packets leave and no remainder is carried over.
    EXPECT_EQ(Frames(4).size(), 2U);
}

TEST_F(StreamSendTest, SixtyMsPacketsCarryThreeRepacketizedFrames)
{
    UseEncoder(48000, 2880);
    // Six puts of 480 samples make 2880, which is three 20 ms encoder frames and exactly one
    // packet.
    std::vector<Sent> sent = Frames(6);
    ASSERT_EQ(sent.size(), 1U);
    const uint8_t *data = sent[0].payload.data();
    const int32_t length = static_cast<int32_t>(sent[0].payload.size());
    EXPECT_EQ(opus_packet_get_nb_frames(data, length), 3);
    EXPECT_EQ(opus_packet_get_nb_samples(data, length, 48000), 2880);
}

TEST_F(StreamSendTest, WithoutARepacketizerTheFramesGoBackToBack)
{
    UseEncoder(48000, 2880);
    // This reaches the stream because UseEncoder has pointed the encoder at ops_; with
    // recordEncodes false it would have no effect.
    ops_.pack = nullptr;
    std::vector<Sent> sent = Frames(6);
    ASSERT_EQ(sent.size(), 1U);
    ASSERT_EQ(g_encodedLengths.size(), 3U);
    // With no pack entry the payload is the plain concatenation, without added framing bytes, so
    // its size is the sum of the three recorded lengths.
    EXPECT_EQ(sent[0].payload.size(),
              static_cast<size_t>(g_encodedLengths[0] + g_encodedLengths[1] + g_encodedLengths[2]));
    // The first frame stands alone at the start as a whole Opus packet.
    EXPECT_EQ(opus_packet_get_nb_samples(sent[0].payload.data(), g_encodedLengths[0], 48000), 960);
}

TEST_F(StreamSendTest, TwentyFifthStoredFrameIsNotStored)
{
    UseEncoder(48000, 960);
    stream_->lSamplesPerPacket = 30 * 960;  // a packet longer than the store
    // 50 puts of 480 samples are 24000, or 25 encoder frames of 960. A packet would need 28800, so
    // none falls due.
    EXPECT_TRUE(Frames(50).empty());
    EXPECT_EQ(stream_->lFrameCount, VME_SEND_FRAMES);
    // The 25th frame was still encoded; it is just not added to the full store, so the encode
    // count runs one ahead of the frame count.
    EXPECT_EQ(g_encodedLengths.size(), 25U);
}

TEST_F(StreamSendTest, PcmOfAnotherRateIsDroppedAndARateChangeClearsTheBuffer)
{
    UseEncoder(48000, 960);
    // Changes the generated PCM only; the encoder stays at 48000. The put reports success although
    // the frame is dropped.
    rate_ = 16000;
    EXPECT_EQ(Put(), 0U);
    EXPECT_EQ(stream_->lBufferedSamples, 0);
    rate_ = 48000;
    EXPECT_EQ(Put(), 0U);
    // One matching 10 ms frame stays buffered, giving the rate change below something to clear.
    EXPECT_EQ(stream_->lBufferedSamples, 480);
    VME_CODEC_PARAMS_STRU codec = Opus(16000, 320);
    ASSERT_EQ(VME_Stream_SetEncoder(stream_, &codec, nullptr), 0U);
    EXPECT_EQ(stream_->lBufferedSamples, 0);
    // The new encoder is pending until a put applies it; no put follows here.
    EXPECT_EQ(stream_->uiChangeState, 1U);
}

struct TsCase {
    const char *name;
    uint32_t format;
    // Expected timestamp distance between consecutive 20 ms packets: 320 units at 16000, 960 at
    // 48000.
    uint32_t step;
};

// The base is already a gtest Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StreamSendTs : public StreamSendTest, public ::testing::WithParamInterface<TsCase> {};

TEST_P(StreamSendTs, OpusTimestampsScaleTo48kInFormatOne)
{
    UseEncoder(16000, 320);
    VME_StreamSend_SetTsFormat(stream_, GetParam().format);
    std::vector<Sent> sent = Frames(6);
    ASSERT_EQ(sent.size(), 3U);
    // Only differences are compared, so the first timestamp may have any value, and unsigned
    // subtraction holds across a wrap.
    EXPECT_EQ(sent[1].ts - sent[0].ts, GetParam().step);
    EXPECT_EQ(sent[2].ts - sent[1].ts, GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamSendTs,
                         ::testing::Values(TsCase {"EncoderRate", 0, 320}, TsCase {"Scaled48k", 1, 960}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamSendTest, LastFrameBeforeSilenceGoesAtOnceAndTheNextSpurtHasTheMarker)
{
    UseEncoder(48000, 2880);
    // The put inside UseEncoder ran before the wrapper was installed, so index 0 is the first
    // frame of this test and index 1 the second.
    g_forceKindAt = 1;  // the second frame ends the talk spurt
    g_forcedKind = VME_FRAME_LAST_BEFORE_SILENCE;
    // Four puts give two encoder frames, 1920 samples. The packet leaves short of its 2880 because
    // the second frame is marked as the last before silence.
    std::vector<Sent> sent = Frames(4);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(opus_packet_get_nb_samples(sent[0].payload.data(), static_cast<int32_t>(sent[0].payload.size()), 48000),
              1920);
    // The forced index has passed, so these three frames keep their real kind and fill a normal 60
    // ms packet.
    sent = Frames(6);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].marker, 1);
}

TEST_F(StreamSendTest, TelephoneEventSendsOnePayloadPerPacketTimeAndTheEndThreeTimes)
{
    UseEncoder(16000, 320, false);
    VME_TEL_EVENT_REQ_STRU params {100, 10};
    ASSERT_EQ(VME_StreamSend_SetEventParams(stream_, &params), 0U);
    ASSERT_EQ(VME_StreamSend_SendEventDigit(stream_, 5), 0U);
    std::vector<Sent> sent = Frames(20);
    std::vector<Sent> events;
    for (const Sent &s : sent) {
        // No event payload type has been set, so the events use the default of 101 while speech
        // goes out as 112.
        if (s.pt == 101) {
            events.push_back(s);
        }
    }
    // 100 ms of event in 20 ms packets gives durations of 320, 640, 960, 1280 and 1600 units at
    // 16000.
    ASSERT_EQ(events.size(), 8U);  // five growing durations, the end three times
    for (size_t i = 0; i < events.size(); ++i) {
        // The packets of one event share the timestamp of its start; the duration field is what
        // advances.
        EXPECT_EQ(events[i].ts, events[0].ts) << i;
        ASSERT_EQ(events[i].payload.size(), 4U);
        EXPECT_EQ(events[i].payload[0], 5);
        // In the telephone-event format the low six bits of the second byte are the volume and the
        // top bit, tested below, marks the end.
        EXPECT_EQ(events[i].payload[1] & 0x3F, 10);
    }
    EXPECT_EQ(events[0].marker, 1);
    EXPECT_EQ(events[1].marker, 0);
    // The duration is 16 bits in network byte order: 100 ms x 16 units per ms = 1600.
    EXPECT_EQ((events[4].payload[2] << 8) | events[4].payload[3], 1600);
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_EQ(events[i].payload[1] & 0x80, 0x80) << i;
        EXPECT_EQ((events[i].payload[2] << 8) | events[i].payload[3], 1600);
    }
    EXPECT_EQ(events[5].seq, static_cast<uint16_t>(events[4].seq + 1));
    EXPECT_EQ(events[6].seq, static_cast<uint16_t>(events[5].seq + 1));
    // The first two end packets take new sequence numbers; the third is expected to repeat the
    // number of the second.
    EXPECT_EQ(events[7].seq, events[6].seq);
}

// Power of one frequency in a block (Goertzel).
double Power(const int16_t *samples, int32_t count, double frequency, int32_t rate)
{
    // The recurrence needs one cosine for the whole block, which makes testing a single frequency
    // cheap compared with a full transform.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double previous = 0;
    double before = 0;
    for (int32_t i = 0; i < count; ++i) {
        double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    // The result is not normalised: a sine of amplitude A over N samples gives about (A x N / 2)
    // squared. Compare only blocks of equal length, or scale the expectation.
    return previous * previous + before * before - coefficient * previous * before;
}

TEST_F(StreamSendTest, InbandDigitReplacesTheCapturedAudioWithItsTone)
{
    UseEncoder(16000, 320, false);
    // 30 ms of the captured 440 Hz tone, then 30 ms while digit 1 plays.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Put(), 0U);
    }
    // Three puts of 160 samples fill the 480 read here. 697 Hz is not in the input, so this value
    // is the leakage floor the digit must clear by a factor of 100.
    const double capturedLow = Power(stream_->asPcm, 480, 697, 16000);
    const double captured440 = Power(stream_->asPcm, 480, 440, 16000);
    // Empties the buffer so the next three puts again land at the start of asPcm.
    VME_StreamSend_ClearBuffers(stream_);
    ASSERT_EQ(VME_StreamSend_SendInbandDigit(stream_, 1), 0U);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Put(), 0U);
    }
    // Digit 1 is 697 Hz and 1209 Hz; the 440 Hz input is gone.
    EXPECT_GT(Power(stream_->asPcm, 480, 697, 16000), 100 * capturedLow);
    // 1000 Hz belongs neither to the digit nor to the input and serves as the reference level.
    EXPECT_GT(Power(stream_->asPcm, 480, 1209, 16000), 100 * Power(stream_->asPcm, 480, 1000, 16000));
    EXPECT_LT(Power(stream_->asPcm, 480, 440, 16000), captured440 / 100);
    // After the tone (120 ms) and its pause (120 ms) the captured audio is back.
    for (int i = 0; i < 21; ++i) {
        // Cleared on each pass so that the PCM does not pile up; no packet is requested in this
        // test.
        VME_StreamSend_ClearBuffers(stream_);
        ASSERT_EQ(Put(), 0U);
    }
    VME_StreamSend_ClearBuffers(stream_);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Put(), 0U);
    }
    // The block starts 27 puts, or 118.8 tone cycles, after the first one and holds 13.2 cycles,
    // so its phase differs and the power matches only approximately.
    EXPECT_NEAR(Power(stream_->asPcm, 480, 440, 16000), captured440, captured440 / 10);
    VME_DTMF_SETTINGS_STRU bad {30, 120, 10};
    EXPECT_EQ(VME_StreamSend_SetToneParams(stream_, &bad), VME_SEND_ERR_PARAM);
    EXPECT_EQ(VME_StreamSend_SendInbandDigit(stream_, 16), VME_SEND_ERR_PARAM);
}

TEST_F(StreamSendTest, ArgumentAndStateChecks)
{
    EXPECT_EQ(VME_Stream_SetEncoder(stream_, nullptr, nullptr), VME_SEND_ERR_ARGS);
    VME_ENC_MODE_STRU options {{1, 0}};
    // Options alone are refused: the codec record is required even if the caller wants to change
    // just the mode.
    EXPECT_EQ(VME_Stream_SetEncoder(stream_, nullptr, &options), VME_SEND_ERR_ARGS);
    // The refused calls above left no encoder behind.
    EXPECT_EQ(Put(), VME_SEND_ERR_NO_ENCODER);
    VME_CODEC_PARAMS_STRU unknown = Opus(48000, 960);
    (void)snprintf(unknown.cCodecName, sizeof(unknown.cCodecName), "%s", "nosuch");
    EXPECT_EQ(VME_Stream_SetEncoder(stream_, &unknown, nullptr), VME_SEND_ERR_NOT_REGISTERED);
    // 1000 samples at 48000 are not a whole number of 960-sample frames.
    VME_CODEC_PARAMS_STRU badPacket = Opus(48000, 1000);
    EXPECT_EQ(VME_Stream_SetEncoder(stream_, &badPacket, nullptr), VME_SEND_ERR_PARAM);
    VME_CODEC_PARAMS_STRU codec {};
    EXPECT_EQ(VME_Stream_GetEncoder(stream_, &codec, nullptr), VME_SEND_ERR_NO_ENCODER);
    // 95 lies just below 96, where the dynamic RTP payload types begin.
    EXPECT_EQ(VME_StreamSend_SetEventPt(stream_, 95), VME_SEND_ERR_PARAM);
    EXPECT_EQ(VME_StreamSend_SetEventPt(stream_, 100), 0U);
    EXPECT_EQ(VME_StreamSend_SendEventDigit(stream_, 16), VME_SEND_ERR_PARAM);
    for (int i = 0; i < VME_SEND_DIGITS; ++i) {
        // Each of these must succeed, which also shows that the refused digit 16 above took no
        // place in the queue.
        ASSERT_EQ(VME_StreamSend_SendEventDigit(stream_, 1), 0U);
    }
    EXPECT_EQ(VME_StreamSend_SendEventDigit(stream_, 1), VME_SEND_ERR_QUEUE_FULL);
    // The volume field has six bits, so 63 is the largest value and 64 the first refused.
    VME_TEL_EVENT_REQ_STRU loud {100, 64};
    EXPECT_EQ(VME_StreamSend_SetEventParams(stream_, &loud), VME_SEND_ERR_PARAM);
}

struct Hooked {
    int32_t point;
    int32_t rate;
    int32_t channels;
    std::vector<int16_t> samples;
};
// The hook is a plain function pointer without a context argument, so its record has to be global.
std::vector<Hooked> g_hooked;

void RecordHook(int32_t, int32_t point, const VME_AUDIO_FRAME_STRU *frame)
{
    if (point != VME_HOOK_POINT_RECORD) {
        return;  // the encoder input passes its own point
    }
    const auto *data = static_cast<const int16_t *>(frame->pData);
    // The samples are copied because the frame is only borrowed for the call. iBytes / 2 counts
    // 16-bit values over all channels, not samples per channel.
    g_hooked.push_back({point, frame->iFrequency, frame->iChannels,
                        std::vector<int16_t>(data, data + frame->iBytes / 2)});
}

class StreamSendRecord : public StreamSendTest {
protected:
    void SetUp() override
    {
        StreamSendTest::SetUp();
        g_hooked.clear();
        VME_ENGINE_OPS_STRU ops {};
        ops.pfnHookDeliver = RecordHook;
        VME_Ops_Set(&ops);
    }
    void TearDown() override
    {
        // The record parameters and the ops table are not tied to a stream, so they must be reset
        // or they would carry over into later tests.
        VmeStreamSendClearRecordFrameParam();
        VME_Ops_Set(nullptr);
        StreamSendTest::TearDown();
    }
    // One captured 10 ms frame of 440 Hz at the encoder rate through the hook.
    uint32_t Through(std::vector<VME_AUDIO_FRAME_STRU> &outs)
    {
        std::vector<int16_t> pcm;
        VME_AUDIO_FRAME_STRU frame = NextTone(pcm);
        VME_AUDIO_FRAME_STRU out[VME_SEND_RECORD_FRAMES] {};
        // Stays 0 when the callback is not ready, so a failed call adds nothing to outs or
        // output_.
        int32_t count = 0;
        uint32_t ret = StreamSendRecordCallBackProc(stream_, &frame, out, &count);
        for (int32_t i = 0; i < count; ++i) {
            // Only the frame header is kept here. The samples are copied to output_ at once, so
            // tests should read them there and not through pData.
            outs.push_back(out[i]);
            const auto *data = static_cast<const int16_t *>(out[i].pData);
            output_.insert(output_.end(), data, data + out[i].iBytes / 2);
        }
        return ret;
    }
    std::vector<int16_t> output_;
};

TEST_F(StreamSendRecord, Stereo48kChunksForTheHookAndEncoderFramesBack)
{
    // The chunk size counts values of both channels: 960 is 480 stereo samples, or 10 ms. Each
    // captured frame therefore gives one hook call.
    ASSERT_EQ(VmeStreamSendSetRecordFrameParam(48000, 2, 0, 960), 0U);
    UseEncoder(16000, 320, false);
    std::vector<VME_AUDIO_FRAME_STRU> outs;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Through(outs), 0U) << i;
    }
    ASSERT_EQ(g_hooked.size(), 30U);
    for (const Hooked &h : g_hooked) {
        EXPECT_EQ(h.point, VME_HOOK_POINT_RECORD);
        EXPECT_EQ(h.rate, 48000);
        EXPECT_EQ(h.channels, 2);
        ASSERT_EQ(h.samples.size(), 960U);
        // Values 100 and 101 are the left and right value of stereo sample 50.
        EXPECT_EQ(h.samples[100], h.samples[101]);  // the mono frame doubled
    }
    ASSERT_EQ(outs.size(), 30U);
    EXPECT_EQ(outs[0].iFrequency, 16000);
    // 10 ms at 16000 is 160 mono samples of two bytes.
    EXPECT_EQ(outs[0].iBytes, 320);
    EXPECT_EQ(outs[5].iSamplePos, 5 * 160);
    // The tone survives both conversions: measured at 1.00 of the input
    // power once the resamplers have settled; 0.7 .. 1.3 leaves a margin.
    const double in = 8000.0 * 8000.0 * 1600 * 1600 / 4;
    // Skips the first 100 ms, where the resamplers settle. The 1600 samples measured hold exactly
    // 44 cycles of 440 Hz, so the closed formula for the input power applies.
    const double got = Power(output_.data() + 1600, 1600, 440, 16000);
    EXPECT_GT(got, 0.7 * in);
    EXPECT_LT(got, 1.3 * in);
}

TEST_F(StreamSendRecord, ChunksLongerThanAFrameWaitForTheirData)
{
    ASSERT_EQ(VmeStreamSendSetRecordFrameParam(48000, 2, 0, 1920), 0U);
    UseEncoder(16000, 320, false);
    std::vector<VME_AUDIO_FRAME_STRU> outs;
    // 1920 values are 20 ms of stereo, so the first 10 ms frame is only held back: no hook call,
    // no output.
    EXPECT_EQ(Through(outs), VME_SEND_ERR_NOT_READY);
    EXPECT_TRUE(g_hooked.empty());
    EXPECT_EQ(Through(outs), 0U);
    EXPECT_EQ(g_hooked.size(), 1U);
    // The second frame completes the chunk, and its 20 ms come back as two encoder frames of 10
    // ms.
    EXPECT_EQ(outs.size(), 2U);
}

TEST_F(StreamSendRecord, WithoutParametersTheFramePassesThrough)
{
    UseEncoder(16000, 320, false);
    std::vector<VME_AUDIO_FRAME_STRU> outs;
    EXPECT_EQ(Through(outs), 0U);
    ASSERT_EQ(outs.size(), 1U);
    EXPECT_EQ(outs[0].iFrequency, 16000);
    ASSERT_EQ(g_hooked.size(), 1U);
    // The hook still sees the frame, at its own rate, since no record format was set to convert
    // to.
    EXPECT_EQ(g_hooked[0].rate, 16000);
}

struct RecordParamCase {
    const char *name;
    int32_t rate;
    int32_t channels;
    int32_t samples;
};

// Refusal depends on the arguments alone, so these cases need neither a stream nor the codec
// setup.
class StreamSendRecordParams : public ::testing::TestWithParam<RecordParamCase> {};

TEST_P(StreamSendRecordParams, UnsupportedParametersAreRefused)
{
    const RecordParamCase &c = GetParam();
    EXPECT_EQ(VmeStreamSendSetRecordFrameParam(c.rate, c.channels, 0, c.samples), VME_SEND_ERR_PARAM);
}

INSTANTIATE_TEST_SUITE_P(Params, StreamSendRecordParams,
                         ::testing::Values(RecordParamCase {"Rate22050", 22050, 1, 441},
                                           RecordParamCase {"ThreeChannels", 48000, 3, 960},
                                           RecordParamCase {"ChunkTooSmall", 48000, 2, 639},
                                           RecordParamCase {"ChunkTooLarge", 48000, 2, 5761}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamSendTest, LayeredRoundSendsHighMiddleAndBasePayloadsInOnePacket)
{
    // The layer sizes travel in the RTP header extension, so it must be on before the packet is
    // built.
    VME_Rtp_SetExtensionEnabled(session_, 1);
    UseEncoder(48000, 960, false);
    VME_STREAM_SEND_STRU *high = nullptr;
    VME_STREAM_SEND_STRU *middle = nullptr;
    ASSERT_EQ(VME_StreamSend_Create(&high, session_, 0), 0U);
    ASSERT_EQ(VME_StreamSend_Create(&middle, session_, 0), 0U);
    // The order is high, middle, base. The fixture's own stream is the base, which UseEncoder has
    // already set up.
    VME_STREAM_SEND_STRU *layers[VME_SVC_LAYERS] = {high, middle, stream_};
    const int32_t levels[2] = {9, 0};  // bit-rate levels: highest and lowest
    for (int i = 0; i < 2; ++i) {
        VME_CODEC_PARAMS_STRU codec = Opus(48000, 960);
        codec.iRate = levels[i];
        ASSERT_EQ(VME_Stream_SetEncoder(layers[i], &codec, nullptr), 0U);
    }
    // The same captured audio into all three layers.
    for (int frame = 0; frame < 2; ++frame) {
        const int32_t at = position_;
        for (int i = 0; i < VME_SVC_LAYERS; ++i) {
            // Rewinds the tone before each layer so that the three get identical samples. The last
            // put of the round leaves the position 10 ms further on for the next one.
            position_ = at;
            VME_STREAM_SEND_STRU *keep = stream_;
            // Put works on stream_, so the layer is swapped in for the call and the fixture's
            // stream restored afterwards.
            stream_ = layers[i];
            ASSERT_EQ(Put(), 0U);
            stream_ = keep;
        }
    }
    VME_RTP_SVC_DESC_STRU description {3, {1, 2, 3}};
    ASSERT_EQ(VME_Stream_GetRtpPacketSvc(layers, &description, pool_, 0), 0U);
    VME_PACKET_STRU *packet = nullptr;
    ASSERT_EQ(VME_PacketPool_GetPack(pool_, &packet), 0);
    VME_PACKET_STRU parsed {};
    // Copies the raw bytes into a fresh packet, so the header is parsed as a receiver would,
    // independent of the sender's fields.
    memcpy(parsed.aucData, packet->aucData, packet->uiLength);
    parsed.uiLength = packet->uiLength;
    // The sizes the network adaptation cuts redundant copies by.
    const uint16_t sideHigh = packet->u.stRtp.stExt.ausLayerSize[0];
    const uint16_t sideMiddle = packet->u.stRtp.stExt.ausLayerSize[1];
    VME_PacketPool_FreePack(packet);
    EXPECT_NE(VME_PacketPool_GetPack(pool_, &packet), 0);  // one packet for the round
    ASSERT_EQ(VME_Rtp_ParseHeader(&parsed, nullptr, nullptr), 0U);
    const uint8_t *ext = parsed.u.stRtp.pucExtData;
    size_t at = 0;
    // Walks the elements of the extension: one byte of id, one of length, then the data, hence the
    // step of 2 + length. The loop has no end check and relies on element 18 being present.
    while (ext[at] != 18) {
        at += 2 + ext[at + 1];
    }
    ASSERT_EQ(ext[at + 1], 6);
    // The sizes are 16-bit big-endian. Offsets from the element start include its two header
    // bytes, so 4 and 5 are the third and fourth data byte.
    const int32_t highSize = (ext[at + 4] << 8) | ext[at + 5];
    const int32_t middleSize = (ext[at + 6] << 8) | ext[at + 7];
    const uint8_t *payload = parsed.u.stRtp.pucPayload;
    const int32_t total = static_cast<int32_t>(parsed.u.stRtp.uiPayloadLen);
    ASSERT_GT(highSize, 0);
    ASSERT_GT(middleSize, 0);
    // The base layer's size is not read from the element; it is what remains after the two others
    // and must not be empty.
    ASSERT_GT(total, highSize + middleSize);
    EXPECT_GT(highSize, middleSize);  // the higher bit rate takes more room
    EXPECT_EQ(sideHigh, highSize);
    EXPECT_EQ(sideMiddle, middleSize);
    EXPECT_EQ(opus_packet_get_nb_samples(payload, highSize, 48000), 960);
    EXPECT_EQ(opus_packet_get_nb_samples(payload + highSize, middleSize, 48000), 960);
    EXPECT_EQ(opus_packet_get_nb_samples(payload + highSize + middleSize, total - highSize - middleSize, 48000), 960);
    // These two streams are not known to the fixture and must go before TearDown counts live
    // memory.
    VME_StreamSend_Destroy(high);
    VME_StreamSend_Destroy(middle);
}

// The end of a talk spurt: with G.711 the silence descriptor leaves alone
// as comfort noise, other codecs send it with the speech before it.
struct SpurtEndCase {
    const char *name;
    const char *codec;  // the name the stream's codec record carries
    int endAt;          // the encoder frame that ends the spurt
    // One expected payload type per packet, in parallel with frames; 13 is the static RTP type for
    // comfort noise.
    std::vector<uint8_t> pts;
    std::vector<int> frames;  // 20 ms frames per packet
};

class StreamSendSpurtEnd : public StreamSendTest, public ::testing::WithParamInterface<SpurtEndCase> {};

TEST_P(StreamSendSpurtEnd, SilenceDescriptorPacketing)
{
    const SpurtEndCase &c = GetParam();
    // The audio stays Opus in every case, so the frames can be counted with libopus. Only the name
    // in the stream's record is replaced, and that after UseEncoder, which sets it.
    UseEncoder(48000, 2880);
    (void)snprintf(stream_->stCodec.cCodecName, sizeof(stream_->stCodec.cCodecName), "%s", c.codec);
    g_forceKindAt = c.endAt;
    g_forcedKind = VME_FRAME_LAST_BEFORE_SILENCE;
    // Two puts per encoder frame: endAt = 2 gives six puts and three frames, the last being the
    // forced one.
    std::vector<Sent> sent = Frames(2 * (c.endAt + 1));
    ASSERT_EQ(sent.size(), c.pts.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].pt, c.pts[i]) << "packet " << i;
        const Sent &p = sent[i];
        EXPECT_EQ(opus_packet_get_nb_samples(p.payload.data(), static_cast<int32_t>(p.payload.size()), 48000),
                  960 * c.frames[i]);
        EXPECT_EQ(static_cast<uint16_t>(p.seq - sent[0].seq), i);
        if (i > 0) {
            // The timestamp advances by the length of the packet before: after two frames it is
            // 1920, after one 960.
            EXPECT_EQ(p.ts - sent[i - 1].ts, 960U * static_cast<uint32_t>(c.frames[i - 1]));
        }
    }
    EXPECT_EQ(sent.back().marker, 0) << "the spurt's last packet carries no marker";
    // Six puts fill one 60 ms packet, and the forced index has passed, so this is ordinary speech.
    sent = Frames(6);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].marker, 1) << "the next spurt starts with the marker";
    EXPECT_EQ(sent[0].pt, 112);
}

// In the third case three frames would fill one 60 ms packet, yet it still splits into two and
// one: the descriptor goes alone even then. The Opus case shows the same ending without a split.
INSTANTIATE_TEST_SUITE_P(Codecs, StreamSendSpurtEnd,
                         ::testing::Values(SpurtEndCase{"PcmaSpeechThenComfortNoise", "PCMA", 1, {112, 13}, {1, 1}},
                                           SpurtEndCase{"PcmuDescriptorAlone", "PCMU", 0, {13}, {1}},
                                           SpurtEndCase{"PcmaAfterTwoFrames", "PCMA", 2, {112, 13}, {2, 1}},
                                           SpurtEndCase{"OpusKeepsOnePacket", "opus", 1, {112}, {2}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StreamSendTest, UpLinkLevelFillsTheWindowAndTheSentPackets)
{
    VME_Rtp_SetExtensionEnabled(session_, 1);
    VME_Rtp_SetUserId(session_, 0x0102030405060708ULL);
    UseEncoder(48000, 960, false);
    uint64_t user = 0;
    // Starts at a value other than the expected 0, so the check proves that the call wrote it.
    uint32_t volume = 99;
    ASSERT_EQ(VME_StreamSend_GetUserVolume(stream_, &user, &volume), 0U);
    EXPECT_EQ(user, 0x0102030405060708ULL);
    EXPECT_EQ(volume, 0U) << "nothing sent yet is silence";
    // Levels are in -dBov: 127 is the quietest value, and smaller numbers are louder.
    for (uint8_t level : {127, 20, 20}) {
        VME_StreamSend_StoreUserInfo(stream_, level);
    }
    ASSERT_EQ(VME_StreamSend_GetUserVolume(stream_, &user, &volume), 0U);
    // Weights 2, 2 on the two -20 dBov samples after the silent one
    // (weight 4 over 8): (4 x 127 + 2 x 20 + 2 x 20) / 8 = 73 -> 0.
    EXPECT_EQ(volume, 0U);
    // Ten equal levels push the silent one out of the window, so the average becomes exactly 20.
    for (int i = 0; i < 10; ++i) {
        VME_StreamSend_StoreUserInfo(stream_, 20);
    }
    ASSERT_EQ(VME_StreamSend_GetUserVolume(stream_, &user, &volume), 0U);
    EXPECT_EQ(volume, 67U) << "-20 dBov throughout";
    // The packets carry the level of the frame last stored.
    VME_StreamSend_StoreUserInfo(stream_, 0x80 | 33);
    // Two puts complete one 20 ms packet.
    ASSERT_EQ(Put(), 0U);
    ASSERT_EQ(Put(), 0U);
    ASSERT_EQ(VME_Stream_GetRtpPacket(stream_, pool_, 0), 0U);
    VME_PACKET_STRU *packet = nullptr;
    ASSERT_EQ(VME_PacketPool_GetPack(pool_, &packet), 0);
    VME_PACKET_STRU parsed {};
    memcpy(parsed.aucData, packet->aucData, packet->uiLength);
    parsed.uiLength = packet->uiLength;
    VME_PacketPool_FreePack(packet);
    ASSERT_EQ(VME_Rtp_ParseHeader(&parsed, nullptr, nullptr), 0U);
    // The stored byte was 0x80 | 33 = 161; the top bit is not part of the level, which leaves 33.
    EXPECT_EQ(parsed.u.stRtp.stExt.ucAudioLevel, 33) << "seven bits of -dBov";
    EXPECT_EQ(parsed.u.stRtp.stExt.ullUserId, 0x0102030405060708ULL);
    EXPECT_EQ(VME_StreamSend_GetUserVolume(nullptr, &user, &volume), VME_SEND_ERR_PARAM);
}

using vme_test::HookLog;
using vme_test::HookLogAt;
using vme_test::HookSeen;

// Notes what the encoder-side hook points see; the encoder output is cut
// to g_cutTo bytes when that is set.
int32_t g_cutTo = -1;

// Logs the data before cutting, so the log keeps the full payload and a test can compare it with
// what was sent.
int32_t SeeSendHook(VME_HOOK_DATA_STRU *data)
{
    (void)vme_test::NoteHook(data);
    if (data->iPoint == VME_HOOK_POINT_ENCODED && g_cutTo >= 0) {
        data->iLength = g_cutTo;
    }
    return 0;
}

class StreamSendHooks : public StreamSendTest {
protected:
    void SetUp() override
    {
        StreamSendTest::SetUp();
        // The hooks are set up on top of the base fixture and taken down before it, so its memory
        // check also covers what they allocated.
        ASSERT_EQ(VME_ADHook_Init(nullptr), 0U);
        for (int32_t point : {VME_HOOK_POINT_ENCODE_IN, VME_HOOK_POINT_ENCODED, VME_HOOK_POINT_RECORD}) {
            ASSERT_EQ(VME_ADHook_SetCallback(0, point, reinterpret_cast<void *>(&SeeSendHook), nullptr), 0U);
        }
        HookLog().clear();
        g_cutTo = -1;
    }
    void TearDown() override
    {
        VmeStreamSendClearRecordFrameParam();
        VME_ADHook_ChannelRelease(VME_HOOK_CHANNELS, 0);
        VME_ADHook_UnInit();
        StreamSendTest::TearDown();
    }
};

TEST_F(StreamSendHooks, EncoderInputAndEveryPayloadPassTheirPoints)
{
    UseEncoder(48000, 960, false);
    // The put inside UseEncoder passed the encoder input point as well, so the log is cleared to
    // leave just the frames of this test.
    HookLog().clear();
    std::vector<Sent> sent = Frames(4);
    ASSERT_EQ(sent.size(), 2U);
    const std::vector<HookSeen> input = HookLogAt(VME_HOOK_POINT_ENCODE_IN);
    ASSERT_EQ(input.size(), 4U) << "every captured 10 ms frame";
    std::vector<int16_t> expected;
    // Rewinds the generator, so NextTone produces the samples again that Frames put, for
    // comparison frame by frame.
    position_ = 0;
    for (const HookSeen &frame : input) {
        EXPECT_EQ(frame.rate, 48000);
        EXPECT_EQ(frame.samples, 480);
        (void)NextTone(expected);
        std::vector<int16_t> got(frame.bytes.size() / 2);
        memcpy(got.data(), frame.bytes.data(), frame.bytes.size());
        EXPECT_EQ(got, expected);
    }
    const std::vector<HookSeen> coded = HookLogAt(VME_HOOK_POINT_ENCODED);
    ASSERT_EQ(coded.size(), 2U) << "one per packet";
    for (size_t i = 0; i < coded.size(); ++i) {
        EXPECT_EQ(coded[i].bytes, sent[i].payload);
        EXPECT_EQ(coded[i].value, 112) << "the payload type";
    }
}

TEST_F(StreamSendHooks, EncodedDataHookDecidesThePayloadLength)
{
    UseEncoder(48000, 960, false);
    g_cutTo = 3;
    std::vector<Sent> sent = Frames(2);
    ASSERT_EQ(sent.size(), 1U);
    // The put inside UseEncoder completed no packet, so the log needs no clearing before this
    // count.
    const std::vector<HookSeen> coded = HookLogAt(VME_HOOK_POINT_ENCODED);
    ASSERT_EQ(coded.size(), 1U);
    ASSERT_GT(coded[0].bytes.size(), 3U);
    EXPECT_EQ(sent[0].payload, std::vector<uint8_t>(coded[0].bytes.begin(), coded[0].bytes.begin() + 3));
    // Zero is a real cut: the hook treats only negative values as unset.
    g_cutTo = 0;
    EXPECT_TRUE(Frames(2).empty()) << "an emptied payload is not sent";
    g_cutTo = 100000;
    sent = Frames(2);
    ASSERT_EQ(sent.size(), 1U) << "a length past the buffer is ignored";
    // The log keeps growing through the test, so the latest payload is at the back.
    EXPECT_EQ(sent[0].payload, HookLogAt(VME_HOOK_POINT_ENCODED).back().bytes);
}

TEST_F(StreamSendHooks, RecordChunksReachTheRecordPointAsStereo)
{
    UseEncoder(48000, 960, false);
    ASSERT_EQ(VmeStreamSendSetRecordFrameParam(48000, 2, 0, 960), 0U);
    HookLog().clear();
    std::vector<int16_t> pcm;
    VME_AUDIO_FRAME_STRU frame = NextTone(pcm);
    VME_AUDIO_FRAME_STRU out[VME_SEND_RECORD_FRAMES] {};
    int32_t count = 0;
    ASSERT_EQ(StreamSendRecordCallBackProc(stream_, &frame, out, &count), 0U);
    const std::vector<HookSeen> record = HookLogAt(VME_HOOK_POINT_RECORD);
    ASSERT_EQ(record.size(), 1U);
    EXPECT_EQ(record[0].rate, 48000);
    EXPECT_EQ(record[0].stereo, 1);
    EXPECT_EQ(record[0].samples, 480) << "samples per channel";
    // 480 samples x 2 channels x 2 bytes = 1920.
    ASSERT_EQ(record[0].bytes.size(), 1920U);
    int16_t first[4];
    // Byte 200 is value 100, the left value of stereo sample 50, so the four values read are
    // samples 50 and 51, two each.
    memcpy(first, record[0].bytes.data() + 2 * 100, sizeof(first));
    EXPECT_EQ(first[0], pcm[50]) << "each sample doubled";
    EXPECT_EQ(first[1], pcm[50]);
    EXPECT_EQ(first[2], pcm[51]);
}

}  // namespace
