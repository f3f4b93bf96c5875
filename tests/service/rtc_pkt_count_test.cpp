// Tests of the packet-count reports: the received total across media
// restarts, the states in which reports are made, the 5000 ms counters, the
// application's stream counting (start, retune, stop) and its notify, whose
// entries stay valid for the callback even when counting stops meanwhile.
#include "service/rtc_pkt_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "media_transport/rtc_media_pkt_count.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpArg;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

constexpr uint64_t kTimer = 0x2000;

std::atomic<uint32_t> g_audio{0};
std::atomic<uint32_t> g_video{0};
std::atomic<uint32_t> g_aux{0};

uint32_t RecvCounts(const char *roomId, uint32_t *audio, uint32_t *video, uint32_t *aux)
{
    (void)roomId;
    *audio = g_audio;
    *video = g_video;
    *aux = g_aux;
    return 0;
}

// Media transport stand-in: two video streams and one aux stream, each
// entry filled with a byte of its own.
uint32_t FillStreams(uint32_t type, RtcStreamPktNotifyInfo *info, const char *roomId, uint32_t side)
{
    using Fill = uint32_t (*)(uint32_t, RtcStreamPktNotifyInfo *, const char *, uint32_t);
    (void)dodada_test::FakeOp<dodada_test::kOp_RtcMediaGetStreamPktCount, Fill>::Call(type, info, roomId, side);
    if (type == RTC_MEDIA_PKT_STREAM_VIDEO && info->videoEntries != nullptr) {
        std::memset(info->videoEntries, 0xA1, RTC_STREAM_PKT_ENTRY_LEN);
        std::memset(reinterpret_cast<uint8_t *>(info->videoEntries) + RTC_STREAM_PKT_ENTRY_LEN, 0xA2,
                    RTC_STREAM_PKT_ENTRY_LEN);
        info->videoCount = 2;
    } else if (type == RTC_MEDIA_PKT_STREAM_AUX && info->auxEntries != nullptr) {
        std::memset(info->auxEntries, 0xB1, RTC_STREAM_PKT_ENTRY_LEN);
        info->auxCount = 1;
    }
    return 0;
}

class PktCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
        const RtcServiceOps fakes = dodada_test::FakeServiceOps();
        table.KAVO_CreateRelTimer = fakes.KAVO_CreateRelTimer;
        table.KAVO_StartRelTimer = fakes.KAVO_StartRelTimer;
        table.KAVO_StopRelTimer = fakes.KAVO_StopRelTimer;
        table.KAVO_FreeRelTimer = fakes.KAVO_FreeRelTimer;
        table.MediaCtrlGetRecvPacketCount = &RecvCounts;
        table.RtcMediaGetStreamPktCount = &FillStreams;
        service_ = std::make_unique<dodada_test::RunningService>(table);
        ASSERT_EQ(service_->InitResult(), 0u);
        OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_CreateRelTimer, kTimer);
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, sizeof(RtcNotifyMediaPacketCountInfo));
        room_ = std::make_unique<TestRoom>("room-p");
    }
    void TearDown() override
    {
        RtcRoomCtrlCB *cb = room_->Block();
        (void)RtcServiceInitStreamPktInfoNotify(0, &cb->recvPktInfo, 0);
        (void)RtcServiceInitStreamPktInfoNotify(0, &cb->sendPktInfo, 1);
        (void)RtcServiceInitStreamPktInfoNotify(0, &cb->streamPktInfo, 0);
        room_.reset();
        service_.reset();
    }

    std::vector<uint64_t> Totals()
    {
        std::vector<uint64_t> totals;
        for (const auto &n : NotifyRecorder::Get().Notifies(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT)) {
            totals.push_back(n.BodyAs<RtcNotifyMediaPacketCountInfo>().totalMediaPacketCount);
        }
        return totals;
    }

    LogCapture log_;
    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

