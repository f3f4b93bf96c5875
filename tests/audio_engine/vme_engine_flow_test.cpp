// The engine's frame and packet flow: captured frames pushed with
// PutFrame, the process thread's passes, the send thread's schedules, the
// receive queueing and the playout pull. Channels carry a stream object
// made here over the real send stream with the real Opus encoder, and
// libopus decoding on the receive side; the transport records packets.
#include <gtest/gtest.h>

#include <opus/opus.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/stream/vme_stream_send.h"
#include "audio_engine/stream/vme_transport.h"
#include "audio_engine/vme_ops.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "vme_test_env.h"
#include "vme_tone.h"

namespace {

using vme_test::Tone;
using vme_test::ToneAmplitude;

// Payload type shared by the stream's encoder settings, the hand-made packets and the DTMF cases.
// It is below 128, so it fits the seven bits next to the marker bit in the second RTP byte.
constexpr uint8_t kOpusPt = 112;
constexpr int32_t kRate = 16000;
constexpr int32_t kPacketSamples = 320;  // 20 ms
// Not a multiple of kRate, so audio is resampled on the way up and on the way down. 10 ms at this
// rate is 441 samples, or 882 bytes.
constexpr int32_t kDeviceRate = 44100;

// A channel's stream object: the real send stream for the up-link, a
// libopus decoder for the down-link.
struct TestStream {
    int32_t channel = 0;
    VME_RTP_SESSION_STRU *session = nullptr;
    VME_STREAM_SEND_STRU *send = nullptr;
    OpusDecoder *decoder = nullptr;
    // Received audio cut into 10 ms blocks of 160 samples. pfnStreamPutPacket appends at the back
    // and pfnStreamGetFrame takes from the front, so one 20 ms packet feeds two pulls.
    std::deque<std::vector<int16_t>> decoded;
    // Copies of the samples the process pass handed to the stream, taken before encoding. Tests
    // look here to tell silence from tone without decoding a packet.
    std::vector<std::vector<int16_t>> putFrames;
    std::vector<uint32_t> captureTimes;      // of each frame put, in order
    std::vector<uint32_t> captureIntervals;  // the same
};

struct Recorder {
    // Taken around sent, notifications and timeoutValues when the callbacks append to them. The
    // plain counters and flags below are used without it.
    std::mutex lock;
    std::map<int32_t, std::vector<std::vector<uint8_t>>> sent;  // by channel
    std::vector<int32_t> notifications;
    std::vector<uint32_t> timeoutValues;
    std::vector<int32_t> packetTimes;
    int packs = 0;
    int parses = 0;
    int putPackets = 0;
    int restarts = 0;
    // Makes pfnSrtpProtect report an error without touching the packet, while set.
    bool failProtect = false;
    // A one-shot request: the first stream asked for a report after it is set gets one and clears
    // it.
    bool rtcpDue = false;
    // Off for tests that feed packets whose payload is not real audio. The packets are still
    // counted and freed, but nothing reaches the decoder.
    bool decode = true;
};

// The ops and the notify callback are lambdas without captures, since they become plain function
// pointers, so they reach the running test's recorder through this pointer. They use it unchecked:
// it must be set while the engine can call them.
Recorder *g_rec = nullptr;

// Returns the bytes behind the RTP header, or an empty vector when the packet is shorter than its
// header claims. Used on the stream's receive side and by the test that decodes sent packets
// itself.
std::vector<uint8_t> Payload(const uint8_t *data, uint32_t length)
{
    if (length < 12) {
        return {};
    }
    // The low four bits of the first byte count the contributing sources, four bytes each. A first
    // byte of 0x80 gives offset 12, and 0x82 gives 20.
    uint32_t offset = 12 + 4 * (data[0] & 0x0F);
    // The extension bit adds a four-byte head whose last two bytes give the length of the rest in
    // 32-bit words. With a length of 1, offset 12 becomes 12 + 4 + 4 = 20. The bound is tested
    // first so the length is not read past the end.
    if ((data[0] & 0x10) != 0 && offset + 4 <= length) {
        offset += 4 + 4 * ((data[offset + 2] << 8) | data[offset + 3]);
    }
    return offset <= length ? std::vector<uint8_t>(data + offset, data + length) : std::vector<uint8_t>{};
}

// Builds the table that puts the engine on top of TestStream and Recorder. A TestStream is created
// and released through it, and the handle the engine carries in between is the plain pointer, cast
// back in each op that needs it.
VME_ENGINE_OPS_STRU TestOps()
{
    VME_ENGINE_OPS_STRU ops{};
    // The tests drive the passes themselves.
    ops.pfnProcessPass = [] {};
    ops.pfnSendPass = [] {};
    ops.pfnStreamCreate = [](int32_t channel, uint32_t ssrc, uint8_t, VME_HANDLE *handle) {
        auto *s = new TestStream;
        s->channel = channel;
        // The session comes first because the send stream is created on it. It also carries the
        // channel's SSRC, which the tests later read back from bytes 8 to 11 of the sent packets.
        if (GenerateCNAME(&s->session, channel, ssrc) != 0 ||
            VME_StreamSend_Create(&s->send, s->session, channel) != 0) {
            return 1U;
        }
        VME_CODEC_PARAMS_STRU codec{};
        (void)snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", "opus");
        codec.iPayloadType = kOpusPt;
        codec.iSampleFreq = kRate;
        codec.iChannels = 1;
        codec.iRate = 9;
        // 320 samples at 16 kHz are 20 ms, so two captured 10 ms frames make one packet. The
        // packet counts expected by the tests rest on this.
        codec.iPacketSize = kPacketSamples;
        if (VME_Stream_SetEncoder(s->send, &codec, nullptr) != 0) {
            return 1U;
        }
        int error = 0;
        // Same rate and channel count as the encoder, so a decoded packet has kPacketSamples
        // samples.
        s->decoder = opus_decoder_create(kRate, 1, &error);
        *handle = s;
        return 0U;
    };
    ops.pfnStreamRelease = [](VME_HANDLE handle) {
        auto *s = static_cast<TestStream *>(handle);
        // The send stream was created on the session and therefore goes before it.
        VME_StreamSend_Destroy(s->send);
        VME_Rtp_SessionDestroy(s->session);
        opus_decoder_destroy(s->decoder);
        delete s;
    };
    ops.pfnStreamPutFrame = [](VME_HANDLE handle, int32_t, const VME_AUDIO_FRAME_STRU *frame) {
        auto *s = static_cast<TestStream *>(handle);
        const auto *samples = static_cast<const int16_t *>(frame->pData);
        // iBytes counts bytes of 16-bit samples, hence the division by two. The samples are copied
        // because the frame's buffer belongs to the caller.
        s->putFrames.emplace_back(samples, samples + frame->iBytes / 2);
        s->captureTimes.push_back(frame->uiCaptureTime);
        s->captureIntervals.push_back(frame->uiCaptureInterval);
        return VME_Stream_PutFrame(s->send, frame, VME_OS_GetTickCount());
    };
    ops.pfnStreamGetRtpPacket = [](VME_HANDLE handle, VME_PacketPool *pool, uint8_t) {
        return VME_Stream_GetRtpPacket(static_cast<TestStream *>(handle)->send, pool, VME_OS_GetTickCount());
    };
    ops.pfnStreamGetRtcpPacket = [](VME_HANDLE, VME_PACKET_STRU *packet) {
        if (!g_rec->rtcpDue) {
            // A non-zero result means no report was written, and the packet is left as it came.
            return 16432U;
        }
        g_rec->rtcpDue = false;
        // A minimal RTCP receiver report: version 2 with no report blocks, type 201, and SSRC 1.
        // Its length field is 1 because RTCP counts 32-bit words less one, so two words make 8
        // bytes.
        const uint8_t receiverReport[8] = {0x80, 201, 0, 1, 0, 0, 0, 1};
        std::memcpy(packet->aucData, receiverReport, sizeof(receiverReport));
        packet->uiLength = sizeof(receiverReport);
        return 0U;
    };
    // The packet belongs to this op once it is called, and it is given back to its pool at the end
    // whether or not it was decoded. Keeping it would drain the pool that queueing draws from.
    ops.pfnStreamPutPacket = [](VME_HANDLE handle, VME_PACKET_STRU *packet) {
        auto *s = static_cast<TestStream *>(handle);
        ++g_rec->putPackets;
        if (g_rec->decode && packet->uiPacketType == VME_PACKET_TYPE_RTP) {
            const std::vector<uint8_t> payload = Payload(packet->aucData, packet->uiLength);
            // Room for 60 ms at 16 kHz, three times the packets the encoder makes here.
            std::vector<int16_t> pcm(960);
            const int n = opus_decode(s->decoder, payload.data(), static_cast<opus_int32>(payload.size()), pcm.data(),
                                      960, 0);
            // A 20 ms packet gives n = 320 and blocks starting at 0 and 160. A decoding error
            // gives a negative n, so the loop does not run and nothing is queued.
            for (int at = 0; at + kRate / 100 <= n; at += kRate / 100) {
                s->decoded.emplace_back(pcm.begin() + at, pcm.begin() + at + kRate / 100);
            }
        }
        VME_PacketPool_FreePack(packet);
        return 0U;
    };
    ops.pfnStreamGetFrame = [](VME_HANDLE handle, VME_AUDIO_FRAME_STRU *frame) {
        auto *s = static_cast<TestStream *>(handle);
        // Starts as 160 zero samples, so a pull with nothing decoded still yields a full 10 ms
        // frame of silence and reports success.
        std::vector<int16_t> pcm(kRate / 100, 0);
        if (!s->decoded.empty()) {
            pcm = s->decoded.front();
            s->decoded.pop_front();
        }
        std::memcpy(frame->pData, pcm.data(), pcm.size() * 2);
        frame->iBytes = static_cast<int32_t>(pcm.size() * 2);
        // The frame is handed over at the stream's rate. The conversion to the 44100 Hz that the
        // playout tests check happens in the engine, not here.
        frame->iFrequency = kRate;
        frame->iBitsPerSample = 16;
        frame->iChannels = 1;
        return 0U;
    };
    ops.pfnStreamPayloadRate = [](VME_HANDLE) { return static_cast<uint32_t>(kRate); };
    // Transports are numbered by channel.
    ops.pfnTransportCreate = [](int32_t channel, VME_HANDLE *transport) {
        *transport = reinterpret_cast<VME_HANDLE>(static_cast<uintptr_t>(channel + 1));
        return 0U;
    };
    ops.pfnTransportRelease = [](VME_HANDLE) {};
    ops.pfnTransportStartRecv = [](VME_HANDLE) { return 0U; };
    ops.pfnTransportStopRecv = [](VME_HANDLE) {};
    ops.pfnTransportStartSend = [](VME_HANDLE) { return 0U; };
    ops.pfnTransportStopSend = [](VME_HANDLE) {};
    ops.pfnTransportIsCallback = [](VME_HANDLE) -> int32_t { return 1; };
    ops.pfnStreamSplitSendFrames = [](VME_HANDLE, const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU frames[8],
                                      int32_t *count) {
        // Passes the frame on whole as the single piece. The struct copy shares the sample
        // pointer, so both frames refer to the same buffer.
        frames[0] = *in;
        *count = 1;
        return 0U;
    };
    // The test streams keep no RTP statistics.
    ops.pfnStreamGetJitter = [](VME_HANDLE, uint32_t *jitter) {
        *jitter = 0;
        return 0U;
    };
    ops.pfnStreamGetChannelStats = [](VME_HANDLE, uint32_t, VME_CHANNEL_STATS_STRU *) { return 0U; };
    ops.pfnStreamRtpTimestampAt = [](VME_HANDLE, uint32_t) { return 0U; };
    ops.pfnStreamGatherSession = [](VME_HANDLE, VME_HANDLE, void *) { return 0U; };
    ops.pfnStreamSetCaptureFault = [](VME_HANDLE, uint8_t) {};
    ops.pfnStreamFrameHook = [](VME_HANDLE, const VME_AUDIO_FRAME_STRU *) {};
    ops.pfnStreamSetAdapter = [](VME_HANDLE, VME_HANDLE) {};
    ops.pfnStreamStopSend = [](VME_HANDLE) {};
    ops.pfnStreamClearDownUserInfo = [](VME_HANDLE) {};
    ops.pfnStreamJbPacketCount = [](VME_HANDLE) -> int32_t { return 0; };
    ops.pfnStreamSetComplexity = [](VME_HANDLE, int32_t) {};
    ops.pfnStreamGetUserInfo = [](VME_HANDLE, int32_t, VME_USER_ENTRY_STRU *, uint32_t, uint32_t *added) {
        *added = 0;
        return 0U;
    };
    ops.pfnTransportDataSend = [](VME_HANDLE transport, VME_PACKET_STRU *packet) {
        // Sent() copies the same map under this lock, so a reader does not see a list that is
        // being extended.
        std::lock_guard<std::mutex> guard(g_rec->lock);
        const int32_t channel = static_cast<int32_t>(reinterpret_cast<uintptr_t>(transport)) - 1;
        // Stores exactly uiLength bytes as they leave, after any protection, so a test can check
        // the tag or feed them to another channel.
        g_rec->sent[channel].emplace_back(packet->aucData, packet->aucData + packet->uiLength);
        return 0U;
    };
    ops.pfnDeviceRestart = [](int32_t) {
        ++g_rec->restarts;
        return 0U;
    };
    ops.pfnSrtpProtect = [](VME_HANDLE session, int32_t type, uint8_t *data, int32_t *length) {
        // The real protection runs unless a test asks for a failure. It works in place and updates
        // the length, and 7 is just a non-zero result.
        return g_rec->failProtect ? 7U : VME_srtp_Protect(static_cast<VME_SRTP_SESSION_STRU *>(session), type, data, length);
    };
    ops.pfnNetatePack = [](VME_HANDLE, VME_PACKET_STRU *) {
        // Counts the packets that go through adaptation. The bytes stay unchanged, so a packed
        // packet and a skipped one look alike in sent.
        ++g_rec->packs;
        return 0U;
    };
    ops.pfnNetateSetPacketTime = [](VME_HANDLE, int32_t ms) { g_rec->packetTimes.push_back(ms); };
    return ops;
}

class EngineFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_rec = &rec_;
        // Static, so the table outlives the fixtures and the pointer given to the engine does not
        // dangle between tests. Its lambdas hold no state of their own and find the current test
        // through g_rec.
        static const VME_ENGINE_OPS_STRU ops = TestOps();
        VME_Ops_Set(&ops);
        ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0U);
        void *field = nullptr;
        ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(&field), 0U);
        ASSERT_EQ(VME_Conf_Create(), 0U);
        ASSERT_EQ(VME_Audio_Create(), 0U);
        ASSERT_EQ(VME_EngineRun_Create(), 0U);
        VME_EngineRun_ResetScheduling();
        // Records the ids in order of arrival. The callback has no captures, so it goes through
        // g_rec, which has to be set before this point.
        ASSERT_EQ(VME_Notify_SetCallBack([](const VME_NOTIFY_STRU *notify) {
                      std::lock_guard<std::mutex> guard(g_rec->lock);
                      g_rec->notifications.push_back(notify->iNotifyId);
                      // This is the packet time-out, whose data is one 32-bit word with the
                      // channel in the top byte and the seconds below. It is read here because
                      // pData need not stay valid after the callback.
                      if (notify->iNotifyId == 19) {
                          g_rec->timeoutValues.push_back(*static_cast<const uint32_t *>(notify->pData));
                      }
                      return 0;
                  }),
                  0U);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. The ops table and g_rec stay until the end,
        // because the release ops and the other callbacks may still be called while the engine
        // goes.
        VME_Notify_ClearCallBack();
        VME_EngineRun_Destroy();
        (void)VME_Audio_Destory();
        (void)VME_Conf_Destroy();
        (void)VME_Codec_Mgr_Delete();
        VME_Ops_Set(nullptr);
        g_rec = nullptr;
    }

    // Makes a channel and sets its state fields directly instead of going through start calls.
    // Tests that need SRTP first create it stopped, or clear the flag again, and set it once the
    // key is in. The returned pointer is the engine's, so it must be fetched anew after the engine
    // is recreated.
    VME_CHANNEL_STRU *Channel(int32_t *id, uint32_t ssrc, bool sending, bool listening)
    {
        VME_CHANNEL_STRU *channel = nullptr;
        EXPECT_EQ(VME_EngineRun_ChannelCreate(id, ssrc), 0U);
        EXPECT_EQ(VME_EngineRun_GetChannel(&channel, *id), 0U);
        EXPECT_EQ(VME_Conf_SetChannelSendFreq(*id, kRate), 0U);
        EXPECT_EQ(VME_Conf_SetPlayoutStatus(*id, listening ? 1 : 0), 0U);
        channel->iSending = sending ? 1 : 0;
        channel->iListening = listening ? 1 : 0;
        return channel;
    }

    // count captured 10 ms frames of a tone at the device rate.
    void Capture(int count, double frequency = 1000, double amplitude = 8000)
    {
        for (int i = 0; i < count; ++i) {
            // captured_ is the start position of this frame in the tone, so the frames join
            // without a jump in phase, also across separate calls. Restarting at 0 would only be
            // seamless for frequencies with whole cycles in 10 ms.
            std::vector<int16_t> pcm = Tone(frequency, kDeviceRate, amplitude, kDeviceRate / 100, captured_);
            captured_ += kDeviceRate / 100;
            // The second field is a byte count: 44100 / 50 = 882 bytes, which is 441 mono samples
            // of 16 bits.
            VME_AUDIO_FRAME_STRU frame{pcm.data(), kDeviceRate / 50, kDeviceRate, 16, 1, 0, 0, 0, 0};
            ASSERT_EQ(VME_EngineRun_PutFrame(&frame), 0U);
        }
    }

    // Frames pushed by PutFrame that no wake-up has taken yet.
    static int UpPoolCount()
    {
        int32_t count = 0;
        VME_PCMPool_GetCount(VME_EngineRun_UpPool(), &count);
        return count;
    }

    // Returns a copy made under the lock, holding everything sent on the channel since the test
    // began. Callers that forward packets must therefore remember how far they got. A channel that
    // sent nothing gives an empty list.
    std::vector<std::vector<uint8_t>> Sent(int32_t channel)
    {
        std::lock_guard<std::mutex> guard(rec_.lock);
        return rec_.sent[channel];
    }

    // The total since the test began, over all channels, because the recorder stores the id
    // without the channel.
    int Notified(int32_t id)
    {
        std::lock_guard<std::mutex> guard(rec_.lock);
        return static_cast<int>(std::count(rec_.notifications.begin(), rec_.notifications.end(), id));
    }

    // A hand-made RTP packet of the given header values.
    static std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, uint8_t pt = kOpusPt)
    {
        // Version 2 with no padding, extension or contributing sources, then the fields in network
        // byte order, so seq 258 becomes 1, 2. One payload byte follows the 12 header bytes, which
        // makes 13 in all.
        std::vector<uint8_t> p = {0x80, pt, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                                  static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                                  static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts),
                                  static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                                  static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc), 0xF8};
        return p;
    }

    // Pulls one playout frame and returns its samples. It expects success, so it needs a listening
    // channel. The optional frame is for reading the format: its pData points into storage that
    // belongs to the returned vector.
    static std::vector<int16_t> Pull(VME_AUDIO_FRAME_STRU *frame = nullptr)
    {
        // 480 samples leave room for the 441 of a 10 ms frame at the device rate. The result is
        // then cut to what the engine reported in iBytes.
        std::vector<int16_t> out(480, 0x55);
        VME_AUDIO_FRAME_STRU f{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(VME_EngineRun_GetFrame_New(&f), 0U);
        if (frame != nullptr) {
            *frame = f;
        }
        out.resize(static_cast<size_t>(f.iBytes / 2));
        return out;
    }

    // A new fixture is built for each test, so the counts and the tone position start at zero.
    Recorder rec_;
    int64_t captured_ = 0;
};

