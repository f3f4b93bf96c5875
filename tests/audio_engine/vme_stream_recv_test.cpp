// The receive stream over the real Opus module: seeded packet traces with
// loss and jitter pulled every 10 ms, timestamp scaling, payload-type
// checks and their notifications, telephone events, decoder switches and
// the MOS quality levels.
#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/stream/vme_stream_recv.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "common/stable_order.h"
#include "vme_hook_log.h"
#include "vme_packet_trace.h"

namespace {

constexpr uint32_t kSsrc = 0x1234;
constexpr uint8_t kOpusPt = 112;

// The clock behind the tick hook and the arrival time stamped on packets. SetUp does not reset it,
// so a test that needs a certain start sets it itself.
uint32_t g_now = 0;

struct Notified {
    int32_t id;
    std::vector<uint32_t> values;
};
std::vector<Notified> g_notified;

// pData has no length, so the number of words to copy follows from the notification id: 6 for a
// telephone event, 3 for a voice-quality report, 1 for the others. A notification with another
// layout needs its own count here before a test can read it. The words are copied into the entry,
// so checks made later do not depend on the notifier's memory.
int32_t RecordNotify(const VME_NOTIFY_STRU *notify)
{
    const auto *words = static_cast<const uint32_t *>(notify->pData);
    const size_t count = notify->iNotifyId == VME_DTMF_RECV_NOTIFY
                             ? 6
                             : (notify->iNotifyId == VME_VQM_DIAGNOSES_REPORT_NOTIFY ? 3 : 1);
    g_notified.push_back({notify->iNotifyId, std::vector<uint32_t>(words, words + count)});
    return 0;
}

// Counts all entries since SetUp cleared the list, so expected numbers add up over a test.
size_t NotifiedCount(int32_t id)
{
    size_t n = 0;
    for (const Notified &entry : g_notified) {
        n += entry.id == id ? 1 : 0;
    }
    return n;
}

// A voiced test signal: a 200 Hz fundamental with falling harmonics.
std::vector<int16_t> Voiced(int rate, int count)
{
    // The weights 1 to 1/5 add up to less than 2.3, so no sample exceeds 13800 and the conversion
    // to 16 bits cannot overflow.
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        double v = 0;
        for (int h = 1; h <= 5; ++h) {
            v += std::sin(2 * M_PI * 200.0 * h * i / rate) / h;
        }
        out[static_cast<size_t>(i)] = static_cast<int16_t>(6000 * v);
    }
    return out;
}

// Opus packets of 20 ms each of the signal, encoded with libopus directly.
std::vector<std::vector<uint8_t>> Encode(const std::vector<int16_t> &pcm, int rate)
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error);
    EXPECT_EQ(error, OPUS_OK);
    // One fiftieth of a second is 20 ms: 320 samples at 16 kHz, 960 at 48 kHz. A remainder shorter
    // than that is dropped, and the index in the result is the packet's number.
    const int frame = rate / 50;
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + static_cast<size_t>(frame) <= pcm.size(); at += static_cast<size_t>(frame)) {
        std::vector<uint8_t> packet(1500);
        const int n = opus_encode(encoder, pcm.data() + at, frame, packet.data(), 1500);
        EXPECT_GT(n, 0);
        packet.resize(static_cast<size_t>(n));
        packets.push_back(packet);
    }
    opus_encoder_destroy(encoder);
    return packets;
}

class RecvStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notified.clear();
        VME_OS_SetTickHook([] { return g_now; });
        ASSERT_EQ(VME_Notify_SetCallBack(RecordNotify), 0u);
        ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0u);
        ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(nullptr), 0u);
        ASSERT_EQ(VME_PacketPool_Create(&pool_, 120), 0);
        ASSERT_EQ(GenerateCNAME(&session_, 0, 0x9999), 0u);
        ASSERT_EQ(VME_StreamRecv_Create(&stream_, session_, kChannel), 0u);
    }
    void TearDown() override
    {
        // The stream goes before the session it was created on, and the pool after both.
        VME_StreamRecv_Destroy(stream_);
        VME_Rtp_SessionDestroy(session_);
        VME_PacketPool_Destroy(pool_);
        (void)VME_Codec_Mgr_Delete();
        VME_Notify_ClearCallBack();
        VME_OS_SetTickHook(nullptr);
        // The count must return to zero after every test, so a packet or decoder left behind fails
        // the test that lost it, even when its own checks passed.
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }

    // An RTP packet as it arrives from the network at time now.
    uint32_t Put(uint8_t pt, uint16_t seq, uint32_t ts, const uint8_t *payload, size_t length, uint8_t marker = 0)
    {
        VME_PACKET_STRU *packet = nullptr;
        EXPECT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0);
        uint8_t *d = packet->aucData;
        d[0] = 0x80;
        // The marker is the top bit and the payload type the lower seven, so pt must stay below
        // 128.
        d[1] = static_cast<uint8_t>((marker << 7) | pt);
        d[2] = static_cast<uint8_t>(seq >> 8);
        d[3] = static_cast<uint8_t>(seq);
        // Writes the timestamp to bytes 4 to 7 and the SSRC to bytes 8 to 11, highest byte first:
        // the shift runs 24, 16, 8, 0.
        for (int i = 0; i < 4; ++i) {
            d[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
            d[8 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
        }
        std::memcpy(d + 12, payload, length);
        packet->uiLength = static_cast<uint32_t>(12 + length);
        packet->uiPacketType = VME_PACKET_TYPE_RTP;
        packet->uiTime = g_now;
        // The stream takes over the packet whether it accepts or refuses it, so nothing is given
        // back to the pool here.
        return VME_StreamRecv_PutPacket(stream_, packet);
    }

    std::vector<int16_t> Pull(VME_AUDIO_FRAME_STRU *frame = nullptr)
    {
        // 480 samples are 10 ms at 48 kHz, the highest rate used in these tests. The result is cut
        // to what the stream reports: 320 bytes give 160 samples.
        std::vector<int16_t> pcm(480, 0x5555);
        VME_AUDIO_FRAME_STRU local {};
        VME_AUDIO_FRAME_STRU &f = frame != nullptr ? *frame : local;
        f.pData = pcm.data();
        EXPECT_EQ(VME_StreamRecv_GetFrame(stream_, &f), 0u);
        pcm.resize(static_cast<size_t>(f.iBytes / 2));
        return pcm;
    }

    void MapOpus(int32_t rate)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        VME_CODEC_PARAMS_STRU codec {};
        std::strcpy(codec.cCodecName, "opus");
        codec.iPayloadType = kOpusPt;
        codec.iSampleFreq = rate;
        ASSERT_EQ(VME_StreamRecv_SetDecoderMap(stream_, &codec), 0u);
    }

    // Maps Opus at 48 kHz and decodes one 20 ms packet of voiced audio
    // (kept in packet) through the stream's decode callback into out.
    VME_JB_DECODE_REQ_STRU DecodeOne48k(std::vector<uint8_t> &packet, int16_t *out)
    {
        MapOpus(48000);
        packet = Encode(Voiced(48000, 960), 48000)[0];
        // The request points into packet and out, so both belong to the caller and must outlive
        // it. The 0 after the payload type asks for decoding; the hook test puts 1 there to ask
        // for concealment.
        VME_JB_DECODE_REQ_STRU request {kOpusPt, 0, packet.data(), static_cast<uint32_t>(packet.size()), out, 0, 1};
        EXPECT_EQ(StreamRecv_Decode(stream_, &request), 0u);
        return request;
    }

    static constexpr int32_t kChannel = 2;
    VME_PacketPool *pool_ = nullptr;
    VME_RTP_SESSION_STRU *session_ = nullptr;
    VME_STREAM_RECV_STRU *stream_ = nullptr;
};

struct TraceCase {
    const char *name;
    uint32_t concealSelector;
};

class RecvTrace : public RecvStream, public ::testing::WithParamInterface<TraceCase> {};

