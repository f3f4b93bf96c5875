// The reports a session sends under its up SSRC: the up channel's and every
// down channel's reach the layer in clear (no engine channel protects a
// report) and leave in one SRTCP index series that a peer holding the send
// key accepts whole, and no report of an encrypted stream leaves in clear.
#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#include <set>
#include <string>
#include <vector>

#include "media_audio_test_util.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer_test_env.h"
#include "support/rtc_srtp_lib.h"

namespace {

using media_test::AudioOpen;
using media_test::FakeVme;
using media_test::MakeAudioChan;
using media_test::MakeDown;
using media_test::MakeUp;
using media_test::RtcpPacket;
using media_test::SendCapture;

// Both tests use one session number, and kUp is the SSRC that the up channel and the down channels
// write into their reports.
constexpr uint32_t kSession = 5;
constexpr uint32_t kUp = 0x1000;
// RTCP packet types from RFC 3550.
constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;

// One libsrtp2 context with the session's send key, inbound: the peer.
class Srtcp {
public:
    // Builds a context with a single key for every SSRC. The SHA1_80 policy makes the
    // authentication tag 10 bytes long, which IndexOf and the size check in the second test both
    // count on. srtp_create takes the key through a non-const pointer, hence the cast. Callers
    // have to test Ok() before they use the context.
    Srtcp(const MediaSrtpKeyParam &key, bool outbound)
    {
        srtp_policy_t policy{};
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
        // A wildcard SSRC lets the context take reports without naming kUp first. libsrtp sets up
        // a stream, with its own replay window, when the first packet of an SSRC arrives.
        policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
        policy.key = const_cast<unsigned char *>(key.aucKey);
        ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
    }
    ~Srtcp()
    {
        // session_ belongs to this object only if srtp_create succeeded.
        if (ok_) {
            (void)srtp_dealloc(session_);
        }
    }
    // A copy would hold the same srtp_t, and both destructors would free it.
    Srtcp(const Srtcp &) = delete;
    Srtcp &operator=(const Srtcp &) = delete;
    bool Ok() const { return ok_; }
    std::vector<uint8_t> Protect(std::vector<uint8_t> p)
    {
        const int clear = static_cast<int>(p.size());
        p.resize(p.size() + SRTP_MAX_TRAILER_LEN + 4);
        int len = clear;
        EXPECT_EQ(srtp_protect_rtcp(session_, p.data(), &len), srtp_err_status_ok);
        p.resize(static_cast<size_t>(len));
        return p;
    }
    // The clear report, or nothing when the context refuses it.
    bool Unprotect(std::vector<uint8_t> p, std::vector<uint8_t> *clear)
    {
        // libsrtp decrypts in place and shortens len by the index word and the tag. Taking p by
        // value keeps the caller's bytes as they were sent, so the test can still read the index
        // from them afterwards.
        int len = static_cast<int>(p.size());
        if (srtp_unprotect_rtcp(session_, p.data(), &len) != srtp_err_status_ok) {
            return false;
        }
        p.resize(static_cast<size_t>(len));
        *clear = p;
        return true;
    }

private:
    srtp_t session_ = nullptr;
    bool ok_ = false;
};

// The SRTCP index of a protected report with a 10-byte tag.
uint32_t IndexOf(const std::vector<uint8_t> &p)
{
    // The trailer is a 4-byte word holding the E flag and the index, then the tag. In a protected
    // report of 42 bytes the word starts at 28. The packet must have at least 14 bytes, or the
    // unsigned subtraction wraps. The mask takes off the top bit, the E flag, and leaves the
    // 31-bit index.
    const size_t at = p.size() - 10 - 4;
    return ((static_cast<uint32_t>(p[at]) << 24) | (static_cast<uint32_t>(p[at + 1]) << 16) |
            (static_cast<uint32_t>(p[at + 2]) << 8) | p[at + 3]) &
           0x7FFFFFFFU;
}

// The member order matters: mgr_ is declared last, so it is destroyed first, while the fake engine
// and the capture still exist.
class AudioReportSrtpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RtcSrtpLibAcquire(), 0); }
    void TearDown() override { (void)RtcSrtpLibRelease(); }
    // Keeps the channel parameters in chan_, because Up and Down take the encryption flag and keys
    // from there and the peer is built from the same send key. ASSERT_EQ needs a void function,
    // and its failure leaves just this helper, not the test.
    void Open(const AudioOpen &o)
    {
        chan_ = MakeAudioChan(o);
        ASSERT_EQ(mgr_.RTCAudioOpenStream(&chan_), 0);
    }
    // Hands over a local copy of the SRTP parameters, so chan_ keeps the keys the peer needs
    // whatever the call does with its argument. Called before Down, it gives the up stream engine
    // channel 0.
    int32_t Up()
    {
        MediaAudioStreamParam up = MakeUp(kUp, 1, 77);
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_UP, &up, chan_.bEncrypted, &srtp,
                                         &SendCapture::Callback);
    }
    // One call opens all listed streams, and each gets an engine channel of its own.
    int32_t Down(std::initializer_list<MediaAudioStreamGain> streams)
    {
        MediaAudioDownStreamParam down = MakeDown(MEDIA_AUDIO_STREAM_OPEN, streams);
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_DOWN, &down, chan_.bEncrypted, &srtp,
                                         &SendCapture::Callback);
    }

    FakeVme engine_;
    SendCapture capture_;
    MediaChanParam chan_{};
    CRTCAudioStreamMgr mgr_;
};

