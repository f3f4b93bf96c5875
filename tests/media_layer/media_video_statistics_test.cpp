// The video statistics of the main video object over the recording fake
// engine with scripted figures per stream, every tick fired by the test on
// "RTCV-Process" with test clocks: the report ticks of both kinds, the
// period maxima and means, the amounts since the previous report of the
// same kind, the decoder run time, the camera's capture part, the slots
// read in order with their render blocks, the encoder limit and header, the distributed TMMBR
// table, the refused owner without an event function, failed reads, and
// the real timer from the stream's open to its close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer_test_env.h"
#include "media_video_records.h"
#include "support/kavo_time.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kSession = 21;
constexpr uint32_t kSendConnection = 11;
constexpr uint32_t kRecvConnection = 12;
constexpr uint32_t kSsrcStart = 1000;
constexpr uint32_t kSsrcEnd = 1009;
constexpr uint32_t kOpenBandwidth = 1000;

// ---- Test clocks: the program (wall) clock and the monotonic clock move
// together, by the test only.
std::atomic<uint64_t> g_wallMs{1'700'000'000'000ULL};
std::atomic<int64_t> g_monoMs{5'000'000};
uint64_t WallMs() { return g_wallMs.load(); }
int64_t MonoMs() { return g_monoMs.load(); }
void Advance(int64_t ms)
{
    g_wallMs += static_cast<uint64_t>(ms);
    g_monoMs += ms;
}

// ---- Scripted engine figures per stream. Channels and renders are bound
// to the SSRC the test is opening when the engine starts or creates them.
struct Figures {
    VME_V_DEC_CHR_STATISTICS decChr{};
    VME_V_DEC_RECV_STATISTICS decRecv{};
    VME_V_ENC_CHR_STATISTICS encChr{};
    VME_V_ENC_STATISTICS encStat{};
    VME_V_DEC_SEND_STATISTICS send{};
    VME_V_RENDER_STATISTICS render{};
};

struct Script {
    std::mutex mutex;
    uint32_t opening = 0;
    std::map<void *, uint32_t> owner;  // channel or render handle -> SSRC
    std::map<uint32_t, Figures> figures;
    VME_V_RECV_NET_INFO_STATS recvNet{};
    VME_V_SEND_NET_INFO_STATS sendNet{};
    VME_V_CAP_CHR_STATISTICS capture{};
    std::vector<uint32_t> netIds;
};
Script g_script;
MediaVmeVideoOps g_fake{};  // the fake's own entries, called first

void Bind(void *handle)
{
    std::lock_guard<std::mutex> lock(g_script.mutex);
    if (g_script.opening != 0 && g_script.owner.count(handle) == 0) {
        g_script.owner[handle] = g_script.opening;
    }
}

template <typename T, typename Pick>
uint32_t Answer(uint32_t ret, void *handle, T *out, Pick pick)
{
    if (ret != 0) {
        return ret;
    }
    std::lock_guard<std::mutex> lock(g_script.mutex);
    auto it = g_script.owner.find(handle);
    if (it != g_script.owner.end()) {
        *out = pick(g_script.figures[it->second]);
    }
    return 0;
}

