// A host program that drives the library through its C++ interface: it
// creates and initialises the engine with a handler that prints every
// event, opens a connection to a second room with a handler of its own,
// registers raw-frame observers, lists the playback devices, takes the
// informal interface, joins both rooms, waits for each join's outcome,
// leaves both, gives the connection up and releases the engine.
//
// Usage: dodadadirev-demo-cpp [log-folder]
// Exit status 0 when every call gave the result the sequence expects and
// the expected events came: one join outcome per room and the release of
// the connection.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "dodada/rtc/ivrtc_engine.h"

using namespace velora::rtc;

namespace {

constexpr const char *kEngineRoom = "demo-room-1";
constexpr const char *kConnectionRoom = "demo-room-2";
// The limit for one room. main waits for the two rooms one after the other, so with neither
// answering it spends up to 10 seconds here.
constexpr auto kOutcomeWait = std::chrono::seconds(5);

// Guards the outcome text of both rooms. The event handlers write it while main waits, possibly on
// another thread.
std::mutex g_lock;
std::condition_variable g_changed;
// Decides the exit status. The code that main runs changes it and the handlers don't, so it is
// used without g_lock.
int g_failures = 0;

// Prints the call with its result and counts a mismatch without stopping, so one run shows the
// results of the later calls too.
void Report(const char *call, uint32_t result, uint32_t expected)
{
    std::printf("%-34s -> %u%s\n", call, result, result == expected ? "" : "  (unexpected)");
    if (result != expected) {
        ++g_failures;
    }
}

// What a room reported of its join.
struct RoomOutcome {
    const char *room;
    std::string outcome;  // empty until the join succeeded or failed

    // Stores the text under g_lock before notifying, so a waiter that wakes finds it in place.
    // Both rooms share g_changed, hence notify_all: a waiter for the other room checks its own
    // outcome and sleeps on.
    void Set(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(g_lock);
        outcome = text;
        g_changed.notify_all();
    }
    // Returns true once an outcome is there and false after kOutcomeWait. The predicate is tested
    // before sleeping, so a join that was answered before main got here isn't missed, and a
    // wake-up meant for the other room doesn't end the wait.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(g_lock);
        return g_changed.wait_for(lock, kOutcomeWait, [this] { return !outcome.empty(); });
    }
};

RoomOutcome g_engineRoom{kEngineRoom, {}};
RoomOutcome g_connectionRoom{kConnectionRoom, {}};

// Prints what the engine reports. The two join callbacks also store an outcome in g_engineRoom,
// which is what ExpectOutcome waits for in main.
class EngineEvents : public IVRTCEngineEventHandler {
public:
    void onWarning(int code, const char *message) override { std::printf("[engine] onWarning %d %s\n", code, message); }
    void onError(int code, const char *message) override { std::printf("[engine] onError %d %s\n", code, message); }
    // The room id is printed but not looked at: this handler serves the engine's own room, and the
    // second room reports through ConnectionEvents.
    void onJoinSuccess(const char *roomId, const char *userId) override
    {
        std::printf("[engine] onJoinSuccess room %s user %s\n", roomId, userId);
        g_engineRoom.Set("onJoinSuccess");
    }
    // A failure is an outcome as well. Storing it ends the wait at once instead of letting the
    // five seconds run out.
    void onJoinRoomFailure(int code, const char *message) override
    {
        std::printf("[engine] onJoinRoomFailure %d %s\n", code, message);
        g_engineRoom.Set("onJoinRoomFailure");
    }
    void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *) override
    {
        std::printf("[engine] onLeaveRoom reason %d\n", reason);
    }
    void onConnectionChangedNotify(int state, int reason, const char *description) override
    {
        std::printf("[engine] onConnectionChangedNotify state %d reason %d %s\n", state, reason, description);
    }
    void onRemoteUserOnline(const char *roomId, const char *userId, const char *) override
    {
        std::printf("[engine] onRemoteUserOnline room %s user %s\n", roomId, userId);
    }
    void onRemoteUserOffline(const char *roomId, const char *userId, int reason) override
    {
        std::printf("[engine] onRemoteUserOffline room %s user %s reason %d\n", roomId, userId, reason);
    }
    void onDeviceStateChangedNotify(const char *deviceId, int deviceType, int deviceState) override
    {
        std::printf("[engine] onDeviceStateChangedNotify %s type %d state %d\n", deviceId, deviceType, deviceState);
    }
    void onLogUploadResult(int result) override { std::printf("[engine] onLogUploadResult %d\n", result); }
    void onMediaConnStateChange(int state, int reason, const char *description) override
    {
        std::printf("[engine] onMediaConnStateChange state %d reason %d %s\n", state, reason, description);
    }
};

