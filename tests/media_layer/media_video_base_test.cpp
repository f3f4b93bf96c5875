// The video objects' shared base without the message threads: the SRTP
// suite table and its refused forms, the SRTP switches over real libsrtp2
// sessions, the compound-RTCP walkers, the decoder texture event and the
// alarms, the closed query, and the heartbeat thread driven cycle by cycle
// with an in-process SRTP echo.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_audio_test_util.h"
#include "media_event_sink.h"
#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/video/media_video.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_srtp_peer.h"
#include "support/rtc_srtp_lib.h"

namespace {

using media_test::EventSink;
using media_test::MakeSrtpKey;
using media_test::SendCapture;
using media_test::SrtpPeer;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSession = 9;
// The SSRC given to the heartbeats. The media packet in the echo test carries 0x0A0B0C0E, one
// higher, so it cannot pass as one of them.
constexpr uint32_t kSsrc = 0x0A0B0C0D;

// The video object, released (and so deleted) at scope end.
struct VideoHolder {
    VideoHolder() : video(new CRTCVideo(kSession)) {}
    // Drops the holder's reference instead of deleting, since a running heartbeat thread has a
    // reference too. The heartbeat tests stop that thread before the scope ends, which makes this
    // drop the last one.
    ~VideoHolder() { video->ReleaseVideo(); }
    CRTCVideo *operator->() const { return video; }
    CRTCVideo *video;
};

class VideoBaseTest : public ::testing::Test {
protected:
    // Each test holds the SRTP library for its own duration. The video objects and peers are
    // locals of the test body, so they are destroyed before TearDown gives the library back.
    void SetUp() override { ASSERT_EQ(RtcSrtpLibAcquire(), 0); }
    void TearDown() override { (void)RtcSrtpLibRelease(); }
};

// ---- SRTP ----

struct SuiteCase {
    // Input and expected outcome of one key record. The cipher and tag of a refused row are
    // placeholders, as the test returns before comparing them.
    const char *name;
    uint32_t suite;
    uint32_t security;
    uint32_t keyLen;
    bool accepted;
    uint32_t cipher;
    uint32_t tag;
};

class VideoSrtpSuiteTest : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(VideoSrtpSuiteTest, FillsOrRefusesTheRecord)
{
    const SuiteCase &c = GetParam();
    MediaSrtpKeyParam key = MakeSrtpKey(c.suite, c.security, 3);
    // Set after the key is made, so that a row can carry a wrong length in an otherwise valid key.
    key.uiKeyLen = c.keyLen;
    VME_V_SRTP_PARAMS params{};
    params.uiWindowSize = 77;  // shows an untouched record
    // The refusal must come before the first write to the record, which the window size set above
    // reveals.
    ASSERT_EQ(VideoSrtpFillParams(&key, &params), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(params.uiWindowSize, 77U);
        return;
    }
    // The security value selects the cipher (3 gives 1, 2 gives 0) and the suite selects the tag
    // length (1 gives 10, 2 gives 4). The authentication type and the key lengths are the same for
    // every accepted row.
    EXPECT_EQ(params.eCipherType, c.cipher);
    EXPECT_EQ(params.eAuthType, 3U);
    EXPECT_EQ(params.uiAuthKeyLen, 20U);
    EXPECT_EQ(params.uiAuthTagLen, c.tag);
    EXPECT_EQ(params.uiCipherKeyLen, 30U);
    EXPECT_EQ(std::memcmp(params.aucSrtpKey, key.aucKey, 30), 0);
    EXPECT_EQ(params.bAllowRepeatTx, 1U);
    EXPECT_EQ(params.uiWindowSize, 4096U);
}

// Each refused row differs from the accepted Suite1Security3 in a single field, so the refusal can
// be traced to that field. The lengths 33 and 16 lie on either side of the one accepted length,
// 30.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoSrtpSuiteTest,
    ::testing::Values(SuiteCase{"Suite1Security3", 1, 3, 30, true, 1, 10},
                      SuiteCase{"Suite2Security3", 2, 3, 30, true, 1, 4},
                      SuiteCase{"Suite1Security2", 1, 2, 30, true, 0, 10},
                      SuiteCase{"Suite2Security2", 2, 2, 30, true, 0, 4},
                      SuiteCase{"Suite3IsRefused", 3, 3, 30, false, 0, 0},
                      SuiteCase{"UnknownSecurityIsRefused", 1, 1, 30, false, 0, 0},
                      SuiteCase{"LongKeyIsRefused", 1, 3, 33, false, 0, 0},
                      SuiteCase{"ShortKeyIsRefused", 1, 3, 16, false, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the send suite can be varied; the receive key stays valid, so a refused enable can be
// blamed on the send direction. The different last arguments keep the two directions' keys apart,
// which the echo test depends on.
MediaSrtpParam Keys(uint32_t sendSuite = 1)
{
    MediaSrtpParam srtp{};
    srtp.stSendKey = MakeSrtpKey(sendSuite, 3, 11);
    srtp.stRecvKey = MakeSrtpKey(1, 3, 29);
    return srtp;
}

// A small sender report, protected as SRTCP by the session's send side.
Bytes ProtectRtcp(CRTCVideoSrtp &srtp)
{
    // The length field 6 counts words beyond the first, so the report is 7 words or 28 bytes long,
    // the length the packet is filled to next.
    Bytes packet = {0x80, 200, 0, 6, 0x0A, 0x0B, 0x0C, 0x0D};
    packet.resize(28, 0x11);
    // Spare room behind the 28 bytes, because protecting appends the SRTCP trailer in place. len
    // goes in as the plain length and comes out as the protected one, and the vector is then cut
    // to it.
    packet.resize(200);
    int32_t len = 28;
    // A failure is reported as an empty packet; the test after a disable reads that as "no
    // session".
    if (srtp.VME_SrtpProtectRtcp(packet.data(), &len, static_cast<int32_t>(packet.size())) != 0) {
        return {};
    }
    packet.resize(static_cast<size_t>(len));
    return packet;
}

TEST_F(VideoBaseTest, EnabledKeysProtectAsThePeerExpects)
{
    VideoHolder video;
    auto srtp = std::make_shared<CRTCVideoSrtp>();
    // The sessions are made inside this object, so it has to be set before the enable; without it
    // the enable fails.
    video->SetMediaSrtpPtr(srtp);
    const MediaSrtpParam keys = Keys();
    ASSERT_EQ(video->EnableSRTP(&keys), 0);
    EXPECT_EQ(video->SendSrtpOn(), 1U);
    EXPECT_EQ(video->RecvSrtpOn(), 1U);
    const Bytes protectedRtcp = ProtectRtcp(*srtp);
    ASSERT_FALSE(protectedRtcp.empty());
    // The peer gets A's view of the send key, with true for the opening side. Getting the 28 plain
    // bytes back requires the same key and suite at both ends.
    SrtpPeer peer(keys.stSendKey, true);
    EXPECT_EQ(peer.UnprotectRtcp(protectedRtcp).size(), 28U) << "the whole key reached the session";
    ASSERT_EQ(video->DisableSRTP(), 0);
    EXPECT_EQ(video->SendSrtpOn(), 0U);
    EXPECT_TRUE(ProtectRtcp(*srtp).empty()) << "no session after the disable";
}

TEST_F(VideoBaseTest, RefusedSendDirectionLeavesTheReceiveDirectionAlone)
{
    VideoHolder video;
    auto srtp = std::make_shared<CRTCVideoSrtp>();
    video->SetMediaSrtpPtr(srtp);
    // Suite 3 is one the suite table refuses, while the receive key of the same record is valid.
    const MediaSrtpParam badSend = Keys(3);
    // The send direction is handled first and its refusal ends the call, so neither switch goes
    // on.
    EXPECT_EQ(video->EnableSRTP(&badSend), -1);
    EXPECT_EQ(video->SendSrtpOn(), 0U);
    EXPECT_EQ(video->RecvSrtpOn(), 0U) << "not attempted";
    Bytes rtcp(64, 0);
    int32_t len = 28;
    EXPECT_NE(srtp->VME_SrtpUnprotectRtcp(rtcp.data(), &len), 0) << "no receive session was made";
    EXPECT_EQ(video->EnableSRTP(nullptr), -1);
}

TEST_F(VideoBaseTest, WithoutTheSessionsSrtpObjectAnEnableFails)
{
    VideoHolder video;
    const MediaSrtpParam keys = Keys();
    EXPECT_EQ(video->EnableSRTP(&keys), -1);
    EXPECT_EQ(video->SendSrtpOn(), 0U);
    video->SetMediaSrtpPtr(nullptr);  // refused: nothing changes
    EXPECT_EQ(video->VideoSrtp(), nullptr);
}

// ---- RTCP walkers ----

void Put32(Bytes &b, uint32_t v)
{
    // Most significant byte first, the order RTCP uses for its words.
    b.push_back(static_cast<uint8_t>(v >> 24));
    b.push_back(static_cast<uint8_t>(v >> 16));
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// One block: header with count/format, type and the length field, then
// the body words.
Bytes Block(uint8_t countOrFmt, uint8_t type, const std::vector<uint32_t> &words)
{
    // RTCP's length field is the number of 32-bit words minus one. As the header is itself one
    // word, the number of body words is exactly that value: a PLI with 2 words gets length 2 and
    // is 12 bytes long. Only the low byte is filled in, so a body must stay below 256 words.
    Bytes b = {static_cast<uint8_t>(0x80 | countOrFmt), type, 0, static_cast<uint8_t>(words.size())};
    for (uint32_t w : words) {
        Put32(b, w);
    }
    return b;
}

std::vector<uint32_t> Report(uint32_t ssrc)
{
    // A report block is always six words; the walkers under test are interested in the first, the
    // SSRC.
    return {ssrc, 0, 100, 0, 0, 0};
}

Bytes Sr(std::vector<uint32_t> reportSsrcs)
{
    // The sender's SSRC and five words of sender info come before the report blocks, so the first
    // block starts at byte 28 of the packet. In a receiver report it starts at byte 8, and a
    // walker has to tell the two apart.
    std::vector<uint32_t> words = {0x1111, 1, 2, 3, 4, 5};
    for (uint32_t s : reportSsrcs) {
        const auto r = Report(s);
        words.insert(words.end(), r.begin(), r.end());
    }
    return Block(static_cast<uint8_t>(reportSsrcs.size()), RTCP_TYPE_SR, words);
}

Bytes Rr(std::vector<uint32_t> reportSsrcs)
{
    std::vector<uint32_t> words = {0x2222};
    for (uint32_t s : reportSsrcs) {
        const auto r = Report(s);
        words.insert(words.end(), r.begin(), r.end());
    }
    return Block(static_cast<uint8_t>(reportSsrcs.size()), RTCP_TYPE_RR, words);
}

Bytes Sdes()
{
    // CNAME "VME", end of items, padding to the word.
    return Block(1, RTCP_TYPE_SDES, {0x1111, 0x01035645, 0x45000000});
}

Bytes Tmmbr(uint8_t fmt)
{
    // TMMBR and TMMBN share this body and the packet type; the format in the first byte alone
    // separates them.
    return Block(fmt, RTCP_TYPE_RTPFB, {0x1111, 0, 0x3333, 0x0C000000});
}

Bytes Nack()
{
    // Same packet type as TMMBR with another format, so a walker that looks at the type alone
    // would mistake it for one.
    return Block(RTCP_FMT_NACK, RTCP_TYPE_RTPFB, {0x1111, 0x3333, 0x00050000});
}

Bytes Fir(uint32_t target)
{
    // The target stands in the entry behind the media source word, which is 0 here. A walker that
    // read the media source instead would report 0.
    return Block(RTCP_FMT_FIR, RTCP_TYPE_PSFB, {0x1111, 0, target, 0x07000000});
}

Bytes Pli()
{
    // Shares its packet type with FIR and differs by format, and has no entry behind its two
    // SSRCs.
    return Block(1, RTCP_TYPE_PSFB, {0x1111, 0x3333});
}

Bytes Bye()
{
    return Block(1, RTCP_TYPE_BYE, {0x1111});
}

Bytes Join(std::initializer_list<Bytes> blocks)
{
    // A compound packet is simply its blocks back to back; each length field leads to the next
    // header.
    Bytes out;
    for (const Bytes &b : blocks) {
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

struct TmmbrCase {
    const char *name;
    Bytes packet;
    uint32_t result;
    uint32_t firSsrc;
};

TEST(VideoRtcpWalkTest, TmmbrCheckFindsFeedbackTheLayerMakesItself)
{
    // A FIR is reported through the out parameter and not through the result, so SrFir expects 0
    // together with the target SSRC. A PLI is stepped over, whereas a BYE hides the TMMBR behind
    // it.
    const std::vector<TmmbrCase> cases = {
        {"SrSdesTmmbr", Join({Sr({}), Sdes(), Tmmbr(RTCP_FMT_TMMBR)}), 1, 0},
        {"RrTmmbn", Join({Rr({0x5555}), Tmmbr(RTCP_FMT_TMMBN)}), 1, 0},
        {"SrNack", Join({Sr({0x5555}), Nack()}), 0, 0},
        {"SrFir", Join({Sr({}), Fir(0xCAFE0001)}), 0, 0xCAFE0001},
        {"PliThenTmmbr", Join({Rr({}), Pli(), Tmmbr(RTCP_FMT_TMMBR)}), 1, 0},
        {"ByeEndsTheWalk", Join({Sr({}), Bye(), Tmmbr(RTCP_FMT_TMMBR)}), 0, 0},
        {"ArqBlock", {0x01, 'A', 'R', 'Q', 0, 44}, 0, 0},
        {"NotRtcp", {0x40, 200, 0, 1, 0, 0, 0, 0}, 0, 0},
    };
    for (const TmmbrCase &c : cases) {
        uint32_t fir = 0;
        EXPECT_EQ(VideoCheckTmmbrPacket(c.packet.data(), static_cast<uint32_t>(c.packet.size()), &fir), c.result)
            << c.name;
        EXPECT_EQ(fir, c.firSsrc) << c.name;
    }
    // A block that announces more than the packet holds ends the walk.
    Bytes cut = Join({Sr({}), Tmmbr(RTCP_FMT_TMMBR)});
    // The sender report now claims 41 words, or 164 bytes, in a packet of 48. The walk must stop
    // there and never reach the TMMBR that follows.
    cut[3] = 40;
    EXPECT_EQ(VideoCheckTmmbrPacket(cut.data(), static_cast<uint32_t>(cut.size()), nullptr), 0U);
    const Bytes fir = Fir(7);
    EXPECT_EQ(VideoCheckTmmbrPacket(fir.data(), static_cast<uint32_t>(fir.size()), nullptr), 0U)
        << "without an out pointer a FIR is walked over";
}

TEST(VideoRtcpWalkTest, ReportCheckFlagsAFirstReportForSsrcZero)
{
    struct Case {
        const char *name;
        Bytes packet;
        uint32_t flag;
    };
    // Only the first report block of a sender or receiver report is looked at, so a zero in the
    // second is not flagged. SDES and PLI are stepped over to reach a later report, while BYE and
    // transport feedback end the walk.
    const std::vector<Case> cases = {
        {"RrFirstBlockZero", Rr({0, 0x5555}), 1},
        {"RrNoReports", Rr({}), 0},
        {"RrSecondBlockZero", Rr({0x5555, 0}), 0},
        {"SrFirstBlockZero", Sr({0}), 1},
        {"SrThenRrZero", Join({Sr({0x5555}), Rr({0})}), 1},
        {"SdesThenRrZero", Join({Sdes(), Rr({0})}), 1},
        {"PliThenRrZero", Join({Pli(), Rr({0})}), 1},
        {"ByeEndsTheWalk", Join({Bye(), Rr({0})}), 0},
        {"RtpfbEndsTheWalk", Join({Nack(), Rr({0})}), 0},
    };
    for (const Case &c : cases) {
        uint32_t flag = 0;
        VideoCheckRtcpReportSsrc(c.packet.data(), static_cast<uint32_t>(c.packet.size()), &flag);
        EXPECT_EQ(flag, c.flag) << c.name;
    }
    const Bytes arq = {0x01, 'A', 'R', 'Q'};
    // The mark is four bytes long, the value 1 and the letters ARQ, so three bytes are not enough.
    // The type query below reports a type of its own for it, although the packet has no RTCP
    // header.
    EXPECT_EQ(VideoIsArqPacket(arq.data(), 4), 1U);
    EXPECT_EQ(VideoIsArqPacket(arq.data(), 3), 0U);
    uint8_t type = 0;
    EXPECT_EQ(VideoGetRtcpBlockType(arq.data(), 4, &type), 1U);
    EXPECT_EQ(type, RTCP_TYPE_ARQ);
}

// ---- Events ----

uint32_t TextureBits()
{
    // A non-zero answer from the codec query; it turns the event's value from 0 into 1.
    return 8;
}

void NoFrame(MediaSessionId, MediaRawFrame *) {}

TEST_F(VideoBaseTest, TextureFormatsRaiseTheDecoderTextureEvent)
{
    EventSink events;
    VideoHolder video;
    video->SetDecoderOutputCallback(&NoFrame, 999);
    // The format is 999 from the start, and passing 999 later leaves the stored one as it is,
    // which the 400 further down shows.
    EXPECT_EQ(video->DataFormat(), 999U);
    EXPECT_TRUE(events.Of(MEDIA_EVENT_V_DECODER_TEXTURE).empty()) << "999 keeps the format and raises nothing";
    video->SetDecoderOutputCallback(&NoFrame, 400);
    video->SetDecoderOutputCallback(&NoFrame, 999);
    EXPECT_EQ(video->DataFormat(), 400U);
    MediaVideoOps ops{};
    ops.DecoderTextureSupport = &TextureBits;
    MediaVideoSetOps(&ops);
    video->SetDecoderOutputCallback(&NoFrame, 401);
    video->SetDecoderOutputCallback(&NoFrame, 401);  // unchanged: raised again
    MediaVideoSetOps(nullptr);
    // Format 100 raises no event, so the total stays at three (400, 401 and 401 again) and the
    // texture state keeps its last value, 1.
    video->SetDecoderOutputCallback(&NoFrame, 100);
    const auto seen = events.Of(MEDIA_EVENT_V_DECODER_TEXTURE);
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].sessionId, kSession);
    EXPECT_EQ(seen[0].As<uint32_t>(), 0U) << "no codec reports texture output";
    EXPECT_EQ(seen[1].As<uint32_t>(), 1U);
    EXPECT_EQ(seen[2].As<uint32_t>(), 1U);
    EXPECT_EQ(video->DecoderTexture(), 1U);
    video->SetDecoderRenderOutputCallback(&NoFrame, 999);
    EXPECT_EQ(video->RenderDataFormat(), 999U);
    video->SetDecoderRenderOutputCallback(&NoFrame, 201);
    EXPECT_EQ(video->RenderDataFormat(), 201U);
}

TEST_F(VideoBaseTest, AlarmsAreVideoUntilTheObjectIsTheDataObject)
{
    EventSink events;
    VideoHolder video;
    EXPECT_EQ(video->AlarmMsgNotify(500, "video_enable_capture", 3, "EnableCapture"), 0);
    // Changes the event id of the alarms raised from here on; the one already raised keeps the
    // video id.
    video->MarkAsDataObject();
    EXPECT_EQ(video->AlarmMsgNotify(501, std::string(40, 't').c_str(), -2, "Open"), 0);
    const auto all = events.All();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].id, static_cast<uint32_t>(RTC_MEDIA_NTF_V_ALARM));
    // Pins the size of the record, as the receiver reads the payload straight into a
    // MediaAlarmInfo.
    ASSERT_EQ(all[0].payload.size(), 556U);
    const auto alarm = all[0].As<MediaAlarmInfo>();
    EXPECT_EQ(alarm.type, 500U);
    EXPECT_EQ(alarm.ssrc, 0U);
    EXPECT_EQ(alarm.errCode, 3);
    EXPECT_STREQ(alarm.typeDesc, "video_enable_capture");
    // The text is put together from the last argument and the code, here "EnableCapture" and 3.
    EXPECT_STREQ(alarm.errInfo, "EnableCapture err:3");
    EXPECT_EQ(all[1].id, static_cast<uint32_t>(RTC_MEDIA_NTF_D_ALARM));
    const auto data = all[1].As<MediaAlarmInfo>();
    // Of 40 characters 31 are kept, and the result is still a terminated string.
    EXPECT_EQ(std::string(data.typeDesc), std::string(31, 't')) << "a long description is cut, still raised";
    EXPECT_STREQ(data.errInfo, "Open err:-2");
}

TEST_F(VideoBaseTest, ClosedOnlyWithBothClosedFlagsAndSrtpIdle)
{
    VideoHolder video;
    struct Case {
        uint32_t down;
        uint32_t up;
        uint32_t closed;
    };
    // Either flag alone is not enough. No SRTP was enabled on this object, so that part of the
    // condition holds in all four cases.
    for (const Case &c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{1, 1, 1}}) {
        video->SetClosedFlagsForTest(c.down, c.up);
        EXPECT_EQ(video->IsStreamClosed(), c.closed) << c.down << c.up;
    }
    EXPECT_EQ(video->GetStatisticsValue(), 0U);
}

// ---- Heartbeat thread ----

// The sleep of the heartbeat loop, released cycle by cycle by the test.
class CycleGate {
public:
    CycleGate()
    {
        // Set before the hook is installed, because Sleep goes through this pointer as soon as the
        // loop calls it.
        current_ = this;
        VideoSetHeartbeatSleepForTest(&Sleep);
    }
    ~CycleGate()
    {
        // Opened first so that a thread waiting in Sleep can leave; only then are the hook and the
        // pointer taken away.
        Open();
        VideoSetHeartbeatSleepForTest(nullptr);
        current_ = nullptr;
    }
    // Lets the loop finish `cycles` more sleeps, then waits until it sleeps
    // again (its next cycle has run).
    bool Step(uint32_t cycles)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        allowed_ += cycles;
        cv_.notify_all();
        // done_ is above allowed_ exactly when the loop has entered a sleep it may not finish yet.
        // After Step(19) from the start, allowed_ is 19 and the loop waits in its 20th sleep, with
        // cycles 0 to 19 complete. False means that this did not happen within ten seconds.
        return cv_.wait_for(lock, 10s, [&] { return done_ > allowed_; });
    }
    // The same condition with nothing released yet: it holds once the loop is in its first sleep,
    // after cycle 0.
    bool WaitFirst()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, 10s, [&] { return done_ > allowed_; });
    }
    // Ends the stepping for good. Tests call it before stopping the thread, because the stop joins
    // the thread and would wait forever on one held in Sleep.
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    // The hook is a plain function pointer, so the gate is found through current_. The requested
    // time is ignored; the test alone decides how long a cycle lasts.
    static void Sleep(uint32_t)
    {
        CycleGate *self = current_;
        std::unique_lock<std::mutex> lock(self->mutex_);
        ++self->done_;
        self->cv_.notify_all();
        self->cv_.wait(lock, [&] { return self->open_ || self->done_ <= self->allowed_; });
        // Once open, the loop runs by itself. The short real sleep keeps it from spinning, and the
        // lock is released first so that the pause does not hold up the test.
        if (self->open_) {
            lock.unlock();
            std::this_thread::sleep_for(1ms);
        }
    }

    static inline CycleGate *current_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Counts sleeps entered, while allowed_ counts those that may end. Both are guarded by mutex_,
    // as the loop and the test change them from different threads.
    uint32_t done_ = 0;
    uint32_t allowed_ = 0;
    bool open_ = false;
};

