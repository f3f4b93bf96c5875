// The channels' network-adaptation adapter over the real send and receive
// contexts: x264 and x265 streams handed to a send context through the
// adapter leave through a channel sender's thread step, enter a channel
// receiver and come out of the receive context frame for frame; the
// channel's parameter records survive the round trip through the context
// records (the receiver's payload-type switch reads and re-applies them);
// the channel's notification objects and callbacks are reached through the
// bridges; the channel data type answers the version query.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "channel_test_util.h"
#include "netate_context_fixture.h"
#include "netate_wire_units.h"
#include "video_engine/channel/netate_context_adapter.h"
#include "video_engine/channel/vie_receiver.h"
#include "video_engine/channel/vie_sender.h"
#include "video_engine/netate/netate_rtcp_ops.h"

namespace vme_test {
namespace {

// 40 ms per frame is 25 frames a second, which matches the timestamp step of 3600 on the 90 kHz
// RTP video clock.
constexpr uint32_t kFrameMs = 40;
constexpr size_t kFrames = 40;
// Shared by the send and the receive record; the stream test relies on this when it expects no
// payload-type mismatch.
constexpr uint32_t kPayloadType = 96;

// Stands between the sender and the receiver: RTP packets are queued until the test takes them,
// while RTCP is reported as sent and dropped.
class CollectingTransport : public vme_engine::Transport {
public:
    // The bytes are copied, so the queue does not depend on the caller's buffer after the return.
    // Returning the full length reports the packet as sent.
    int SendPacket(int, const void *data, int length) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto *bytes = static_cast<const uint8_t *>(data);
        rtp_.emplace_back(bytes, bytes + length);
        return length;
    }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int, const void *, int length) override { return length; }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }

    // Swapping under the lock empties the queue in the same step, so a packet is handed to the
    // receiver once and SendPacket can go on with a fresh queue.
    std::vector<Bytes> Take()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<Bytes> out;
        out.swap(rtp_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Bytes> rtp_;
};

// Base record for the tests, which change single fields of their own copy. Fields not set here are
// zero. Codec 1 is H.264 and 2 is H.265, and the one ladder rung has the 320x240 size of the
// frames put in the stream test.
vme_engine::NetATESendParam ChannelSendParams(uint32_t codec, uint32_t protect)
{
    vme_engine::NetATESendParam p{};
    p.codecFamily = codec;
    p.antiLossMode = protect;
    p.fecRedundancy[0] = 50;
    p.fecRedundancy[1] = 50;
    p.payloadType = kPayloadType;
    p.maxPacketLength = 1350;
    p.h264Packetization = 1;
    p.h265Packetization = 1;
    p.packetStoreTimeMs = 1000;
    p.arsMaxBitrate = 4000;
    p.arsMinBitrate = 100;
    p.ladderCount = 1;
    p.ladder[0] = {320, 240, 5, 25, 100, 2000};
    snprintf(p.cname, sizeof(p.cname), "seam@channel");
    return p;
}

// Receive counterpart of ChannelSendParams. The payload type must be the one sent, and the maximum
// of 4000 is what the stream test later reads back from the receive status.
vme_engine::NetATERecvParam ChannelRecvParams(uint32_t codec, uint32_t protect)
{
    vme_engine::NetATERecvParam r{};
    r.codecFamily = codec;
    r.protectType = protect;
    r.payloadType = kPayloadType;
    r.curTmmbr = 2000;
    r.minTmmbr = 100;
    r.maxTmmbr = 4000;
    return r;
}

// Installs its own adapter as the process-wide one, so the channel classes and NetATE() both end
// up at adapter_. TearDown withdraws it before the member is destroyed, which keeps the global
// pointer from dangling.
class ContextAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearTraces();
        // A fixed start time makes the runs repeatable. Sync must follow, or the second clock
        // would keep the time left by the previous test.
        FakeNow() = 500000;
        Sync();
        vme_engine::SetNetATEAdapter(&adapter_);
    }
    void TearDown() override { vme_engine::SetNetATEAdapter(nullptr); }
    // FakeNow counts milliseconds and TestClock microseconds: 500000 becomes 500000000. The value
    // is widened before the multiplication, so the product is formed in 64 bits.
    static void Sync() { TestClock::nowUs = static_cast<int64_t>(FakeNow().load()) * 1000; }

    TestClock clock_;
    vme_engine::NetATEContextAdapter adapter_;
};

class ContextAdapterStreamTest : public ContextAdapterTest, public ::testing::WithParamInterface<uint32_t> {};

