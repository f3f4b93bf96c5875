// An application built outside the project against an installed
// DODADAdirev, with find_package(DODADAdirev CONFIG): it checks the
// library's version against the package's, creates and initialises the
// engine, joins a room on the signalling server, leaves it and releases
// the engine, through the C++ interface.
//
// Usage: consumer-cpp SERVER-URL ROOM LOG-FOLDER
// Exit status 0 when every step gave its expected result and the join and
// leave events came within their waits.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <dodada/rtc/ivrtc_engine.h>

#ifndef CONSUMER_PACKAGE_VERSION
#error "CONSUMER_PACKAGE_VERSION: the version find_package found"
#endif

namespace {

constexpr auto kWait = std::chrono::seconds(15);

class Events : public velora::rtc::IVRTCEngineEventHandler {
public:
    void onJoinSuccess(const char *roomId, const char *userId) override
    {
        std::printf("onJoinSuccess room %s user %s\n", roomId, userId);
        Set(&joined_, 1);
    }
    void onJoinRoomFailure(int code, const char *message) override
    {
        std::printf("onJoinRoomFailure %d %s\n", code, message);
        Set(&joined_, -1);
    }
    void onLeaveRoom(int reason, const velora::rtc::VRTCLeaveStatsInfo *) override
    {
        std::printf("onLeaveRoom reason %d\n", reason);
        Set(&left_, 1);
    }

    // The join's outcome (1 joined, -1 refused) or 0 when none came in time.
    int WaitJoined() { return Wait(&joined_); }
    int WaitLeft() { return Wait(&left_); }

private:
    void Set(int *flag, int value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        *flag = value;
        changed_.notify_all();
        std::fflush(stdout);
    }
    int Wait(const int *flag)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kWait, [flag] { return *flag != 0; });
        return *flag;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int joined_ = 0;
    int left_ = 0;
};

int g_failures = 0;

void Expect(const char *step, long long result, long long expected)
{
    std::printf("%-32s -> %lld%s\n", step, result, result == expected ? "" : "  (unexpected)");
    std::fflush(stdout);
    if (result != expected) {
        ++g_failures;
    }
}

// The library's version text is the package's version, or that followed
// by ".build".
bool SameVersion(const char *library, const std::string &package)
{
    return library != nullptr && std::strncmp(library, package.c_str(), package.size()) == 0 &&
           (library[package.size()] == '\0' || library[package.size()] == '.');
}

Events g_events;  // outlives the engine

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SERVER-URL ROOM LOG-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string room = argv[2];

    const char *version = getVersion();
    std::printf("library version %s, package version %s\n", version != nullptr ? version : "(none)",
                CONSUMER_PACKAGE_VERSION);
    Expect("version matches the package", SameVersion(version, CONSUMER_PACKAGE_VERSION), 1);

    Expect("testConfig", testConfig(argv[1]), 0);
    velora::rtc::IVRTCEngine *engine = createVRtcEngine();
    Expect("createVRtcEngine", engine != nullptr, 1);
    if (engine == nullptr) {
        return 1;
    }
    velora::rtc::VRTCEngineConfig config;
    config.appId = "dodadadirev-consumer-cpp";
    config.enableLog = true;
    config.logLevel = 2;
    config.logPath = argv[3];
    config.eventHandler = &g_events;
    const uint32_t init = engine->initialize(&config);
    Expect("IVRTCEngine::initialize", init, 0);
    if (init == 0) {
        velora::rtc::VRTCJoinParam join;
        join.roomId = room.c_str();
        join.userId = "consumer-cpp";
        join.userName = "Consumer";
        join.ctime = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) +
                     3600U;
        Expect("IVRTCEngine::joinRoom", engine->joinRoom(&join), 0);
        const int joined = g_events.WaitJoined();
        Expect("joined", joined, 1);
        Expect("IVRTCEngine::leaveRoom", engine->leaveRoom(), 0);
        if (joined == 1) {
            Expect("left", g_events.WaitLeft(), 1);
        }
    }
    engine->release();
    Expect("engine gone after release", getVRtcEngine() == nullptr, 1);
    std::printf("%s\n", g_failures == 0 ? "consumer finished" : "consumer finished with unexpected results");
    return g_failures == 0 ? 0 : 1;
}
