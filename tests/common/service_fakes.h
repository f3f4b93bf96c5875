// Test helpers for the service core: a recording fake for every entry of the
// service's table of operations (RtcServiceOps), and a running service
// (RtcInit with those fakes) whose notifies are recorded by the
// application's callback.
//
// Every fake records its name and arguments (integers, texts, pointers) and
// returns the result set for it (0 or null by default). Header only: the
// fakes are instantiated in the test program that uses them.
#ifndef DODADA_TESTS_COMMON_SERVICE_FAKES_H
#define DODADA_TESTS_COMMON_SERVICE_FAKES_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "dodada/rtc_init_config.h"
#include "dodada/rtc_notify_func.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "service/rtc_service_lifecycle.h"
#include "control_base/rtc_service_msg.h"
#include "support/kavo_msg.h"
#include "service/rtc_service_ops.h"

namespace dodada_test {

// One argument of a recorded call.
struct OpArg {
    enum Kind { kInt, kText, kPtr } kind = kInt;
    uint64_t value = 0;
    std::string text;
    const void *ptr = nullptr;

    static OpArg Int(uint64_t v)
    {
        OpArg a;
        a.kind = kInt;
        a.value = v;
        return a;
    }
    static OpArg Text(std::string t)
    {
        OpArg a;
        a.kind = kText;
        a.text = std::move(t);
        return a;
    }
    static OpArg Ptr(const void *p)
    {
        OpArg a;
        a.kind = kPtr;
        a.ptr = p;
        return a;
    }
    bool operator==(const OpArg &other) const
    {
        return kind == other.kind && value == other.value && text == other.text && ptr == other.ptr;
    }
};

inline std::ostream &operator<<(std::ostream &os, const OpArg &a)
{
    switch (a.kind) {
        case OpArg::kInt: return os << a.value;
        case OpArg::kText: return os << '"' << a.text << '"';
        default: return os << a.ptr;
    }
}

struct OpCall {
    std::string name;
    std::vector<OpArg> args;
    int32_t room = -1;  // the calling thread's current room handle
};

// Indexes and names of the table's entries.
enum ServiceOpIndex : size_t {
#define DODADA_TEST_OP_INDEX(ret, name, params) kOp_##name,
    RTC_SERVICE_OPS_LIST(DODADA_TEST_OP_INDEX)
#undef DODADA_TEST_OP_INDEX
    kOpCount
};

inline const char *OpName(size_t index)
{
    static const char *const kNames[] = {
#define DODADA_TEST_OP_NAME(ret, name, params) #name,
        RTC_SERVICE_OPS_LIST(DODADA_TEST_OP_NAME)
#undef DODADA_TEST_OP_NAME
    };
    return index < kOpCount ? kNames[index] : "";
}

// The calls of all fakes and the results they give.
class OpRecorder {
public:
    static OpRecorder &Get()
    {
        static OpRecorder recorder;
        return recorder;
    }

    void Add(OpCall call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    std::vector<OpCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<OpCall> Calls(const std::string &name) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<OpCall> found;
        for (const OpCall &c : calls_) {
            if (c.name == name) {
                found.push_back(c);
            }
        }
        return found;
    }
    size_t Count(const std::string &name) const { return Calls(name).size(); }
    // Names of the recorded calls in order, only those in names.
    std::vector<std::string> Order(const std::vector<std::string> &names) const
    {
        std::vector<std::string> order;
        for (const OpCall &c : Calls()) {
            for (const std::string &n : names) {
                if (c.name == n) {
                    order.push_back(c.name);
                }
            }
        }
        return order;
    }
    bool WaitCount(const std::string &name, size_t count,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const OpCall &c : calls_) {
                n += c.name == name ? 1 : 0;
            }
            return n >= count;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    void SetResult(size_t index, uint64_t result)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[index] = result;
    }
    uint64_t Result(size_t index) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = results_.find(index);
        return found == results_.end() ? 0 : found->second;
    }
    void ClearResults()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<OpCall> calls_;
    std::map<size_t, uint64_t> results_;
};