// Handler of the second room. The callbacks get the connection and ask it for the room id to label
// their lines, so the object must still be usable during each of them, onConnectionReleased
// included.
class ConnectionEvents : public IVRTCConnectionEventHandler {
public:
    // Counts the release callbacks. main reads it after the engine's release and accepts exactly
    // 1, so a missing release and a repeated one both fail the run.
    int released = 0;

    void onError(IVRTCConnection *c, int code, const char *message) override
    {
        std::printf("[%s] onError %d %s\n", c->getRoomId(), code, message);
    }
    void onJoinSuccess(IVRTCConnection *c, const char *userId) override
    {
        std::printf("[%s] onJoinSuccess user %s\n", c->getRoomId(), userId);
        g_connectionRoom.Set("onJoinSuccess");
    }
    void onJoinRoomFailure(IVRTCConnection *c, int code, const char *message) override
    {
        std::printf("[%s] onJoinRoomFailure %d %s\n", c->getRoomId(), code, message);
        g_connectionRoom.Set("onJoinRoomFailure");
    }
    void onLeaveRoom(IVRTCConnection *c, int reason, const VRTCLeaveStatsInfo *) override
    {
        std::printf("[%s] onLeaveRoom reason %d\n", c->getRoomId(), reason);
    }
    void onConnectionChangedNotify(IVRTCConnection *c, int state, int reason, const char *description) override
    {
        std::printf("[%s] onConnectionChangedNotify state %d reason %d %s\n", c->getRoomId(), state, reason,
                    description);
    }
    void onConnectionReleased(IVRTCConnection *c) override
    {
        std::printf("[%s] onConnectionReleased\n", c->getRoomId());
        ++released;
    }
};

// Observers of raw frames; frames flow once media does.
class FrameObservers : public IVRTCVideoFrameObserver,
                       public IVRTCAudioFrameObserver,
                       public IVRTCEncDecryptFrameObserver {
public:
    // The observers look at no frame and change none; they are here so that registration and the
    // callbacks' signatures are exercised. One object implements three interfaces, and passing
    // &g_observers to a setter converts it to the base that setter takes.
    bool onVideoFrameCapture(const VRTCExternalVideoFrame *) override { return true; }
    bool onVideoFrameRender(const char *, const VRTCExternalVideoFrame *) override { return true; }
    bool onAudioFramePlayback(const VRTCExternalAudioFrame *) override { return true; }
    bool onAudioFrameMixed(const VRTCExternalAudioFrame *) override { return true; }
    bool onAudioFrameRecord(const VRTCExternalAudioFrame *) override { return true; }
    bool requireRecordAudioFrame() override { return true; }
    bool requirePlaybackAudioFrame() override { return true; }
    // The one answer that is false: this observer doesn't ask for mixed frames, though
    // onAudioFrameMixed has to be there for the interface.
    bool requireMixedAudioFrame() override { return false; }
    void onMediaFrameEncrypt(int, VRTCFrameBuffer *) override {}
    void onMediaFrameDecrypt(int, VRTCFrameBuffer *) override {}
};

class InformalEvents : public IVRTCInformalEventHandler {
public:
    void onLoadSuperResolutionResult(int32_t infoCode) override
    {
        std::printf("[informal] onLoadSuperResolutionResult %d\n", infoCode);
    }
    void onUnloadSuperResolutionResult(int32_t infoCode) override
    {
        std::printf("[informal] onUnloadSuperResolutionResult %d\n", infoCode);
    }
    void onRecvMediaPacketCount(uint64_t total) override
    {
        // The cast fits the argument to %llu, because uint64_t is unsigned long on some platforms
        // and unsigned long long on others.
        std::printf("[informal] onRecvMediaPacketCount %llu\n", static_cast<unsigned long long>(total));
    }
};

// The handlers and observers outlive the engine.
FrameObservers g_observers;
InformalEvents g_informalEvents;
EngineEvents g_engineEvents;
ConnectionEvents g_connectionEvents;

// Fills the parameters of a join for either room. The user is the same in both, so the rooms
// differ in roomId alone.
VRTCJoinParam JoinParam(const char *roomId)
{
    VRTCJoinParam param;
    param.roomId = roomId;
    param.userId = "demo-user";
    param.userName = "Demo";
    // Seconds since the epoch plus one hour: at 1000000 the field becomes 1003600. It comes from
    // the system clock, so a wrong clock on the host gives a wrong time here.
    param.ctime = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()) +
                  3600U;
    return param;
}

