// Test harness of the room session: the whole service started through the
// flat functions against the loopback signalling server, which hosts its
// rooms with the loopback media relay; the media layer is the recording
// fake, and the media sockets are real UDP sockets on 127.0.0.1 made by a
// small stand-in of the socket layer (created and closed calls recorded).
// Optionally the timers run on a clock five times faster than real time,
// so that the connection timers of several seconds are observed quickly.
#ifndef DODADA_TESTS_ROOM_ROOM_HARNESS_H
#define DODADA_TESTS_ROOM_ROOM_HARNESS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fake_media_layer.h"
#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "common/wait_scale.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/vl_rtc_api.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_relay.h"
#include "room_host.h"
#include "service/rtc_config.h"
#include "signal_server.h"
#include "support/kavo_time.h"

namespace room_test {

using dodada_test::NotifyRecord;
using dodada_test::NotifyRecorder;

// The socket layer's stand-in: one bound UDP socket per (session, type).
class Sockets {
public:
    static Sockets &Get()
    {
        static Sockets sockets;
        return sockets;
    }
    static int32_t Create(uint32_t session, uint32_t type, const char *, uint16_t *port)
    {
        Sockets &self = Get();
        std::lock_guard<std::mutex> g(self.lock_);
        self.creates_++;
        if (self.fail_) {
            return -1;
        }
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return -1;
        }
        self.open_[{session, type}] = fd;
        *port = ntohs(addr.sin_port);
        return 0;
    }
    static void Close(uint32_t session, uint32_t type)
    {
        Sockets &self = Get();
        std::lock_guard<std::mutex> g(self.lock_);
        auto it = self.open_.find({session, type});
        if (it != self.open_.end()) {
            close(it->second);
            self.open_.erase(it);
            self.closes_++;
        }
    }
    size_t Open() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return open_.size();
    }
    int Closes() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return closes_;
    }
    void SetFail(bool fail)
    {
        std::lock_guard<std::mutex> g(lock_);
        fail_ = fail;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &entry : open_) {
            close(entry.second);
        }
        open_.clear();
        closes_ = 0;
        creates_ = 0;
        fail_ = false;
    }

private:
    mutable std::mutex lock_;
    std::map<std::pair<uint32_t, uint32_t>, int> open_;
    int closes_ = 0;
    int creates_ = 0;
    bool fail_ = false;
};