template <typename T>
OpArg RecordArg(T value)
{
    if constexpr (std::is_same_v<T, const char *> || std::is_same_v<T, char *>) {
        return OpArg::Text(value == nullptr ? std::string("<null>") : std::string(value));
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return OpArg::Int(static_cast<uint64_t>(value));
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return OpArg::Ptr(reinterpret_cast<const void *>(value));
    } else {
        return OpArg::Ptr(static_cast<const void *>(value));
    }
}

template <size_t Index, typename F>
struct FakeOp;

template <size_t Index, typename R, typename... A>
struct FakeOp<Index, R (*)(A...)> {
    static R Call(A... args)
    {
        OpCall call{OpName(Index), {}, RtcRoomGetThreadLocalHandle()};
        (call.args.push_back(RecordArg<A>(args)), ...);
        OpRecorder::Get().Add(std::move(call));
        if constexpr (std::is_void_v<R>) {
            return;
        } else if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(static_cast<uintptr_t>(OpRecorder::Get().Result(Index)));
        } else {
            return static_cast<R>(OpRecorder::Get().Result(Index));
        }
    }
};

// A table with a recording fake in every entry.
inline RtcServiceOps FakeServiceOps()
{
    RtcServiceOps ops{};
#define DODADA_TEST_OP_FAKE(ret, name, params) ops.name = &FakeOp<kOp_##name, decltype(ops.name)>::Call;
    RTC_SERVICE_OPS_LIST(DODADA_TEST_OP_FAKE)
#undef DODADA_TEST_OP_FAKE
    return ops;
}

// Puts back the real runtime functions the start-up and shutdown need
// (threads, queues, timers, configuration, room handles).
inline void UseRealRuntime(RtcServiceOps &ops)
{
    ops.RtcConfigInit = nullptr;
    ops.RtcRoomHandleInit = nullptr;
    ops.KAVO_InitTimerTask = nullptr;
    ops.KAVO_StartTimerTask = nullptr;
    ops.KAVO_PthreadCreate = nullptr;
    ops.KAVO_PthreadJoin = nullptr;
    ops.KAVO_MSG_Init = nullptr;
    ops.KAVO_CreateRelTimer = nullptr;
    ops.KAVO_StartRelTimer = nullptr;
    ops.KAVO_StopRelTimer = nullptr;
    ops.KAVO_FreeRelTimer = nullptr;
    ops.KAVO_SleepMs = nullptr;
}

// Puts back the service core's own handlers that the dispatch table
// reaches (room configuration, packet counts, deadline, parameters, user
// name, transport hand-over).
inline void UseRealServiceHandlers(RtcServiceOps &ops)
{
    ops.RtcServiceProcessTransNotifyMsg = nullptr;
    ops.RtcServiceProcessTransTimerMsg = nullptr;
    ops.RtcRoomConfigSetDefaultMuteAllRemoteAudio = nullptr;
    ops.RtcRoomConfigSetDefaultMuteAllRemoteVideo = nullptr;
    ops.RtcRoomConfigSetRemoteVideoAdjustResolution = nullptr;
    ops.RtcConfigSetDefaultMuteLocalVideo = nullptr;
    ops.RtcServiceRecvMediaPacketCountTimeOut = nullptr;
    ops.RtcServiceSendMediaPacketCount = nullptr;
    ops.RtcServiceEnableStreamRecvPacketNotify = nullptr;
    ops.RtcServiceRecvStreamPktCountTimeOut = nullptr;
    ops.RtcServiceSessionIdReconnectDeadLineTimeOut = nullptr;
    ops.RtcServiceSetParameters = nullptr;
    ops.RtcServiceUpdateUserName = nullptr;
}

// A notify as the application's callback received it.
struct NotifyRecord {
    uint32_t id = 0;
    int32_t infoCode = 0;
    int32_t handle = 0;
    bool hasBody = false;
    std::vector<uint8_t> body;  // the first bodyCopyLen bytes of the body

    // The copied body read as a Body; bytes past the copy stay zero.
    template <typename Body>
    Body BodyAs() const
    {
        static_assert(std::is_trivially_copyable_v<Body>);
        Body value{};
        std::memcpy(&value, body.data(), std::min(sizeof(value), body.size()));
        return value;
    }
};