MediaChanParam HeartbeatChan(bool encrypted)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    chan.stHeartBeatInfo.heartInterval = 1;
    if (encrypted) {
        chan.bEncrypted = 1;
        chan.stSrtpParam = Keys();
    }
    return chan;
}

TEST_F(VideoBaseTest, HeartbeatThreadSendsEveryTwentiethCycleFromTheFirst)
{
    SendCapture capture;
    CycleGate gate;
    // Declared last and so destroyed first, while the gate and the capture its callbacks use still
    // exist.
    VideoHolder video;
    video->SetSendCallbacks(kSession, &MediaEventNotify, &SendCapture::Callback);
    const MediaChanParam chan = HeartbeatChan(false);
    ASSERT_EQ(video->HeartBeat()->SetHeartBeatInfo(HEARTBEAT_MEDIA_VIDEO, &chan.stHeartBeatInfo, &chan, kSsrc), 0);
    video->StartEmptyPacketSendThread();
    video->StartEmptyPacketSendThread();  // a second start does nothing
    EXPECT_EQ(video->RefCount(), 2) << "the running thread holds a reference";
    ASSERT_TRUE(gate.WaitFirst());
    ASSERT_EQ(capture.Sent().size(), 10U) << "the burst in the first cycle";
    EXPECT_EQ(capture.Sent()[0].type, MEDIA_PACKET_VIDEO_RTP);
    EXPECT_EQ(capture.Sent()[0].sessionId, kSession);
    // Releases the sleeps after cycles 0 to 18, so cycle 19 is the last to run. One further step
    // runs cycle 20, where the single packet after the burst is due.
    ASSERT_TRUE(gate.Step(19));
    EXPECT_EQ(capture.Sent().size(), 10U) << "cycles 1 to 19 send nothing";
    ASSERT_TRUE(gate.Step(1));
    EXPECT_EQ(capture.Sent().size(), 11U) << "cycle 20";
    ASSERT_TRUE(gate.Step(20));
    EXPECT_EQ(capture.Sent().size(), 12U) << "cycle 40";
    gate.Open();
    // Returns only after the thread has ended, so the reference count and the number of packets
    // can be read without a race.
    video->StopEmptyPacketSendThread();
    EXPECT_FALSE(video->EmptyPacketThreadRunning());
    EXPECT_EQ(video->RefCount(), 1) << "the thread's reference went with it";
    const size_t afterStop = capture.Sent().size();
    video->StopEmptyPacketSendThread();  // nothing to stop
    EXPECT_EQ(capture.Sent().size(), afterStop) << "joined: nothing more is sent";
}