// The send pass finds a channel's queue empty whenever it has nothing to
// send. A receive channel (it sends its reports, never RTP) is no channel
// short of packets; a capturing channel whose RTP stops for 500 passes is
// still told in the system log.
TEST_F(EngineFlow, OnlyACapturingChannelIsToldShortOfPackets)
{
    vme_test::LogFolder log;
    // Logging is shut down and started again so that its output goes to this test's own folder.
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
    int32_t receiver = -1;
    VME_CHANNEL_STRU *down = Channel(&receiver, 0x1234, true, true);
    down->uiDataType = 1;  // reports, no capture
    int32_t sender = -1;
    Channel(&sender, 0x5678, true, false);
    // 520 passes with no frame captured carry the sender past the limit of 500 with a little to
    // spare.
    for (int pass = 0; pass < 520; ++pass) {
        VME_EngineRun_SendPass();
    }
    // The files are closed before reading, so that lines still buffered are in them.
    VME_Log_CloseAll();
    const std::string system = log.Slot("VME_SystemStatus");
    const auto told = [&](int32_t id) {
        // The brackets around the id keep channel 1 from matching a line about channel 11.
        return system.find("Channel [" + std::to_string(id) + "],VME_PacketPool_GetPack Failed too Many Times") !=
               std::string::npos;
    };
    EXPECT_FALSE(told(receiver)) << system;
    EXPECT_TRUE(told(sender)) << system;
}