// The application's notify callback: records every notify. Bodies are
// copied with the length set for their id (default: none).
class NotifyRecorder {
public:
    static NotifyRecorder &Get()
    {
        static NotifyRecorder recorder;
        return recorder;
    }
    static long Callback(uint32_t id, int32_t infoCode, int32_t handle, void *body)
    {
        NotifyRecorder &self = Get();
        NotifyRecord record;
        record.id = id;
        record.infoCode = infoCode;
        record.handle = handle;
        record.hasBody = body != nullptr;
        std::function<void(uint32_t, void *)> hook;
        {
            std::lock_guard<std::mutex> lock(self.mutex_);
            const auto len = self.bodyLens_.find(id);
            if (body != nullptr && len != self.bodyLens_.end()) {
                const auto *bytes = static_cast<const uint8_t *>(body);
                record.body.assign(bytes, bytes + len->second);
            }
            hook = self.hook_;
        }
        if (hook) {
            hook(id, body);
        }
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.notifies_.push_back(std::move(record));
        self.changed_.notify_all();
        return 0;
    }

    void SetBodyLen(uint32_t id, size_t len)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bodyLens_[id] = len;
    }
    // Runs on the notify thread inside the callback, before it records.
    void SetHook(std::function<void(uint32_t, void *)> hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook_ = std::move(hook);
    }
    std::vector<NotifyRecord> Notifies() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifies_;
    }
    std::vector<NotifyRecord> Notifies(uint32_t id) const
    {
        std::vector<NotifyRecord> found;
        for (const NotifyRecord &n : Notifies()) {
            if (n.id == id) {
                found.push_back(n);
            }
        }
        return found;
    }
    bool WaitCount(uint32_t id, size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            size_t n = 0;
            for (const NotifyRecord &r : notifies_) {
                n += r.id == id ? 1 : 0;
            }
            return n >= count;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notifies_.clear();
        bodyLens_.clear();
        hook_ = nullptr;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<NotifyRecord> notifies_;
    std::map<uint32_t, size_t> bodyLens_;
    std::function<void(uint32_t, void *)> hook_;
};

// The initialisation record used by the tests.
inline const RtcInitConfig &TestInitConfig()
{
    static const RtcInitConfig config = {"test.domain.example", "/tmp", "test-app-id", "CN", 86};
    return config;
}

// Installs a table (fakes with the real runtime unless given) and clears
// the recorders; restores the defaults when it goes.
class ScopedServiceOps {
public:
    explicit ScopedServiceOps(const RtcServiceOps &ops)
    {
        OpRecorder::Get().Clear();
        OpRecorder::Get().ClearResults();
        NotifyRecorder::Get().Clear();
        RtcServiceSetOps(&ops);
    }
    ScopedServiceOps() : ScopedServiceOps(DefaultTable()) {}
    ~ScopedServiceOps()
    {
        RtcServiceSetOps(nullptr);
        OpRecorder::Get().ClearResults();
        NotifyRecorder::Get().Clear();
    }
    ScopedServiceOps(const ScopedServiceOps &) = delete;
    ScopedServiceOps &operator=(const ScopedServiceOps &) = delete;

    static RtcServiceOps DefaultTable()
    {
        RtcServiceOps ops = FakeServiceOps();
        UseRealRuntime(ops);
        return ops;
    }
    // The default table with the relative-timer functions recorded, not
    // run: tests look at the periods asked for instead of waiting.
    static RtcServiceOps RecordedTimersTable()
    {
        RtcServiceOps ops = DefaultTable();
        const RtcServiceOps fakes = FakeServiceOps();
        ops.KAVO_CreateRelTimer = fakes.KAVO_CreateRelTimer;
        ops.KAVO_StartRelTimer = fakes.KAVO_StartRelTimer;
        ops.KAVO_StopRelTimer = fakes.KAVO_StopRelTimer;
        ops.KAVO_FreeRelTimer = fakes.KAVO_FreeRelTimer;
        return ops;
    }
};