TEST_F(VideoBaseTest, HeartbeatIntervalBelowOneCycleNeverSends)
{
    SendCapture capture;
    CycleGate gate;
    VideoHolder video;
    video->SetSendCallbacks(kSession, &MediaEventNotify, &SendCapture::Callback);
    const MediaChanParam chan = HeartbeatChan(false);
    ASSERT_EQ(video->HeartBeat()->SetHeartBeatInfo(HEARTBEAT_MEDIA_VIDEO, &chan.stHeartBeatInfo, &chan, kSsrc), 0);
    // Set before the start so that the first cycle already uses it. The 30 ms are less than one
    // cycle of the loop, and then even the opening burst is left out.
    video->HeartBeat()->SetSendIntervalMsForTest(30);
    video->StartEmptyPacketSendThread();
    ASSERT_TRUE(gate.WaitFirst());
    // With the first cycle this makes 101 cycles, far beyond the twentieth, at which a normal
    // interval sends again.
    ASSERT_TRUE(gate.Step(100));
    EXPECT_TRUE(capture.Sent().empty());
    gate.Open();
    video->StopEmptyPacketSendThread();
}

TEST_F(VideoBaseTest, EchoedEncryptedHeartbeatRaisesReceived)
{
    SendCapture capture;
    EventSink events;
    CycleGate gate;
    VideoHolder video;
    video->SetSendCallbacks(kSession, &MediaEventNotify, &SendCapture::Callback);
    const MediaChanParam chan = HeartbeatChan(true);
    ASSERT_EQ(video->HeartBeat()->SetHeartBeatInfo(HEARTBEAT_MEDIA_VIDEO, &chan.stHeartBeatInfo, &chan, kSsrc), 0);
    video->StartEmptyPacketSendThread();
    ASSERT_TRUE(gate.WaitFirst());
    const auto sent = capture.Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].bytes.size(), HEARTBEAT_RTP_LEN + 10) << "protected with a 10-byte tag";

    // The echo: opened with our send key, sealed with our receive key.
    SrtpPeer open(chan.stSrtpParam.stSendKey, true);
    // The far end protects what it sends with the key we receive with; the last argument, false,
    // makes this the sealing side.
    SrtpPeer seal(chan.stSrtpParam.stRecvKey, false);
    const Bytes echo = seal.Protect(open.Unprotect(sent[0].bytes));
    ASSERT_FALSE(echo.empty());
    Bytes forged = sent[0].bytes;  // our own packet is not sealed with the receive key
    // The return value is 0 for the forged packet and for the genuine echo alike, so the event is
    // what tells them apart.
    EXPECT_EQ(video->RecvPacket(MEDIA_PACKET_VIDEO_RTP, forged.data(), static_cast<uint32_t>(forged.size())), 0U);
    EXPECT_TRUE(events.Of(MEDIA_EVENT_HEARTBEAT).empty()) << "a heartbeat that does not authenticate is not received";
    EXPECT_EQ(video->RecvPacket(MEDIA_PACKET_VIDEO_RTP, echo.data(), static_cast<uint32_t>(echo.size())), 0U);
    const auto seen = events.Of(MEDIA_EVENT_HEARTBEAT);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].sessionId, kSession);
    const auto info = seen[0].As<MediaHeartbeatEventInfo>();
    EXPECT_EQ(info.mediaChannelType, 1U);
    EXPECT_EQ(info.isRtcp, 0U);
    EXPECT_EQ(info.reason, static_cast<uint32_t>(MEDIA_HEARTBEAT_RECEIVED));
    const Bytes media = {0x80, 0x62, 0, 1, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0E};
    // Compared as a difference, so that drops counted earlier in the test do not matter.
    const uint32_t droppedBefore = video->PacketCounts().recvRtpDropped;
    EXPECT_EQ(video->RecvPacket(MEDIA_PACKET_VIDEO_RTP, media.data(), 12), 0U);
    EXPECT_EQ(video->PacketCounts().recvRtpDropped, droppedBefore + 1)
        << "a media packet goes past the heartbeat to the receive path (no stream: dropped)";
    gate.Open();
    video->StopEmptyPacketSendThread();
}

}  // namespace