// Runs once per codec. Packets are handed over in order and without loss, so the frames must come
// out complete although FEC is on.
TEST_P(ContextAdapterStreamTest, FramesCrossFromAChannelSenderToAChannelReceiver)
{
    const uint32_t codec = GetParam();
    const SourceStream src = MakeSource(codec, static_cast<int>(kFrames), 20, "");
    ASSERT_EQ(src.accessUnits.size(), kFrames);
    // Derived from the first access unit and passed with every frame-size query below.
    const int32_t decoderState = WireDecoderState(codec, src.accessUnits[0]);

    ContextPair pair;
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ASSERT_EQ(netate.SetSendParams(pair.send, ChannelSendParams(codec, VME_V_PROTECT_FEC)), 0);
    ASSERT_EQ(netate.SetRecvParams(pair.recv, ChannelRecvParams(codec, VME_V_PROTECT_FEC)), 0);
    EXPECT_EQ(netate.SendIsActive(pair.send), 1);
    EXPECT_EQ(netate.RecvIsActive(pair.recv), 1);
    EXPECT_EQ(netate.GetVersion(pair.send), VME_V_DATATYPE_RTP_RTCP) << "RTP and RTCP both served";

    CollectingTransport transport;
    vme_engine::ViESender sender(1, 4);
    // The context is handed over together with the section that guards it; the receiver gets its
    // own pair in the same way.
    sender.SetSendNetATE(pair.send, pair.sendSection);
    ASSERT_EQ(sender.RegisterSendTransport(&transport), 0);
    vme_engine::ViEReceiver receiver(1, 3, nullptr);
    receiver.SetNetATE(pair.recv, pair.recvSection);

    std::vector<Bytes> frames;
    std::vector<int32_t> complete;
    size_t packets = 0;
    // One frame interval: move both clocks, send until nothing is left, deliver the packets, then
    // take out the frames that are ready. It returns void because the ASSERT macros need that, and
    // they leave just this lambda.
    const auto step = [&]() {
        FakeNow() += kFrameMs;
        Sync();
        // The sending thread's steps until one finds nothing to send.
        for (int i = 0; i < 2000; ++i) {
            // The result of SendProcess is ignored, so progress is measured by packets: a pass
            // that leaves the count unchanged ends the loop. The limit of 2000 keeps a sender that
            // never runs dry from hanging the test.
            const size_t before = packets;
            (void)sender.SendProcess();
            for (Bytes &packet : transport.Take()) {
                EXPECT_EQ(receiver.IncomingRTP(packet.data(), static_cast<int32_t>(packet.size())), 0);
                ++packets;
            }
            if (packets == before) {
                break;
            }
        }
        for (int i = 0; i < 100; ++i) {
            uint32_t size = 0;
            uint8_t catchUp = 0;
            // A size of 0 with a result of 0 means that no frame is ready, which is the normal way
            // out of this loop.
            ASSERT_EQ(VME_V_NetATE_Recv_GetFrameSize(pair.recv, &size, decoderState, &catchUp), 0);
            if (size == 0) {
                break;
            }
            // The buffer has four bytes more than the reported size. length goes in as the
            // capacity and comes back as the bytes written, hence the resize afterwards.
            Bytes buffer(size + 4);
            uint32_t length = size + 4;
            int32_t done = 0;
            uint8_t payloadType = 0;
            uint32_t ts = 0;
            ASSERT_EQ(VME_V_NetATE_Recv_GetFrame(pair.recv, buffer.data(), &length, &done, nullptr, nullptr, nullptr,
                                                 &payloadType, &ts, nullptr, nullptr, 1),
                      0);
            buffer.resize(length);
            // frames.size() is the index of the frame just read, so the third one must carry 2 *
            // 3600 = 7200. A lost, repeated or reordered frame shows up here rather than in the
            // content check at the end.
            EXPECT_EQ(ts, frames.size() * 3600) << "frame " << frames.size();
            frames.push_back(std::move(buffer));
            complete.push_back(done);
        }
    };
    for (size_t i = 0; i < kFrames; ++i) {
        // A key frame is announced as type 3 and another as type 1; the timestamp is the one
        // checked on the way out.
        const vme_engine::NetATEFrameInfo info{src.key[i] ? 3U : 1U, static_cast<uint32_t>(i * 3600), 320, 240, 0, 0,
                                               0};
        ASSERT_EQ(netate.SetSendFrameMark(pair.send, 0), 0);
        int32_t drop = -1;
        ASSERT_EQ(netate.Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                       static_cast<uint32_t>(src.accessUnits[i].size()), info, 0, &drop),
                  0);
        step();
        // A failed ASSERT inside step returns from the lambda alone, so the test has to stop here
        // itself.
        ASSERT_FALSE(HasFatalFailure());
    }
    // Frames may still be under way after the last one is put. Up to 50 more intervals, 2 s of
    // test time, let them through, and the loop ends as soon as all 40 have arrived.
    for (int i = 0; i < 50 && frames.size() < kFrames; ++i) {
        step();
    }
    ASSERT_EQ(frames.size(), kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        EXPECT_EQ(complete[i], 1) << "frame " << i;
        // The frames are compared unit by unit with the units expected on the wire for this access
        // unit, not with its raw bytes.
        EXPECT_TRUE(SplitUnits(frames[i]) == WireUnits(codec, src.accessUnits[i], src.key[i])) << "frame " << i;
    }
    EXPECT_GT(pair.recv->ullFecBytes, 0U) << "the FEC rate of the channel record reached the send context";
    EXPECT_EQ(pair.recv->uiPtMismatch, 0U) << "the payload type of the channel record is the one sent";

    vme_engine::NetATEStatusRecord status{};
    // A marker: this query fills the values but must leave rate as the caller set it.
    status.rate = 2.5F;
    ASSERT_EQ(netate.GetRecvNetStatus(pair.recv, 3, status), 0);
    EXPECT_EQ(status.values[3], 4000U) << "the maximum receive rate";
    EXPECT_EQ(status.rate, 2.5F);

    // The send side's figures in the channel's record: packet rate, sent
    // and input bit rate and frame rate of the last second, the red rate.
    vme_engine::NetATEStatusRecord sent{};
    // Both queries are made without moving the clock, so they cover the same second and their
    // figures can be compared exactly.
    ASSERT_EQ(netate.GetSendNetStatus(pair.send, 3, sent), 0);
    NetATESendNetStatus own{};
    ASSERT_EQ(VME_V_NetATE_GetSendNetStatus(pair.send, 3, &own), 0);
    // The checks against zero give the comparisons below a meaning, since two empty records would
    // agree as well.
    EXPECT_GT(own.packetRate, 0);
    EXPECT_GT(own.sendBitrate, 0);
    EXPECT_GT(own.redRate, 0) << "the FEC rate of the channel record";
    EXPECT_EQ(sent.values[0], static_cast<uint32_t>(own.packetRate));
    EXPECT_EQ(sent.values[1], static_cast<uint32_t>(own.sendBitrate));
    // In the channel's record the frame rate comes before the input bit rate, so the two must not
    // be filled in the order the bit rates suggest.
    EXPECT_EQ(sent.values[2], static_cast<uint32_t>(own.sendFrameRate));
    EXPECT_EQ(sent.values[3], static_cast<uint32_t>(own.inputBitrate));
    EXPECT_EQ(sent.rate, static_cast<float>(own.redRate));
    EXPECT_EQ(netate.GetSendNetStatus(pair.send, 7, sent), 2) << "an unknown kind";
}

// The parameter is the codec family, and the generator turns it into a readable test name: 1 gives
// H264 and 2 gives H265.
INSTANTIATE_TEST_SUITE_P(Codecs, ContextAdapterStreamTest, ::testing::Values(1U, 2U),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == 1 ? "H264" : "H265");
                         });

