// The video engine layer over the real video engine: loading and unloading
// twice, the capability read from the engine's own codec list, and an
// encoder and a decoder channel given every record the wrappers make,
// started, stopped and deleted without a refusal; MEDIA_Init with video
// loads it and MEDIA_Uninit unloads it; sessions of net-adapt mode 1 making, walking
// and deleting their RTP-stack connections in the engine, and leaving none
// there when the engine refuses the send or the receive connection.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/video/media_video_decoder.h"
#include "media_layer/video/media_video_encoder.h"
#include "media_layer/common/media_types.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "video_engine/api/vme_v_net_api.h"
#include "video_engine/channel/vie_connection.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

class RealVideoEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
        param_ = VideoInitParam{logDir_.Path().c_str(), 1, 1, 0};
    }
    void TearDown() override
    {
        if (VideoEngineLoaded() != 0) {
            (void)UninitVideo();
        }
    }

    dodada_test::TempDir logDir_{"media_video_real_engine"};
    VideoInitParam param_{};
};

TEST_F(RealVideoEngineTest, LoadsAndUnloadsTwiceAndReadsItsCodecs)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(LoadVideo(&param_), 0U);
        EXPECT_EQ(LoadVideo(&param_), MEDIA_ERR_INVALID);
        MediaVideoCapsInfo caps{};
        caps.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK | MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK |
                           MEDIA_VIDEO_CAPS_BACKGROUND_MASK;
        EXPECT_EQ(GetVideoCaps(&caps), 0U);
        const MediaVideoCodecCaps &h264 = caps.stVideoCapInfo.stVideoCodec[0];
        EXPECT_EQ(h264.isValid, 1U);
        EXPECT_EQ(h264.isSupportEncoder, 1U) << "the engine's own H.264 encoder";
        EXPECT_EQ(h264.isSupportDecoder, 1U);
        EXPECT_EQ(caps.stVideoCapInfo.stVideoCodec[1].isValid, 0U) << "no H.265 slot is filled";
        EXPECT_EQ(UnloadVideoBase(round == 0 ? 1U : 0U), 0U);
        EXPECT_EQ(VideoEngineLoaded(), 0U);
    }
}

void OnMsg(uint64_t, int32_t, const void *) {}
void OnHook(uint64_t, uint32_t, VME_V_HOOK_DATA *) {}
int32_t OnPacket(uint64_t, int32_t, const void *, int32_t, int32_t)
{
    return 0;
}

