// The video, screen-share and audio statistics notifies and the dot-data
// dispatch, driven through the service's media-control event handler with
// synthetic records: notifies are read off the notify application of the
// bus, tracking records off the statistics thread.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_network.h"
#include "room/rtc_room_on_stats.h"
#include "room/rtc_room_session.h"
#include "service/rtc_service_entry.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_stats_video_entry_layout.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;

constexpr uint32_t kAudioDot = 3;
constexpr uint32_t kVideoDot = 4;
constexpr uint32_t kDataDot = 9;
constexpr uint32_t kAudioUi = 14;
constexpr uint32_t kVideoUi = 15;
constexpr uint32_t kDataUi = 16;

uint32_t SignalAddrOk(uint32_t, char *buffer, uint32_t size)
{
    return std::snprintf(buffer, size, "%s", "198.51.100.7:443") > 0 ? 0U : 1U;
}
uint32_t SignalAddrFails(uint32_t, char *, uint32_t)
{
    return 1;
}
uint32_t SfuAddrOk(const char *, MediaCtrlSfuAddr *addr)
{
    std::snprintf(addr->addr, sizeof(addr->addr), "%s", "203.0.113.9");
    return 0;
}

template <typename T>
void Put(void *entry, size_t offset, T value)
{
    std::memcpy(static_cast<unsigned char *>(entry) + offset, &value, sizeof(T));
}

std::unique_ptr<MediaCtrlVideoDotdata> Video(uint32_t encCount, const std::vector<std::string> &decUsers,
                                             uint32_t encRtt = 40, uint32_t decRtt = 60)
{
    auto v = std::make_unique<MediaCtrlVideoDotdata>();
    std::memset(v.get(), 0, sizeof(*v));
    v->encCount = encCount;
    for (uint32_t i = 0; i < encCount; ++i) {
        MediaCtrlVideoEncDotdata &e = v->enc[i];
        std::snprintf(e.ssrcLabel, sizeof(e.ssrcLabel), "%u-alice", 700 + i);
        e.stats.ssrc = 700 + i;
        e.stats.actW = 640;
        e.stats.actH = 360;
        e.stats.actFps = 15;
        e.stats.bitrate = 800;
        e.stats.RTT = encRtt;
        e.stats.Jitter = 5;
        e.stats.BytesSent = 1000;
        e.expectedWidth = 1280;
        e.expectedHeight = 720;
        Put<uint32_t>(&e.stats, rtc_stats::CheckedOffset(rtc_stats::kEncLayout, "usable_bitrate", 4), 900);
    }
    v->decCount = static_cast<uint32_t>(decUsers.size());
    for (size_t i = 0; i < decUsers.size(); ++i) {
        MediaCtrlVideoDecDotdata &d = v->dec[i];
        std::snprintf(d.ssrcLabel, sizeof(d.ssrcLabel), "%zu-%s", 900 + i, decUsers[i].c_str());
        d.stats.ssrc = static_cast<uint32_t>(900 + i);
        d.stats.actW = 320;
        d.stats.actH = 180;
        d.stats.DecFrameRate = 12;
        d.stats.PktLoss = 2;
        d.stats.bitrate = 300;
        d.stats.RTT = decRtt;
        d.stats.uiDecoderRunTime = 10000;
        d.stats.ulMiddleFreezeTime = 100;
        d.expectedWidth = 640;
        d.expectedHeight = 480;
        Put<uint64_t>(&d.stats, rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "freeze_200ms_cnt", 8),
                      0x100000007ULL);
        Put<uint32_t>(&d.stats, rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "-decode_error", 4), 3);
    }
    return v;
}

std::unique_ptr<MediaCtrlAudioDotdata> Audio(uint32_t encRtt, uint32_t decCount)
{
    auto a = std::make_unique<MediaCtrlAudioDotdata>();
    std::memset(a.get(), 0, sizeof(*a));
    a->encCount = 1;
    std::snprintf(a->enc.ssrcLabel, sizeof(a->enc.ssrcLabel), "%s", "500-alice");
    a->enc.uiSsrc = 500;
    a->enc.uiRTT = encRtt;
    a->enc.uiSrcAudioBytesCount = 4321;
    a->decCount = decCount;
    for (uint32_t i = 0; i < decCount; ++i) {
        std::snprintf(a->dec[i].ssrcLabel, sizeof(a->dec[i].ssrcLabel), "%u-bob", 600 + i);
        a->dec[i].uiSsrc = 600 + i;
    }
    return a;
}