// Every field the channel's send record shares with the context's comes back
// from the context as it was given; the receive record likewise, also after
// a channel receiver switches the payload type (it reads the record back and
// applies it with the new codec).
TEST_F(ContextAdapterTest, ParameterRecordsSurviveTheContexts)
{
    ContextPair pair;
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    // The base record is changed in many fields, so values left over from the defaults cannot pass
    // for ones that were carried across.
    vme_engine::NetATESendParam sent = ChannelSendParams(1, VME_V_PROTECT_FEC);
    sent.onlyRtp = 0;
    sent.channelMode = 1;
    sent.motionDetect = 1;
    sent.dataChannel = 1;
    sent.connectMode = 3;
    sent.width = 640;
    sent.height = 360;
    sent.frameRate = 15;
    sent.ars = 1;
    sent.qualityMode = 1;
    sent.ladderCount = 2;
    sent.ladder[1] = {640, 360, 10, 30, 300, 1500};
    sent.trafficShaping = 1;
    sent.h264Packetization = 2;
    sent.h265Packetization = 0;
    sent.maxPacketLength = 1200;
    sent.multiFrameFec = 1;
    sent.arsFec = 1;
    sent.packetStoreTimeMs = 3000;
    sent.fecRedundancy[0] = 40;
    sent.fecRedundancy[1] = 20;
    sent.svcPacsiNal = 1;
    sent.tmmbr = 0;
    sent.rtpSsrc = 0x1234;
    sent.rtcpSsrc = 0x5678;
    sent.scalePCount = 2;
    sent.startBitrate = 900;
    ASSERT_EQ(netate.SetSendParams(pair.send, sent), 0);
    // The context's own record is looked at as well, because a round trip alone would not notice
    // two fields swapped in both directions. The names differ: the start bit rate is kept in curbw
    // and the payload type in ucPackFecOption.
    const VME_V_NETATE_SEND_PARAMS_STRU &kept = pair.send->_stSendParams;
    EXPECT_EQ(kept.curbw, 900U);
    EXPECT_EQ(kept.eProtectType, static_cast<uint32_t>(VME_V_PROTECT_FEC));
    EXPECT_EQ(kept.maxDivideLen, 1200U);
    EXPECT_EQ(kept.ucPackFecOption, kPayloadType);
    EXPECT_EQ(kept.localRtpSSRC, 0x1234U);
    EXPECT_STREQ(kept.rtcpCName, "seam@channel");
    EXPECT_EQ(kept.scopeList[1].maxQmRate, 1500U);

    // Starts zeroed, so a nonzero field that the adapter does not fill in differs from what was
    // sent.
    vme_engine::NetATESendParam back{};
    ASSERT_EQ(netate.GetSendParams(pair.send, back), 0);
    EXPECT_EQ(memcmp(&back.ladder, &sent.ladder, sizeof(sent.ladder)), 0);
    EXPECT_STREQ(back.cname, sent.cname);
    // This list and the next must name the fields in the same order, because they are compared by
    // position. A failure prints the index: field 4, for example, is the width. A new field has to
    // be added to both.
    const uint32_t sentFields[] = {sent.channelMode,    sent.motionDetect,  sent.dataChannel,     sent.connectMode,
                                   sent.width,          sent.height,        sent.frameRate,       sent.ars,
                                   sent.qualityMode,    sent.ladderCount,   sent.arsMaxBitrate,   sent.arsMinBitrate,
                                   sent.trafficShaping, sent.h264Packetization, sent.h265Packetization,
                                   sent.maxPacketLength, sent.multiFrameFec, sent.antiLossMode,  sent.arsFec,
                                   sent.packetStoreTimeMs, sent.svcPacsiNal, sent.codecFamily,   sent.tmmbr,
                                   sent.rtpSsrc,        sent.rtcpSsrc,      sent.scalePCount,     sent.payloadType,
                                   sent.fecRedundancy[0], sent.fecRedundancy[1], sent.startBitrate};
    const uint32_t backFields[] = {back.channelMode,    back.motionDetect,  back.dataChannel,     back.connectMode,
                                   back.width,          back.height,        back.frameRate,       back.ars,
                                   back.qualityMode,    back.ladderCount,   back.arsMaxBitrate,   back.arsMinBitrate,
                                   back.trafficShaping, back.h264Packetization, back.h265Packetization,
                                   back.maxPacketLength, back.multiFrameFec, back.antiLossMode,  back.arsFec,
                                   back.packetStoreTimeMs, back.svcPacsiNal, back.codecFamily,   back.tmmbr,
                                   back.rtpSsrc,        back.rtcpSsrc,      back.scalePCount,     back.payloadType,
                                   back.fecRedundancy[0], back.fecRedundancy[1], back.startBitrate};
    for (size_t i = 0; i < sizeof(sentFields) / sizeof(sentFields[0]); ++i) {
        EXPECT_EQ(backFields[i], sentFields[i]) << "field " << i;
    }

    vme_engine::NetATERecvParam r = ChannelRecvParams(1, VME_V_PROTECT_SEC5_NACK);
    r.streamMode = 1;
    r.dataChannel = 1;
    r.firMethod = 9;
    r.pliEnable = 1;
    r.errorConcealment = 1;
    ASSERT_EQ(netate.SetRecvParams(pair.recv, r), 0);
    vme_engine::NetATERecvParam rBack{};
    ASSERT_EQ(netate.GetRecvParams(pair.recv, rBack), 0);
    // Compares the whole record, so a field added to it later has to survive the round trip too.
    EXPECT_EQ(memcmp(&rBack, &r, sizeof(r)), 0);

    // Payload type 97 was mapped to H.265 by an earlier record; a packet of
    // that type makes the receiver re-apply the record with codec 2.
    vme_engine::NetATERecvParam h265 = r;
    h265.codecFamily = 2;
    h265.payloadType = 97;
    ASSERT_EQ(netate.SetRecvParams(pair.recv, h265), 0);
    // Makes type 96 with codec 1 current again. The context still knows 97 as H.265, and that is
    // what the receiver looks up when the packet arrives.
    ASSERT_EQ(netate.SetRecvParams(pair.recv, r), 0);
    vme_engine::ViEReceiver receiver(1, 3, nullptr);
    receiver.SetNetATE(pair.recv, pair.recvSection);
    // A 12-byte RTP header without extension: payload type 97, sequence number 1, timestamp 9 and
    // SSRC 1. The payload starts with 0x02 0x01, an H.265 slice header.
    Bytes packet = {0x80, 97, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0x02, 0x01, 0xAA, 0xBB};
    (void)receiver.IncomingRTP(packet.data(), static_cast<int32_t>(packet.size()));
    EXPECT_EQ(pair.recv->params.eCodecType, 2U);
    EXPECT_EQ(pair.recv->params.payloadType, 97U);
    // The protection and the FIR mode must outlast the switch, which shows that the receiver
    // changed the existing record rather than applying a fresh one.
    EXPECT_EQ(pair.recv->params.eProtectType, static_cast<uint32_t>(VME_V_PROTECT_SEC5_NACK));
    EXPECT_EQ(pair.recv->params.firMode, 9U);
}