// Follows the count through the queue. The first wake-up takes four of the five frames and the
// second takes the last. Ten rounds of three stay below the limit of four and leave no backlog, so
// 5 + 30 = 35 frames reach the encoder. They make 17 packets, and the odd frame waits for a
// partner.
TEST_F(EngineFlow, CapturedFramesLeaveAsRtpFourPerWakeUp)
{
    int32_t id = -1;
    Channel(&id, 0x1234, true, false);
    Capture(5);
    VME_EngineRun_ProcessWakeUp(0);
    EXPECT_EQ(UpPoolCount(), 1) << "one wake-up takes four frames";
    VME_EngineRun_ProcessWakeUp(0);
    EXPECT_EQ(UpPoolCount(), 0);
    for (int i = 0; i < 10; ++i) {
        Capture(3);
        VME_EngineRun_ProcessWakeUp(0);
    }
    // One pass sends all the packets that have gathered, not one per pass.
    VME_EngineRun_SendPass();
    const std::vector<std::vector<uint8_t>> packets = Sent(id);
    ASSERT_EQ(packets.size(), 17U) << "35 frames of 10 ms in 20 ms packets";
    // One decoder takes the packets in order, since Opus carries state from packet to packet. pcm
    // ends up holding the last one, where the start of the coder no longer disturbs the tone.
    OpusDecoder *decoder = opus_decoder_create(kRate, 1, nullptr);
    std::vector<int16_t> pcm(960);
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::vector<uint8_t> &p = packets[i];
        ASSERT_GE(p.size(), 12U);
        // The mask removes the marker bit, which may differ between packets.
        EXPECT_EQ(p[1] & 0x7F, kOpusPt);
        EXPECT_EQ((static_cast<uint32_t>(p[8]) << 24) | (p[9] << 16) | (p[10] << 8) | p[11], 0x1234U);
        const std::vector<uint8_t> payload = Payload(p.data(), static_cast<uint32_t>(p.size()));
        ASSERT_EQ(opus_decode(decoder, payload.data(), static_cast<opus_int32>(payload.size()), pcm.data(), 960, 0),
                  kPacketSamples);
    }
    opus_decoder_destroy(decoder);
    // The tone arrives through the hub's converter and the coder; measured
    // 8140 for 8000 sent, the floor allows 25 % less.
    EXPECT_GT(ToneAmplitude(pcm.data(), kPacketSamples, 1000, kRate), 6000);
}