TEST_F(RealVideoEngineTest, EncoderAndDecoderChannelsTakeEveryRecord)
{
    ASSERT_EQ(LoadVideo(&param_), 0U);

    std::unique_ptr<CRTCVideoEncoder> encoder(CRTCVideoEncoder::CreateEncoder(0));
    ASSERT_NE(encoder, nullptr) << "the loaded engine makes an encoder channel";
    std::unique_ptr<CRTCVideoDecoder> feedback(CRTCVideoDecoder::CreateDecoder(2));
    ASSERT_NE(feedback, nullptr);

    SvcResolutionSet set{};
    set.uiTableNum = 2;
    set.usBandwidth = 1200;
    set.astTable[0] = SvcResolutionRow{360, 640, 7, 15, 800, 300};
    set.astTable[1] = SvcResolutionRow{180, 320, 7, 15, 300, 100};
    EncoderParams params{};
    params.uiWidth = 640;
    params.uiHeight = 360;
    params.pResSet = &set;
    params.fFrameRate = 15.0F;
    params.uiPayloadType = 106;
    params.uiKeyInterval = 300;
    params.uiMaxPktLen = 1100;
    EncoderConfig config{0, 3, 1};
    ASSERT_EQ(RTCVideoCodecConfig().GetEncoderConfig(0, 640, 360, &config), 0);
    params.bHardEncoder = config.bSupportHardEncoder;
    params.uiScalePNum = config.uiScalePNum;
    params.bEnableLtrf = config.bEnableLtrf;

    EXPECT_EQ(encoder->RegisterEncoderPktCallBack(1, &OnPacket), 0U);
    EXPECT_EQ(encoder->RegisterEncryptAfterEncoderCallback(1, &OnHook), 0U);
    EXPECT_EQ(encoder->SetEncoderParams(&params), 0U);
    EXPECT_EQ(encoder->SetEncoder264Params(5), 0U);
    EXPECT_EQ(encoder->UpdateEncoder264Params(), 0U);
    EXPECT_EQ(encoder->SetArsParams(&set, 0), 0U);
    EXPECT_EQ(encoder->SetFecParams(), 0U);
    EXPECT_EQ(encoder->SetChrParams(), 0U);
    EXPECT_EQ(encoder->SetPreProcessParams(0), 0U);
    EXPECT_EQ(encoder->SetRtcpParams(1), 0U);
    EXPECT_EQ(encoder->SetLocalSSRC(0x1000, 0x1000), 0U);
    EXPECT_EQ(encoder->SetHarqExtParams(), 0U);
    EXPECT_EQ(encoder->SetStreamIdParams(7), 0U);
    EXPECT_EQ(encoder->SetSeqExtParams(100), 0U);
    EXPECT_EQ(encoder->SetEnableRTCPExtParams(1), 0U);
    EXPECT_EQ(encoder->SetFirResponseInterval(500), 0U);
    EXPECT_EQ(encoder->ConnectDecoder(feedback->GetHandle()), 0U);

    std::unique_ptr<CRTCVideoDecoder> decoder(CRTCVideoDecoder::CreateDecoder(0));
    ASSERT_NE(decoder, nullptr);
    const uint16_t payloads[] = {106, 107};
    const uint16_t protocols[] = {0, 1};
    VideoDecoderInfo info{};
    info.usPayloadNum = 2;
    info.pusPayloadTypes = payloads;
    info.pusProtocols = protocols;
    info.uiWidth = 1280;
    info.uiHeight = 720;
    info.uiSsrc = 0x2000;
    VideoDecoderCallbacks callbacks{100, 100, &OnMsg, &OnHook, &OnHook, &OnHook};
    EXPECT_EQ(decoder->SetBasicParams(&info), 0U);
    EXPECT_EQ(decoder->SetJBParams(), 0U);
    EXPECT_EQ(decoder->SetChrParams(), 0U);
    EXPECT_EQ(decoder->SetFirParams(), 0U);
    EXPECT_EQ(decoder->SetHarqExtParams(), 0U);
    EXPECT_EQ(decoder->SetStreamIdParams(), 0U);
    EXPECT_EQ(decoder->SetStreamID(7), 0U);
    EXPECT_EQ(decoder->RegisterCallbacks(2, &callbacks), 0U);
    EXPECT_EQ(feedback->RegisterRecvIDRCallback(1, &OnMsg), 0U);

    EXPECT_EQ(feedback->Start(), 0U);
    EXPECT_EQ(encoder->Start(), 0U);
    EXPECT_EQ(decoder->Start(), 0U);
    EXPECT_EQ(encoder->IsStarted(), 1U);
    EXPECT_EQ(decoder->IsStarted(), 1U);

    EXPECT_EQ(decoder->Stop(), 0U);
    EXPECT_EQ(decoder->DeRegisterCallbacks(), 0U);
    EXPECT_EQ(decoder->Delete(), 0U);
    EXPECT_EQ(encoder->Stop(), 0U);
    EXPECT_EQ(encoder->DisconnectDecoder(), 0U);
    EXPECT_EQ(encoder->DeregisterEncryptAfterEncoderCallback(), 0U);
    EXPECT_EQ(encoder->DeregisterEncoderPktCallback(), 0U);
    EXPECT_EQ(encoder->Delete(), 0U);
    EXPECT_EQ(feedback->Stop(), 0U);
    EXPECT_EQ(feedback->DeRegisterRecvIDRCallback(), 0U);
    EXPECT_EQ(feedback->Delete(), 0U);
    EXPECT_EQ(UninitVideo(), 0U);
}

// MEDIA_Init with video loads the real engine and MEDIA_Uninit unloads it,
// twice in a row; without video, or with the loading switched off, the
// engine is left alone.
TEST(RealVideoEngineSetUpTest, MediaInitLoadsAndUninitUnloadsTheEngine)
{
    ASSERT_EQ(MediaVmeV(), MediaVmeVDefault());
    const MediaInitParam audioOnly{0, 0, "", 0};
    ASSERT_EQ(MEDIA_Init(&audioOnly), 0U);
    EXPECT_EQ(VideoEngineLoaded(), 0U);
    EXPECT_EQ(MEDIA_Uninit(), 0U);

    const MediaInitParam video{0, 1, "", 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(MEDIA_Init(&video), 0U);
        EXPECT_EQ(VideoEngineLoaded(), 1U) << "loaded by default";
        EXPECT_EQ(MEDIA_Uninit(), 0U);
        EXPECT_EQ(VideoEngineLoaded(), 0U);
    }

    MediaVideoSetEngineLoading(0);
    ASSERT_EQ(MEDIA_Init(&video), 0U);
    EXPECT_EQ(VideoEngineLoaded(), 0U) << "switched off";
    EXPECT_EQ(MEDIA_Uninit(), 0U);
    MediaVideoSetEngineLoading(1);
}