// Counts the requests that get through, so the test can tell a withdrawn registration from a live
// one.
struct ChannelIdr : vme_engine::NetATEIDRReqReceive {
    int32_t IDRRequestReceive() override { return ++calls; }
    int calls = 0;
};

struct ChannelJb : vme_engine::NetATEJBIsFull {
    int32_t JBIsFull(int32_t value) override
    {
        values.push_back(value);
        return 0;
    }
    std::vector<int32_t> values;
};

struct StreamSeen {
    int calls = 0;
    int32_t message = 0;
    uint64_t id = 0;
    uint64_t recordId = 0;
};

// record points to the 64-bit stream id. It is copied during the call, so the pointer is not
// needed afterwards.
void OnStreamId(void *userData, int32_t message, uint64_t streamId, void *record)
{
    StreamSeen *seen = static_cast<StreamSeen *>(userData);
    seen->calls++;
    seen->message = message;
    seen->id = streamId;
    seen->recordId = *static_cast<uint64_t *>(record);
}

struct TmmbrSeen {
    uint64_t userId = 0;
    uint32_t rate = 0;
};
// Global because OnTmmbr is given a user id and a rate but no pointer to the test's own data.
TmmbrSeen g_tmmbr;

void OnTmmbr(uint64_t userId, uint32_t rate)
{
    g_tmmbr = {userId, rate};
}

// The channel's objects and functions are reached from the contexts, and a
// withdrawn one no longer is; a forgotten context's bridges are gone.
TEST_F(ContextAdapterTest, NotificationsReachTheChannelsObjects)
{
    ContextPair pair;
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ASSERT_EQ(netate.SetRecvParams(pair.recv, ChannelRecvParams(1, VME_V_PROTECT_NACK)), 0);

    // idr, jb and seen are declared after the pair and therefore destroyed before it. Their
    // registrations must be withdrawn by the end of the test, or the contexts would be left with
    // pointers to dead objects.
    ChannelIdr idr;
    ASSERT_EQ(netate.RegisterIDRRequestRec(pair.recv, &idr), 0);
    pair.recv->rtcpReceiver.IDRRequestReceive();
    EXPECT_EQ(idr.calls, 1);
    // A null object withdraws the registration, so the request that follows must leave the count
    // at 1.
    ASSERT_EQ(netate.RegisterIDRRequestRec(pair.recv, nullptr), 0);
    pair.recv->rtcpReceiver.IDRRequestReceive();
    EXPECT_EQ(idr.calls, 1);

    ChannelJb jb;
    ASSERT_EQ(netate.RegisterJBIsFull(pair.recv, &jb), 0);
    pair.recv->jb.JBIsFull(6);
    EXPECT_EQ(jb.values, std::vector<int32_t>{6});

    // The hybrid-ARQ ids (kind 101 only) are the send-time element's on
    // both sides; the send side writes the element with it.
    ASSERT_EQ(netate.SetRTPExtHeadHARQID(pair.send, 100, 9), 0);
    // Kind 100 is accepted with result 0 but changes nothing, so the ids have to be read to see
    // that it was ignored.
    ASSERT_EQ(netate.SetRecvRTPExtHeadHARQID(pair.recv, 100, 9), 0);
    EXPECT_EQ(pair.send->ucSendTimeId, 0U);
    EXPECT_EQ(pair.recv->ucSendTimeId, 0U);
    ASSERT_EQ(netate.SetRTPExtHeadHARQID(pair.send, 101, 3), 0);
    ASSERT_EQ(netate.SetRecvRTPExtHeadHARQID(pair.recv, 101, 3), 0);
    EXPECT_EQ(pair.send->ucSendTimeId, 3U);
    EXPECT_EQ(pair.recv->ucSendTimeId, 3U);

    StreamSeen seen;
    ASSERT_EQ(netate.SetRecvRTPExtHeadStreamID(pair.recv, 104, 6), 0);
    ASSERT_EQ(netate.RecvStreamIdChangeCallback(pair.recv, &seen, OnStreamId), 0);
    // 0x90 is RTP version 2 with the extension bit. 0xBEDE marks one-byte extension headers, and
    // the length of 3 words announces the 12 bytes of the element.
    Bytes packet = {0x90, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0xBE, 0xDE, 0, 3};
    Bytes element(12, 0);
    // Id 6 in the upper half, the one registered above. The lower half holds the data length minus
    // one, so 10 stands for 11 bytes, and with this header byte the element fills its 12 bytes.
    // The stream id takes the first eight of the data.
    element[0] = (6 << 4) | 10;
    NetATE_Write64(&element[1], 0x0102030405060708ULL);
    packet.insert(packet.end(), element.begin(), element.end());
    packet.insert(packet.end(), {0x41, 0x9A, 0x00, 0x11});
    EXPECT_EQ(netate.Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()), FakeNow().load()),
              0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.message, 411);
    EXPECT_EQ(seen.id, 0x0102030405060708ULL);
    EXPECT_EQ(seen.recordId, seen.id);

    // 64-bit user ids reach the channel's TMMBR functions although the
    // contexts carry 32 bits.
    const uint64_t sendUser = 0x100000002ULL;
    const uint64_t recvUser = 0x300000004ULL;
    ASSERT_EQ(netate.SenderTmmbrCallback(pair.send, nullptr, sendUser, OnTmmbr), 0);
    ASSERT_EQ(netate.RecvTmmbrCallback(pair.recv, nullptr, recvUser, OnTmmbr), 0);
    uint32_t rate = 640;
    // Called as the context does it: uiTmmbrUser is a 32-bit key, and the bridge finds the
    // channel's function and its full user id by it.
    pair.send->pfnSenderTmmbr(pair.send->uiTmmbrUser, 409, &rate);
    EXPECT_EQ(g_tmmbr.userId, sendUser);
    EXPECT_EQ(g_tmmbr.rate, 640U);
    rate = 320;
    pair.recv->pfnRecvTmmbr(pair.recv->uiTmmbrUser, 408, &rate);
    EXPECT_EQ(g_tmmbr.userId, recvUser);
    EXPECT_EQ(g_tmmbr.rate, 320U);
    ASSERT_EQ(netate.SenderTmmbrCallback(pair.send, nullptr, sendUser, nullptr), 0);
    EXPECT_EQ(pair.send->pfnSenderTmmbr, nullptr);

    // Forgotten: a stale registration key calls nothing.
    const uint32_t recvKey = pair.recv->uiTmmbrUser;
    adapter_.ForgetContext(pair.recv);
    g_tmmbr = {};
    rate = 100;
    pair.recv->pfnRecvTmmbr(recvKey, 408, &rate);
    EXPECT_EQ(g_tmmbr.userId, 0U);
    (void)VME_V_NetATE_RegisterIDRRequestRec(pair.recv, nullptr);
    (void)VME_V_NetATE_RegisterJBIsFull(pair.recv, nullptr);
    (void)VME_V_NetATE_RecvStreamIdChangeCallback(pair.recv, nullptr, nullptr, 0, nullptr);
}