// 10 % random loss, up to 40 ms of jitter and one delay spike: every 10 ms pull gives a
// whole frame, losses are concealed and counted, the audio goes on.
TEST_P(RecvTrace, LossAndJitterGiveAFrameAtEveryPull)
{
    // The selector is written into the configuration before VME_StreamRecv_InitJb, which builds
    // the buffer from it.
    stream_->stJbConfig.ulConcealSelector = GetParam().concealSelector;
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    constexpr int kRate = 16000;
    vme_test::TraceShape shape;
    shape.packets = 300;
    shape.jitterMs = 40;
    shape.lossPercent = 10;
    shape.seed = 7;
    std::vector<vme_test::TraceEntry> trace = vme_test::MakePacketTrace(shape);
    // A delay spike: packets 150..164 are held back and arrive together.
    for (auto &entry : trace) {
        if (entry.seq >= 150 && entry.seq < 165) {
            // All held-back packets get 100 + 3300 = 3400 ms, so up to 300 ms of audio reaches the
            // buffer at once and has to be shortened.
            entry.arrival = 100 + 20 * 165;
        }
    }
    // Packets with equal arrival keep the order they had in the trace; a sort that shuffled the
    // ones from the spike would add reordering that the case does not mean to test.
    dodada_test::StableSort(trace, [](const auto &a, const auto &b) { return a.arrival < b.arrival; });
    // All 300 packets are encoded, the lost ones too, so a trace entry finds its payload by its
    // sequence number.
    const auto packets = Encode(Voiced(kRate, 320 * 300), kRate);
    size_t next = 0;
    int silentFrames = 0;
    int frames = 0;
    // The loop variable is the global clock itself, so the stream sees each 10 ms step. The extra
    // 300 ms let the buffer play on after the last arrival.
    for (g_now = 0; g_now < trace.back().arrival + 300; g_now += 10) {
        // Everything that has arrived by now goes in before the pull, so a packet due at this
        // moment is available for it.
        for (; next < trace.size() && trace[next].arrival <= g_now; ++next) {
            const auto &p = packets[trace[next].seq];
            EXPECT_EQ(Put(kOpusPt, trace[next].seq, trace[next].ts, p.data(), p.size()), 0u);
        }
        VME_AUDIO_FRAME_STRU frame {};
        const std::vector<int16_t> pcm = Pull(&frame);
        // 10 ms at 16 kHz are 160 samples of 2 bytes. The size must hold for every pull, also
        // before the first packet and during a gap.
        ASSERT_EQ(frame.iBytes, 320);
        ASSERT_EQ(frame.iFrequency, kRate);
        // Silence is judged only after the first 300 ms and while packets are still to come; quiet
        // frames at the start and after the end are expected.
        if (g_now >= 300 && next < trace.size()) {
            ++frames;
            bool silent = true;
            for (int16_t v : pcm) {
                // One sample of 50 or more makes the frame audible, so only a frame that is quiet
                // throughout counts as silent.
                silent = silent && std::abs(v) < 50;
            }
            silentFrames += silent ? 1 : 0;
        }
    }
    VME_JB_STAT_INFO_STRU stats {};
    ASSERT_EQ(VME_StreamRecv_GetJBStatInfo(stream_, &stats), 0u);
    // Measured: 54 / 65 concealment steps, 24 / 33 compress steps, 33 lost,
    // 0 / 18 silent frames of 582 (decoder / buffer concealment); the
    // limits leave about half of that as margin.
    EXPECT_GT(stats.ulPlcCount, 25u) << "33 packets were lost";
    EXPECT_GT(stats.ulTsmCount, 10u) << "the delay spike was compressed away";
    EXPECT_GE(stats.ulTotalLost, 25u);
    // Concealment keeps sound in the gaps: at most a few frames fall silent.
    EXPECT_LT(silentFrames, frames / 20) << silentFrames << " of " << frames;
}

INSTANTIATE_TEST_SUITE_P(Modes, RecvTrace,
                         ::testing::Values(TraceCase {"DecoderConcealment", 0}, TraceCase {"BufferConcealment", 1}),
                         [](const ::testing::TestParamInfo<TraceCase> &info) { return std::string(info.param.name); });

struct ScaleCase {
    const char *name;
    int32_t entryRate;
    uint32_t format;
    bool decodeFirst;
    uint32_t wire;
    uint32_t stored;
};

class RecvScale : public RecvStream, public ::testing::WithParamInterface<ScaleCase> {};