TEST_F(PktCountTest, ReceivedTotalKeepsCountingAcrossMediaRestarts)
{
    const uint32_t counts[][3] = {{3, 5, 2}, {0, 0, 0}, {1, 2, 3}, {2, 2, 2}};
    for (const auto &c : counts) {
        g_audio = c[0];
        g_video = c[1];
        g_aux = c[2];
        EXPECT_EQ(RtcServiceRecvMediaPacketCountTimeOut(), 0u);
    }
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, 4));
    // A tick that reads 0 folds the previous session's count into the total.
    EXPECT_EQ(Totals(), (std::vector<uint64_t>{10, 10, 16, 16}));
    EXPECT_EQ(room_->Block()->totalRecvCount, 10u);
    EXPECT_EQ(room_->Block()->singleRecvCount, 6u);
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT)[0].handle, room_->Handle());
    // Every report fills video, aux and audio for receiving and hands them
    // to statistics.
    const auto fills = OpRecorder::Get().Calls("RtcMediaGetStreamPktCount");
    ASSERT_EQ(fills.size(), 12u);
    EXPECT_EQ(fills[0].args[0], OpArg::Int(RTC_MEDIA_PKT_STREAM_VIDEO));
    EXPECT_EQ(fills[1].args[0], OpArg::Int(RTC_MEDIA_PKT_STREAM_AUX));
    EXPECT_EQ(fills[2].args[0], OpArg::Int(RTC_MEDIA_PKT_STREAM_AUDIO));
    EXPECT_EQ(fills[0].args[2], OpArg::Text("room-p"));
    EXPECT_EQ(fills[0].args[3], OpArg::Int(RTC_MEDIA_PKT_RECEIVING));
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStatsRscvPacket"), 4u);
}

TEST_F(PktCountTest, ReportsOnlyWhileJoinedOrRejoining)
{
    for (uint32_t status : {RTC_ROOM_STATUS_IDLE, RTC_ROOM_STATUS_JOINING, RTC_ROOM_STATUS_LEAVING}) {
        room_->Block()->status = status;
        EXPECT_EQ(RtcServiceRecvMediaPacketCountTimeOut(), 0u);
        EXPECT_EQ(RtcServiceSendMediaPacketCount(), 0u);
    }
    EXPECT_TRUE(OpRecorder::Get().Calls("RtcMediaGetStreamPktCount").empty());
    room_->Block()->status = RTC_ROOM_STATUS_REJOINING;
    g_audio = 4;
    EXPECT_EQ(RtcServiceSendMediaPacketCount(), 0u);
    EXPECT_EQ(RtcServiceRecvMediaPacketCountTimeOut(), 0u);
    const auto fills = OpRecorder::Get().Calls("RtcMediaGetStreamPktCount");
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[0].args[3], OpArg::Int(RTC_MEDIA_PKT_SENDING));
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStatsSendPacket"), 1u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT, 1));
    EXPECT_EQ(Totals().size(), 1u);
}

TEST_F(PktCountTest, CountersStartOnceEvery5000Ms)
{
    RtcRoomCtrlCB *cb = room_->Block();
    EXPECT_EQ(RtcServiceStartStreamRecvPktCount(), 0u);
    EXPECT_EQ(RtcServiceStartStreamRecvPktCount(), 0u);
    EXPECT_EQ(RtcServiceStartStreamSendPktCount(), 0u);
    const auto create = OpRecorder::Get().Calls("KAVO_CreateRelTimer");
    ASSERT_EQ(create.size(), 2u);
    EXPECT_EQ(create[0].args[0],
              OpArg::Ptr(reinterpret_cast<const void *>(RtcServiceGetOps()->RtcServiceRecvMediaPacketTimeoutFunc)));
    EXPECT_EQ(create[1].args[0],
              OpArg::Ptr(reinterpret_cast<const void *>(RtcServiceGetOps()->RtcServiceSendMediaPacketTimeoutFunc)));
    EXPECT_EQ(create[0].args[1], OpArg::Int(KAVO_TIMER_PERIODIC));
    for (const auto &start : OpRecorder::Get().Calls("KAVO_StartRelTimer")) {
        EXPECT_EQ(start.args[1], OpArg::Int(RTC_PKT_COUNT_PERIOD_MS));
        EXPECT_EQ(start.args[2], OpArg::Int(static_cast<uint32_t>(room_->Handle())));
    }
    EXPECT_NE(cb->recvPktInfo.videoEntries, nullptr);
    EXPECT_NE(cb->recvPktInfo.audioEntries, nullptr);
    EXPECT_NE(cb->sendPktInfo.auxEntries, nullptr);
    EXPECT_EQ(cb->recvPktTimer, reinterpret_cast<KAVO_RelTimer>(kTimer));
    EXPECT_TRUE(log_.Contains("Start recvPacketNotifyTimer Timer ok"));
    cb->recvPktTimer = nullptr;
    cb->sendPktTimer = nullptr;
}