// The service started with a table (fakes with the real runtime unless
// given) and the recording notify callback; stopped when it goes.
class RunningService {
public:
    explicit RunningService(const RtcServiceOps &ops) : ops_(ops)
    {
        result_ = RtcInit(&TestInitConfig(), nullptr, &NotifyRecorder::Callback);
    }
    RunningService() : RunningService(ScopedServiceOps::DefaultTable()) {}
    ~RunningService() { (void)RtcUnInit(); }
    RunningService(const RunningService &) = delete;
    RunningService &operator=(const RunningService &) = delete;

    uint32_t InitResult() const { return result_; }

private:
    ScopedServiceOps ops_;
    uint32_t result_ = 0;
};

// A room handle bound to a room id, its control block set up as a join
// does (join record with user "local-user" named "old-name"), in a given
// status, current on the constructing thread. Released when it goes.
class TestRoom {
public:
    explicit TestRoom(const char *roomId, uint32_t status = RTC_ROOM_STATUS_JOINED)
    {
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        (void)RtcRoomHandleBindRoomId(handle_, roomId);
        RtcJoinRoomInfo info{};
        std::strncpy(info.roomId, roomId, sizeof(info.roomId) - 1);
        std::strncpy(info.userInfo.userId, "local-user", sizeof(info.userInfo.userId) - 1);
        std::strncpy(info.userInfo.userName, "old-name", sizeof(info.userInfo.userName) - 1);
        MakeCurrent();
        (void)RtcRoomCtrlCBInit(&info);
        Block()->status = status;
    }
    ~TestRoom()
    {
        MakeCurrent();
        RtcRoomCtrlCBClear();
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        (void)RtcRoomHandleDestroy(handle_);
    }
    TestRoom(const TestRoom &) = delete;
    TestRoom &operator=(const TestRoom &) = delete;

    RtcRoomHandle Handle() const { return handle_; }
    RtcRoomCtrlCB *Block() const { return &RtcRoomHandleGetLiveCtx(handle_)->roomCtrlCB; }
    RtcRoomCfg *Config() const { return &RtcRoomHandleGetLiveCtx(handle_)->roomCfg; }
    void MakeCurrent() const { RtcRoomSetThreadLocalHandleNoLog(handle_); }

private:
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

// A service message as a handler receives it (delivery header, head,
// payload, zero trailer), built in memory for calling the dispatchers
// directly.
class TestMessage {
public:
    TestMessage(uint32_t id, RtcRoomHandle handle, uint32_t p1, uint32_t p2, uint32_t p3, const void *payload,
                uint32_t payloadLen, uint32_t flags = 0)
    {
        const size_t body = RTC_SERVICE_MSG_HEAD_LEN + payloadLen + RTC_SERVICE_MSG_TRAILER_LEN;
        storage_.assign((sizeof(KAVO_MSG_Recv) + body + 7) / 8, 0);
        auto *recv = reinterpret_cast<KAVO_MSG_Recv *>(storage_.data());
        recv->flags = flags;
        recv->totalLen = static_cast<uint32_t>(body);
        RtcServiceMsgHead *head = RtcServiceMsgFromRecv(recv);
        head->msgId = id;
        head->handle = handle;
        head->param1Type = 1;
        head->param1Size = 4;
        head->param1 = p1;
        head->param2Type = 2;
        head->param2Size = 4;
        head->param2 = p2;
        head->param3Type = 2;
        head->param3Size = 4;
        head->param3 = p3;
        head->payloadType = 4;
        head->payloadLen = payloadLen;
        if (payloadLen != 0) {
            std::memcpy(RtcServiceMsgPayload(head), payload, payloadLen);
        }
    }
    TestMessage(uint32_t id, RtcRoomHandle handle = RTC_ROOM_HANDLE_NONE, uint32_t p1 = 0, uint32_t p2 = 0,
                uint32_t p3 = 0, const std::string &text = std::string())
        : TestMessage(id, handle, p1, p2, p3, text.data(), static_cast<uint32_t>(text.size()))
    {
    }

    void *Recv() { return storage_.data(); }
    const void *Payload() { return RtcServiceMsgPayload(RtcServiceMsgFromRecv(storage_.data())); }

private:
    std::vector<uint64_t> storage_;
};

}  // namespace dodada_test

#endif