// Opus timestamps at 48 kHz on the wire reach the jitter buffer at the
// decoding rate, before and after the first decode.
TEST_P(RecvScale, TimestampEntersTheBufferAtTheDecodingRate)
{
    const ScaleCase &c = GetParam();
    MapOpus(c.entryRate);
    VME_StreamRecv_SetTsFormat(stream_, c.format);
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    // Three packets: the first may go to the decoder directly and the second goes into the buffer.
    const auto packets = Encode(Voiced(c.entryRate, c.entryRate / 50 * 3), c.entryRate);
    // Covers the two states the scaling must handle: with decodeFirst a decoder exists when the
    // packet arrives, otherwise there is just the entry in the decoder map.
    if (c.decodeFirst) {
        int16_t out[VME_JB_DECODE_ROOM];
        VME_JB_DECODE_REQ_STRU request {kOpusPt, 0, packets[0].data(), static_cast<uint32_t>(packets[0].size()), out,
                                        0, 1};
        ASSERT_EQ(StreamRecv_Decode(stream_, &request), 0u);
        EXPECT_EQ(request.usOutputCount, c.entryRate / 50);
    }
    ASSERT_EQ(Put(kOpusPt, 1, c.wire, packets[1].data(), packets[1].size()), 0u);
    ASSERT_NE(stream_->pstJb->stManager.pstOldest, nullptr);
    // With format 1 the stored value is the wire value times the decoding rate over 48000: 48000
    // becomes 16000 at 16 kHz and 24000 at 24 kHz. Format 0 stores it as it came.
    EXPECT_EQ(stream_->pstJb->stManager.pstOldest->u.stRtp.uiTimeStamp, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecvScale,
    ::testing::Values(ScaleCase {"At16kBeforeTheFirstDecode", 16000, 1, false, 48000, 16000},
                      ScaleCase {"At16kWithADecoder", 16000, 1, true, 48000, 16000},
                      ScaleCase {"At24kBeforeTheFirstDecode", 24000, 1, false, 48000, 24000},
                      ScaleCase {"At48kUnchanged", 48000, 1, false, 48000, 48000},
                      ScaleCase {"FormatZeroUnchanged", 16000, 0, false, 48000, 48000}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

TEST_F(RecvStream, ComfortNoiseWithoutAnAlawEntryFailsItsDecode)
{
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    const uint8_t noise[1] = {40};
    // Acceptance and decoding check the payload type separately: type 13 may enter the buffer, and
    // the missing decoder shows only when the packet is to be decoded.
    EXPECT_EQ(Put(13, 1, 320, noise, sizeof(noise)), 0u) << "comfort noise passes the payload-type check";
    int16_t out[VME_JB_DECODE_ROOM];
    VME_JB_DECODE_REQ_STRU request {13, 0, noise, 1, out, 0, 1};
    EXPECT_EQ(StreamRecv_Decode(stream_, &request), VME_RECV_ERR_PT);
    VME_CODEC_PARAMS_STRU codec {};
    // The failed decode must not leave a decoder behind.
    EXPECT_EQ(VME_StreamRecv_GetDecoder(stream_, &codec), VME_RECV_ERR_NO_DECODER);
}

TEST_F(RecvStream, UnknownPayloadTypeNotifiesOncePerFiveRepeats)
{
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    const uint8_t payload[10] = {};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Put(9, static_cast<uint16_t>(i), 160U * i, payload, sizeof(payload)), VME_RECV_ERR_PT);
    }
    ASSERT_EQ(NotifiedCount(VME_PT_NOT_SUPPORT_NOTIFY), 1u);
    // The channel stands in the upper 16 bits and the payload type in the lower: 2 * 65536 + 9 =
    // 131081.
    EXPECT_EQ(g_notified.back().values[0], kChannel * 65536U + 9);
    for (int i = 5; i < 10; ++i) {
        EXPECT_EQ(Put(9, static_cast<uint16_t>(i), 160U * i, payload, sizeof(payload)), VME_RECV_ERR_PT);
    }
    // The count starts again after each notification, so ten packets give two and not six.
    EXPECT_EQ(NotifiedCount(VME_PT_NOT_SUPPORT_NOTIFY), 2u);
    // Another payload type starts the count again; a supported one clears it.
    for (int i = 0; i < 4; ++i) {
        // Four packets, one short of a notification. The Opus packet that follows clears the
        // count, so the next packet of type 8 is a first and not a fifth.
        EXPECT_EQ(Put(8, static_cast<uint16_t>(20 + i), 160U * i, payload, sizeof(payload)), VME_RECV_ERR_PT);
    }
    const auto packets = Encode(Voiced(16000, 320), 16000);
    EXPECT_EQ(Put(kOpusPt, 30, 0, packets[0].data(), packets[0].size()), 0u);
    EXPECT_EQ(Put(8, 31, 160, payload, sizeof(payload)), VME_RECV_ERR_PT);
    EXPECT_EQ(NotifiedCount(VME_PT_NOT_SUPPORT_NOTIFY), 2u);
}

TEST_F(RecvStream, TelephoneEventEndIsReportedOnce)
{
    // The bytes are the event 5, the end bit with the volume, and a 16-bit duration. Here the end
    // bit is clear, the volume is 10 and the duration 0x0140 = 320; in the end packet 0x8A sets
    // the bit with the same volume, and 0x0320 is 800.
    const uint8_t start[4] = {5, 0x0A, 0x01, 0x40};
    const uint8_t end[4] = {5, 0x8A, 0x03, 0x20};
    EXPECT_EQ(Put(101, 1, 8000, start, 4), 0u);
    EXPECT_EQ(NotifiedCount(VME_DTMF_RECV_NOTIFY), 0u) << "only end packets are reported";
    // Senders repeat the end packet against loss. The copies have new sequence numbers but the
    // same timestamp, and the timestamp is what identifies the event.
    for (uint16_t copy = 0; copy < 3; ++copy) {
        EXPECT_EQ(Put(101, static_cast<uint16_t>(2 + copy), 8000, end, 4), 0u);
    }
    ASSERT_EQ(NotifiedCount(VME_DTMF_RECV_NOTIFY), 1u);
    EXPECT_EQ(g_notified.back().values, (std::vector<uint32_t> {kChannel, 5, 800, 10, 2, 1}));
    // The same payload with a later timestamp is a new event, even though key and duration are
    // equal.
    EXPECT_EQ(Put(101, 5, 9600, end, 4), 0u);
    EXPECT_EQ(NotifiedCount(VME_DTMF_RECV_NOTIFY), 2u) << "the next event";
    // An event payload has four bytes; with three the duration is incomplete.
    EXPECT_EQ(Put(101, 6, 9600, end, 3), VME_RECV_ERR_PARAM);
    // A timestamp far behind (a new sender) restarts the window.
    EXPECT_EQ(Put(101, 7, 100, end, 4), 0u);
    EXPECT_EQ(NotifiedCount(VME_DTMF_RECV_NOTIFY), 3u);
}

TEST_F(RecvStream, DecoderRateChangeReinitialisesTheBufferAndWidensTheFrame)
{
    // The buffer is set up before Opus is mapped at 48 kHz, so it starts at 16 kHz and the first
    // decode has to change it.
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    EXPECT_EQ(Pull().size(), 160u) << "16 kHz before any decoder";
    std::vector<uint8_t> packet;
    int16_t out[VME_JB_DECODE_ROOM];
    const VME_JB_DECODE_REQ_STRU request = DecodeOne48k(packet, out);
    EXPECT_EQ(request.usOutputCount, 960);
    EXPECT_EQ(request.ucFrameType, 1) << "Opus losses are concealed";
    VME_AUDIO_FRAME_STRU frame {};
    // The pull after the decode already has the new size: 10 ms at 48 kHz are 480 samples, or 960
    // bytes.
    EXPECT_EQ(Pull(&frame).size(), 480u);
    EXPECT_EQ(frame.iBytes, 960);
    EXPECT_EQ(VME_StreamRecv_GetSampleRate(stream_), 48000u);
    VME_CODEC_PARAMS_STRU codec {};
    ASSERT_EQ(VME_StreamRecv_GetDecoder(stream_, &codec), 0u);
    EXPECT_EQ(codec.iSampleFreq, 48000);
}

TEST_F(RecvStream, MalformedPacketIsRefusedAndFreed)
{
    // 200 rounds are more than the 120 packets of the pool. If a refusal kept its packet, the pool
    // would run empty and the next request for one would fail.
    for (int i = 0; i < 200; ++i) {
        VME_PACKET_STRU *packet = nullptr;
        ASSERT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0) << "every refused packet went back";
        // Five bytes are shorter than the fixed 12-byte RTP header, so parsing has to fail
        // although the version bits are right.
        packet->uiLength = 5;
        packet->aucData[0] = 0x80;
        EXPECT_EQ(VME_StreamRecv_PutPacket(stream_, packet), VME_RECV_ERR_PARSE);
    }
}