struct Posted {
    uint32_t id;
    std::vector<uint8_t> body;
    template <typename T>
    T As() const
    {
        T value{};
        EXPECT_EQ(body.size(), sizeof(T));
        std::memcpy(&value, body.data(), std::min(body.size(), sizeof(T)));
        return value;
    }
};

class StatsNotifies : public stats_test::StatsFixture {
protected:
    void SetUp() override
    {
        StatsFixture::SetUp();
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        RtcRoomSetThreadLocalHandleNoLog(handle_);
        cb_ = &RtcRoomHandleGetLiveCtx(handle_)->roomCtrlCB;
        std::strcpy(cb_->joinInfo.roomId, "room-42");
        std::strcpy(cb_->joinInfo.userInfo.userId, "alice");
        cb_->connState = 2;
        RtcStatsSetAddrLookups(SignalAddrOk, SfuAddrOk);
        StartStats();
    }
    void TearDown() override
    {
        RtcStatsSetAddrLookups(nullptr, nullptr);
        StatsFixture::TearDown();
    }

    uint32_t Event(uint32_t type, void *data)
    {
        return RtcServiceProcessMediaCtrlNotify(type, handle_, 0, data, 0);
    }

    // The notifies posted by the handler just called (they are queued
    // synchronously; the bus delivers them).
    std::vector<Posted> Notifies(size_t expected)
    {
        EXPECT_TRUE(bus_.WaitMessages("RtcNty", seen_ + expected));
        std::vector<Posted> out;
        const auto messages = bus_.Messages("RtcNty");
        for (size_t i = seen_; i < messages.size(); ++i) {
            const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(messages[i].body.data());
            const uint8_t *payload = RtcServiceMsgPayload(head);
            out.push_back({head->msgId, std::vector<uint8_t>(payload, payload + head->payloadLen)});
        }
        seen_ = messages.size();
        return out;
    }
    static std::vector<uint32_t> Ids(const std::vector<Posted> &posted)
    {
        std::vector<uint32_t> ids;
        for (const Posted &p : posted) {
            ids.push_back(p.id);
        }
        return ids;
    }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
    RtcRoomCtrlCB *cb_ = nullptr;
    size_t seen_ = 0;
};