// The receive information in the channel's order, the version query by
// channel data type, and calls on absent contexts.
TEST_F(ContextAdapterTest, QueriesInTheChannelsRecords)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    {
        ContextPair pair;
        ASSERT_EQ(netate.SetRecvParams(pair.recv, ChannelRecvParams(1, VME_V_PROTECT_NACK)), 0);
        // Distinct values, so a figure that lands in the wrong slot is seen.
        pair.recv->stRecvInfo = {11, 2222, 333, 44, 55, 66, 77, 30};
        vme_engine::NetATERecvInfo info{};
        ASSERT_EQ(netate.GetRecvInfo(pair.recv, info), 0);
        EXPECT_EQ(info.values[0], 11U);
        EXPECT_EQ(info.values[1], 2222U);
        EXPECT_EQ(info.values[2], 333U);
        EXPECT_EQ(info.values[3], 44U);
        EXPECT_EQ(info.value0, 55);
        // The sixth and seventh figures cross over in the channel's record: 66 goes to value6 and
        // 77 to value5.
        EXPECT_EQ(info.value6, 66);
        EXPECT_EQ(info.value5, 77);
        EXPECT_EQ(info.value7, 30);
    }
    for (int32_t type : {VME_V_DATATYPE_ONLY_RTP, VME_V_DATATYPE_ONLY_RTCP}) {
        ContextPair pair(type);
        EXPECT_EQ(netate.GetVersion(pair.send), type);
    }
    uint8_t buffer[1500];
    // Preset to a nonzero value, so the 0 below proves that the call resets the length even when
    // it fails.
    uint32_t length = 7;
    EXPECT_EQ(netate.Send_GetRTP(nullptr, buffer, sizeof(buffer), length), 1);
    EXPECT_EQ(length, 0U);
    // What an absent context gives depends on the call: the activity queries answer 0, the codec
    // lookup -1, and the other calls here the error 1.
    EXPECT_EQ(netate.SendIsActive(nullptr), 0);
    EXPECT_EQ(netate.RecvIsActive(nullptr), 0);
    EXPECT_EQ(netate.GetCodecTypeFromPT(nullptr, 96), -1);
    EXPECT_EQ(netate.Recv_ForceFir(nullptr, 1), 1);
    EXPECT_EQ(netate.RegisterIDRRequestRec(nullptr, nullptr), 1);
    vme_engine::NetATESendParam params{};
    EXPECT_EQ(netate.SetSendParams(nullptr, params), 1);
}

// The engine-assigned TMMBR (type 102, bitrate) reaches the receive
// context and, for a screen stream, sets the linked send context's rate;
// another type is ignored.
TEST_F(ContextAdapterTest, AssignedTmmbrReachesTheReceiveContext)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ContextPair pair;
    ASSERT_EQ(netate.SetSendParams(pair.send, ChannelSendParams(1, VME_V_PROTECT_NACK)), 0);
    ASSERT_EQ(netate.SetRecvParams(pair.recv, ChannelRecvParams(1, VME_V_PROTECT_NACK)), 0);
    // Set directly in the context to make this a screen stream, the case in which an assigned rate
    // is passed on to the linked send context.
    pair.recv->params.StreamMode = 2;
    const int32_t before = pair.send->_iCurBitrate.load();
    // The ignored type still returns 0, so the unchanged bit rate is the real check.
    ASSERT_EQ(netate.SetRecvTMMBR(pair.recv, 101, 700), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), before);
    ASSERT_EQ(netate.SetRecvTMMBR(pair.recv, 102, 700), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 700);
    EXPECT_EQ(pair.recv->_uiLastRecvTmmbr, 700U);
    EXPECT_EQ(pair.send->uiLastEngineTmmbr, 700U);
}