// Parse failures and payload types without a decoder reach the
// voice-quality monitor, whose next inspection names them.
struct MonitorCase {
    const char *name;
    bool malformed;
    int32_t code;
};

// The monitor's clock, separate from g_now, so the inspection interval can pass without moving the
// stream's time.
uint32_t g_vqmNow = 0;

class RecvMonitor : public RecvStream, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(RecvMonitor, FailuresReachTheVoiceQualityMonitor)
{
    const MonitorCase &c = GetParam();
    g_vqmNow = 100000;
    VME_VQM_SetClock([] { return g_vqmNow; });
    // With the monitor's own thread off, the one inspection is the call below, made after all
    // reports are in. It is switched off before the module is created and back on at the end for
    // later tests.
    VME_VQM_SetThreadEnabled(0);
    ASSERT_EQ(VME_VQM_CreateModule(), 0u);
    for (int32_t type : {VME_VQM_CH_CREATED, VME_VQM_CH_LISTEN_START, VME_VQM_CH_PLAY_START}) {
        (void)VME_VQM_ChannelStatusChangeReport(kChannel, type);
    }
    const std::vector<uint8_t> payload(40, 0x11);
    for (int i = 0; i < 100; ++i) {
        // What the receive queue reports for every packet.
        (void)VME_VQM_ReportEvent(kChannel, VME_VQM_EV_RECV, 1);
        (void)VME_VQM_ReportEvent(kChannel, VME_VQM_EV_STREAM, 1);
        // All 100 packets are reported as received, but only the first 60 reach the stream, where
        // each one fails. The failures are thus a clear share of the traffic and not all of it.
        if (i >= 60) {
            continue;
        }
        if (c.malformed) {
            VME_PACKET_STRU *packet = nullptr;
            ASSERT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0);
            packet->uiLength = 5;
            packet->aucData[0] = 0x80;
            EXPECT_EQ(VME_StreamRecv_PutPacket(stream_, packet), VME_RECV_ERR_PARSE);
        } else {
            EXPECT_EQ(Put(8, static_cast<uint16_t>(i), 320u * i, payload.data(), payload.size()), VME_RECV_ERR_PT);
        }
    }
    for (int i = 0; i < 500; ++i) {
        (void)VME_VQM_ReportEvent(0, VME_VQM_EV_PLAYOUT, 10);
    }
    g_vqmNow += 5000;
    VME_VQM_Inspect();
    // The module is destroyed and the clock and thread setting restored before the results are
    // checked, so a failed expectation leaves nothing changed.
    VME_VQM_DestroyModule();
    VME_VQM_SetClock(nullptr);
    VME_VQM_SetThreadEnabled(1);
    std::vector<uint32_t> codes;
    for (const Notified &entry : g_notified) {
        // The first word of a report is the channel and the third the code; reports on other
        // channels are left out.
        if (entry.id == VME_VQM_DIAGNOSES_REPORT_NOTIFY && entry.values[0] == static_cast<uint32_t>(kChannel)) {
            codes.push_back(entry.values[2]);
        }
    }
    // The lists must match exactly: a second diagnosis beside the expected one fails the test as
    // well.
    EXPECT_EQ(codes, (std::vector<uint32_t>{static_cast<uint32_t>(c.code)}));
}