// Sessions made while MEDIA_Init runs the real engine over the RTP stack
// (net-adapt mode 1). The engine's connection registry is the oracle.
class RtpStackSessionTest : public ::testing::Test {
protected:
    struct Ids {
        uint32_t send;
        uint32_t recv;
    };

    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault());
        const MediaInitParam init{0, 1, "", 1};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
    }
    void TearDown() override
    {
        for (MediaSessionId id : sessions_) {
            (void)MEDIA_DeleteSession(id);
        }
        if (inited_) {
            EXPECT_EQ(MEDIA_Uninit(), 0U);
        }
    }
    MediaSessionId NewSession()
    {
        MediaSessionId id = 0;
        EXPECT_EQ(MEDIA_CreateSession(&id), 0U);
        sessions_.push_back(id);
        return id;
    }
    void DeleteSession(MediaSessionId id)
    {
        ASSERT_EQ(MEDIA_DeleteSession(id), 0U);
        std::erase(sessions_, id);
    }
    static Ids IdsOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        EXPECT_TRUE(media);
        return media ? Ids{media->SendConnectionId(), media->RecvConnectionId()} : Ids{0, 0};
    }
    // Whether the engine holds the connection, of that type only.
    static bool InEngine(uint32_t type, uint32_t id)
    {
        const bool found = vme_engine::ViEConnection::GetConnection(type, id) != nullptr;
        const bool otherType = vme_engine::ViEConnection::GetConnection(1U - type, id) != nullptr;
        return found && !otherType;
    }
    static bool NoneInEngine(const Ids &ids)
    {
        return vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, ids.send) == nullptr &&
               vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_RECV, ids.recv) == nullptr;
    }

    std::vector<MediaSessionId> sessions_;
    bool inited_ = false;
};

TEST_F(RtpStackSessionTest, ASessionsConnectionsLiveInTheEngineUntilItIsDeleted)
{
    const MediaSessionId id = NewSession();
    const Ids ids = IdsOf(id);
    EXPECT_NE(ids.send, ids.recv);
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, ids.send));
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, ids.recv));

    DeleteSession(id);
    EXPECT_TRUE(NoneInEngine(ids));
    EXPECT_NE(VME_V_Connection_Delete(ids.send, VME_V_CONNECTION_SEND), 0U) << "already deleted";
    EXPECT_NE(VME_V_Connection_Delete(ids.recv, VME_V_CONNECTION_RECV), 0U);
}

TEST_F(RtpStackSessionTest, AnEncoderStreamGoesOverTheSessionsSendConnection)
{
    const MediaSessionId id = NewSession();
    const Ids ids = IdsOf(id);
    std::unique_ptr<CRTCVideoEncoder> encoder(CRTCVideoEncoder::CreateEncoder(0));
    ASSERT_NE(encoder, nullptr);
    std::unique_ptr<CRTCVideoDecoder> feedback(CRTCVideoDecoder::CreateDecoder(2));
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(encoder->SetLocalSSRC(0x1000, 0x1000), 0U);

    EXPECT_NE(VME_V_Connection_AddStream(ids.send, VME_V_CONNECTION_SEND, encoder->GetHandle(), feedback->GetHandle()),
              0U)
        << "an encoder not connected to its feedback decoder";
    ASSERT_EQ(encoder->ConnectDecoder(feedback->GetHandle()), 0U);
    EXPECT_NE(VME_V_Connection_AddStream(ids.recv, VME_V_CONNECTION_RECV, encoder->GetHandle(), feedback->GetHandle()),
              0U)
        << "an upstream pair on the receive connection";
    EXPECT_EQ(VME_V_Connection_AddStream(ids.send, VME_V_CONNECTION_SEND, encoder->GetHandle(), feedback->GetHandle()),
              0U);
    EXPECT_EQ(
        VME_V_Connection_RemoveStream(ids.send, VME_V_CONNECTION_SEND, encoder->GetHandle(), feedback->GetHandle()), 0U);

    EXPECT_EQ(encoder->DisconnectDecoder(), 0U);
    EXPECT_EQ(encoder->Delete(), 0U);
    EXPECT_EQ(feedback->Delete(), 0U);
    DeleteSession(id);
    EXPECT_TRUE(NoneInEngine(ids));
}