// Up-time clock that runs at real speed from the moment it is installed
// and kScale times faster once SpeedUp is called. A test speeds it up only
// after its room is joined: the join's own request time-out (18 ticks of
// 500 ms) would otherwise be under 2 real seconds, less than a join takes
// on a loaded machine. Timers run on this clock, so intervals measured on
// it do not depend on when it was sped up.
struct FastClock {
    static constexpr uint32_t kScale = 5;
    static uint64_t RealMs()
    {
        return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static uint32_t UpMs()
    {
        const std::lock_guard<std::mutex> guard(State().lock);
        return (uint32_t)Now(State());
    }
    static void Install()
    {
        {
            ClockState &state = State();
            const std::lock_guard<std::mutex> guard(state.lock);
            state.baseReal = RealMs();
            state.baseUp = state.baseReal;
            state.scale = 1;
        }
        KAVO_TimeSetTestHooks(nullptr, &UpMs);
    }
    static void SpeedUp()
    {
        ClockState &state = State();
        const std::lock_guard<std::mutex> guard(state.lock);
        const uint64_t real = RealMs();
        state.baseUp = Now(state);
        state.baseReal = real;
        state.scale = kScale;
    }
    static void Remove() { KAVO_TimeResetTestHooks(); }

private:
    struct ClockState {
        std::mutex lock;
        uint64_t baseReal = 0;
        uint64_t baseUp = 0;
        uint64_t scale = 1;
    };
    static ClockState &State()
    {
        static ClockState state;
        return state;
    }
    static uint64_t Now(const ClockState &state) { return state.baseUp + (RealMs() - state.baseReal) * state.scale; }
};

struct HarnessOptions {
    bool fastClock = false;
    std::string url;  // empty: the server's ws URL
    RtcServiceOps ops{};
    bool customOps = false;
};

class RoomHarness {
public:
    explicit RoomHarness(HarnessOptions options = {})
        : server_(signal_server::SignalServer::Options{}), host_(&relay_)
    {
        std::string error;
        started_ = relay_.Start(&error) && server_.Start();
        server_.SetRoomHost(&host_);
        Sockets::Get().Reset();
        MediaCtrlNeighbours table{};
        table.RtcMediaCreateSocket = &Sockets::Create;
        table.RtcMediaCloseSocket = &Sockets::Close;
        MediaCtrlSetNeighbours(&table);
        if (options.customOps) {
            RtcServiceSetOps(&options.ops);
        }
        NotifyRecorder &notes = NotifyRecorder::Get();
        notes.Clear();
        notes.SetBodyLen(RTC_NOTIFY_CONN_STATE_CHANGE, sizeof(RtcNotifyConnStateChangeInfo));
        notes.SetBodyLen(RTC_NOTIFY_ERROR, sizeof(RtcErrorCodeInfo));
        notes.SetBodyLen(RTC_NOTIFY_JOIN_ROOM_FAILURE, sizeof(RtcErrorCodeInfo));
        notes.SetBodyLen(RTC_NOTIFY_LEAVE_ROOM, sizeof(RtcNotifyLeaveRoomInfo));
        notes.SetBodyLen(RTC_NOTIFY_JOIN_ROOM_SUCCESS, sizeof(RtcNotifyJoinRoomSuccessInfo));
        if (options.fastClock) {
            FastClock::Install();
            fastClock_ = true;
        }
        RtcWebsocketGlobalCfgReset();
        url_ = options.url.empty() ? server_.Url() : options.url;
        RtcInitConfig config{};
        config.domain = url_.c_str();
        config.appId = "room-test";
        init_ = VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback);
    }
    ~RoomHarness()
    {
        for (RtcRoomHandle handle : handles_) {
            VL_RTC_DestroyConnection(handle);
        }
        // Every link ended before the service stops: a text still on its
        // way to the stopping service would be dropped unfreed.
        (void)signal_server::SignalServer::WaitFor(
            [this] { return server_.Disconnected() >= server_.Established(); }, 3000);
        server_.Stop();
        (void)VL_RTC_UnInit();
        server_.SetRoomHost(nullptr);
        relay_.Stop();
        if (fastClock_) {
            FastClock::Remove();
        }
        RtcServiceSetOps(nullptr);
        MediaCtrlSetNeighbours(nullptr);
        RtcWebsocketGlobalCfgReset();
        NotifyRecorder::Get().Clear();
        Sockets::Get().Reset();
    }
    RoomHarness(const RoomHarness &) = delete;
    RoomHarness &operator=(const RoomHarness &) = delete;

    bool Up() const { return started_ && init_ == 0; }
    // With the fast clock option: from now on, the clock runs kScale times
    // faster than real time (call it once the room is joined).
    void SpeedUpClock() const
    {
        if (fastClock_) {
            FastClock::SpeedUp();
        }
    }

    // A connection bound to roomId and its join request posted (media type
    // 1: with video, the answer describes audio and video; 2: audio only).
    // scenario 0 joins with subscribed remote audio, any other with the
    // loudest three.
    RtcRoomHandle Join(const std::string &roomId, const std::string &userId, uint32_t role = 0,
                       uint32_t mediaType = 1, uint32_t scenario = 0)
    {
        const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
        handles_.push_back(handle);
        EXPECT_EQ(VL_RTC_ConnectionBindRoomId(handle, roomId.c_str()), 0U);
        RtcJoinRoomInfo join{};
        std::strncpy(join.roomId, roomId.c_str(), sizeof(join.roomId) - 1);
        std::strncpy(join.userInfo.userId, userId.c_str(), sizeof(join.userInfo.userId) - 1);
        std::strncpy(join.userInfo.userName, "Tester", sizeof(join.userInfo.userName) - 1);
        std::strncpy(join.userInfo.authorization, "test-token", sizeof(join.userInfo.authorization) - 1);
        join.userInfo.ctime = 1700000000123ULL;
        join.userInfo.role = role;
        join.mediaType = mediaType;
        join.userInfo.scenario = scenario;
        EXPECT_EQ(VL_RTC_JoinRoom(handle, &join), 0U);
        return handle;
    }

