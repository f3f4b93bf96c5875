// Test support of the C++ interface: handlers and a platform port that
// record their calls as text, and an engine started over the real service
// with recording fakes for the subsystems below the service core.
#ifndef DODADA_TESTS_API_API_FIXTURE_H
#define DODADA_TESTS_API_API_FIXTURE_H

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "api/vrtc_engine_impl.h"
#include "api/vrtc_platform_glue.h"
#include "common/call_log.h"
#include "common/call_text.h"
#include "common/service_fakes.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/flat_api_fixture.h"

namespace api_test {

using namespace velora::rtc;

// A parameterised case's name from its readable description.
inline std::string CaseName(const char *description)
{
    std::string name;
    bool upper = true;
    for (const char *p = description; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

struct RowNamer {
    template <typename Info>
    std::string operator()(const Info &info) const
    {
        return CaseName(info.param.name);
    }
};

using dodada_test::CallLog;

using dodada_test::Call;
using dodada_test::Put;

// A volume list as text: "count:user=volume;user=volume;..." (null: "null").
inline std::string VolumeList(const VRTCUserVolumeInfo *users, int count)
{
    if (users == nullptr) {
        return "null";
    }
    std::string text = std::to_string(count) + ":";
    for (int i = 0; i < count; ++i) {
        text += std::string(users[i].userId) + "=" + std::to_string(users[i].volume) + ";";
    }
    return text;
}

// An engine handler recording the events the tests look at.
class EngineHandler : public IVRTCEngineEventHandler {
public:
    CallLog log;

    void onWarning(int code, const char *message) override { log.Add(Call("onWarning", code, message)); }
    void onError(int code, const char *message) override { log.Add(Call("onError", code, message)); }
    void onJoinSuccess(const char *roomId, const char *userId) override
    {
        log.Add(Call("onJoinSuccess", roomId, userId));
    }
    void onJoinRoomFailure(int code, const char *message) override
    {
        log.Add(Call("onJoinRoomFailure", code, message));
    }
    void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *stats) override
    {
        log.Add(Call("onLeaveRoom", reason, stats != nullptr ? stats->totalActiveTime : -1));
    }
    void onRemoteUserOnline(const char *roomId, const char *userId, const char *userName) override
    {
        log.Add(Call("onRemoteUserOnline", roomId, userId, userName));
    }
    void onConnectionChangedNotify(int state, int reason, const char *description) override
    {
        log.Add(Call("onConnectionChangedNotify", state, reason, description));
    }
    void onDeviceStateChangedNotify(const char *deviceId, int deviceType, int deviceState) override
    {
        log.Add(Call("onDeviceStateChangedNotify", deviceId, deviceType, deviceState));
    }
    void onScreenShareStarted() override { log.Add(Call("onScreenShareStarted")); }
    void onScreenShareStopped(int infoCode) override { log.Add(Call("onScreenShareStopped", infoCode)); }
    void onRemoteAudioStateChange(const char *roomId, const char *userId, int state, int reason) override
    {
        log.Add(Call("onRemoteAudioStateChange", roomId, userId, state, reason));
    }
    void onAudioRouteChange(int route) override { log.Add(Call("onAudioRouteChange", route)); }
    void onNetworkTestResult(const VRTCNetworkTestResult *r) override
    {
        log.Add(Call("onNetworkTestResult", r->state, r->uplink.bitRate, r->downlink.jitter));
    }
    void onLocalVideoStatsNotify(const VRTCLocalVideoStats *stats, int count) override
    {
        log.Add(Call("onLocalVideoStatsNotify", stats, count, stats != nullptr ? stats[0].width : -1));
    }
    void onSeiRecvMsg(const char *userId, const char *message) override
    {
        log.Add(Call("onSeiRecvMsg", userId, message));
    }
    void onReservedNotifyValue(int value) override { log.Add(Call("onReservedNotifyValue", value)); }
    void onUserVolumeStatsNotify(const VRTCUserVolumeInfo *users, int userCount, int totalVolume) override
    {
        log.Add(Call("onUserVolumeStatsNotify", VolumeList(users, userCount).c_str(), totalVolume));
    }
    void onAudioClipFinished(int soundId) override { log.Add(Call("onAudioClipFinished", soundId)); }
    void onRenderExternalVideoFrame(const char *roomId, int direction, const char *userId,
                                    const VRTCExternalVideoFrame *frame) override
    {
        log.Add(Call("onRenderExternalVideoFrame", roomId, direction, userId, frame->width, frame->height,
                     frame->dataLen));
    }
    void onRenderExternalAuxiliaryVideoFrame(const char *roomId, int direction, const char *userId,
                                             const VRTCExternalVideoFrame *frame) override
    {
        log.Add(Call("onRenderExternalAuxiliaryVideoFrame", roomId, direction, userId, frame->dataLen));
    }
    void onPlaybackExternalAudioFrame(const char *roomId, int direction, const VRTCExternalAudioFrame *frame) override
    {
        log.Add(Call("onPlaybackExternalAudioFrame", roomId, direction, frame->samples, frame->dataLen));
    }
};

// A connection handler recording the events the tests look at.
class ConnectionHandler : public IVRTCConnectionEventHandler {
public:
    CallLog log;
    int released = 0;

    void onError(IVRTCConnection *, int code, const char *message) override
    {
        log.Add(Call("onError", code, message));
    }
    void onJoinSuccess(IVRTCConnection *, const char *userId) override { log.Add(Call("onJoinSuccess", userId)); }
    void onJoinRoomFailure(IVRTCConnection *, int code, const char *message) override
    {
        log.Add(Call("onJoinRoomFailure", code, message));
    }
    void onLeaveRoom(IVRTCConnection *, int reason, const VRTCLeaveStatsInfo *stats) override
    {
        log.Add(Call("onLeaveRoom", reason, stats->mildlyFrozenCounts, stats->totalActiveTime));
    }
    void onConnectionChangedNotify(IVRTCConnection *, int state, int reason, const char *description) override
    {
        log.Add(Call("onConnectionChangedNotify", state, reason, description));
    }
    void onRemoteUserOffline(IVRTCConnection *, const char *userId, int reason) override
    {
        log.Add(Call("onRemoteUserOffline", userId, reason));
    }
    void onRemoteAudioStateChange(IVRTCConnection *, const char *userId, int state, int reason) override
    {
        log.Add(Call("onRemoteAudioStateChange", userId, state, reason));
    }
    void onVoiceActivatedUserIdChanged(IVRTCConnection *, const char *userId) override
    {
        log.Add(Call("onVoiceActivatedUserIdChanged", userId));
    }
    void onUserAuxiliaryStreamAvailable(IVRTCConnection *, const char *userId, bool available) override
    {
        log.Add(Call("onUserAuxiliaryStreamAvailable", userId, available));
    }
    void onFirstRemoteVideoDecoded(IVRTCConnection *, const char *userId, int width, int height) override
    {
        log.Add(Call("onFirstRemoteVideoDecoded", userId, width, height));
    }
    void onFirstRemoteVideoDecoded(IVRTCConnection *, const char *userId, int width, int height, int elapsed) override
    {
        log.Add(Call("onFirstRemoteVideoDecoded", userId, width, height, elapsed));
    }
    void onVideoStatsNotify(IVRTCConnection *, const VRTCLocalVideoStats *local, int localCount,
                            const VRTCRemoteVideoStats *remote, int remoteCount) override
    {
        log.Add(Call("onVideoStatsNotify", local, localCount, remote, remoteCount,
                     remoteCount > 0 ? remote[remoteCount - 1].userId : "-"));
    }
    void onRemoteVideoStatsNotify(IVRTCConnection *, const VRTCRemoteVideoStats *stats, int count) override
    {
        log.Add(Call("onRemoteVideoStatsNotify", stats, count, count > 0 ? stats[0].bitRate : -1));
    }
    void onAudioStatsNotify(IVRTCConnection *, const VRTCLocalAudioStats *local, int localCount,
                            const VRTCRemoteAudioStats *remote, int remoteCount) override
    {
        log.Add(Call("onAudioStatsNotify", local, localCount, remote, remoteCount));
    }
    void onUserVolumeStatsNotify(IVRTCConnection *, const VRTCUserVolumeInfo *users, int userCount,
                                 int totalVolume) override
    {
        log.Add(Call("onUserVolumeStatsNotify", VolumeList(users, userCount).c_str(), totalVolume));
    }
    void onMediaStreamRecvPktNotify(IVRTCConnection *, const VRTCStreamPacketInfo *entries, int count) override
    {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += Call("", entries[i].userId, entries[i].recvPacketCount, entries[i].isAux);
        }
        log.Add(Call("onMediaStreamRecvPktNotify", count, text.c_str()));
    }
    void onWatchResult(IVRTCConnection *, int code, const char *message, int count,
                       const VRTCWatchResultInfo *entries) override
    {
        log.Add(Call("onWatchResult", code, message, count, entries[0].code));
    }
    void onStartPublishStream(IVRTCConnection *, int result, const char *taskId) override
    {
        log.Add(Call("onStartPublishStream", result, taskId));
    }
    void onStreamPublishStateChangedNotify(IVRTCConnection *, int state, const char *taskId,
                                           const VRTCPublishUrlStatusList *urls) override
    {
        log.Add(Call("onStreamPublishStateChangedNotify", state, taskId, urls->count,
                     urls->count > 0 ? urls->urls[urls->count - 1].url : "-"));
    }
    void onConnectionReleased(IVRTCConnection *) override
    {
        ++released;
        log.Add(Call("onConnectionReleased"));
    }
};

// The platform port, recording every call into Glue().
inline CallLog &Glue()
{
    static CallLog log;
    return log;
}

inline VRTCPlatformPort RecordingPort()
{
    VRTCPlatformPort port{};
    port.initPlatformPara = [](IVRTCEngineEventHandler *, char *path, uint32_t) -> uint32_t {
        Glue().Add(Call("initPlatformPara"));
        path[0] = '\0';
        return 0;
    };
    port.releasePlatformPara = [] { Glue().Add(Call("releasePlatformPara")); };
    port.setMuteAudioRoute = [](bool muted) -> uint32_t {
        Glue().Add(Call("setMuteAudioRoute", muted));
        return 0;
    };
    port.rtcPrepareforJoinroom = []() -> uint32_t {
        Glue().Add(Call("rtcPrepareforJoinroom"));
        return 0;
    };
    port.afterJoinRoom = [](const char *roomId) -> uint32_t {
        Glue().Add(Call("afterJoinRoom", roomId));
        return 0;
    };
    port.enableAudioRouteInCall = [](bool enable) { Glue().Add(Call("enableAudioRouteInCall", enable)); };
    port.setSurfaceNullFromIndex = [](void *view) { Glue().Add(Call("setSurfaceNullFromIndex", view)); };
    port.setDefaultCameraIndex = [](int index) -> uint32_t {
        Glue().Add(Call("setDefaultCameraIndex", index));
        return 0;
    };
    return port;
}

// Installs the recording port for the object's lifetime.
class ScopedPort {
public:
    ScopedPort()
    {
        Glue().Clear();
        const VRTCPlatformPort port = RecordingPort();
        VRTCSetPlatformPort(&port);
    }
    ~ScopedPort() { VRTCSetPlatformPort(nullptr); }
    ScopedPort(const ScopedPort &) = delete;
    ScopedPort &operator=(const ScopedPort &) = delete;
};

// The service table of these tests: recording fakes below the service core,
// the service core's own handlers real.
inline RtcServiceOps EngineTable()
{
    RtcServiceOps ops = dodada_test::ScopedServiceOps::DefaultTable();
    dodada_test::UseRealServiceHandlers(ops);
    ops.RtcServiceMsgToJson = nullptr;
    ops.NotifyTrace = nullptr;
    return ops;
}

// An engine over the real service with the recording fakes, the recording
// port and the flat layer's trace recorder; released at the end.
class EngineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (getVRtcEngine() != nullptr) {
            getVRtcEngine()->release();
        }
        (void)VL_RTC_UnInit();
    }

    // The engine, initialised with handler_.
    IVRTCEngine *Engine()
    {
        IVRTCEngine *engine = createVRtcEngine();
        EXPECT_NE(engine, nullptr);
        VRTCEngineConfig config;
        config.appId = "api-test-app";
        config.countryCode = "CN";
        config.eventHandler = &handler_;
        EXPECT_EQ(engine->initialize(&config), 0U);
        return engine;
    }

    // The default connection's room handle.
    static RtcRoomHandle DefaultHandle()
    {
        return static_cast<IVRTCEngineImpl *>(getVRtcEngine())->getHandle();
    }

    flat_api_test::Neighbours neighbours_;
    dodada_test::ScopedServiceOps ops_{EngineTable()};
    ScopedPort port_;
    EngineHandler handler_;
};

}  // namespace api_test

#endif