INSTANTIATE_TEST_SUITE_P(Failures, RecvMonitor,
                         ::testing::Values(MonitorCase{"unsupported_payload_type", false, VME_VQM_PT},
                                           MonitorCase{"malformed_packet", true, VME_VQM_PARSE}),
                         [](const ::testing::TestParamInfo<MonitorCase> &info) { return info.param.name; });

// The call is a plain function pointer, so each case can prepare its own arguments and still fit
// in one table. Everything but the value under test is acceptable, which ties the refusal to that
// value.
struct SettingCase {
    const char *name;
    uint32_t (*call)(VME_STREAM_RECV_STRU *);
    uint32_t expected;
};

uint32_t OptionTwo(VME_STREAM_RECV_STRU *s)
{
    return VME_StreamRecv_SetDecOption(s, 2);
}
uint32_t MapUnknownName(VME_STREAM_RECV_STRU *s)
{
    VME_CODEC_PARAMS_STRU codec {};
    std::strcpy(codec.cCodecName, "PCMA");
    return VME_StreamRecv_SetDecoderMap(s, &codec);
}
uint32_t JbModeTwo(VME_STREAM_RECV_STRU *s)
{
    // The fields are the mode, the lower bound, the upper bound and the concealment selector. Here
    // just the mode is out of range; in the next function just the selector is.
    VME_RECV_JB_CONFIG_STRU config {2, 40, 1000, 0, {0, 0}};
    return VME_StreamRecv_SetJbMode(s, &config);
}
uint32_t ConcealSelectorTwo(VME_STREAM_RECV_STRU *s)
{
    VME_RECV_JB_CONFIG_STRU config {1, 40, 1000, 2, {0, 0}};
    return VME_StreamRecv_SetJbMode(s, &config);
}
uint32_t JbParamsModeTwo(VME_STREAM_RECV_STRU *s)
{
    const uint32_t values[3] = {40, 500, 0};
    return VME_StreamRecv_SetJbParams(s, 2, values);
}
uint32_t NullStreamPull(VME_STREAM_RECV_STRU *)
{
    // The fixture's stream is ignored and null is passed in its place; the frame is valid, so the
    // stream alone causes the refusal.
    VME_AUDIO_FRAME_STRU frame {};
    return VME_StreamRecv_GetFrame(nullptr, &frame);
}