    // Returns once the service main thread has finished the message in hand
    // and every synchronous query sent before the call. The thread takes
    // synchronous messages before the asynchronous ones queued ahead of
    // them, so what a timer or an interface call posted may still wait: see
    // DrainQueued.
    static void Drain()
    {
        uint32_t ability = 0;
        (void)VL_RTC_GetVideoSuperResolutionAbility(&ability);
    }
    // Returns true once the main thread has handled every asynchronous
    // message posted before the call: a marker sent into the same queue is
    // handled after them, and its id, no message the service knows, is
    // logged as such. ms is scaled for this build, as Wait's wait is.
    static bool DrainQueued(const dodada_test::LogCapture &log, int ms = 10000)
    {
        static std::atomic<uint32_t> nextMarker{0x7e570000};
        const uint32_t marker = nextMarker++;
        if (RtcServiceMsgAsynSend(marker, 0, 0, 0, nullptr, 0) != 0) {
            return false;
        }
        const std::string line = "msgId(" + std::to_string(marker) + ") is not within the processing scope";
        return signal_server::SignalServer::WaitFor([&] { return log.Count(line) > 0; },
                                                   dodada_test::ScaledWaitMs(ms));
    }

    // Notifies of one id, in order.
    static std::vector<NotifyRecord> Of(uint32_t id) { return NotifyRecorder::Get().Notifies(id); }
    // The default wait leaves room for a join on a loaded two-core machine;
    // under ThreadSanitizer every wait is longer (wait_scale.h).
    static bool Wait(uint32_t id, size_t count = 1, int ms = 10000)
    {
        return NotifyRecorder::Get().WaitCount(id, count, dodada_test::ScaledWait(std::chrono::milliseconds(ms)));
    }
    // Codes of the error notifies so far, in order.
    static std::vector<uint32_t> Errors()
    {
        std::vector<uint32_t> codes;
        for (const NotifyRecord &n : Of(RTC_NOTIFY_ERROR)) {
            codes.push_back(n.BodyAs<RtcErrorCodeInfo>().code);
        }
        return codes;
    }
    static bool HasError(uint32_t code)
    {
        const auto codes = Errors();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    // How often a connection state ("state,reason") was reported.
    static size_t CountState(const std::string &state)
    {
        const auto states = States();
        return (size_t)std::count(states.begin(), states.end(), state);
    }
    // Connection states reported so far, as "state,reason".
    static std::vector<std::string> States()
    {
        std::vector<std::string> states;
        for (const NotifyRecord &n : Of(RTC_NOTIFY_CONN_STATE_CHANGE)) {
            const auto info = n.BodyAs<RtcNotifyConnStateChangeInfo>();
            std::string state = std::to_string(info.state);
            state += ',';
            state += std::to_string(info.reason);
            states.push_back(state);
        }
        return states;
    }
    // Types of the frames the server received, in order.
    std::vector<std::string> FrameTypes() const
    {
        std::vector<std::string> types;
        for (const signal_server::FrameRecord &f : server_.Frames()) {
            types.push_back(f.type);
        }
        return types;
    }

    // The messages of one type the server received, in order, parsed.
    std::vector<nlohmann::json> FramesOfType(const std::string &type) const
    {
        std::vector<nlohmann::json> out;
        for (const signal_server::FrameRecord &f : server_.Frames()) {
            if (f.type == type) {
                out.push_back(nlohmann::json::parse(f.text));
            }
        }
        return out;
    }

    // As FramesOfType, with a request the client resent (the same text again,
    // after its response was slow to come on a loaded machine) counted once.
    std::vector<nlohmann::json> DistinctFramesOfType(const std::string &type) const
    {
        std::vector<std::string> seen;
        std::vector<nlohmann::json> out;
        for (const signal_server::FrameRecord &f : server_.Frames()) {
            if (f.type == type && std::find(seen.begin(), seen.end(), f.text) == seen.end()) {
                seen.push_back(f.text);
                out.push_back(nlohmann::json::parse(f.text));
            }
        }
        return out;
    }

    signal_server::SignalServer &Server() { return server_; }
    signal_server::RoomHost &Host() { return host_; }
    media_relay::MediaRelay &Relay() { return relay_; }
    dodada_test::FakeMediaLayer &Media() { return media_; }

private:
    dodada_test::FakeMediaLayer media_;
    media_relay::MediaRelay relay_;
    signal_server::SignalServer server_;
    signal_server::RoomHost host_;
    std::string url_;
    bool started_ = false;
    bool fastClock_ = false;
    uint32_t init_ = 1;
    std::vector<RtcRoomHandle> handles_;
};

}  // namespace room_test

#endif