// The channel's start bit rate is what a send context with TMMBR on sends
// at before any TMMBR came: it survives the read-change-write of the
// record that every encoder setting does, and the first probe starts from
// it (10 % up). Without it the rate stayed 0 and the traffic shaper held
// every packet back.
TEST_F(ContextAdapterTest, StartBitrateCarriesTheSendRateUntilTheFirstTmmbr)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ContextPair pair;
    vme_engine::NetATERecvParam r = ChannelRecvParams(1, VME_V_PROTECT_NACK);
    // No receive-side rate is given, so the start bit rate is left as the source of the first
    // probe.
    r.curTmmbr = 0;
    r.minTmmbr = 0;
    r.maxTmmbr = 0;
    ASSERT_EQ(netate.SetRecvParams(pair.recv, r), 0);
    vme_engine::NetATESendParam p = ChannelSendParams(1, VME_V_PROTECT_NACK);
    p.tmmbr = 1;
    p.ars = 1;
    p.startBitrate = 600;
    ASSERT_EQ(netate.SetSendParams(pair.send, p), 0);

    // Read, change one setting, write back: a start bit rate missing from the record that is read
    // would be written back as 0.
    vme_engine::NetATESendParam changed{};
    ASSERT_EQ(netate.GetSendParams(pair.send, changed), 0);
    changed.packetStoreTimeMs = 2000;
    ASSERT_EQ(netate.SetSendParams(pair.send, changed), 0);
    EXPECT_EQ(pair.send->_stSendParams.curbw, 600U) << "another setting keeps the start bit rate";

    // Marks the last rate change as now; the clock then moves on by a second before the report
    // arrives, giving the probe its interval.
    pair.recv->uiTmmbrChangeTime = FakeNow().load();
    // A receiver report without report blocks: version 2, type 201, and a length of 1, which
    // counts the 32-bit words after the first and so means 8 bytes.
    Bytes rr(8, 0);
    rr[0] = 0x80;
    rr[1] = 201;
    NetATE_Write16(&rr[2], 1);
    FakeNow() += 1000;
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    // 600 plus 10 % is 660. The arriving report sets off the probe, and the new rate is found on
    // both the send and the receive side.
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 660);
    EXPECT_EQ(pair.recv->_uiLastRecvTmmbr, 660U);
}

// The send context's CHR figures in the channel's send record, field by
// field from distinct values; the three texts leave the context with the
// copy. An inactive context leaves the record alone.
TEST_F(ContextAdapterTest, SendChrRecordTakesTheContextsFigures)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ContextPair pair;
    ASSERT_EQ(netate.SetSendParams(pair.send, ChannelSendParams(1, VME_V_PROTECT_NACK)), 0);
    NetATESendContext *send = pair.send;
    send->usInitSeq = 4321;
    send->ullFramesPut = 17;
    send->ullBytesPut = 170000;
    send->ullSentBytes = 190000;
    send->uiIntakeMax = 9;
    send->uiIntakeMin = 2;
    send->uiIntakeFrames = 17;
    send->uiIntakeAvg = 5;
    send->uiIntakeLast = 4;
    // The figures are not in the order of the channel's fields: the first goes to the key rate,
    // the third, the maximum, to noRef, and the fourth, the average, to ref.
    send->redRate = {11, 3, 33, 22};
    send->_iCurBitrate = 640;
    send->iEncBitrate = 600;
    send->uiIntakeOverThreshold = 6;
    send->ullResentPackets = 12;
    send->ullResentBytes = 13000;
    send->uiPutFrameRate = 24;
    (void)snprintf(send->szKeyFrameLog, sizeof(send->szKeyFrameLog), "4321-4330;");
    (void)snprintf(send->szRecvNackLog, sizeof(send->szRecvNackLog), "4400;4402");
    // 4400 and 4402 are not consecutive, so they form two separate entries rather than one run.
    const uint16_t resent[] = {4400, 4402};
    NetATE_AppendSeqRuns(send->szResendLog, resent, 2);

    vme_engine::ChrSndRtpRtcpStatistics record{};
    record.sendFirRequestCount = 77;  // not the context's: left as it was
    ASSERT_EQ(netate.GetChrSndRTPRTCPStatistics(send, record), 0);
    EXPECT_EQ(record.firstSendSeq, 4321U);
    EXPECT_EQ(record.sendFrameCounts, 17U);
    EXPECT_EQ(record.encBytesOut, 170000U);
    EXPECT_EQ(record.bytesSent, 190000U);
    EXPECT_EQ(record.maxChannelEncodeDelay, 9U);
    EXPECT_EQ(record.minChannelEncodeDelay, 2U);
    EXPECT_EQ(record.meanChannelEncodeDelay, 5U);
    EXPECT_EQ(record.currentChannelEncodeDelay, 4U);
    EXPECT_EQ(record.keyRedundanceRate, 11U);
    EXPECT_EQ(record.refRedundanceRate, 22U) << "the average";
    EXPECT_EQ(record.noRefRedundanceRate, 33U) << "the maximum";
    EXPECT_EQ(record.estimateBitrate, 640U);
    EXPECT_EQ(record.availableEncBitrate, 600U);
    EXPECT_EQ(record.channelEncodeOverTimeCnt, 6U);
    EXPECT_EQ(record.sendArqPktCnt, 12U);
    EXPECT_EQ(record.nackBytesOut, 13000U);
    EXPECT_EQ(record.beforeSendFramesRate, 24U);
    EXPECT_EQ(record.sendFirRequestCount, 77U);
    EXPECT_STREQ(record.seqTexts[0], "4321-4330;");
    EXPECT_STREQ(record.seqTexts[1], "4400;4402");
    EXPECT_STREQ(record.seqTexts[2], "4400;4402");
    // The second query finds the texts empty but the counters unchanged: reading takes the texts
    // out and does not reset the figures.
    vme_engine::ChrSndRtpRtcpStatistics again{};
    ASSERT_EQ(netate.GetChrSndRTPRTCPStatistics(send, again), 0);
    EXPECT_EQ(again.seqTexts[0][0], '\0');
    EXPECT_EQ(again.seqTexts[1][0], '\0');
    EXPECT_EQ(again.seqTexts[2][0], '\0');
    EXPECT_EQ(again.sendFrameCounts, 17U);

    // No parameters are applied to this pair, so its contexts stay inactive. The preset 5 shows
    // that the refused query writes nothing.
    ContextPair idle;
    vme_engine::ChrSndRtpRtcpStatistics untouched{};
    untouched.bytesSent = 5;
    EXPECT_NE(netate.GetChrSndRTPRTCPStatistics(idle.send, untouched), 0);
    EXPECT_EQ(untouched.bytesSent, 5U);
}

