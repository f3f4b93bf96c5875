// Test fixture of the statistics area: the message process on the bus, a
// global configuration, the statistics thread, and a recorder standing in
// for the store routing (every encoded record and upload request).
#ifndef DODADA_TESTS_STATS_STATS_FIXTURE_H
#define DODADA_TESTS_STATS_STATS_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "common/service_bus.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_init_config.h"
#include "service/rtc_config.h"
#include "stats/rtc_stats_delivery.h"
#include "stats/rtc_stats_thread.h"
#include "stats/stats_service.h"

namespace stats_test {

// Hooks installed by the recorder's constructor copy what the statistics code delivers into three
// vectors under one mutex, and a condition variable wakes the test thread waiting for a count.
// Hold and Release use the same mutex and condition to pause the record callback. StatsFixture
// prepares the configuration and the room-handle table before a test, which then calls StartStats
// itself. Tests read copies of the vectors, so they can check them while deliveries go on.
struct Tapped {
    uint32_t type;
    uint32_t param1;
    std::vector<uint8_t> payload;
};

struct Delivered {
    uint32_t trackId;
    uint32_t eventCode;
    std::string json;
};

// Records what the statistics thread delivers; waits are bounded.
class DeliveryRecorder {
public:
    DeliveryRecorder()
    {
        // Value-initialised, so a hook that is not assigned below stays null.
        RtcStatsDeliveryHooks hooks{};
        hooks.onRecord = &DeliveryRecorder::OnRecord;
        hooks.onUpload = &DeliveryRecorder::OnUpload;
        hooks.onMessage = &DeliveryRecorder::OnMessage;
        // The callbacks are static and find their recorder through this pointer, so the object
        // must keep its address while the hooks are set.
        hooks.user = this;
        RtcStatsSetDeliveryHooks(&hooks);
    }
    // Takes the hooks away before the members go. StatsFixture stops the statistics in TearDown,
    // which runs before this destructor.
    ~DeliveryRecorder() { RtcStatsSetDeliveryHooks(nullptr); }
    DeliveryRecorder(const DeliveryRecorder &) = delete;
    DeliveryRecorder &operator=(const DeliveryRecorder &) = delete;

    // True as soon as at least count records have come since the last Clear, so a surplus also
    // passes and 0 returns at once. False means that the limit ran out.
    bool WaitRecords(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return records_.size() >= count; });
    }
    bool WaitUploads(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return uploads_.size() >= count; });
    }
    std::vector<Delivered> Records()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    bool WaitMessages(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    }
    std::vector<Tapped> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // While held, the delivery of a record waits (on the statistics
    // thread) until Release; Entered tells that one is waiting.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    // A record sets the flag whether or not deliveries are held, and nothing resets it, so Hold
    // has to come before the first record to be caught.
    bool WaitEntered(std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return entered_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        cv_.notify_all();
    }
    std::vector<uint32_t> Uploads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploads_;
    }
    // Later waits count from zero again. The hold state is left alone.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
        uploads_.clear();
        messages_.clear();
    }

private:
    static void OnRecord(uint32_t trackId, uint32_t eventCode, const char *json, void *user)
    {
        auto *self = static_cast<DeliveryRecorder *>(user);
        // A unique_lock, because the wait at the end must give up the mutex; otherwise Records and
        // Release would block while a delivery is held.
        std::unique_lock<std::mutex> lock(self->mutex_);
        // Stored before the wait, so a test can already read the record being held. A null text
        // becomes an empty string.
        self->records_.push_back({trackId, eventCode, json != nullptr ? json : ""});
        self->entered_ = true;
        // Wakes WaitRecords and WaitEntered. The wait that follows ends at Release or after 10
        // seconds, so a forgotten Release cannot block this thread for good.
        self->cv_.notify_all();
        (void)self->cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !self->held_; });
    }
    static void OnMessage(uint32_t type, uint32_t param1, const void *payload, uint32_t length, void *user)
    {
        auto *self = static_cast<DeliveryRecorder *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        const auto *bytes = static_cast<const uint8_t *>(payload);
        // Copies length bytes, so the message stays readable after the callback returns; a length
        // of 0 gives an empty vector.
        self->messages_.push_back({type, param1, std::vector<uint8_t>(bytes, bytes + length)});
        self->cv_.notify_all();
    }
    static void OnUpload(uint32_t quick, void *user)
    {
        auto *self = static_cast<DeliveryRecorder *>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->uploads_.push_back(quick);
        self->cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Delivered> records_;
    std::vector<uint32_t> uploads_;
    std::vector<Tapped> messages_;
    bool held_ = false;
    bool entered_ = false;
};

// The bus, a configuration and a room-handle table; the statistics thread
// is started by each test (StartStats) and stopped at the end.
class StatsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(bus_.Started());
        RtcInitConfig init{};
        init.appId = "stats-app";
        ASSERT_EQ(RtcConfigInit(&init), 0U);
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        RtcServiceStatsResetGlobals();
        (void)rtcStatsSetEnable(1);
    }
    void TearDown() override
    {
        (void)rtcStatsUninit();
        (void)rtcStatsSetEnable(1);
        // Clears the handle that EnterNewRoom left current on this thread before the table is
        // taken down.
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
        RtcConfigUnInit();
    }
    // A failed ASSERT returns from this helper only; the calling test goes on.
    void StartStats() { ASSERT_EQ(rtcStatsInit(), 0U); }
    // A new room handle made current on this thread, with its room and user
    // ids; its live context, or null (a test failure).
    RtcRoomHandleCtx *EnterNewRoom(const char *roomId, const char *userId)
    {
        const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(handle, RTC_ROOM_HANDLE_NONE);
        RtcRoomSetThreadLocalHandleNoLog(handle);
        RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(handle);
        EXPECT_NE(ctx, nullptr);
        if (ctx != nullptr) {
            (void)snprintf(ctx->roomCtrlCB.joinInfo.roomId, sizeof(ctx->roomCtrlCB.joinInfo.roomId), "%s", roomId);
            (void)snprintf(ctx->roomCtrlCB.joinInfo.userInfo.userId,
                           sizeof(ctx->roomCtrlCB.joinInfo.userInfo.userId), "%s", userId);
        }
        return ctx;
    }

    // Declared before the recorder, so the bus is destroyed after it.
    dodada_test::ServiceBus bus_;
    DeliveryRecorder delivered_;
};

}  // namespace stats_test

#endif