void InstallScriptedFigures()
{
    g_fake = *MediaVmeV();
    MediaVmeVideoOps ops = g_fake;
    ops.VME_V_Decoder_Create = [](VME_V_DEC_HANDLE *h, uint32_t external, uint32_t type) {
        const uint32_t ret = g_fake.VME_V_Decoder_Create(h, external, type);
        if (ret == 0 && h != nullptr) {
            Bind(*h);
        }
        return ret;
    };
    ops.VME_V_Encoder_Create = [](VME_V_ENC_HANDLE *h, uint32_t external, uint32_t type) {
        const uint32_t ret = g_fake.VME_V_Encoder_Create(h, external, type);
        if (ret == 0 && h != nullptr) {
            Bind(*h);
        }
        return ret;
    };
    ops.VME_V_Render_Create = [](VME_V_RENDER_HANDLE *h, void *view, uint32_t mode) {
        const uint32_t ret = g_fake.VME_V_Render_Create(h, view, mode);
        if (ret == 0 && h != nullptr) {
            Bind(*h);
        }
        return ret;
    };
    ops.VME_V_Decoder_GetChrStatistics = [](VME_V_DEC_HANDLE h, VME_V_DEC_CHR_STATISTICS *out) {
        return Answer(g_fake.VME_V_Decoder_GetChrStatistics(h, out), h, out, [](Figures &f) { return f.decChr; });
    };
    ops.VME_V_Decoder_GetRecvStatistics = [](VME_V_DEC_HANDLE h, uint32_t type, VME_V_DEC_RECV_STATISTICS *out) {
        return Answer(g_fake.VME_V_Decoder_GetRecvStatistics(h, type, out), h, out,
                      [](Figures &f) { return f.decRecv; });
    };
    ops.VME_V_Decoder_GetSendStatistics = [](VME_V_DEC_HANDLE h, uint32_t type, VME_V_DEC_SEND_STATISTICS *out) {
        return Answer(g_fake.VME_V_Decoder_GetSendStatistics(h, type, out), h, out, [](Figures &f) { return f.send; });
    };
    ops.VME_V_Encoder_GetChrStatistics = [](VME_V_ENC_HANDLE h, VME_V_ENC_CHR_STATISTICS *out) {
        return Answer(g_fake.VME_V_Encoder_GetChrStatistics(h, out), h, out, [](Figures &f) { return f.encChr; });
    };
    ops.VME_V_Encoder_GetStatistics = [](VME_V_ENC_HANDLE h, uint32_t type, VME_V_ENC_STATISTICS *out) {
        return Answer(g_fake.VME_V_Encoder_GetStatistics(h, type, out), h, out, [](Figures &f) { return f.encStat; });
    };
    ops.VME_V_Render_GetRenderStatistics = [](VME_V_RENDER_HANDLE h, VME_V_RENDER_STATISTICS *out) {
        return Answer(g_fake.VME_V_Render_GetRenderStatistics(h, out), h, out, [](Figures &f) { return f.render; });
    };
    ops.VME_V_Capture_GetChrStatistics = [](VME_V_CAP_HANDLE h, VME_V_CAP_CHR_STATISTICS *out) {
        const uint32_t ret = g_fake.VME_V_Capture_GetChrStatistics(h, out);
        if (ret == 0 && out != nullptr) {
            std::lock_guard<std::mutex> lock(g_script.mutex);
            *out = g_script.capture;
        }
        return ret;
    };
    ops.VME_V_Engine_GetRecvNetInfoStats = [](uint32_t id, VME_V_RECV_NET_INFO_STATS *out) {
        std::lock_guard<std::mutex> lock(g_script.mutex);
        g_script.netIds.push_back(id);
        *out = g_script.recvNet;
        return 0U;
    };
    ops.VME_V_Engine_GetSendNetInfoStats = [](uint32_t id, VME_V_SEND_NET_INFO_STATS *out) {
        std::lock_guard<std::mutex> lock(g_script.mutex);
        g_script.netIds.push_back(id);
        *out = g_script.sendNet;
        return 0U;
    };
    MediaVmeVSetOps(&ops);
}

Figures &FiguresOf(uint32_t ssrc)
{
    std::lock_guard<std::mutex> lock(g_script.mutex);
    return g_script.figures[ssrc];
}

// ---- Reports as the owner's event function receives them.
struct Report {
    uint32_t event;
    uint32_t session;
    uint32_t length;
    std::shared_ptr<SvcVideoDotdata> record;
};
std::mutex g_reportMutex;
std::vector<Report> g_reports;

int32_t OnEvent(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    if (eventId != RTC_MEDIA_NTF_V_DOTDATA && eventId != RTC_MEDIA_NTF_V_UISTATS) {
        return 0;
    }
    auto record = std::make_shared<SvcVideoDotdata>();
    if (param != nullptr && paramLen == sizeof(SvcVideoDotdata)) {
        std::memcpy(record.get(), param, sizeof(SvcVideoDotdata));
    }
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.push_back(Report{eventId, sessionId, paramLen, record});
    return 0;
}