TEST_F(StatsNotifies, VideoActivityAndLocalRole)
{
    // No streams while inactive: nothing.
    EXPECT_EQ(Event(kVideoUi, Video(0, {}).get()), 0U);
    EXPECT_EQ(cb_->videoStatsActive, 0U);
    // Streams: quality, local and room notifies.
    EXPECT_EQ(Event(kVideoUi, Video(1, {"bob"}).get()), 0U);
    EXPECT_EQ(cb_->videoStatsActive, 1U);
    auto posted = Notifies(3);
    EXPECT_EQ(Ids(posted), (std::vector<uint32_t>{RTC_NOTIFY_NETWORK_QUALITY_NOTIFY, RTC_NOTIFY_LOCAL_VIDEO_STATS,
                                                  RTC_NOTIFY_VIDEO_STATS}));
    EXPECT_EQ(posted[1].body.size(), 408U);
    const auto body = posted[2].As<RtcNotifyVideoStatsInfo>();
    EXPECT_EQ(body.localStats.counts, 1U);
    EXPECT_EQ(body.localStats.statsInfo[0].width, 640U);
    EXPECT_EQ(body.localStats.statsInfo[0].sendFrameRate, 15U);
    EXPECT_EQ(body.localStats.statsInfo[0].estimateBitRate, 900U);
    EXPECT_EQ(body.localStats.statsInfo[0].delay, 40U);
    const RtcRemoteVideoStatsInfo &remote = body.remoteStats.statsInfo[0];
    EXPECT_STREQ(remote.userId, "bob");
    EXPECT_EQ(remote.buffered, 7U);  // the 200 ms freeze count, low 32 bits
    EXPECT_EQ(remote.ulLittleFreezeCnt, 7U);
    EXPECT_EQ(remote.decErrorCnt, 3U);
    EXPECT_EQ(remote.rendererOutputFrameRate, 12U);
    EXPECT_EQ(remote.totalPlayTime, 10000U);
    EXPECT_EQ(remote.frozenRate, 0U);  // bob is not in the room's user list
    EXPECT_EQ(remote.videoType, 0U);
    const auto quality = posted[0].As<RtcNotifyNetworkQualityInfo>();
    EXPECT_EQ(quality.localQualitys.counts, 1U);
    EXPECT_STREQ(quality.localQualitys.qualityInfo[0].userId, "alice");
    EXPECT_EQ(quality.localQualitys.qualityInfo[0].width, 1280U);
    EXPECT_NE(quality.localQualitys.qualityInfo[0].level, 0U);
    EXPECT_EQ(quality.remoteQualitys.qualityInfo[0].width, 640U);
    EXPECT_EQ(cb_->videoEncRtt, 40U);
    EXPECT_EQ(cb_->videoDecRtt, 60U);

    // Streams gone: one empty notify, then nothing.
    EXPECT_EQ(Event(kVideoUi, Video(0, {}).get()), 0U);
    posted = Notifies(3);
    ASSERT_EQ(posted.size(), 3U);
    const auto empty = posted[2].As<RtcNotifyVideoStatsInfo>();
    EXPECT_EQ(empty.localStats.counts, 0U);
    EXPECT_EQ(empty.remoteStats.counts, 0U);
    EXPECT_EQ(cb_->videoStatsActive, 0U);
    EXPECT_EQ(cb_->videoEncRtt, 0U);
    EXPECT_EQ(Event(kVideoUi, Video(0, {}).get()), 0U);

    // The player role: no local notify; not connected: no quality notify.
    cb_->joinInfo.userInfo.role = 1;
    cb_->connState = 1;
    EXPECT_EQ(Event(kVideoUi, Video(1, {"bob"}).get()), 0U);
    EXPECT_EQ(Ids(Notifies(1)), (std::vector<uint32_t>{RTC_NOTIFY_VIDEO_STATS}));
}

TEST_F(StatsNotifies, NetworkTestGetsValuesNotLevels)
{
    ASSERT_EQ(RtcServiceNetworkInit(), 0U);
    cb_->networkTest = 1;
    auto video = Video(1, {"bob"});
    video->encTotals[0] = 750;
    video->decTotals[0] = 280;
    video->dec[0].stats.Jitter = 9;
    EXPECT_EQ(Event(kVideoUi, video.get()), 0U);
    const auto posted = Notifies(3);
    ASSERT_EQ(posted[0].id, static_cast<uint32_t>(RTC_NOTIFY_NETWORK_QUALITY_NOTIFY));
    const auto quality = posted[0].As<RtcNotifyNetworkQualityInfo>();
    EXPECT_EQ(quality.localQualitys.qualityInfo[0].level, 0U);
    EXPECT_EQ(quality.localQualitys.qualityInfo[0].width, 0U);
    EXPECT_EQ(quality.remoteQualitys.qualityInfo[0].level, 0U);
    EXPECT_STREQ(quality.remoteQualitys.qualityInfo[0].userId, "bob");

    // The network test's result carries what the statistics saved: the
    // link totals as bit rates, the first streams' loss, RTT and jitter.
    cb_->netTest.enableUplinkTest = 1;
    cb_->netTest.enableDownlinkTest = 1;
    RtcServiceNetWorkTestSucceessNotify();
    const auto result = Notifies(1);
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].id, static_cast<uint32_t>(RTC_NOTIFY_NETWORK_TEST_RESULT));
    const auto info = result[0].As<RtcNotifyNetworkTestResultInfo>();
    const auto link = [](const RtcNetworkTestLinkResult &l) {
        return std::vector<uint32_t>{l.bitRate, l.packetLoss, l.delay, l.jitter};
    };
    EXPECT_EQ(link(info.uplinkResult), (std::vector<uint32_t>{750, 0, 40, 5}));
    EXPECT_EQ(link(info.downlinkResult), (std::vector<uint32_t>{280, 2, 60, 9}));
    cb_->netTest.enableUplinkTest = 0;
    cb_->netTest.enableDownlinkTest = 0;
    (void)RtcServiceNetworkInit();
}

