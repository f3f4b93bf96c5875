// Test fixture of the device and local-media handlers: the joined-room
// fixture with the global configuration, a service main thread that runs
// the real message dispatch (so synchronous requests take their real
// road), media control's events routed to the service's handlers on the
// thread that raises them (as in the service), and a recorder of the
// media-state signals sent to the room.
#ifndef DODADA_TESTS_MEDIA_FEATURE_DEVICE_FIXTURE_H
#define DODADA_TESTS_MEDIA_FEATURE_DEVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "dodada/rtc_error.h"
#include "joined_room_fixture.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_feature/rtc_feature_handlers.h"
#include "room/rtc_room_neighbours.h"
#include "service/rtc_config.h"
#include "service/rtc_media_cfg.h"
#include "service/rtc_service_dispatch.h"
#include "service/rtc_service_entry.h"
#include "stats/stats_service.h"

namespace media_feature_test {

// The media-state signals (media kind, action) in the order sent.
struct SignalLog {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    uint32_t result = 0;
};

inline SignalLog &Signals()
{
    static SignalLog log;
    return log;
}

inline uint32_t RecordSignal(uint32_t kind, uint32_t action)
{
    std::lock_guard<std::mutex> lock(Signals().mutex);
    Signals().sent.emplace_back(kind, action);
    return Signals().result;
}

class DeviceFeatureTest : public MixingFeatureTest {
protected:
    // joined: a joined room with its media control block; else no room.
    void PrepareDevices(bool joined)
    {
        Prepare(joined);
        RtcInitConfig config {};
        config.appId = "device-test";
        ASSERT_EQ(RtcConfigInit(&config), RTC_ERR_CODE_SUCCESS);
        MediaCtrlConfigReset();
        RtcMediaConfigReset();
        // No statistics thread runs here: tracking is off unless a test
        // starts one (a record's failed post would be some handlers'
        // result).
        (void)rtcStatsSetEnable(0);
        (void)RtcServiceClearDeviceInfo();
        ClearSignals();
        RtcRoomNeighbours neighbours {};
        neighbours.RtcServiceSendMediaStateSignal = RecordSignal;
        RtcRoomSetNeighbours(&neighbours);
        // Media control's events reach the service's event routing.
        MediaCtrlSetServiceNotifyCallback(&RtcServiceProcessMediaCtrlNotify);
        bus_.SetMainHandler([](void *recv) {
            const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(recv);
            RtcServiceMsgRowFunc row = RtcServiceFindMsgRow(head->msgId);
            if (row != nullptr) {
                (void)row(recv, head);
            }
        });
        if (joined) {
            room_->Block()->isAudioSending = 1;
            room_->Block()->isVideoSending = 1;
        }
    }
    void TearDown() override
    {
        bus_.SetMainHandler(nullptr);
        MediaCtrlSetServiceNotifyCallback(nullptr);
        RtcRoomSetNeighbours(nullptr);
        (void)RtcServiceClearDeviceInfo();
        (void)rtcStatsSetEnable(1);
        RtcConfigUnInit();
        MixingFeatureTest::TearDown();
    }

    void ClearSignals()
    {
        std::lock_guard<std::mutex> lock(Signals().mutex);
        Signals().sent.clear();
        Signals().result = 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> SentSignals()
    {
        std::lock_guard<std::mutex> lock(Signals().mutex);
        return Signals().sent;
    }

    // A synchronous request handled on the service main thread; reply holds
    // the result and the three values.
    uint32_t Ask(uint32_t msgId, uint32_t p1, uint32_t p2, const void *payload, uint32_t payloadLen,
                 uint32_t (&reply)[4], void *out = nullptr, uint32_t outLen = 0)
    {
        uint32_t length = outLen;
        return RtcServiceMsgSynSend(msgId, p1, p2, 0, payload, payloadLen, reply, out,
                                    out == nullptr ? nullptr : &length);
    }
    // Selects a device as the application does; the reply's result.
    uint32_t SelectDevice(uint32_t type, const std::string &deviceId)
    {
        uint32_t reply[4] = {};
        return Ask(RTC_SERVICE_MSG_SET_DEVICE, type, 0, deviceId.c_str(),
                   static_cast<uint32_t>(deviceId.size() + 1), reply);
    }
};

}  // namespace media_feature_test

#endif