std::vector<Report> TakeReports()
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    std::vector<Report> out;
    out.swap(g_reports);
    return out;
}

void *g_capture = nullptr;
uint32_t FakeCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

int32_t DropPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

SvcResolutionSet Layer(uint32_t ssrc)
{
    SvcResolutionSet set{};
    set.enProtocolType = 0;
    set.uiSsrc = ssrc;
    set.usWidth = 320;
    set.usHeight = 180;
    set.usBandwidth = 300;
    set.usFrameRate = 15;
    set.uiTableNum = 1;
    set.astTable[0] = SvcResolutionRow{180, 320, 7, 15, 300, 100};
    return set;
}

MediaVideoDownStreamInfo Watch(uint32_t ssrc, uint64_t view)
{
    MediaVideoDownStreamInfo info{};
    info.ulLable = ssrc;
    info.ulWidth = 320;
    info.ulHeight = 180;
    info.ulRender = view;
    return info;
}

uint64_t StartTimeOf(const VideoDecDotdataStatistics &d)
{
    uint64_t v = 0;
    std::memcpy(&v, &d.words5[4], sizeof(v));
    return v;
}

class VideoStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KAVO_TimeSetTestHooks(&WallMs, nullptr);
        MediaSetClockForTest(&MonoMs);
        VideoStatisticsTimerOffForTest(true);
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        InstallScriptedFigures();
        g_capture = engine_.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&FakeCapture);
        video_ = new CRTCVideo(kSession);
        video_->SetConnectionIds(kSendConnection, kRecvConnection);
        video_->SetMediaSrtpPtr(std::make_shared<CRTCVideoSrtp>());
        video_->SetEventCbCallback(kSession, &OnEvent);
        video_->SetStatBandwidth(kOpenBandwidth);
        (void)TakeReports();
    }
    void TearDown() override
    {
        if (video_ != nullptr) {
            (void)video_->CloseStream();
            Drain();
            video_->ReleaseVideo();
        }
        (void)MEDIA_Uninit();
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        g_capture = nullptr;
        (void)MediaLogExit();
        VideoStatisticsTimerOffForTest(false);
        MediaSetClockForTest(nullptr);
        KAVO_TimeResetTestHooks();
        std::lock_guard<std::mutex> lock(g_script.mutex);
        g_script.capture = VME_V_CAP_CHR_STATISTICS{};
        g_script.opening = 0;
        g_script.owner.clear();
        g_script.figures.clear();
        g_script.netIds.clear();
        (void)TakeReports();
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    void Open()
    {
        MediaChanParam chan = media_test::VideoChannel(kSsrcStart, kSsrcEnd, kOpenBandwidth);
        chan.pfnSendPktCb = &DropPacket;
        ASSERT_EQ(video_->OpenStream(&chan), 0U);
        Drain();
    }
    // Opens the layers one by one so that each one's channels are bound to
    // its SSRC.
    void Layers(uint32_t count)
    {
        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = kSsrcStart;
        table->uiSsrcEnd = kSsrcEnd;
        for (uint32_t i = 0; i < count && i < kSvcLayersMax; ++i) {
            table->astLayers[i] = Layer(kSsrcStart + i);
            table->uiLayerNum = i + 1;
            g_script.opening = kSsrcStart + i;
            ASSERT_EQ(video_->UpdateUpStream(table.get()), 0U);
            Drain();
        }
        g_script.opening = 0;
    }
    // Opens the watched streams one by one (the list grows by one entry
    // each time) so that each one's channels and render are bound to its
    // SSRC.
    void Watched(const std::vector<uint32_t> &ssrcs)
    {
        for (size_t i = 0; i < ssrcs.size(); ++i) {
            g_script.opening = ssrcs[i];
            WatchList(std::vector<uint32_t>(ssrcs.begin(), ssrcs.begin() + static_cast<std::ptrdiff_t>(i) + 1));
        }
        g_script.opening = 0;
    }
    // Sets the watched list in one update.
    void WatchList(const std::vector<uint32_t> &ssrcs)
    {
        auto list = std::make_unique<MediaVideoDownStreamParam>();
        for (size_t i = 0; i < ssrcs.size(); ++i) {
            list->stDownStream[i] = Watch(ssrcs[i], 0x5000 + ssrcs[i]);
        }
        list->uiStreamNum = static_cast<uint32_t>(ssrcs.size());
        ASSERT_EQ(video_->UpdateDownStreams(list.get()), 0U);
        Drain();
    }
    // One tick on the video thread, after the clocks moved by ms.
    void Tick(int64_t ms = 1000)
    {
        Advance(ms);
        ASSERT_EQ(video_->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
        Drain();
    }

    dodada_test::TempDir dir_{"media_video_statistics"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    RecordingAudioSide audio_;
    CRTCVideo *video_ = nullptr;
};

// One watched stream over ten ticks: UI reports on ticks 2, 4, 6, 8, 10 and
// dot data on 5 and 10, each with the maxima and means of its own period,
// the received bytes since its own previous report (the first one whole),
// the low-frame-rate ticks and the decoder run time within the period.
TEST_F(VideoStatisticsTest, ReportsCarryTheFiguresOfTheirOwnPeriod)
{
    Open();
    Watched({7001});
    ASSERT_NE(video_->DownStreamSlot(0)->IsDecoderStarted(), 0U);
    const uint64_t decoderStart = g_wallMs.load();
    video_->SetStatTmmbr(1, 800);
    {
        std::lock_guard<std::mutex> lock(g_script.mutex);
        g_script.recvNet.ullTotalRecvBytes = 123456;
        g_script.recvNet.uiAvgDelay = 40;
        g_script.sendNet.uiSendBitRate = 512;
    }

    struct TickFigures {
        float loss;
        uint32_t rtt;
        uint32_t jitter;
        float fps;
    };
    const TickFigures ticks[10] = {{10, 100, 5, 15}, {0, 300, 9, 3},  {0, 200, 2, 15}, {20, 100, 4, 2},
                                   {0, 50, 1, 15},   {5, 80, 3, 15},  {0, 80, 3, 15},  {0, 80, 3, 15},
                                   {0, 80, 3, 15},   {0, 80, 3, 15}};
    struct Expected {
        uint32_t tick;
        uint32_t event;
        uint16_t pktLoss;
        uint16_t meanLoss;
        uint32_t rtt;
        uint32_t meanRtt;
        uint32_t jitter;
        uint16_t freeze;
        uint64_t rcvBytes;
        uint32_t runTime;
    };
    // The decoder started 500 ms before the first tick; bytes grow by 1000
    // a tick.
    const std::vector<Expected> expected = {
        {2, RTC_MEDIA_NTF_V_UISTATS, 10, 5, 300, 200, 9, 1, 2000, 1500},
        {4, RTC_MEDIA_NTF_V_UISTATS, 20, 10, 200, 150, 4, 1, 2000, 2000},
        {5, RTC_MEDIA_NTF_V_DOTDATA, 20, 6, 300, 150, 9, 2, 5000, 4500},
        {6, RTC_MEDIA_NTF_V_UISTATS, 5, 2, 80, 65, 3, 0, 2000, 2000},
        {8, RTC_MEDIA_NTF_V_UISTATS, 0, 0, 80, 80, 3, 0, 2000, 2000},
        {10, RTC_MEDIA_NTF_V_DOTDATA, 5, 1, 80, 80, 3, 0, 5000, 5000},
        {10, RTC_MEDIA_NTF_V_UISTATS, 0, 0, 80, 80, 3, 0, 2000, 2000},
    };

    std::vector<std::pair<uint32_t, Report>> got;
    for (uint32_t t = 1; t <= 10; ++t) {
        Figures &f = FiguresOf(7001);
        f.decRecv.fPktLoss = ticks[t - 1].loss;
        f.decRecv.fDecFrameRate = ticks[t - 1].fps;
        f.decRecv.uiBitRate = 400;
        f.decChr.uiRTT = ticks[t - 1].rtt;
        f.decChr.uiJitter = ticks[t - 1].jitter;
        f.decChr.uiRcvBytes = 1000ULL * t;
        f.decChr.uiImageWidth = 320;
        f.decChr.uiImageHeight = 180;
        Tick(t == 1 ? 500 : 1000);
        for (Report &r : TakeReports()) {
            got.emplace_back(t, r);
        }
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected &e = expected[i];
        const Report &r = got[i].second;
        SCOPED_TRACE("report " + std::to_string(i) + " tick " + std::to_string(e.tick));
        EXPECT_EQ(got[i].first, e.tick);
        EXPECT_EQ(r.event, e.event);
        EXPECT_EQ(r.session, kSession);
        EXPECT_EQ(r.length, 16344U);
        const SvcVideoDotdata &rec = *r.record;
        ASSERT_EQ(rec.decCount, 1U);
        const VideoDecDotdataStatistics &d = rec.dec[0];
        EXPECT_EQ(d.ssrc, 7001U);
        EXPECT_EQ(d.PktLoss, e.pktLoss);
        EXPECT_EQ(d.usMeanPktLoss, e.meanLoss);
        EXPECT_EQ(d.RTT, e.rtt);
        EXPECT_EQ(d.words6[0], e.meanRtt);
        EXPECT_EQ(d.Jitter, e.jitter);
        EXPECT_EQ(d.freezeCnt, e.freeze);
        EXPECT_EQ(d.RcvBytes, e.rcvBytes);
        EXPECT_EQ(d.uiDecoderRunTime, e.runTime);
        EXPECT_EQ(StartTimeOf(d), decoderStart) << "the record keeps the decoder's program-clock start";
        EXPECT_EQ(d.actW, 320U);
        EXPECT_EQ(d.bitrate, 400U);
        EXPECT_EQ(rec.decTotals[0], 800U);
        EXPECT_EQ(rec.decTotals[3], 400U);
        EXPECT_EQ(rec.recvNetInfo.ulValue0, 123456U);
        EXPECT_EQ(rec.recvNetInfo.uiValues0[6], 40U);
        EXPECT_EQ(rec.sendNetInfo.uiValues[1], 512U);
        EXPECT_EQ(rec.encCount, 0U);
        EXPECT_EQ(rec.encTotals[0], kOpenBandwidth) << "no TMMBR asked: the open bandwidth";
    }
    {
        std::lock_guard<std::mutex> lock(g_script.mutex);
        ASSERT_FALSE(g_script.netIds.empty());
        EXPECT_EQ(g_script.netIds[0], kRecvConnection);
        EXPECT_EQ(g_script.netIds[1], kSendConnection);
    }
    EXPECT_NE(Log().find("dec[0] ssrc:7001"), std::string::npos) << "the dot-data report logs its entries";
    EXPECT_EQ(video_->GetStatisticsValue(), 0U) << "no pass runs between ticks";
}

// Five watched streams, the fourth closed: four entries in slot order whose
// render blocks are the first four, each with its own render's figures and
// its own distributed TMMBR; a failed read of one stream leaves its figures
// zero while the report goes on.
TEST_F(VideoStatisticsTest, ClosedSlotLeavesNoGapAndRenderBlocksFollowTheEntries)
{
    Open();
    const std::vector<uint32_t> ssrcs = {7001, 7002, 7003, 7004, 7005};
    for (uint32_t ssrc : ssrcs) {
        Figures &f = FiguresOf(ssrc);
        f.render.uiIncomingFrameRate = ssrc - 7000;
        f.render.uiIncomingRenderTime = 10 * (ssrc - 7000);
        f.render.stRenderChrStatics.renderedFrames = 100 + ssrc;
        f.decRecv.uiBitRate = ssrc - 6900;
        f.decRecv.fDecFrameRate = 15;
    }
    Watched(ssrcs);
    WatchList({7001, 7002, 7003, 7005});
    ASSERT_EQ(video_->DownStreamSlot(3)->Ssrc(), 0U) << "the fourth slot is closed";
    ASSERT_EQ(video_->DownStreamSlot(4)->Ssrc(), 7005U);

    const VideoDistributeTmmbr table[3] = {{7005, 350}, {7002, 120}, {7002, 999}};
    ASSERT_NE(video_->Statistics(), nullptr);
    EXPECT_EQ(video_->Statistics()->SetVideoDistributeTmmbr(table, 3), 0U);
    std::vector<VideoDistributeTmmbr> tooMany(26, VideoDistributeTmmbr{7001, 1});
    EXPECT_EQ(video_->Statistics()->SetVideoDistributeTmmbr(tooMany.data(), 26), MEDIA_ERR_INVALID);
    video_->Statistics()->SetDownTmmbrSum(470);

    Tick();
    Tick();
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    const SvcVideoDotdata &rec = *reports[0].record;
    ASSERT_EQ(rec.decCount, 4U);
    const uint32_t order[4] = {7001, 7002, 7003, 7005};
    const uint32_t tmmbr[4] = {0, 120, 0, 350};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(rec.dec[i].ssrc, order[i]);
        EXPECT_EQ(rec.dec[i].bitrate, order[i] - 6900);
        EXPECT_EQ(rec.dec[i].words7[0], tmmbr[i]) << "first table entry of the SSRC";
        EXPECT_EQ(rec.render[i].frameRate, order[i] - 7000);
        EXPECT_FLOAT_EQ(rec.render[i].renderTime, static_cast<float>(10 * (order[i] - 7000)));
        EXPECT_EQ(rec.render[i].counters[0], 100U + order[i]);
    }
    EXPECT_EQ(rec.render[4].frameRate, 0U) << "no block past the entries";
    EXPECT_EQ(rec.decTotals[1], 470U);
    EXPECT_EQ(rec.decTotals[2], 470U);
    EXPECT_EQ(rec.decTotals[3], 101U + 102U + 103U + 105U);

    // A failing read: the stream keeps its entry with zero figures.
    engine_.Script("VME_V_Decoder_GetRecvStatistics", VME_V_ERR_NOT_INITED);
    Tick();
    Tick();
    engine_.Script("VME_V_Decoder_GetRecvStatistics", 0);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    ASSERT_EQ(reports[0].record->decCount, 4U);
    EXPECT_EQ(reports[0].record->dec[1].ssrc, 7002U);
    EXPECT_EQ(reports[0].record->dec[1].bitrate, 0U);
    EXPECT_EQ(reports[0].record->render[1].frameRate, 2U) << "the render read still counts";
    EXPECT_NE(Log().find("GetDecoderDotdataStatisticsInfo ERROR"), std::string::npos);
}

// Seven layers give five started encoders and five entries at most; the
// header carries the open bandwidth until a TMMBR is asked, the strategy's
// value and the bit-rate sum; the send loss, RTT and jitter are the period's
// maxima and means, the bytes sent the growth since the previous report.
TEST_F(VideoStatisticsTest, EncoderEntriesStopAtFiveAndCarryPeriodFigures)
{
    Open();
    for (uint32_t i = 0; i < 7; ++i) {
        Figures &f = FiguresOf(kSsrcStart + i);
        f.encStat.uiEncBitRate = 100 + i;
        f.encStat.uiEncFrameRate = 15;
        f.encStat.eStatCodecType = 1;
        f.encChr.uiImageMaxWidth = 320;
        f.encChr.uiActualImageFrameRate = 14;
        f.encChr.uiFirstSendSeq = 77;
        f.encChr.uiBeforeEncodeFramesRate = 13;
    }
    Layers(7);
    uint32_t started = 0;
    for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
        started += video_->UpStreamSlot(i)->IsEncoderStarted() != 0 ? 1 : 0;
    }
    ASSERT_EQ(started, 5U);
    video_->SetStatUpBandwidth(640);

    const float loss[2] = {4, 8};
    const uint32_t rtt[2] = {30, 50};
    for (uint32_t t = 0; t < 2; ++t) {
        Figures &f = FiguresOf(kSsrcStart);
        f.send.fPktLoss = loss[t];
        f.send.uiRTT = rtt[t];
        f.send.uiJitter = 7 - t;
        f.encChr.uiBytesSent = 3000ULL * (t + 1);
        Tick();
    }
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    const SvcVideoDotdata &rec = *reports[0].record;
    ASSERT_EQ(rec.encCount, 5U);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.enc[i].ssrc, kSsrcStart + i);
        EXPECT_EQ(rec.enc[i].bitrate, 100 + i);
        EXPECT_EQ(rec.enc[i].w, 320U);
        EXPECT_EQ(rec.enc[i].fps, 14U);
        EXPECT_EQ(rec.enc[i].actFps, 15U);
        EXPECT_EQ(rec.enc[i].words0[0], 77U);
        EXPECT_EQ(rec.enc[i].bEncode, 13U);
        EXPECT_EQ(rec.enc[i].eEncProtocol, 1U);
    }
    const VideoEncDotDataStatistics &e = rec.enc[0];
    EXPECT_EQ(e.sendLostRate, 8U);
    EXPECT_EQ(e.words1[28], 6U) << "mean send loss";
    EXPECT_EQ(e.RTT, 50U);
    EXPECT_EQ(e.words1[29], 40U) << "mean RTT";
    EXPECT_EQ(e.Jitter, 7U);
    EXPECT_EQ(e.BytesSent, 6000U) << "the first report carries the whole count";
    EXPECT_EQ(rec.encTotals[0], kOpenBandwidth);
    EXPECT_EQ(rec.encTotals[1], kOpenBandwidth);
    EXPECT_EQ(rec.encTotals[2], 640U);
    EXPECT_EQ(rec.encTotals[3], 100U + 101U + 102U + 103U + 104U);

    video_->SetStatTmmbr(0, 700);
    FiguresOf(kSsrcStart).encChr.uiBytesSent = 6500;
    Tick();
    FiguresOf(kSsrcStart).encChr.uiBytesSent = 9000;
    Tick();
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].record->enc[0].BytesSent, 3000U) << "growth since the previous UI report";
    EXPECT_EQ(reports[0].record->encTotals[0], 700U) << "the TMMBR asked of the sending";
    EXPECT_EQ(reports[0].record->encTotals[1], 700U);
}