TEST_F(StatsNotifies, MixedStreamUserId)
{
    EXPECT_EQ(Event(kVideoUi, Video(0, {"0", "carol"}).get()), 0U);
    auto body = Notifies(3)[2].As<RtcNotifyVideoStatsInfo>();
    EXPECT_STREQ(body.remoteStats.statsInfo[0].userId, "0");
    std::strcpy(cb_->voiceActivatedUserId, "speaker-9");
    EXPECT_EQ(Event(kVideoUi, Video(0, {"0", "carol"}).get()), 0U);
    body = Notifies(3)[2].As<RtcNotifyVideoStatsInfo>();
    EXPECT_STREQ(body.remoteStats.statsInfo[0].userId, "speaker-9");
    EXPECT_STREQ(body.remoteStats.statsInfo[1].userId, "carol");
}

TEST_F(StatsNotifies, AudioDelayFallsBackToVideoRtts)
{
    struct Case {
        uint32_t encCount;
        uint32_t decCount;
        uint32_t expected;
    };
    // Encoder RTT 40, decoder RTT 60 in the video statistics.
    const Case cases[] = {{1, 1, 40}, {0, 1, 60}, {0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> users(c.decCount, "bob");
        cb_->videoStatsActive = 1;  // an empty record still posts
        EXPECT_EQ(Event(kVideoUi, Video(c.encCount, users).get()), 0U);
        (void)Notifies(c.encCount + c.decCount == 0 ? 3 : 3);
        EXPECT_EQ(Event(kAudioUi, Audio(0, 0).get()), 0U);
        const auto posted = Notifies(2);
        ASSERT_EQ(posted.back().id, static_cast<uint32_t>(RTC_NOTIFY_AUDIO_STATS));
        EXPECT_EQ(posted.back().As<RtcNotifyAudioStatsInfo>().localStats.statsInfo[0].delay, c.expected);
    }
}

TEST_F(StatsNotifies, DataNotifyReportsTheDecoderOnly)
{
    EXPECT_EQ(Event(kDataUi, Video(0, {}).get()), 0U);
    EXPECT_EQ(Event(kDataUi, Video(1, {"dave"}).get()), 0U);
    auto posted = Notifies(1);
    ASSERT_EQ(posted[0].id, static_cast<uint32_t>(RTC_NOTIFY_SUBSTREAM_STATS));
    EXPECT_EQ(posted[0].body.size(), 296U);
    auto body = posted[0].As<RtcNotifySubstreamStatsInfo>();
    EXPECT_EQ(body.localStats.counts, 0U);
    EXPECT_EQ(body.remoteStats.counts, 1U);
    EXPECT_STREQ(body.remoteStats.statsInfo[0].userId, "dave");
    EXPECT_EQ(body.remoteStats.statsInfo[0].videoType, 1U);
    EXPECT_EQ(body.remoteStats.statsInfo[0].frozenRate, 0U);
    EXPECT_EQ(body.remoteStats.statsInfo[0].rendererOutputFrameRate, 0U);
    EXPECT_EQ(RtcOnStatsGetAccum()->auxDownPresent, 1U);
    // Only an encoder: the local entry, without its send frame rate.
    EXPECT_EQ(Event(kDataUi, Video(1, {}).get()), 0U);
    body = Notifies(1)[0].As<RtcNotifySubstreamStatsInfo>();
    EXPECT_EQ(body.localStats.counts, 1U);
    EXPECT_EQ(body.localStats.statsInfo[0].videoType, 1U);
    EXPECT_EQ(body.localStats.statsInfo[0].sendFrameRate, 0U);
    EXPECT_EQ(body.remoteStats.counts, 0U);
    // Video RTTs are not touched by the screen share.
    EXPECT_EQ(cb_->videoEncRtt, 0U);
}

class DotDispatch : public StatsNotifies {
protected:
    std::vector<uint32_t> Events(size_t count, std::vector<int64_t> *stamps = nullptr)
    {
        EXPECT_TRUE(delivered_.WaitRecords(count));
        std::vector<uint32_t> events;
        for (const auto &r : delivered_.Records()) {
            events.push_back(r.eventCode);
            if (stamps != nullptr) {
                stamps->push_back(Json::parse(r.json)["timestamp"].get<int64_t>());
            }
        }
        delivered_.Clear();
        return events;
    }
};

TEST_F(DotDispatch, OrderAndOneTimestamp)
{
    std::vector<int64_t> stamps;
    ASSERT_EQ(Event(kAudioDot, Audio(10, 2).get()), 0U);
    EXPECT_EQ(Events(8, &stamps), (std::vector<uint32_t>{1003, 1013, 1004, 1014, 1017, 2004, 2003, 2001}));
    ASSERT_EQ(stamps.size(), 8U);
    for (int64_t stamp : stamps) {
        EXPECT_EQ(stamp, stamps[0]);
    }
    // No decoder stream: no 1004.
    ASSERT_EQ(Event(kAudioDot, Audio(10, 0).get()), 0U);
    EXPECT_EQ(Events(7), (std::vector<uint32_t>{1003, 1013, 1014, 1017, 2004, 2003, 2001}));

    ASSERT_EQ(Event(kVideoDot, Video(1, {"bob"}).get()), 0U);
    EXPECT_EQ(Events(7), (std::vector<uint32_t>{1001, 1011, 1002, 1012, 2002, 1018, 1020}));
    const RtcServiceStatsCB *stats = RtcServiceGetStatsCB();
    EXPECT_EQ(stats->goldenParams[RTC_GOLDEN_SET_DOTDATA].encCnt, 1U);
    EXPECT_EQ(stats->goldenParams[RTC_GOLDEN_SET_DOTDATA].decCnt, 1U);

    ASSERT_EQ(Event(kDataDot, Video(1, {"bob"}).get()), 0U);
    EXPECT_EQ(Events(6), (std::vector<uint32_t>{1005, 1015, 1006, 1016, 1019, 1021}));
    // The screen share feeds no golden parameters.
    EXPECT_EQ(stats->goldenParams[RTC_GOLDEN_SET_DOTDATA].decCnt, 1U);
    EXPECT_EQ(RtcServiceMediaDotdataDispatch(7, Audio(0, 0).get()), 0U);
    EXPECT_EQ(RtcServiceMediaDotdataDispatch(0, nullptr), 1U);
}

TEST_F(DotDispatch, FailingHeadStopsTheRest)
{
    RtcStatsSetAddrLookups(SignalAddrFails, SfuAddrOk);
    EXPECT_NE(Event(kAudioDot, Audio(10, 2).get()), 0U);
    EXPECT_NE(Event(kVideoDot, Video(1, {"bob"}).get()), 0U);
    // The golden update ran before the failing record.
    EXPECT_EQ(RtcServiceGetStatsCB()->goldenParams[RTC_GOLDEN_SET_DOTDATA].decCnt, 1U);
    // A later audio record that succeeds is the first delivered.
    RtcStatsSetAddrLookups(SignalAddrOk, SfuAddrOk);
    ASSERT_EQ(Event(kAudioDot, Audio(10, 0).get()), 0U);
    EXPECT_EQ(Events(7).front(), 1003U);
}

TEST_F(StatsNotifies, VideoStatisticsFeedThePeriodicReport)
{
    RtcOnStatsAccum *accum = RtcOnStatsGetAccum();
    const uint64_t before = accum->videoSentBytes;
    EXPECT_EQ(Event(kVideoUi, Video(2, {"bob"}).get()), 0U);
    EXPECT_EQ(accum->videoUpCount, 2U);
    EXPECT_EQ(accum->videoDownCount, 1U);
    EXPECT_EQ(accum->videoSentBytes, before + 2000U);
    EXPECT_EQ(RtcServiceGetStatsCB()->goldenParams[RTC_GOLDEN_SET_UI].decCnt, 1U);
    EXPECT_EQ(RtcServiceGetStatsCB()->goldenParams[RTC_GOLDEN_SET_UI].encCnt, 0U);
}

}  // namespace