// Drives the process pass with its time-out argument and no captured frames. Each time-out gives
// both channels a silent frame and a notification, while the device restart is asked for once, at
// the sixth in a row, and not once per channel.
TEST_F(EngineFlow, CaptureSilenceKeepsChannelsGoingAndAsksOneRestart)
{
    int32_t a = -1;
    int32_t b = -1;
    VME_CHANNEL_STRU *channel = Channel(&a, 0x1111, true, false);
    Channel(&b, 0x2222, true, false);
    const uint32_t before = VME_OS_GetTickCount();
    for (int timeout = 1; timeout <= 6; ++timeout) {
        VME_EngineRun_ProcessWakeUp(1);
        EXPECT_EQ(Notified(36), 2 * timeout) << "one per capturing channel per time-out";
        EXPECT_EQ(rec_.restarts, timeout < 6 ? 0 : 1) << "time-out " << timeout;
    }
    // A silent frame is made when it is needed: the up-link delay measured
    // from its capture time must not span the whole uptime of the machine.
    const uint32_t after = VME_OS_GetTickCount();
    const auto *stream = static_cast<TestStream *>(channel->hStream);
    ASSERT_EQ(stream->captureTimes.size(), 6U);
    for (uint32_t captured : stream->captureTimes) {
        // Unsigned subtraction also holds when the clock wraps, and it makes a capture time before
        // the start fail. A time of 0 with before at 7000000 would give 4287967296, far above the
        // few milliseconds allowed.
        EXPECT_LE(captured - before, after - before);
    }
    VME_EngineRun_SendPass();
    EXPECT_EQ(Sent(a).size(), 3U) << "six silent frames in 20 ms packets";
    EXPECT_EQ(Sent(b).size(), 3U);
}

// The engine's clock for one test: a reading far from 0, moved by hand.
uint32_t g_flowNow = 0;

// Installs the hand-moved clock for as long as the object lives. The destructor runs at the end of
// the test body, so TearDown works on the normal clock again. Copying is barred because a copy's
// destructor would remove the hook early.
struct FlowClock {
    explicit FlowClock(uint32_t start)
    {
        g_flowNow = start;
        VME_OS_SetTickHook([] { return g_flowNow; });
    }
    ~FlowClock() { VME_OS_SetTickHook(nullptr); }
    FlowClock(const FlowClock &) = delete;
    FlowClock &operator=(const FlowClock &) = delete;
};

// The capture interval of a frame is the time since the frame before it.
// The first frame of an engine has none before it: its interval is 0, not
// the clock's reading (the machine's uptime), and a new engine does not
// measure from the last frame of the one before.
TEST_F(EngineFlow, CaptureIntervalIsMeasuredFromThePreviousFrameOfTheSameEngine)
{
    FlowClock clock(7000000);
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    // Each frame is processed before the clock moves on. The frames fall at 7000000, 7000010,
    // 7000020, 7000055 and 7000065, so their distances are the steps themselves.
    for (uint32_t step : {0U, 10U, 10U, 35U, 10U}) {
        g_flowNow += step;
        Capture(1);
        VME_EngineRun_ProcessWakeUp(0);
    }
    const auto *stream = static_cast<TestStream *>(channel->hStream);
    EXPECT_EQ(stream->captureIntervals, (std::vector<uint32_t>{0, 10, 10, 35, 10}));

    // The engine again, five seconds later.
    VME_EngineRun_Destroy();
    ASSERT_EQ(VME_EngineRun_Create(), 0U);
    // If the time of the last frame survived the old engine, the first interval would be 5000
    // instead of 0.
    g_flowNow += 5000;
    channel = Channel(&id, 0x1234, true, false);
    for (uint32_t step : {0U, 10U}) {
        g_flowNow += step;
        Capture(1);
        VME_EngineRun_ProcessWakeUp(0);
    }
    // The first stream went with its engine, so the pointer is taken again from the new channel.
    stream = static_cast<TestStream *>(channel->hStream);
    EXPECT_EQ(stream->captureIntervals, (std::vector<uint32_t>{0, 10}));
}