// The walks over every session: the deletion leaves no connection in the
// engine and none in the sessions; the creation gives each session a new
// pair; an engine reload in mode 1 gives them theirs again.
TEST_F(RtpStackSessionTest, AllSessionWalksDeleteAndRemakeEverySessionsConnections)
{
    const MediaSessionId first = NewSession();
    const MediaSessionId second = NewSession();
    const Ids made[] = {IdsOf(first), IdsOf(second)};
    EXPECT_EQ((std::set<uint32_t>{made[0].send, made[0].recv, made[1].send, made[1].recv}.size()), 4U);

    ASSERT_EQ(MediaManager().DeleteAllMediaVrtpConnection(), 0U);
    for (const Ids &ids : made) {
        EXPECT_TRUE(NoneInEngine(ids));
    }
    for (MediaSessionId id : {first, second}) {
        const Ids ids = IdsOf(id);
        EXPECT_EQ(ids.send, 0U);
        EXPECT_EQ(ids.recv, 0U);
    }

    ASSERT_EQ(MediaManager().CreateAllMediaVrtpConnection(), 0U);
    const Ids remade[] = {IdsOf(first), IdsOf(second)};
    EXPECT_EQ((std::set<uint32_t>{remade[0].send, remade[0].recv, remade[1].send, remade[1].recv}.size()), 4U);
    for (const Ids &ids : remade) {
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, ids.send));
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, ids.recv));
    }

    ASSERT_EQ(ReInitVideoDirect(1), 0);
    ASSERT_EQ(VideoEngineLoaded(), 1U);
    const Ids reloaded[] = {IdsOf(first), IdsOf(second)};
    EXPECT_TRUE(NoneInEngine(remade[0])) << "the reload leaves none of the old pairs";
    EXPECT_TRUE(NoneInEngine(remade[1]));
    for (const Ids &ids : reloaded) {
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, ids.send));
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, ids.recv));
    }

    DeleteSession(first);
    EXPECT_TRUE(NoneInEngine(reloaded[0]));
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, reloaded[1].send)) << "the other session keeps its pair";
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, reloaded[1].recv));
    DeleteSession(second);
    EXPECT_TRUE(NoneInEngine(reloaded[1]));
}

// Without a running engine the send connection is refused: the session and
// the walk answer failure and the engine gets no connection.
TEST_F(RtpStackSessionTest, WithoutARunningEngineNoConnectionIsMade)
{
    const MediaSessionId id = NewSession();
    MediaRef media(MediaManager().GetMedia(id));
    ASSERT_TRUE(media);
    const Ids made{media->SendConnectionId(), media->RecvConnectionId()};
    ASSERT_EQ(media->DeleteVRTPConnection(), 0U);
    EXPECT_TRUE(NoneInEngine(made));
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    inited_ = false;

    EXPECT_EQ(media->CreateVRTPConnection(), MEDIA_ERR_INVALID);
    EXPECT_EQ(MediaManager().CreateAllMediaVrtpConnection(), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->SendConnectionId(), 0U);
    EXPECT_EQ(media->RecvConnectionId(), 0U);
    EXPECT_TRUE(NoneInEngine(made));
    EXPECT_TRUE(NoneInEngine(Ids{0, 1})) << "the restarted numbering's first pair";
}

// The real engine's table with the creation of one connection type
// refused by the engine itself: that creation reaches the engine without a
// slot for the new id, which the engine answers with VME_V_ERR_FAILED. Every
// call reaches the engine and is logged.
class RefusingConnectionEngine {
public:
    explicit RefusingConnectionEngine(uint32_t refusedType)
    {
        current_ = this;
        refusedType_ = refusedType;
        ops_ = *MediaVmeVDefault();
        ops_.VME_V_Connection_Create = &Create;
        ops_.VME_V_Connection_Delete = &Delete;
        MediaVmeVSetOps(&ops_);
    }
    ~RefusingConnectionEngine()
    {
        MediaVmeVSetOps(nullptr);
        current_ = nullptr;
    }
    RefusingConnectionEngine(const RefusingConnectionEngine &) = delete;
    RefusingConnectionEngine &operator=(const RefusingConnectionEngine &) = delete;

    // "create <type> -> <result> id <id>" (" held" when the engine's
    // registry holds the new connection) and "delete <type> <id> -> <result>".
    const std::vector<std::string> &Calls() const { return calls_; }
    // The ids the engine gave, by type.
    const std::vector<uint32_t> &Made(uint32_t type) const { return made_[type == 1 ? 1 : 0]; }

private:
    static uint32_t Create(uint32_t *id, uint32_t type)
    {
        RefusingConnectionEngine &self = *current_;
        const uint32_t ret = MediaVmeVDefault()->VME_V_Connection_Create(type == self.refusedType_ ? nullptr : id,
                                                                          type);
        const uint32_t made = ret == 0 && id != nullptr ? *id : 0;
        const bool held = ret == 0 && vme_engine::ViEConnection::GetConnection(type, made) != nullptr;
        if (ret == 0) {
            self.made_[type == 1 ? 1 : 0].push_back(made);
        }
        self.calls_.push_back("create " + std::to_string(type) + " -> " + std::to_string(ret) + " id " +
                              std::to_string(made) + (held ? " held" : ""));
        return ret;
    }
    static uint32_t Delete(uint32_t id, uint32_t type)
    {
        const uint32_t ret = MediaVmeVDefault()->VME_V_Connection_Delete(id, type);
        current_->calls_.push_back("delete " + std::to_string(type) + " " + std::to_string(id) + " -> " +
                                   std::to_string(ret));
        return ret;
    }

