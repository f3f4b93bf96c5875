// The post of statistics messages (any thread) and the names of their
// types.
#include "stats/rtc_stats_msg.h"

#include <string.h>

#include <mutex>

#include "control_base/rtc_error_code.h"
#include "stats/rtc_stats_thread.h"
#include "support/kavo_errno.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kParam1Tag = 1;
constexpr uint32_t kParam2Tag = 2;
constexpr uint32_t kParam3Tag = 2;
constexpr uint32_t kPayloadTag = 4;
constexpr uint32_t kParamLen = 4;
constexpr uint32_t kErrTextLen = 128;
constexpr uint32_t kUnknownNameLen = 100;

struct MsgName {
    uint32_t id;
    const char *name;
};

// The ids double as slots of the table that RtcStatsMsgStrInit allocates with one slot per row, so
// they must stay dense from 0: five rows give slots 0 to 4. A new type numbered past the row count
// would be written outside that table.
constexpr MsgName kMsgNames[] = {
    {RTC_STATS_MSG_BEGIN, "RTC_STATS_MSG_BEGIN"},
    {RTC_STATS_MSG_ADD_TRACK, "RTC_STATS_MSG_ADD_TRACK"},
    {RTC_STATS_MSG_UPLOAD_TRACK, "RTC_STATS_MSG_UPLOAD_TRACK"},
    {RTC_STATS_MSG_QUICK_UPLOAD_TRACK, "RTC_STATS_MSG_QUICK_UPLOAD_TRACK"},
    {RTC_STATS_MSG_END, "RTC_STATS_MSG_END"},
};
constexpr uint32_t kMsgNameCount = sizeof(kMsgNames) / sizeof(kMsgNames[0]);

// Guards the table pointer and the writing of g_unknownName; a caller reads the returned text
// after the lock is released.
std::mutex g_namesLock;
const char **g_names = nullptr;
char g_unknownName[kUnknownNameLen];

}  // namespace

extern "C" {

// Builds header and payload in one zeroed block, which is wiped and freed once the bus call
// returns, whatever the outcome, so nothing may keep msg past the send. RtcStatsMsgAsynSend goes
// through the shutdown gate first; a direct call here does not.
uint32_t RtcStatsAsynSend(uint32_t type, uint32_t reserved, int32_t param1, int32_t param2, int32_t param3,
                          const void *payload, uint32_t length, const char *dstApp, uint32_t dstMid,
                          const char *srcApp, uint32_t srcMid, uint32_t mode)
{
    // Tested before the addition below, where a huge length would wrap: 0xFFFFFFFF + 60 gives 59.
    // The largest accepted payload, 8132, makes exactly 8192 bytes.
    if (length > RTC_STATS_MSG_MAX_PAYLOAD) {
        RTC_LOG_ERR("msg size err(%u too large)", length + RTC_STATS_MSG_HEAD_SIZE);
        return RTC_STATS_ERR_TOO_LARGE;
    }
    const uint32_t size = length + RTC_STATS_MSG_HEAD_SIZE;
    auto *msg = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(size));
    if (msg == nullptr) {
        RTC_LOG_ERR("malloc failed %u", size);
        RtcClientErrCodeMsgNotify(RTC_STATS_ERR_NO_MEMORY);
        return RTC_STATS_ERR_NO_MEMORY;
    }
    RtcStatsMsgHead head{};
    head.type = type;
    head.reserved[2] = reserved;
    head.param1Tag = kParam1Tag;
    head.param1Len = kParamLen;
    // The cast keeps the bits of a negative value: -1 travels as 0xFFFFFFFF.
    head.param1 = static_cast<uint32_t>(param1);
    head.param2Tag = kParam2Tag;
    head.param2Len = kParamLen;
    head.param2 = static_cast<uint32_t>(param2);
    head.param3Tag = kParam3Tag;
    head.param3Len = kParamLen;
    head.param3 = static_cast<uint32_t>(param3);
    head.payloadTag = kPayloadTag;
    head.payloadLen = length;
    (void)memcpy_s(msg, size, &head, sizeof(head));
    // A message without payload skips the copy, so payload may be null when length is 0.
    if (length != 0 && memcpy_s(msg + RTC_STATS_MSG_HEAD_SIZE, length, payload, length) != 0) {
        RTC_LOG_ERR("memcpy_s fail");
    }
    // The bus takes the source address before the destination, the reverse of this function's own
    // parameters.
    const uint32_t ret = KAVO_MSG_AsynSend(msg, size, srcApp, srcMid, dstApp, dstMid, mode);
    if (ret != KAVO_MSG_OK) {
        // Fetched first, before the formatting and logging below can change the errno.
        const int err = KAVO_GetErrno();
        char errText[kErrTextLen] = {0};
        KAVO_StrError(errText, sizeof(errText), err);
        // The statistics thread stopped already (it stops with the service,
        // possibly before the last posts, and the stop's own end message
        // can meet a thread that left on the message before it): the
        // message is dropped.
        RTC_LOG(ret == KAVO_MSG_ERR_NOT_REGISTERED || ret == KAVO_MSG_ERR_NO_DEST ? RTC_LOG_WARNING : RTC_LOG_ERROR,
                "uiRet : %08x, system errno is %d: %s", ret, err, errText);
    }
    (void)memset_s(msg, size, 0, size);
    KAVO_FREE(msg);
    return ret;
}