// With encoding off the stream gets silence while the level still
// measures the captured frame.
TEST_F(EngineFlow, EncodingOffSendsSilenceButMeasuresTheFrame)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    (void)channel;
    VME_Audio_EnableEncoding(0);
    for (int i = 0; i < 12; ++i) {
        Capture(1, 1000, 16000);
        VME_EngineRun_ProcessWakeUp(0);
    }
    auto *stream = static_cast<TestStream *>(channel->hStream);
    ASSERT_EQ(stream->putFrames.size(), 12U);
    // Checks every frame, the first included, so that no captured sound slips through before the
    // switch takes effect.
    for (const std::vector<int16_t> &frame : stream->putFrames) {
        EXPECT_EQ(frame, std::vector<int16_t>(frame.size(), 0));
    }
    // Starts at the quietest level, so a level that was never written fails the check below.
    uint8_t dbov = 127;
    VME_Audio_GetDbov(&dbov);
    // A sine of half full scale lies 9 dB below full scale (measured 9).
    EXPECT_LE(dbov, 11);
}

// The interface switches encoding from its own thread while the process
// pass reads the switch on every frame, with no lock between the two (a
// thread checker build reports the pair if the switch is a plain byte).
TEST_F(EngineFlow, EncodingSwitchedFromAnotherThreadReachesTheProcessPass)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    auto *stream = static_cast<TestStream *>(channel->hStream);
    // The call can land before, during or after any of the passes below, so the loop looks for the
    // effect and does not count on a certain frame.
    std::thread api([] { VME_Audio_EnableEncoding(0); });
    bool silent = false;
    // Bounded: the switch lands long before 2,000 frames.
    for (int i = 0; i < 2000 && !silent; ++i) {
        Capture(1, 1000, 16000);
        VME_EngineRun_ProcessWakeUp(0);
        const std::vector<int16_t> &last = stream->putFrames.back();
        silent = last == std::vector<int16_t>(last.size(), 0);
        if (!silent) {
            // Gives the other thread a chance to run, which matters on a machine with a single
            // core.
            std::this_thread::yield();
        }
    }
    // Joined before encoding is switched on again. Otherwise the other thread's call could come
    // last and leave encoding off for the final check.
    api.join();
    EXPECT_TRUE(silent) << "the switch never reached the process pass";
    VME_Audio_EnableEncoding(1);
    Capture(1, 1000, 16000);
    VME_EngineRun_ProcessWakeUp(0);
    const std::vector<int16_t> &last = stream->putFrames.back();
    EXPECT_NE(last, std::vector<int16_t>(last.size(), 0));
}

// Adaptation is skipped when both conditions hold: redundancy is 0 and the packet's payload type
// equals the channel's DTMF type. The encoder sends type 112, so setting the DTMF type to kOpusPt
// makes ordinary audio match, and 101 does not.
TEST_F(EngineFlow, DtmfPayloadTypeSkipsAdaptationWithRedundancyOff)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    struct Case {
        const char *name;
        uint32_t redundancy;
        uint32_t dtmfPt;
        bool packed;
    };
    const Case cases[] = {{"redundancy off, DTMF type", 0, kOpusPt, false},
                          {"redundancy off, other type", 0, 101, true},
                          {"redundancy on, DTMF type", 1, kOpusPt, true}};
    for (const Case &c : cases) {
        channel->uiDtmfRedundancy = c.redundancy;
        channel->uiDtmfPayloadType = c.dtmfPt;
        // Reset for each case, whereas the sent list grows through all three. Two frames give one
        // packet per case, hence at most one pack each and three packets at the end.
        rec_.packs = 0;
        Capture(2);
        VME_EngineRun_ProcessWakeUp(0);
        VME_EngineRun_SendPass();
        EXPECT_EQ(rec_.packs, c.packed ? 1 : 0) << c.name;
    }
    EXPECT_EQ(Sent(id).size(), 3U) << "every packet is sent";
}

// A packet whose protection fails is dropped, never sent in the clear.
TEST_F(EngineFlow, FailedProtectionSendsNothing)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    const uint8_t key[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    // The key is installed while the channel is not sending, and sending starts after that, so no
    // packet can leave before protection is in place. The other SRTP tests keep the same order.
    channel->iSending = 0;
    ASSERT_EQ(VME_Channel_EnableSRTPSend(channel, &setting, sizeof(setting)), 0U);
    channel->iSending = 1;
    rec_.failProtect = true;
    rec_.rtcpDue = true;
    // Four frames make two RTP packets. With the one due report, that is three attempts at
    // protection.
    Capture(4);
    VME_EngineRun_ProcessWakeUp(0);
    VME_EngineRun_SendPass();
    EXPECT_TRUE(Sent(id).empty());
    EXPECT_EQ(VME_EngineRun_ProtectFailures(), 3U) << "one RTCP and two RTP packets";
    rec_.failProtect = false;
    Capture(2);
    VME_EngineRun_ProcessWakeUp(0);
    VME_EngineRun_SendPass();
    // One packet from the two new frames. The packets that failed before are gone and are not
    // tried again.
    ASSERT_EQ(Sent(id).size(), 1U);
    // More than the 12-byte header and a 10-byte tag, so there is a payload as well.
    EXPECT_GT(Sent(id)[0].size(), 12U + 10U) << "protected packets carry the tag";
}

// A channel whose reports its transport protects (one SRTCP series for
// every channel sending under the SSRC and key) hands them over in clear;
// its RTP stays protected, and switched back the engine protects both.
TEST_F(EngineFlow, ReportsByTransportLeaveUnprotectedWhileRtpIsProtected)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, false);
    const uint8_t key[30] = {3};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    channel->iSending = 0;
    ASSERT_EQ(VME_Channel_EnableSRTPSend(channel, &setting, sizeof(setting)), 0U);
    channel->iSending = 1;
    ASSERT_EQ(VME_Channel_SetReportsByTransport(channel, 1), 0U);
    // A value other than 0 or 1 is refused, and the setting of 1 stays in force, as the clear
    // report below shows.
    EXPECT_EQ(VME_Channel_SetReportsByTransport(channel, 2), VME_ERR_RUN_INVALID);
    rec_.rtcpDue = true;
    Capture(2);
    VME_EngineRun_ProcessWakeUp(0);
    VME_EngineRun_SendPass();
    const std::vector<uint8_t> receiverReport = {0x80, 201, 0, 1, 0, 0, 0, 1};
    std::vector<std::vector<uint8_t>> sent = Sent(id);
    ASSERT_EQ(sent.size(), 2U);
    // The report is first in the list because a send pass handles RTCP before RTP.
    EXPECT_EQ(sent[0], receiverReport) << "the report leaves as it was built";
    EXPECT_GT(sent[1].size(), 12U + 10U) << "RTP carries the tag";

    ASSERT_EQ(VME_Channel_SetReportsByTransport(channel, 0), 0U);
    rec_.rtcpDue = true;
    // Nothing new was captured, so this pass adds the report alone, as the third entry.
    VME_EngineRun_SendPass();
    sent = Sent(id);
    ASSERT_EQ(sent.size(), 3U);
    // 8 bytes of report, 4 of index and 10 of tag make 22.
    EXPECT_EQ(sent[2].size(), receiverReport.size() + 4U + 10U) << "SRTCP index and tag";
}