TEST_F(AudioReportSrtpTest, UpAndDownChannelReportsFormOneSeriesThePeerAcceptsWhole)
{
    Open({.encrypted = 1});
    ASSERT_EQ(Up(), 0);
    ASSERT_EQ(Down({{0x2000, 10}, {0x3000, 10}}), 0);  // channels 1 and 2
    ASSERT_TRUE(engine_.Channel(1)->srtpRecv.has_value());
    EXPECT_FALSE(engine_.Channel(1)->srtpSend.has_value()) << "a down channel's engine protects nothing it sends";
    EXPECT_TRUE(engine_.Channel(0)->srtpSend.has_value()) << "the up channel's engine protects its RTP";
    EXPECT_TRUE(engine_.Channel(0)->reportsByTransport) << "but leaves its reports to the one series";

    // The peer opens inbound what the session protects with its send key. Its replay window
    // refuses an index it has seen, so channels that each counted from the same start would fail
    // here at the second report.
    Srtcp peer(chan_.stSrtpParam.stSendKey, false);
    ASSERT_TRUE(peer.Ok());
    std::vector<std::vector<uint8_t>> clear;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> sr = RtcpPacket(kSenderReport, kUp);
        // Byte 8 is the first after the RTCP header and the sender SSRC. SRTCP leaves those 8
        // bytes readable and encrypts from here on, so the marks also show that the body was
        // decrypted properly.
        sr[8] = static_cast<uint8_t>(round);  // tells the reports apart
        clear.push_back(sr);
        ASSERT_EQ(engine_.FireSend(0, 1, sr), 0);
        for (int32_t down : {1, 2}) {
            // The receiver report carries the up SSRC as well, so the peer counts all three
            // channels' reports in one stream.
            std::vector<uint8_t> rr = RtcpPacket(kReceiverReport, kUp);
            rr[8] = static_cast<uint8_t>(round);
            rr[9] = static_cast<uint8_t>(down);
            clear.push_back(rr);
            ASSERT_EQ(engine_.FireSend(down, 1, rr), 0);
        }
    }
    const auto sent = capture_.Of(MEDIA_PACKET_AUDIO_RTCP);
    // Three rounds of one sender report and two receiver reports make 9. The capture keeps the
    // order of firing, so sent[i] belongs to clear[i].
    ASSERT_EQ(sent.size(), clear.size());
    std::set<uint32_t> indices;
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        std::vector<uint8_t> opened;
        ASSERT_TRUE(peer.Unprotect(sent[i].bytes, &opened)) << "refused by the peer (a replayed index)";
        EXPECT_EQ(opened, clear[i]);
        indices.insert(IndexOf(sent[i].bytes));
    }
    // Read from the wire, this shows distinct indices without leaning on the peer's replay check.
    EXPECT_EQ(indices.size(), sent.size()) << "every report has an index of its own";
}

TEST_F(AudioReportSrtpTest, NoReportOfAnEncryptedStreamLeavesInClear)
{
    Open({.encrypted = 1});
    ASSERT_EQ(Up(), 0);
    ASSERT_EQ(Down({{0x2000, 10}}), 0);
    // The up channel's report leaves protected.
    const std::vector<uint8_t> upReport = RtcpPacket(kSenderReport, kUp);
    ASSERT_EQ(engine_.FireSend(0, 1, upReport), 0);
    ASSERT_EQ(capture_.Of(MEDIA_PACKET_AUDIO_RTCP).size(), 1U);
    // The protected report grows by the 4-byte index word and the 10-byte tag.
    EXPECT_EQ(capture_.Of(MEDIA_PACKET_AUDIO_RTCP)[0].bytes.size(), upReport.size() + 4U + 10U);
    // Emptied here so that the check for no report further down sees just what the next manager
    // lets out.
    capture_.Clear();

    // Without a usable send key (a suite the table does not know) the
    // series is never enabled: a down channel's report is dropped.
    CRTCAudioStreamMgr other;
    MediaChanParam chan = MakeAudioChan({.encrypted = 1, .suite = 3});
    ASSERT_EQ(other.RTCAudioOpenStream(&chan), 0);
    MediaAudioStreamParam up = MakeUp(0x4000, 1, 1);
    EXPECT_EQ(other.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_UP, &up, 1, &chan.stSrtpParam,
                                         &SendCapture::Callback),
              -1);
    MediaAudioDownStreamParam down = MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x5000, 10}});
    EXPECT_EQ(other.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_DOWN, &down, 1, &chan.stSrtpParam,
                                         &SendCapture::Callback),
              -1);
    // Both refused updates still leave an engine channel behind: two from mgr_ and two from other
    // make at least 4. The last one is other's down channel, so a report can be fired on it.
    // FireSend answers 0 although the report is dropped, so the empty capture is the proof.
    const size_t channels = engine_.ChannelCount();
    ASSERT_GE(channels, 4U);
    ASSERT_EQ(engine_.FireSend(static_cast<int32_t>(channels - 1), 1, RtcpPacket(kReceiverReport, 0x4000)), 0);
    EXPECT_TRUE(capture_.Of(MEDIA_PACKET_AUDIO_RTCP).empty());

    // Unencrypted, the reports go as they are.
    CRTCAudioStreamMgr plain;
    MediaChanParam plainChan = MakeAudioChan({});
    ASSERT_EQ(plain.RTCAudioOpenStream(&plainChan), 0);
    MediaAudioStreamParam plainUp = MakeUp(0x6000, 1, 1);
    ASSERT_EQ(plain.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_UP, &plainUp, 0, &plainChan.stSrtpParam,
                                         &SendCapture::Callback),
              0);
    const std::vector<uint8_t> report = RtcpPacket(kSenderReport, 0x6000);
    // The newest channel is the up channel that plain has just opened.
    ASSERT_EQ(engine_.FireSend(static_cast<int32_t>(engine_.ChannelCount() - 1), 1, report), 0);
    const auto sent = capture_.Of(MEDIA_PACKET_AUDIO_RTCP);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].bytes, report);
}

}  // namespace