// The started camera fills the capture part: its figures, and the frame
// interval from the frames output since the previous tick (left 0 on a
// tick without new frames); a failed read leaves the part zero.
TEST_F(VideoStatisticsTest, TheStartedCameraFillsTheCapturePart)
{
    VideoClearDeviceInfo();
    VideoResetCameraCountCache();
    VideoSetDefaultCameraId(0);
    engine_.SetCameras({{"front", "cam-front"}});
    engine_.SetCapabilities("cam-front", {VME_V_CAPABILITY{640, 480, 30, 100}});
    Open();
    MediaVideoDevice device{};
    device.uiParamMask = MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK;
    device.enCameraPosition = 0;
    ASSERT_EQ(video_->SetCaptureInfo(&device), 0U);
    Drain();
    MediaCameraParam camera{};
    camera.uiWidth = 640;
    camera.uiHeight = 480;
    camera.uiFramesize = 30;
    ASSERT_EQ(video_->OpenCapture(&camera), 0U);
    Drain();
    ASSERT_NE(video_->Capture(), nullptr);
    ASSERT_NE(video_->Capture()->CaptureStarted(), 0U);
    ASSERT_EQ(video_->Capture()->CaptureType(), MEDIA_CAPTURE_CAMERA);

    // Ticks 1 to 10: UI reports on even ticks, dot data on 5 and 10. A
    // failed read (tick 7) keeps the count of the last good one, so tick 8
    // spreads its frames over both ticks; a failed read on a report tick
    // (10) reports a zero part.
    struct Case {
        uint64_t frames;
        uint32_t code;
        size_t reports;
        float interval;
        uint32_t width;
    };
    const Case cases[] = {
        {30, 0, 0, 0.0F, 0},       {45, 0, 1, 1.0F / 15, 640}, {45, 0, 0, 0.0F, 0},
        {45, 0, 1, 0.0F, 640},     {50, 0, 1, 1.0F / 5, 640},  {60, 0, 1, 1.0F / 10, 640},
        {70, VME_V_ERR_NOT_INITED, 0, 0.0F, 0}, {74, 0, 1, 1.0F / 14, 640}, {80, 0, 0, 0.0F, 0},
        {90, VME_V_ERR_NOT_INITED, 2, 0.0F, 0},
    };
    uint32_t tick = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("tick " + std::to_string(++tick));
        {
            std::lock_guard<std::mutex> lock(g_script.mutex);
            g_script.capture.uiCapWidth = 640;
            g_script.capture.uiCapHeight = 480;
            g_script.capture.uiBeforePreprocessFPS = 29;
            g_script.capture.uiOutCapFrames = c.frames;
        }
        engine_.Script("VME_V_Capture_GetChrStatistics", c.code);
        Tick();
        engine_.Script("VME_V_Capture_GetChrStatistics", 0);
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), c.reports);
        for (const Report &r : reports) {
            const SvcCaptureStatistics &cap = r.record->capture;
            EXPECT_FLOAT_EQ(cap.fCapFrameInterval, c.interval);
            EXPECT_EQ(cap.uiCapWidth, c.width);
            EXPECT_EQ(cap.uiCapHeight, c.width != 0 ? 480U : 0U);
            EXPECT_EQ(cap.uiBeforePreprocessFPS, c.width != 0 ? 29U : 0U);
        }
    }
    EXPECT_NE(Log().find("err>>VME_V_Capture_GetChrStatistics:ret("), std::string::npos);
    ASSERT_EQ(video_->CloseCapture(0), 0U);
    Drain();
}