TEST_F(EngineFlow, QueueingFailuresNotifyAndRestartPlayout)
{
    int32_t id = -1;
    Channel(&id, 0x1234, false, true);
    const std::vector<uint8_t> packet = Rtp(1, 160, 0x99);
    // Nothing pulls: the receive pool fills, then every packet fails.
    int failures = 0;
    // The limit of 400 ends the loop if queueing never fails. Reaching 150 failures within it
    // means the pool must be full after at most 250 packets.
    for (int i = 0; i < 400 && failures < 150; ++i) {
        if (VME_EngineRun_PacketRecvEX(id, packet.data(), static_cast<uint32_t>(packet.size()), 0) != 0) {
            ++failures;
        }
    }
    ASSERT_EQ(failures, 150);
    EXPECT_EQ(Notified(35), 6) << "one per 25 failures";
    EXPECT_EQ(rec_.restarts, 1) << "one at the 150th";
    // A packet that gets queued again resets the count.
    (void)Pull();
    // The pull took packets out of the full pool, so there is room for this one.
    ASSERT_EQ(VME_EngineRun_PacketRecvEX(id, packet.data(), static_cast<uint32_t>(packet.size()), 0), 0U);
}

TEST_F(EngineFlow, ReceiveRefusals)
{
    std::vector<int16_t> out(480);
    VME_AUDIO_FRAME_STRU frame{out.data(), 0, 0, 0, 0, 0, 0, 0, 0};
    // Called directly because Pull() expects success. No channel has been created in this test.
    EXPECT_EQ(VME_EngineRun_GetFrame_New(&frame), 4107U) << "nothing to play without listening channels";
    const std::vector<uint8_t> packet = Rtp(1, 160, 0x99);
    // An id with no channel and a negative id get the same code. 13 is the full length of the
    // packet made by Rtp().
    EXPECT_EQ(VME_EngineRun_PacketRecvEX(3, packet.data(), 13, 0), 4103U);
    EXPECT_EQ(VME_EngineRun_PacketRecvEX(-1, packet.data(), 13, 0), 4103U);
}

TEST_F(EngineFlow, PacketTimeGrowsAtOnceAndShrinksAfter51)
{
    int32_t id = -1;
    Channel(&id, 0x1234, false, true);
    rec_.decode = false;
    uint16_t seq = 1;
    uint32_t ts = 0;
    // Sequence numbers rise by one, so the timestamp step is the length of one packet. At the
    // 16000 Hz given by pfnStreamPayloadRate, 320 is 20 ms and 960 is 60 ms. Pulling after each
    // packet makes every one a separate observation.
    auto feed = [&](uint32_t step, int count) {
        for (int i = 0; i < count; ++i) {
            ts += step;
            const std::vector<uint8_t> p = Rtp(seq++, ts, 0x77);
            ASSERT_EQ(VME_EngineRun_PacketRecvEX(id, p.data(), static_cast<uint32_t>(p.size()), 0), 0U);
            (void)Pull();
        }
    };
    feed(320, 3);
    // Three packets produce a single report: the value is handed on when it changes, not with each
    // packet.
    EXPECT_EQ(rec_.packetTimes, (std::vector<int32_t>{20}));
    feed(960, 1);
    EXPECT_EQ(rec_.packetTimes, (std::vector<int32_t>{20, 60})) << "a longer packet time applies at once";
    feed(320, 50);
    EXPECT_EQ(rec_.packetTimes.size(), 2U) << "50 shorter observations are not enough";
    // The 51st shorter observation in a row brings the time back from 60 to 20 ms.
    feed(320, 1);
    EXPECT_EQ(rec_.packetTimes, (std::vector<int32_t>{20, 60, 20}));
}

TEST_F(EngineFlow, PacketTimeoutNotifiesEverySecond)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, false, true);
    channel->iTimeoutNotify = 1;
    for (int pull = 1; pull <= 303; ++pull) {
        (void)Pull();
        // Integer division gives the expected count: 0 up to pull 100, 1 from pull 101, 2 from 202
        // and 3 from 303. Checking after each pull also catches a notice that comes early.
        EXPECT_EQ(Notified(19), pull / 101) << "pull " << pull;
    }
    // The channel id sits in the top byte and the seconds without packets below it. For channel 1
    // the first value would be 0x01000001.
    const uint32_t tag = static_cast<uint32_t>(id) << 24;
    EXPECT_EQ(rec_.timeoutValues, (std::vector<uint32_t>{tag | 1, tag | 2, tag | 3}));
}

// A sending channel also listens, for the reports about its stream; the
// peer's RTP comes on another channel. Its RTP silence is counted and
// notified like any channel's, but not logged as a missing packet until
// RTP came on it; from then on it is logged like any other channel's.
TEST_F(EngineFlow, PacketTimeoutOfASendingChannelIsLoggedOnlyOnceItGotRtp)
{
    vme_test::LogFolder log;
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, true, true);
    channel->iTimeoutNotify = 1;
    // The packet queued below has a payload of zeros, which is not meant for the decoder.
    rec_.decode = false;
    for (int pull = 1; pull <= 303; ++pull) {
        (void)Pull();
    }
    // The application is notified as usual. What differs for a sending channel is the line in the
    // network log.
    EXPECT_EQ(Notified(19), 3);
    const std::string timeOut = "Channel: " + std::to_string(id) + ",Failed to Receive RTP Packet";
    VME_Log_CloseAll();
    EXPECT_EQ(log.Slot("VME_Net").find(timeOut), std::string::npos) << log.Slot("VME_Net");
    VME_PACKET_STRU *p = nullptr;
    // The packet goes straight into the receive pool, past PacketRecvEX, so its length and type
    // have to be filled in by hand. 16 bytes are enough for the fixed header, and 0x80 marks
    // version 2.
    ASSERT_EQ(VME_Packet_GetEmptyPack(channel->pstRecvPool, &p), 0);
    std::memset(p->aucData, 0, 16);
    p->aucData[0] = 0x80;
    p->uiLength = 16;
    p->uiPacketType = VME_PACKET_TYPE_RTP;
    VME_PacketPool_PutPack(channel->pstRecvPool, p);
    // The first pull takes the packet and starts the count again, and the 101 silent pulls after
    // it bring the fourth notification.
    for (int pull = 1; pull <= 102; ++pull) {
        (void)Pull();
    }
    EXPECT_NE(channel->usSeen, 0);
    EXPECT_EQ(Notified(19), 4);
    // Logging goes on after the earlier close, and closing again brings the new line into the file
    // before it is read.
    VME_Log_CloseAll();
    EXPECT_NE(log.Slot("VME_Net").find(timeOut), std::string::npos) << log.Slot("VME_Net");
}