TEST_F(PktCountTest, CounterFailuresFreeTheRecord)
{
    RtcRoomCtrlCB *cb = room_->Block();
    OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_CreateRelTimer, 0);
    EXPECT_EQ(RtcServiceStartStreamRecvPktCount(), 1u);
    EXPECT_TRUE(log_.Contains("CreateRelTimer recvPacketNotifyTimer Timer failed!"));
    EXPECT_EQ(cb->recvPktInfo.videoEntries, nullptr);

    OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_CreateRelTimer, kTimer);
    OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_StartRelTimer, 22);
    EXPECT_EQ(RtcServiceStartStreamSendPktCount(), 22u);
    EXPECT_TRUE(log_.Contains("Start sendPacketNotifyTimer Failed ret=0x16"));
    EXPECT_EQ(cb->sendPktInfo.videoEntries, nullptr);
    // The unstarted timer stays for the room session to release.
    EXPECT_EQ(cb->sendPktTimer, reinterpret_cast<KAVO_RelTimer>(kTimer));
    cb->sendPktTimer = nullptr;
}

TEST_F(PktCountTest, StreamCountingStartsRetunesAndStops)
{
    RtcRoomCtrlCB *cb = room_->Block();
    room_->Block()->status = RTC_ROOM_STATUS_JOINING;
    EXPECT_EQ(RtcServiceEnableStreamRecvPacketNotify(1, 1000), -1);
    EXPECT_TRUE(log_.Contains("EnableStreamRecvPacketNotify should be called after join room"));
    room_->Block()->status = RTC_ROOM_STATUS_JOINED;

    EXPECT_EQ(RtcServiceEnableStreamRecvPacketNotify(1, 1000), 0);
    EXPECT_EQ(cb->streamPktInfo.enable, 1u);
    EXPECT_EQ(cb->streamPktInfo.interval, 1000u);
    EXPECT_EQ(cb->streamPktTimer, reinterpret_cast<KAVO_RelTimer>(kTimer));
    EXPECT_EQ(OpRecorder::Get().Calls("KAVO_CreateRelTimer")[0].args[0],
              OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceRecvStreamPktCountTimeOutFunc)));

    EXPECT_EQ(RtcServiceEnableStreamRecvPacketNotify(1, 1000), 0);
    EXPECT_TRUE(log_.Contains("RtcServiceStartPktCountTimer has no changed"));
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_StartRelTimer"), 1u);

    EXPECT_EQ(RtcServiceEnableStreamRecvPacketNotify(1, 2000), 0);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_StopRelTimer"), 1u);
    const auto starts = OpRecorder::Get().Calls("KAVO_StartRelTimer");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].args[1], OpArg::Int(2000));
    EXPECT_EQ(cb->streamPktInfo.interval, 2000u);

    EXPECT_EQ(RtcServiceEnableStreamRecvPacketNotify(0, 0), 0);
    EXPECT_EQ(cb->streamPktInfo.enable, 0u);
    EXPECT_EQ(cb->streamPktInfo.videoEntries, nullptr);
    EXPECT_EQ(cb->streamPktTimer, nullptr);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_FreeRelTimer"), 1u);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_CreateRelTimer"), 1u);
}

TEST_F(PktCountTest, FailedRetuneStopsCounting)
{
    RtcRoomCtrlCB *cb = room_->Block();
    ASSERT_EQ(RtcServiceStartPktCountTimer(1000), 0);
    OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_StartRelTimer, 22);
    EXPECT_EQ(RtcServiceStartPktCountTimer(3000), -1);
    EXPECT_TRUE(log_.Contains("KAVO_StartRelTimer g_streamDetectTimer fail"));
    EXPECT_EQ(cb->streamPktInfo.enable, 0u);
    EXPECT_EQ(cb->streamPktInfo.videoEntries, nullptr);
    EXPECT_EQ(cb->streamPktTimer, nullptr);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_FreeRelTimer"), 1u);

    EXPECT_EQ(RtcServiceRecvStreamPktCountTimeOut(), 1u);
    EXPECT_TRUE(log_.Contains("stream recv pkt count notify not enable"));
}