// The length is tested ahead of rtcStatsPostEnter, so an oversized message never enters the gate.
// rtcStatsPostLeave runs only where the enter was let through, once the send has returned, and the
// two calls must stay paired.
uint32_t RtcStatsMsgAsynSend(uint32_t type, int32_t param1, int32_t param2, int32_t param3, const void *payload,
                             uint32_t length)
{
    uint32_t ret = RTC_STATS_ERR_TOO_LARGE;
    if (length > RTC_STATS_MSG_MAX_PAYLOAD) {
        RTC_LOG_ERR("msg size err(%u too large)", length + RTC_STATS_MSG_HEAD_SIZE);
    } else if (rtcStatsPostEnter() != 0) {
        // A post is only let through while the statistics thread takes
        // messages, so that nothing a record owns can be left in a queue
        // that the shutdown has already drained.
        ret = RtcStatsAsynSend(type, 0, param1, param2, param3, payload, length, RTC_STATS_APP_NAME,
                               RTC_STATS_APP_MID, RTC_STATS_APP_NAME, RTC_STATS_APP_MID, RTC_STATS_SEND_MODE);
        rtcStatsPostLeave();
    } else {
        ret = KAVO_MSG_ERR_NO_APP;
    }
    if (ret != 0) {
        RTC_LOG_ERR("AsynSend MSG:%x failed! uiRet:%x", type, ret);
    }
    return ret;
}

uint32_t RtcStatsMsgStrInit(void)
{
    std::lock_guard<std::mutex> lock(g_namesLock);
    if (g_names != nullptr) {
        return 0;
    }
    auto **names = static_cast<const char **>(KAVO_MALLOC_ZERO(sizeof(const char *) * kMsgNameCount));
    if (names == nullptr) {
        RTC_LOG_ERR("malloc msg names failed");
        return 1;
    }
    for (const MsgName &entry : kMsgNames) {
        names[entry.id] = entry.name;
    }
    g_names = names;
    return 0;
}

void RtcStatsMsgStrUninit(void)
{
    std::lock_guard<std::mutex> lock(g_namesLock);
    // Only the pointer array is freed; the names are string literals, so texts handed out earlier
    // stay valid.
    KAVO_FREE(g_names);
    g_names = nullptr;
}

const char *RtcStatsMsgGetString(uint32_t id)
{
    std::lock_guard<std::mutex> lock(g_namesLock);
    // The range test comes before the index, as g_names has slots 0 to 4 only.
    if (g_names != nullptr && id < kMsgNameCount && g_names[id] != nullptr) {
        return g_names[id];
    }
    (void)sprintf_s(g_unknownName, sizeof(g_unknownName), "<unknown_msg>: id:%u", id);
    return g_unknownName;
}

}  // extern "C"