    static inline RefusingConnectionEngine *current_ = nullptr;
    MediaVmeVideoOps ops_{};
    uint32_t refusedType_ = 0;
    std::vector<std::string> calls_;
    std::vector<uint32_t> made_[2];
};

// A send connection the running engine refuses fails the session's
// creation of its pair (-1) before any receive connection is asked for; a
// refused receive connection takes the send connection the engine made back
// out of the engine. The session holds no ids either way, and the next
// creation with the engine willing makes a pair that lives in the engine.
TEST_F(RtpStackSessionTest, ARefusedConnectionLeavesNoneInTheRunningEngine)
{
    const MediaSessionId id = NewSession();
    Ids ids{};
    {
        // The session is deleted once this reference is gone.
        MediaRef media(MediaManager().GetMedia(id));
        ASSERT_TRUE(media);
        ASSERT_EQ(media->DeleteVRTPConnection(), 0U);
        const std::string failed = std::to_string(VME_V_ERR_FAILED);
        {
            RefusingConnectionEngine engine(VME_V_CONNECTION_SEND);
            EXPECT_EQ(media->CreateVRTPConnection(), MEDIA_ERR_INVALID);
            EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"create 0 -> " + failed + " id 0"}))
                << "no receive connection is asked for";
            EXPECT_EQ(media->SendConnectionId(), 0U);
            EXPECT_EQ(media->RecvConnectionId(), 0U);
        }
        {
            RefusingConnectionEngine engine(VME_V_CONNECTION_RECV);
            EXPECT_EQ(media->CreateVRTPConnection(), MEDIA_ERR_INVALID);
            ASSERT_EQ(engine.Made(VME_V_CONNECTION_SEND).size(), 1U);
            const uint32_t send = engine.Made(VME_V_CONNECTION_SEND)[0];
            const std::string sendId = std::to_string(send);
            EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"create 0 -> 0 id " + sendId + " held",
                                                                "create 1 -> " + failed + " id 0",
                                                                "delete 0 " + sendId + " -> 0"}));
            EXPECT_EQ(vme_engine::ViEConnection::GetConnection(VME_V_CONNECTION_SEND, send), nullptr)
                << "the engine no longer holds the send connection";
            EXPECT_EQ(media->SendConnectionId(), 0U);
            EXPECT_EQ(media->RecvConnectionId(), 0U);
            EXPECT_EQ(media->DeleteVRTPConnection(), 0U);
            EXPECT_EQ(engine.Calls().size(), 3U) << "nothing is left for the deletion";
        }
        ASSERT_EQ(media->CreateVRTPConnection(), 0U);
        ids = IdsOf(id);
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, ids.send));
        EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, ids.recv));
    }
    DeleteSession(id);
    EXPECT_TRUE(NoneInEngine(ids));
}

// The engine started again numbers its connections from 0: a session kept
// past MEDIA_Uninit holds no ids of the old engine, so deleting it leaves
// the connections of a session made after alone.
TEST_F(RtpStackSessionTest, ASessionKeptPastUninitDeletesNoLaterSessionsConnections)
{
    const MediaSessionId kept = NewSession();
    const Ids keptIds = IdsOf(kept);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    inited_ = false;
    EXPECT_TRUE(NoneInEngine(keptIds));
    const Ids forgotten = IdsOf(kept);
    EXPECT_EQ(forgotten.send, 0U);
    EXPECT_EQ(forgotten.recv, 0U);

    const MediaInitParam init{0, 1, "", 1};
    ASSERT_EQ(MEDIA_Init(&init), 0U);
    inited_ = true;
    const MediaSessionId later = NewSession();
    const Ids laterIds = IdsOf(later);
    DeleteSession(kept);
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_SEND, laterIds.send));
    EXPECT_TRUE(InEngine(VME_V_CONNECTION_RECV, laterIds.recv));
    DeleteSession(later);
    EXPECT_TRUE(NoneInEngine(laterIds));
}

}  // namespace