// Without an event function every tick logs and nothing is reported; the
// busy flag is down after each refused pass.
TEST_F(VideoStatisticsTest, NoEventFunctionNoReport)
{
    Open();
    Watched({7001});
    video_->SetEventCbCallback(kSession, nullptr);
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_TRUE(TakeReports().empty());
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find("err>input error:pfnCallback"); at != std::string::npos;
         at = log.find("err>input error:pfnCallback", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 5U);
    EXPECT_EQ(video_->GetStatisticsValue(), 0U);

    // The refused ticks counted nothing: with the function back, the first
    // UI report still comes on the second tick.
    video_->SetEventCbCallback(kSession, &OnEvent);
    Tick();
    EXPECT_TRUE(TakeReports().empty());
    Tick();
    EXPECT_EQ(TakeReports().size(), 1U);
}

// The real timer: the open starts it and its ticks reach the video thread,
// the close of the up streams stops it, and the closed video counts as
// closed once no pass runs.
TEST_F(VideoStatisticsTest, TheTimerRunsFromOpenToClose)
{
    VideoStatisticsTimerOffForTest(false);
    MediaSetClockForTest(nullptr);
    KAVO_TimeResetTestHooks();
    Open();
    ASSERT_NE(video_->Statistics(), nullptr);
    EXPECT_TRUE(video_->Statistics()->TimerRunning());
    bool reported = false;
    for (int i = 0; i < 300 && !reported; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> lock(g_reportMutex);
        for (const Report &r : g_reports) {
            reported = reported || r.event == RTC_MEDIA_NTF_V_UISTATS;
        }
    }
    EXPECT_TRUE(reported) << "the timer's second tick makes a UI report";
    ASSERT_EQ(video_->CloseStream(), 0U);
    Drain();
    EXPECT_FALSE(video_->Statistics()->TimerRunning());
    EXPECT_EQ(video_->IsStreamClosed(), 1U);
    // A tick after the close is refused at the post.
    EXPECT_NE(video_->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
}

}  // namespace