// The stream notify is delivered after counting has stopped and the room's
// entries are gone; the application still reads the entries of the tick.
TEST_F(PktCountTest, StreamNotifyEntriesOutliveTheRoomsRecord)
{
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT, sizeof(RtcStreamPktNotifyInfo));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    static std::vector<uint8_t> seenVideo;
    static std::vector<uint8_t> seenAux;
    static uint32_t seenVideoCount = 0;
    static uint32_t seenAuxCount = 0;
    static const void *seenAudio = nullptr;
    NotifyRecorder::Get().SetHook([released](uint32_t id, void *body) {
        if (id == RTC_NOTIFY_WARNING) {
            released.wait();  // holds the notify thread
        } else if (id == RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT) {
            const auto *info = static_cast<const RtcStreamPktNotifyInfo *>(body);
            seenVideoCount = info->videoCount;
            seenAuxCount = info->auxCount;
            const auto *video = reinterpret_cast<const uint8_t *>(info->videoEntries);
            const auto *aux = reinterpret_cast<const uint8_t *>(info->auxEntries);
            seenVideo.assign(video, video + info->videoCount * RTC_STREAM_PKT_ENTRY_LEN);
            seenAux.assign(aux, aux + info->auxCount * RTC_STREAM_PKT_ENTRY_LEN);
            seenAudio = info->audioEntries;
        }
    });
    ASSERT_EQ(RtcServiceStartPktCountTimer(1000), 0);
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_WARNING, 0, nullptr, 0), 0u);
    EXPECT_EQ(RtcServiceRecvStreamPktCountTimeOut(), 0u);
    EXPECT_TRUE(log_.Contains("video stream num : 2, aux stream num : 1"));
    // Counting stops (the room's entries are freed) before the notify is
    // delivered.
    EXPECT_EQ(RtcServiceStopPktCountTimer(), 0u);
    release.set_value();
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT, 1));
    EXPECT_EQ(seenVideoCount, 2u);
    EXPECT_EQ(seenAuxCount, 1u);
    ASSERT_EQ(seenVideo.size(), 2 * RTC_STREAM_PKT_ENTRY_LEN);
    EXPECT_EQ(seenVideo[0], 0xA1);
    EXPECT_EQ(seenVideo[RTC_STREAM_PKT_ENTRY_LEN], 0xA2);
    ASSERT_EQ(seenAux.size(), RTC_STREAM_PKT_ENTRY_LEN);
    EXPECT_EQ(seenAux[RTC_STREAM_PKT_ENTRY_LEN - 1], 0xB1);
    EXPECT_EQ(seenAudio, nullptr);
    NotifyRecorder::Get().SetHook(nullptr);
}

TEST_F(PktCountTest, TimerCallbackPostsTheStreamTickForTheRoom)
{
    RtcServiceRecvStreamPktCountTimeOutFunc(static_cast<uint32_t>(room_->Handle()));
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceRecvStreamPktCountTimeOut", 1));
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceRecvStreamPktCountTimeOut")[0].room, room_->Handle());
}

TEST(PktRecordTest, RecordsHaveTheReceivingOrSendingSizes)
{
    RtcStreamPktNotifyInfo info{};
    ASSERT_EQ(RtcServiceInitStreamPktInfoNotify(1, &info, 0), 0);
    // Every entry of each array is writable (the sanitiser checks the
    // bounds).
    std::memset(info.videoEntries, 1, RTC_STREAM_PKT_RECV_VIDEO_NUM * RTC_STREAM_PKT_ENTRY_LEN);
    std::memset(info.auxEntries, 1, RTC_STREAM_PKT_AUX_NUM * RTC_STREAM_PKT_ENTRY_LEN);
    std::memset(info.audioEntries, 1, RTC_STREAM_PKT_RECV_AUDIO_NUM * RTC_STREAM_PKT_ENTRY_LEN);
    info.enable = 1;
    info.interval = 500;
    EXPECT_EQ(RtcServiceInitStreamPktInfoNotify(0, &info, 0), 0);
    const RtcStreamPktNotifyInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);

    ASSERT_EQ(RtcServiceInitStreamPktInfoNotify(1, &info, 1), 0);
    std::memset(info.videoEntries, 1, RTC_STREAM_PKT_SEND_VIDEO_NUM * RTC_STREAM_PKT_ENTRY_LEN);
    std::memset(info.audioEntries, 1, RTC_STREAM_PKT_SEND_AUDIO_NUM * RTC_STREAM_PKT_ENTRY_LEN);
    EXPECT_EQ(RtcServiceInitStreamPktInfoNotify(0, &info, 1), 0);
    EXPECT_EQ(RtcServiceInitStreamPktInfoNotify(1, nullptr, 0), -1);
}

}  // namespace