// The receive context's CHR figures in the channel's receive record, from
// distinct values; the NACK text leaves the context with the copy, the
// receiver's own fields and first text stay; an inactive context leaves the
// record alone.
TEST_F(ContextAdapterTest, RecvChrRecordTakesTheContextsFigures)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ContextPair pair;
    ASSERT_EQ(netate.SetRecvParams(pair.recv, ChannelRecvParams(1, VME_V_PROTECT_NACK)), 0);
    NetATERecvContext *recv = pair.recv;
    recv->jitter.cur = 14;
    recv->uiRTT = 88;
    recv->uiPtMismatch = 3;
    recv->uiFirRecvCount = 5;
    recv->uiFecRecoverMax = 19;
    recv->uiFecRecoverMin = 1;
    recv->uiFecRecoverAvg = 6;
    recv->uiFecRecoverLast = 7;
    recv->uiFecSlowCount = 2;
    recv->ullFecBytes = 4400;
    recv->ullFramesOut = 120;
    recv->ullKeyFramesOut = 4;
    recv->ullRecvBytes = 999999;  // the receiver counts its own bytes
    (void)snprintf(recv->szNackLog, sizeof(recv->szNackLog), "700-702;");

    vme_engine::ChrRcvRtpRtcpStatistics record{};
    record.rcvBytes = 1234;
    (void)snprintf(record.texts[0], sizeof(record.texts[0]), "gap");
    // Called on a record that already holds the receiver's own byte count and first text, which
    // have to be merged with the context's figures and not overwritten.
    ASSERT_EQ(netate.GetRecvNetChrStatus(recv, record), 0);
    EXPECT_EQ(record.jitter, 14U);
    EXPECT_EQ(record.rtt, 88U);
    EXPECT_EQ(record.codecPtError, 3U);
    EXPECT_EQ(record.rcvFirRequestCount, 5U);
    EXPECT_EQ(record.maxChannelDecodeDelay, 19U);
    EXPECT_EQ(record.minChannelDecodeDelay, 1U);
    EXPECT_EQ(record.meanChannelDecodeDelay, 6U);
    EXPECT_EQ(record.currentChannelDecodeDelay, 7U);
    EXPECT_EQ(record.channelDecodeOverTimeCnt, 2U);
    EXPECT_EQ(record.rcvRedBytes, 4400U);
    EXPECT_EQ(record.rcvFrameCounts, 120U);
    EXPECT_EQ(record.rcvFirFrameCount, 4U);
    // Still the receiver's 1234 and not the 999999 counted by the context.
    EXPECT_EQ(record.rcvBytes, 1234U);
    EXPECT_STREQ(record.texts[0], "gap");
    EXPECT_STREQ(record.texts[1], "700-702;");
    vme_engine::ChrRcvRtpRtcpStatistics again{};
    // As on the send side, the text can be read once, while the frame count stays.
    ASSERT_EQ(netate.GetRecvNetChrStatus(recv, again), 0);
    EXPECT_EQ(again.texts[1][0], '\0');
    EXPECT_EQ(again.rcvFrameCounts, 120U);

    ContextPair idle;
    vme_engine::ChrRcvRtpRtcpStatistics untouched{};
    untouched.jitter = 5;
    EXPECT_NE(netate.GetRecvNetChrStatus(idle.recv, untouched), 0);
    EXPECT_EQ(untouched.jitter, 5U);
}

// RTCP through the channel's calls: one end's report (an SR once sending,
// with its CNAME) reaches the other end's receive context; a buffer too
// small for the datagram takes nothing; junk is refused.
TEST_F(ContextAdapterTest, RtcpCrossesBetweenTwoEnds)
{
    vme_engine::NetATEAdapter &netate = vme_engine::NetATE();
    ContextPair a;
    ContextPair b;
    ASSERT_EQ(netate.SetRecvParams(b.recv, ChannelRecvParams(1, VME_V_PROTECT_NACK)), 0);
    ASSERT_EQ(netate.EnableRTCP(a.send, 1), 0);
    ASSERT_EQ(netate.SetRTCPCName(a.send, "VME-end-a"), 0);
    ASSERT_EQ(netate.SetSendState(a.send, 1), 0);
    // 16 bytes cannot hold even a sender report without report blocks, which takes 28. The call
    // still returns 0, so the caller has to look at the length to know that nothing was written.
    uint8_t small[16];
    uint32_t length = 7;
    EXPECT_EQ(netate.Send_GetRTCP(a.send, small, sizeof(small), length), 0);
    EXPECT_EQ(length, 0U) << "consumed and dropped";
    // The dropped report is not kept for a retry. A second has to pass on the clock before the
    // next one is requested.
    FakeNow() += 1000;
    uint8_t buffer[1500];
    EXPECT_EQ(netate.Send_GetRTCP(a.send, buffer, sizeof(buffer), length), 0);
    ASSERT_GT(length, 8U);
    EXPECT_EQ(buffer[1], 200) << "a sender report";
    int32_t putLength = static_cast<int32_t>(length);
    EXPECT_EQ(netate.Recv_PutRTCP(b.recv, buffer, putLength), 0);
    char cname[256] = {};
    ASSERT_EQ(VME_V_NetATE_GetRemoteCName(b.recv, cname), 0);
    EXPECT_STREQ(cname, "VME-end-a");
    EXPECT_EQ(b.recv->bPeerIsEngine, 1);
    // The first byte carries version 1, where RTCP requires 2. The refusal is told apart from a
    // missing buffer by the result: 2 here and 1 for null.
    const uint8_t junk[8] = {0x40, 200, 0, 1};
    int32_t junkLength = sizeof(junk);
    EXPECT_EQ(netate.Recv_PutRTCP(b.recv, junk, junkLength), 2);
    EXPECT_EQ(netate.Recv_PutRTCP(b.recv, nullptr, junkLength), 1);
    EXPECT_EQ(netate.Send_GetRTCP(a.send, nullptr, sizeof(buffer), length), 1);
}