class RecvSetting : public RecvStream, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(RecvSetting, Refused)
{
    EXPECT_EQ(GetParam().call(stream_), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecvSetting,
                         ::testing::Values(SettingCase {"DecoderOptionTwo", OptionTwo, VME_RECV_ERR_PARAM},
                                           SettingCase {"MapOfANameNotListed", MapUnknownName, VME_RECV_ERR_NOT_LISTED},
                                           SettingCase {"JitterBufferModeTwo", JbModeTwo, VME_RECV_ERR_PARAM},
                                           SettingCase {"ConcealSelectorTwo", ConcealSelectorTwo, VME_RECV_ERR_PARAM},
                                           SettingCase {"ParameterModeTwo", JbParamsModeTwo, VME_RECV_ERR_PARAM},
                                           SettingCase {"PullWithoutStream", NullStreamPull, VME_RECV_ERR_NULL}),
                         [](const ::testing::TestParamInfo<SettingCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(RecvStream, DecoderOptionOnlyBeforeTheFirstDecoder)
{
    EXPECT_EQ(VME_StreamRecv_SetDecOption(stream_, 1), 0u);
    const auto packets = Encode(Voiced(16000, 320), 16000);
    int16_t out[VME_JB_DECODE_ROOM];
    VME_JB_DECODE_REQ_STRU request {kOpusPt, 0, packets[0].data(), static_cast<uint32_t>(packets[0].size()), out, 0,
                                    1};
    // The first decode creates the decoder with the option chosen above. From then on a change is
    // refused, even to a value that was allowed before.
    ASSERT_EQ(StreamRecv_Decode(stream_, &request), 0u);
    EXPECT_EQ(VME_StreamRecv_SetDecOption(stream_, 0), VME_RECV_ERR_DECODER_MADE);
}

TEST_F(RecvStream, JitterBufferModeIsClampedAndParametersReadBack)
{
    // Both bounds are out of order: the lower, 1500, is cut to 1000, and the upper, 20, is then
    // raised to the lower, so both read back as 1000.
    VME_RECV_JB_CONFIG_STRU config {0, 1500, 20, 1, {0, 0}};
    ASSERT_EQ(VME_StreamRecv_SetJbMode(stream_, &config), 0u);
    VME_RECV_JB_CONFIG_STRU read {};
    ASSERT_EQ(VME_StreamRecv_GetJbMode(stream_, &read), 0u);
    EXPECT_EQ(read.ulLowerBound, 1000u);
    EXPECT_EQ(read.ulUpperBound, 1000u) << "never below the lower bound";
    EXPECT_EQ(read.ulConcealSelector, 1u) << "the caller selected the buffer's own concealment";
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    EXPECT_EQ(stream_->pstJb->ulConcealMode, 1u) << "the buffer conceals with its own stage";
    const uint32_t values[3] = {80, 600, 3};
    ASSERT_EQ(VME_StreamRecv_SetJbParams(stream_, 1, values), 0u);
    int32_t estimate = -1;
    uint32_t upper = 0;
    ASSERT_EQ(VME_StreamRecv_GetJbParams(stream_, &estimate, &upper), 0u);
    EXPECT_EQ(upper, 600u);
    // Mode 0 takes no values, so null is accepted here.
    ASSERT_EQ(VME_StreamRecv_SetJbParams(stream_, 0, nullptr), 0u);
    ASSERT_EQ(VME_StreamRecv_GetJbParams(stream_, &estimate, &upper), 0u);
    EXPECT_EQ(upper, 1000u) << "mode 0 restores the defaults";
}

struct MosCase {
    const char *name;
    float lossRate;
    uint32_t rtt;
    uint32_t level;
};

class RecvMos : public RecvStream, public ::testing::WithParamInterface<MosCase> {};

TEST_P(RecvMos, LevelFollowsTheScore)
{
    const MosCase &c = GetParam();
    VME_MOS_CONTEXT model {};
    ASSERT_EQ(VME_Mos_Init(&model, nullptr), 0u);
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    // The loss is written straight into the buffer as a fraction, 0.03 for 3 %, so the score can
    // be tested without packets.
    stream_->pstJb->TotalLossRate = c.lossRate;
    uint32_t mos = 0;
    ASSERT_EQ(VME_Stream_GetNetworkQualityByMos(stream_, &model, c.rtt, &mos), 0u);
    // 9 is not a level, so a result that was not written would show.
    uint32_t level = 9;
    ASSERT_EQ(VME_Stream_GetNetworkQuality(stream_, &model, c.rtt, &level), 0u);
    EXPECT_EQ(level, c.level) << "MOS x 1000 = " << mos;
    // Ties the two queries together: with the same inputs, the level must follow from the score by
    // the limits 3400 and 3000.
    EXPECT_EQ(level, mos >= 3400 ? 2u : (mos >= 3000 ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecvMos,
                         ::testing::Values(MosCase {"CleanAndNear", 0.0F, 40, 2},
                                           MosCase {"LongRoundTripAlone", 0.0F, 1000, 1},
                                           MosCase {"VeryLongRoundTrip", 0.0F, 1400, 0},
                                           MosCase {"ModerateLoss", 0.03F, 40, 1},
                                           MosCase {"HeavyLoss", 0.2F, 40, 0},
                                           MosCase {"AllLost", 1.0F, 40, 0}),
                         [](const ::testing::TestParamInfo<MosCase> &info) { return std::string(info.param.name); });

TEST_F(RecvStream, MosFailureGivesLevelOne)
{
    VME_MOS_CONTEXT model {};
    uint32_t level = 9;
    EXPECT_EQ(VME_Stream_GetNetworkQuality(nullptr, &model, 0, &level), VME_RECV_ERR_NULL);
    // The level is written even though the call fails, so a caller that ignores the result gets
    // the middle level.
    EXPECT_EQ(level, 1u);
}

TEST_F(RecvStream, AdjustFiguresAverageTheDecodedPacketsSinceTheLastQuery)
{
    MapOpus(16000);
    ASSERT_EQ(VME_StreamRecv_InitJb(stream_), 0u);
    const auto packets = Encode(Voiced(16000, 16000), 16000);
    int32_t net = -1;
    int32_t total = -1;
    int32_t count = -1;
    EXPECT_EQ(VME_StreamRecv_GetJBAdjustFig(stream_, &net, &total, &count), VME_RECV_ERR_JB) << "nothing decoded";
    // Packets arriving every 20 ms, two pulls of 10 ms each between them.
    for (size_t i = 0; i < 20; ++i) {
        ASSERT_EQ(Put(kOpusPt, static_cast<uint16_t>(i), static_cast<uint32_t>(320 * i), packets[i].data(),
                      packets[i].size()),
                  0u);
        // Two pulls of 10 ms use up the 20 ms that one packet brings, so the buffer neither grows
        // nor runs dry.
        for (int pull = 0; pull < 2; ++pull) {
            (void)Pull();
            g_now += 10;
        }
    }
    ASSERT_EQ(VME_StreamRecv_GetJBAdjustFig(stream_, &net, &total, &count), 0u);
    // The count covers decoded packets, not received ones; the last few of the 20 may still wait
    // in the buffer at the time of the query.
    EXPECT_GT(count, 10);
    EXPECT_LE(count, 20);
    EXPECT_GE(net, 0);
    EXPECT_GE(total, net) << "the total delay holds the buffering on top of the network's";
    EXPECT_LT(total, 1000);
    EXPECT_EQ(VME_StreamRecv_GetJBAdjustFig(stream_, &net, &total, &count), VME_RECV_ERR_JB)
        << "the sums restart at every query";
}

TEST_F(RecvStream, DecoderInputOutputAndChannelOutputPassTheirHookPoints)
{
    ASSERT_EQ(VME_ADHook_Init(nullptr), 0u);
    // The points are registered in another order than the one checked below, so the order in the
    // log can come only from the processing.
    for (int32_t point : {VME_HOOK_POINT_DECODE_OUT, VME_HOOK_POINT_RECV_PCM, VME_HOOK_POINT_DECODE}) {
        ASSERT_EQ(VME_ADHook_SetCallback(kChannel, point, reinterpret_cast<void *>(&vme_test::NoteHook), nullptr),
                  0u);
    }
    std::vector<vme_test::HookSeen> &seen = vme_test::HookLog();
    // The log is shared by all tests that use NoteHook, so older entries have to go first.
    seen.clear();
    std::vector<uint8_t> packet;
    int16_t out[VME_JB_DECODE_ROOM];
    (void)DecodeOne48k(packet, out);
    // Asks for concealment: the flag is 1 and there is no payload. It still has to give a frame,
    // but without passing the decoder's input or output point.
    VME_JB_DECODE_REQ_STRU conceal {kOpusPt, 1, nullptr, 0, out, 0, 1};
    ASSERT_EQ(StreamRecv_Decode(stream_, &conceal), 0u);
    (void)Pull();
    // The hooks are taken down before the log is checked, because a failed ASSERT leaves the test
    // at once and would carry them into the next one.
    VME_ADHook_ChannelRelease(VME_HOOK_CHANNELS, 0);
    VME_ADHook_UnInit();
    ASSERT_EQ(seen.size(), 3u) << "a concealed frame passes neither decoder point";
    EXPECT_EQ(seen[0].point, VME_HOOK_POINT_DECODE);
    EXPECT_EQ(seen[0].bytes, packet);
    EXPECT_EQ(seen[0].value, kOpusPt);
    EXPECT_EQ(seen[1].point, VME_HOOK_POINT_DECODE_OUT);
    EXPECT_EQ(seen[1].rate, 48000);
    EXPECT_EQ(seen[1].samples, 960);
    EXPECT_EQ(seen[2].point, VME_HOOK_POINT_RECV_PCM);
    EXPECT_EQ(seen[2].samples, 480) << "one 10 ms frame at the decoder rate";
}

}  // namespace