// Packets queued straight into the receive pool, as the engine's sockets
// do: a type above RTCP is dropped when SRTP is on and taken as RTCP
// without it; an RTP packet shorter than its fixed header is dropped.
TEST_F(EngineFlow, DistributionDropsUnknownTypesUnderSrtpAndShortRtp)
{
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, false, true);
    rec_.decode = false;
    // Puts a packet of any type and claimed length into the receive pool. 16 bytes are filled
    // whatever the length says, so the 11-byte case fails on its length and not on unset memory.
    auto queue = [&](uint32_t type, uint32_t length) {
        VME_PACKET_STRU *p = nullptr;
        ASSERT_EQ(VME_Packet_GetEmptyPack(channel->pstRecvPool, &p), 0);
        std::memset(p->aucData, 0x80, 16);
        p->uiLength = length;
        p->uiPacketType = type;
        VME_PacketPool_PutPack(channel->pstRecvPool, p);
    };
    queue(2, 16);
    (void)Pull();
    EXPECT_EQ(rec_.putPackets, 1) << "without SRTP a type-2 packet goes to the stream as RTCP";
    queue(VME_PACKET_TYPE_RTP, 11);
    (void)Pull();
    EXPECT_EQ(rec_.putPackets, 1) << "an 11-byte RTP packet is dropped";
    EXPECT_EQ(channel->usSeen, 0) << "its header was never read";
    const uint8_t key[30] = {9};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    // Listening is off while the receive key is installed, the counterpart of the rule for
    // sending.
    channel->iListening = 0;
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(channel, &setting, sizeof(setting)), 0U);
    channel->iListening = 1;
    queue(2, 16);
    (void)Pull();
    // The count stays at 1 from the first packet, so the same type-2 packet now ends before the
    // stream.
    EXPECT_EQ(rec_.putPackets, 1) << "with SRTP a type-2 packet is dropped";
}

// A receive channel whose SRTP stream a burst of validly protected packets
// with far-off sequence numbers locked out (window and counter far ahead)
// comes back through the engine's receive path: the real packets fail
// until 64 have failed in a row and none passed for a second, then a fresh
// session takes the stream and every packet reaches it again.
TEST_F(EngineFlow, SrtpStreamLockedOutByFarOffNumbersComesBack)
{
    // Recovery depends on a full second without a good packet, so the test moves the clock itself
    // and needs no waiting.
    FlowClock clock(500000);
    int32_t id = -1;
    VME_CHANNEL_STRU *channel = Channel(&id, 0x1234, false, true);
    rec_.decode = false;
    const uint8_t key[30] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    channel->iListening = 0;
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(channel, &setting, sizeof(setting)), 0U);
    channel->iListening = 1;
    // Two sessions with the same key. Packets from either one pass the receiver's check, while the
    // sequence state of the burst stays apart from that of the real sender.
    VME_SRTP_SESSION_STRU *sender = nullptr;
    VME_SRTP_SESSION_STRU *burst = nullptr;
    ASSERT_EQ(VME_srtp_CreatSession(&sender, VME_SRTP_DIR_SEND, &setting), VME_SRTP_OK);
    ASSERT_EQ(VME_srtp_CreatSession(&burst, VME_SRTP_DIR_SEND, &setting), VME_SRTP_OK);
    // One packet 20 ms after the one before; true when it reached the stream.
    auto deliver = [&](VME_SRTP_SESSION_STRU *from, uint16_t seq) {
        std::vector<uint8_t> packet = Rtp(seq, seq * 320U, 0xB0B0);
        // Protection works in place and appends its tag, so the buffer gets its full size first.
        // length goes in as the 13 clear bytes and comes back with the tag included.
        packet.resize(kVmeSrtpPacketMax);
        int32_t length = 13;
        EXPECT_EQ(VME_srtp_Protect(from, VME_SRTP_PACKET_RTP, packet.data(), &length), VME_SRTP_OK);
        g_flowNow += 20;
        const int before = rec_.putPackets;
        EXPECT_EQ(VME_EngineRun_PacketRecvEX(id, packet.data(), static_cast<uint32_t>(length), 0), 0U);
        (void)Pull();
        // Queueing succeeds even for a packet that will fail its check, so the result is judged by
        // whether the stream got it during the pull.
        return rec_.putPackets == before + 1;
    };
    uint16_t seq = 100;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(deliver(sender, seq++));
    }
    uint16_t far = seq;
    for (int i = 0; i < 40; ++i) {
        // A step of 30000 stays below half the 16-bit range, so each number counts as ahead of the
        // last. From 110 they run 30110, 60110, 24574 and so on. Forty steps cover 1200000 numbers
        // and wrap 18 times, which carries the receiver's rollover count far past the real
        // sender's.
        far = static_cast<uint16_t>(far + 30000);
        ASSERT_TRUE(deliver(burst, far)) << "validly protected";
    }
    int firstTaken = -1;
    // The sender goes on from 110, where it stopped before the burst. Packets 0 to 62 are lost,
    // and packet 63, the 64th failure, is checked again by the fresh session and gets through.
    for (int i = 0; i < 100; ++i) {
        const bool taken = deliver(sender, seq++);
        if (taken && firstTaken < 0) {
            firstTaken = i;
        }
        if (firstTaken >= 0) {
            EXPECT_TRUE(taken) << i;
        }
    }
    // The 64th failure comes 1280 ms after the last packet that passed.
    EXPECT_EQ(firstTaken, 63);
    VME_srtp_DeleteSession(sender);
    VME_srtp_DeleteSession(burst);
}

// Channel A sends with SRTP; its packets are fed to channel B, which
// plays them out at the render rate.
TEST_F(EngineFlow, ChannelPairWithSrtpCarriesTheTone)
{
    int32_t a = -1;
    int32_t b = -1;
    // Both channels are created stopped, so that SRTP is in place on each side before the first
    // packet.
    VME_CHANNEL_STRU *sender = Channel(&a, 0xA0A0, false, false);
    VME_CHANNEL_STRU *receiver = Channel(&b, 0xB0B0, false, false);
    const uint8_t key[30] = {7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    ASSERT_EQ(VME_Channel_EnableSRTPSend(sender, &setting, sizeof(setting)), 0U);
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(receiver, &setting, sizeof(setting)), 0U);
    sender->iSending = 1;
    receiver->iListening = 1;
    ASSERT_EQ(VME_Conf_SetPlayoutStatus(b, 1), 0U);
    // Sent() returns the whole history each round, and this index makes sure a packet is delivered
    // once. A repeated packet would be turned away as a replay.
    size_t forwarded = 0;
    std::vector<int16_t> played;
    VME_AUDIO_FRAME_STRU frame{};
    for (int round = 0; round < 60; ++round) {
        Capture(1, 1000, 8000);
        VME_EngineRun_ProcessWakeUp(0);
        VME_EngineRun_SendPass();
        const std::vector<std::vector<uint8_t>> packets = Sent(a);
        for (; forwarded < packets.size(); ++forwarded) {
            const std::vector<uint8_t> &p = packets[forwarded];
            ASSERT_EQ(VME_EngineRun_PacketRecvEX(b, p.data(), static_cast<uint32_t>(p.size()), 0), 0U);
        }
        played = Pull(&frame);
        ASSERT_EQ(frame.iFrequency, kDeviceRate);
        // 10 ms at 44100 Hz. In that span 1000 Hz has 10 whole cycles and 2500 Hz has 25, so
        // neither measurement below is blurred by a partial cycle.
        ASSERT_EQ(played.size(), 441U);
    }
    // 60 frames make at most 30 packets, and one may still be on its way.
    EXPECT_GE(forwarded, 29U);
    // Measured 8050 for 8000 sent after the two conversions and the coder
    // (the floor allows 25 % less); another frequency measured 2.
    EXPECT_GT(ToneAmplitude(played.data(), 441, 1000, kDeviceRate), 6000);
    EXPECT_LT(ToneAmplitude(played.data(), 441, 2500, kDeviceRate), 300);
}