// Owner operations the receive context calls through the adapter's bridges.
struct OwnerCalls {
    int gets = 0;
    int keyFrames = 0;
    vme_engine::NetATEEncoderSettings set{};
    uint32_t packetRate = 0;
};
OwnerCalls g_owner;

// The values are in the order bit rate, frame rate, height, width, as the checks on the context's
// record confirm.
int32_t OwnerGet(void *owner, vme_engine::NetATEEncoderSettings &settings)
{
    static_cast<OwnerCalls *>(owner)->gets++;
    settings = {640, 25, 360, 480};
    return 0;
}

// Returns 3 rather than 0, so the test can see the owner's result come back through the bridge.
int32_t OwnerSet(void *owner, const vme_engine::NetATEEncoderSettings &settings, uint32_t packetRate)
{
    static_cast<OwnerCalls *>(owner)->set = settings;
    static_cast<OwnerCalls *>(owner)->packetRate = packetRate;
    return 3;
}

int32_t OwnerKeyFrame(void *owner)
{
    static_cast<OwnerCalls *>(owner)->keyFrames++;
    return 0;
}

int32_t Refuse()
{
    return -1;
}

// Contexts made, linked and destroyed through the adapter; a receive
// context reaches its owner's operations with its own setting record until
// it is destroyed.
TEST_F(ContextAdapterTest, ContextsMadeThroughTheAdapterReachTheirOwner)
{
    const vme_engine::NetATEAdapterCallbacks callbacks{OwnerGet, OwnerSet, OwnerKeyFrame, FakeTick, CaptureTrace,
                                                       Refuse};
    g_owner = {};
    void *send = nullptr;
    void *recv = nullptr;
    vme_engine::CriticalSectionWrapper *sendLock = nullptr;
    vme_engine::CriticalSectionWrapper *recvLock = nullptr;
    // A send context is created without an owner. Both the context and its lock are handed back
    // through the arguments, and the same two are needed again to destroy it.
    ASSERT_EQ(adapter_.AdaptCreate(nullptr, send, sendLock, vme_engine::kNetATESendContext, callbacks, 0), 0);
    ASSERT_EQ(adapter_.AdaptCreate(&g_owner, recv, recvLock, vme_engine::kNetATERecvContext, callbacks, 0), 0);
    ASSERT_NE(sendLock, nullptr);
    ASSERT_NE(recvLock, nullptr);
    auto *recvContext = static_cast<NetATERecvContext *>(recv);
    auto *sendContext = static_cast<NetATESendContext *>(send);
    EXPECT_EQ(recvContext->pOwner, &g_owner);

    VME_V_NETATE_ENC_SETTING_STRU setting{};
    // Called through the context's function pointer, so the bridge has to find the owner's
    // operation and convert the channel's record into the context's.
    EXPECT_EQ(recvContext->pfnGetEncSetting(&g_owner, &setting), 0);
    EXPECT_EQ(setting.iEncBitrate, 640);
    EXPECT_EQ(setting.frameRate, 25);
    EXPECT_EQ(setting.height, 360);
    EXPECT_EQ(setting.width, 480);
    const VME_V_NETATE_ENC_SETTING_STRU wanted{300, 15, 240, 320};
    EXPECT_EQ(recvContext->pfnSetEncSetting(&g_owner, &wanted, 50), 3);
    EXPECT_EQ(g_owner.set.bitrate, 300u);
    EXPECT_EQ(g_owner.set.width, 320u);
    EXPECT_EQ(g_owner.packetRate, 50u);
    EXPECT_EQ(recvContext->pfnRequestKeyFrame(&g_owner), 0);
    EXPECT_EQ(g_owner.keyFrames, 1);

    ASSERT_EQ(adapter_.ConnectEncDecChannel(send, recv), 0);
    EXPECT_EQ(sendContext->_pRecvNetATE, recvContext);
    EXPECT_EQ(recvContext->_pSendNetATE, sendContext);
    // The two ends are disconnected one after the other, and both pointers are checked to be null
    // before either context is destroyed.
    EXPECT_EQ(adapter_.SendDisconnect(send), 0);
    EXPECT_EQ(adapter_.RecvDisconnect(recv), 0);
    EXPECT_EQ(sendContext->_pRecvNetATE, nullptr);
    EXPECT_EQ(recvContext->_pSendNetATE, nullptr);

    // Saved because the context that holds the pointer is about to be destroyed. The owner
    // outlives it, so the -1 comes from the dropped registration, and the count stays at the one
    // call made earlier.
    const NetATEGetEncSettingFunc bridge = recvContext->pfnGetEncSetting;
    EXPECT_EQ(adapter_.AdaptDestroy(recv, recvLock, vme_engine::kNetATERecvContext), 0);
    EXPECT_EQ(adapter_.AdaptDestroy(send, sendLock, vme_engine::kNetATESendContext), 0);
    // Forgotten with its context: the bridge calls nothing.
    EXPECT_EQ(bridge(&g_owner, &setting), -1);
    EXPECT_EQ(g_owner.gets, 1);
    EXPECT_EQ(adapter_.AdaptDestroy(nullptr, recvLock, vme_engine::kNetATERecvContext), 1);

    // A record without the owner's operations is refused by the receive
    // context: handed out for the caller to destroy.
    vme_engine::NetATEAdapterCallbacks partial = callbacks;
    partial.getEncoderSettings = nullptr;
    const int32_t result = adapter_.AdaptCreate(&g_owner, recv, recvLock, vme_engine::kNetATERecvContext, partial, 0);
    EXPECT_NE(result, 0);
    // A result of -1 leaves nothing to destroy. With any other failure the context and its lock
    // are in recv and recvLock and have to be released here, or they would leak.
    if (result != -1) {
        EXPECT_EQ(adapter_.AdaptDestroy(recv, recvLock, vme_engine::kNetATERecvContext), 0);
    }
}

}  // namespace
}  // namespace vme_test