// Counts a failure when no outcome came in time. A reported join failure is printed but not
// counted, so the demo can finish well without a server that accepts the join.
void ExpectOutcome(RoomOutcome &room)
{
    const bool came = room.Wait();
    // Wait has given g_lock back by now. The mutex isn't recursive, so taking it here while Wait's
    // lock was still held would hang. It is needed again because a handler may still write the
    // text being printed.
    std::lock_guard<std::mutex> lock(g_lock);
    std::printf("join outcome of %s: %s\n", room.room, came ? room.outcome.c_str() : "none");
    if (!came) {
        ++g_failures;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::printf("library version %s\n", getVersion());
    IVRTCEngine *engine = createVRtcEngine();
    // Besides null, this checks that the global getter returns the same engine that was just
    // created. The test after the release relies on that getter as well.
    if (engine == nullptr || engine != getVRtcEngine()) {
        std::printf("no engine\n");
        return 1;
    }

    VRTCEngineConfig config;
    config.appId = "dodadadirev-demo-cpp";
    config.enableLog = true;
    config.logLevel = 2;
    config.logPath = argc > 1 ? argv[1] : "/tmp/dodadadirev-demo-cpp-logs";
    config.eventHandler = &g_engineEvents;
    const uint32_t init = engine->initialize(&config);
    Report("IVRTCEngine::initialize", init, 0);
    if (init != 0) {
        std::printf("the engine did not start\n");
        return 1;
    }

    // Media engine observers, devices and the informal interface.
    IVRTCMediaEngine *media = engine->getMediaEngine();
    if (media == nullptr) {
        std::printf("no media engine\n");
        ++g_failures;
    } else {
        Report("IVRTCMediaEngine::setVideoFrameObserver", media->setVideoFrameObserver(&g_observers), 0);
        Report("IVRTCMediaEngine::setAudioFrameObserver", media->setAudioFrameObserver(&g_observers), 0);
        Report("IVRTCMediaEngine::setEncDecryptFrameObserver", media->setEncDecryptFrameObserver(&g_observers), 0);
    }
    VRTCDeviceInfo devices[4] = {};
    // Goes in as the room in devices, so it must match the array's size. It is printed as the
    // number of devices if the call returned 0, and as 0 otherwise.
    uint32_t count = 4;
    IVRTCAudioDeviceManager *audioDevices = engine->getAudioDeviceManager();
    // Without a device manager the result is set to 1, which prints as a failed listing. A failed
    // listing isn't counted in g_failures, so a host without audio devices can still pass.
    const uint32_t listed = audioDevices != nullptr ? audioDevices->getPlaybackDevices(devices, &count) : 1U;
    std::printf("%-34s -> %u, %u device(s)\n", "getPlaybackDevices", listed, listed == 0 ? count : 0U);
    IVRTCInformal *informal = nullptr;
    Report("IVRTCEngine::getInformal", engine->getInformal(1, &informal), 0);
    if (informal != nullptr) {
        Report("IVRTCInformal::setEventHandler", informal->setEventHandler(&g_informalEvents), 0);
    }

    IVRTCConnection *connection = engine->createConnection(kConnectionRoom, &g_connectionEvents);
    std::printf("%-34s -> %s\n", "IVRTCEngine::createConnection", connection != nullptr ? "connection" : "null");
    if (connection == nullptr) {
        ++g_failures;
    }

    // Both joins are requested before either outcome is awaited, so the second room's join can
    // proceed while main waits for the first.
    const VRTCJoinParam engineJoin = JoinParam(kEngineRoom);
    Report("IVRTCEngine::joinRoom", engine->joinRoom(&engineJoin), 0);
    if (connection != nullptr) {
        const VRTCJoinParam connectionJoin = JoinParam(kConnectionRoom);
        Report("IVRTCConnection::joinRoom", connection->joinRoom(&connectionJoin), 0);
    }
    ExpectOutcome(g_engineRoom);
    if (connection != nullptr) {
        ExpectOutcome(g_connectionRoom);
    }

    Report("IVRTCEngine::leaveRoom", engine->leaveRoom(), 0);
    if (connection != nullptr) {
        Report("IVRTCConnection::leaveRoom", connection->leaveRoom(), 0);
        // From here on the pointer is compared with null and not used for calls. The handler
        // object does the rest by counting the release.
        connection->destroyConnection();
        std::printf("%-34s -> (no result)\n", "IVRTCConnection::destroyConnection");
    }

    // The informal interface is given back before the engine it was taken from.
    if (informal != nullptr) {
        informal->release();
    }
    engine->release();
    std::printf("%-34s -> (no result)\n", "IVRTCEngine::release");
    // After the release the global getter must return null; an engine that is still there counts
    // as a failure.
    if (getVRtcEngine() != nullptr) {
        std::printf("the engine is still there\n");
        ++g_failures;
    }
    if (connection != nullptr && g_connectionEvents.released != 1) {
        std::printf("the connection was released %d times\n", g_connectionEvents.released);
        ++g_failures;
    }
    std::printf("%s\n", g_failures == 0 ? "demo finished" : "demo finished with unexpected results");
    return g_failures == 0 ? 0 : 1;
}