// The same pair over the engine's own stream objects and transports: the
// send stream encodes, the receive stream's jitter buffer and decoder play,
// on a test clock advanced 10 ms per round.
uint32_t g_now = 0;
// Lets the transport callback, a lambda without captures, reach the test's local vector. It must
// not be used after that test returns.
std::vector<std::vector<uint8_t>> *g_wire = nullptr;

TEST(EngineFlowStreams, ChannelPairWithSrtpCarriesTheToneThroughTheStreams)
{
    // Replaces just the two passes, which the test calls itself. The stream and transport entries
    // are left to the engine, in contrast to the table used by the fixture.
    VME_ENGINE_OPS_STRU ops{};
    ops.pfnProcessPass = [] {};
    ops.pfnSendPass = [] {};
    VME_Ops_Set(&ops);
    g_now = 1000;
    VME_OS_SetTickHook([] { return g_now; });
    ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0U);
    ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(nullptr), 0U);
    ASSERT_EQ(VME_Conf_Create(), 0U);
    ASSERT_EQ(VME_Audio_Create(), 0U);
    ASSERT_EQ(VME_EngineRun_Create(), 0U);
    std::vector<std::vector<uint8_t>> wire;
    g_wire = &wire;
    const VME_SendTransportCallback toWire = [](void *, int32_t, const uint8_t *data, uint32_t length,
                                                int32_t type) -> int32_t {
        // Packets of type 0 go on the wire, and the others are accepted and dropped, so the count
        // of forwarded packets is not raised by reports. The bytes are copied because the buffer
        // belongs to the transport.
        if (type == 0) {
            g_wire->emplace_back(data, data + length);
        }
        return 0;
    };
    VME_CODEC_PARAMS_STRU codec{};
    (void)snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", "opus");
    codec.iPayloadType = kOpusPt;
    codec.iSampleFreq = kRate;
    codec.iChannels = 1;
    codec.iRate = 9;
    codec.iPacketSize = kPacketSamples;
    const uint8_t key[30] = {5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0};
    VME_SRTP_SETTING_STRU setting = VME_srtp_ProfileSetting(key);
    int32_t ids[2] = {-1, -1};
    VME_CHANNEL_STRU *channels[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        // Different SSRCs, 0xC0DE0 and 0xC0DE1, keep the two channels apart.
        ASSERT_EQ(VME_EngineRun_ChannelCreate(&ids[i], 0xC0DE0 + static_cast<uint32_t>(i)), 0U);
        ASSERT_EQ(VME_EngineRun_GetChannel(&channels[i], ids[i]), 0U);
        auto *transport = static_cast<VME_TRANSPORT_STRU *>(channels[i]->hTransport);
        ASSERT_EQ(VME_Transport_SetSendTransport(transport, toWire, nullptr), 0U);
        ASSERT_EQ(VME_Conf_SetChannelSendFreq(ids[i], kRate), 0U);
    }
    VME_CHANNEL_STRU *sender = channels[0];
    VME_CHANNEL_STRU *receiver = channels[1];
    const VME_ENCODER_RECORD_STRU record{0, -1, codec};
    ASSERT_EQ(VME_Ops()->pfnStreamSetEncoder(sender->hStream, -1, &record), 0U);
    auto *stream = static_cast<VME_STREAM_STRU *>(receiver->hStream);
    // Ties the payload type of the sent packets to the Opus decoder on the receiving stream, which
    // then gets its jitter buffer.
    ASSERT_EQ(VME_StreamRecv_SetDecoderMap(stream->pstRecv, &codec), 0U);
    ASSERT_EQ(VME_StreamRecv_InitJb(stream->pstRecv), 0U);
    ASSERT_EQ(VME_Channel_EnableSRTPSend(sender, &setting, sizeof(setting)), 0U);
    ASSERT_EQ(VME_Channel_EnableSRTPRecv(receiver, &setting, sizeof(setting)), 0U);
    // These transports are real and have to be started. In the fixture the start ops do nothing
    // and setting the flags is enough.
    ASSERT_EQ(VME_Ops()->pfnTransportStartSend(sender->hTransport), 0U);
    ASSERT_EQ(VME_Ops()->pfnTransportStartRecv(receiver->hTransport), 0U);
    sender->iSending = 1;
    receiver->iListening = 1;
    ASSERT_EQ(VME_Conf_SetPlayoutStatus(ids[1], 1), 0U);

    size_t forwarded = 0;
    std::vector<int16_t> played(480);
    VME_AUDIO_FRAME_STRU frame{};
    double best = 0;
    int64_t position = 0;
    for (int round = 0; round < 200; ++round) {
        // The clock moves once at the start of the round, so capture, sending, receiving and
        // playout in it all see the same time. 200 rounds are two seconds.
        g_now += 10;
        std::vector<int16_t> pcm = Tone(1000, kDeviceRate, 8000, kDeviceRate / 100, position);
        position += kDeviceRate / 100;
        VME_AUDIO_FRAME_STRU captured{pcm.data(), kDeviceRate / 50, kDeviceRate, 16, 1, 0, 0, 0, 0};
        ASSERT_EQ(VME_EngineRun_PutFrame(&captured), 0U);
        VME_EngineRun_ProcessWakeUp(0);
        VME_EngineRun_SendPass();
        for (; forwarded < wire.size(); ++forwarded) {
            ASSERT_EQ(VME_EngineRun_PacketRecvEX(ids[1], wire[forwarded].data(),
                                                 static_cast<uint32_t>(wire[forwarded].size()), 0),
                      0U);
        }
        // Cleared each round, so that sound left from the round before cannot be taken for played
        // audio.
        played.assign(480, 0);
        frame = VME_AUDIO_FRAME_STRU{played.data(), 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(VME_EngineRun_GetFrame_New(&frame), 0U);
        ASSERT_EQ(frame.iBytes, 882);
        ASSERT_EQ(frame.iFrequency, kDeviceRate);
        // The first 150 rounds give the jitter buffer and the coder time to settle. After that the
        // loudest frame counts, so a single weak frame does not decide the result.
        if (round >= 150) {
            best = std::max(best, ToneAmplitude(played.data(), 441, 1000, kDeviceRate));
        }
    }
    // 200 frames fill 100 packets, and one may still be waiting.
    EXPECT_GE(forwarded, 99U) << "200 frames of 10 ms in 20 ms packets";
    // The loudest of the last 50 played frames measured 8046 for the 8000
    // captured; the floor allows 25 % less.
    EXPECT_GT(best, 6000);

    // The engine goes while the clock hook, the ops and g_wire are still in place, since closing
    // its channels may use them.
    VME_EngineRun_Destroy();
    (void)VME_Audio_Destory();
    (void)VME_Conf_Destroy();
    (void)VME_Codec_Mgr_Delete();
    VME_OS_SetTickHook(nullptr);
    VME_Ops_Set(nullptr);
    g_wire = nullptr;
}

}  // namespace
