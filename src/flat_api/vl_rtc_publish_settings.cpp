// Flat functions of the relaying to live-streaming addresses (publish
// stream with a transcoding layout), the network proxy and the statistics
// interval.
#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_net_proxy_config.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_mixing_proxy_hooks.h"
#include "service/rtc_service_lifecycle.h"
#include "signalling/rtc_sig_msg.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

// These checks tie the RTCRtmpConfig arrays to the limits that CheckTransCoding and
// VL_RTC_StartPublishStream_Real test. A count that passes those tests therefore stays inside the
// arrays, and changing a limit without its array stops the build.
static_assert(sizeof(RTCRtmpConfig::taskId) == 64, "task id field");
static_assert(sizeof(RTCRtmpConfig::urls[0]) == RTC_PUBLISH_URL_LEN, "publish address field");
static_assert(sizeof(RTCRtmpConfig::urls) / sizeof(RTCRtmpConfig::urls[0]) == RTC_PUBLISH_MAX_URLS, "addresses");
static_assert(sizeof(RTCRtmpUserInfo::userId) == RTC_TRANSCODING_USER_ID_LEN, "layout user id field");
static_assert(sizeof(RTCRtmpConfig::users) / sizeof(RTCRtmpConfig::users[0]) == RTC_TRANSCODING_MAX_USERS,
              "layout users");

namespace {

using namespace rtc_api;

// Which parts of the publish configuration a message carries.
enum class RtmpParts { kTaskOnly, kTranscoding, kUrlsAndTranscoding };

// A bounded copy of a fixed text field that may lack its terminator: the
// source is read no further than its field.
int CopyField(char *dest, size_t destMax, const char *field, size_t fieldLen)
{
    // strnlen stops at the field's end, so a missing terminator is no problem for the read.
    // strncpy_s then needs room for the text and a terminator: a 64-byte field filled to its last
    // byte gives length 64, which a 64-byte destination refuses with a nonzero result instead of
    // cutting the text short.
    return strncpy_s(dest, destMax, field, strnlen(field, fieldLen));
}

}  // namespace

extern "C" {

// ---- Publish stream ----

// Copies the layout users and the nine output values of transCoding.
static void VL_RTC_SetRtmpConfig(RTCRtmpConfig *config, const RtcTransCodingConfig *transCoding)
{
    // The loop relies on CheckTransCoding having limited userCount to RTC_TRANSCODING_MAX_USERS,
    // which equals the length of config->users. Entries past the count keep the zeros from the
    // allocation.
    for (uint32_t i = 0; i < transCoding->userCount; ++i) {
        const RtcTransCodingUser &from = transCoding->users[i];
        RTCRtmpUserInfo &to = config->users[i];
        // A failed copy is logged and the loop goes on, so every later user keeps the same index
        // in both lists.
        if (CopyField(to.userId, sizeof(to.userId), from.userId, sizeof(from.userId)) != 0) {
            RTC_LOG_WARN("Failed to copy the userId ID");
        }
        to.mainVideo = static_cast<int32_t>(from.main);
        to.auxVideo = static_cast<int32_t>(from.slides);
        to.desktopVideo = static_cast<int32_t>(from.desktop);
        to.audio = static_cast<int32_t>(from.audio);
    }
    // The count was limited before this point, so the change to a signed type cannot turn it
    // negative.
    config->userCount = static_cast<int32_t>(transCoding->userCount);
    config->width = transCoding->width;
    config->height = transCoding->height;
    config->videoBitrate = transCoding->videoBitrate;
    config->videoFramerate = transCoding->videoFramerate;
    config->videoGop = transCoding->videoGop;
    config->audioSampleRate = transCoding->audioSampleRate;
    config->audioBitrate = transCoding->audioBitrate;
    config->audioChannels = transCoding->audioChannels;
    config->tmplate = transCoding->tmplate;
}

// Builds the publish configuration of one of the three messages, posts it
// and frees it. The arguments a message carries have been checked.
static uint32_t PostRtmpConfig(uint32_t msgId, RtmpParts parts, const char *taskId, const RtcPublishStreamUrls *urls,
                               const RtcTransCodingConfig *transCoding)
{
    // The memory must start zeroed because each message fills only its own parts. A stop message,
    // for example, sets the task id alone and sends urlCount and userCount as 0.
    auto *config = static_cast<RTCRtmpConfig *>(KAVO_MALLOC_ZERO(sizeof(RTCRtmpConfig)));
    if (config == nullptr) {
        RTC_LOG_ERR("Failed to malloc RTCRtmpConfig");
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    // taskId is a plain terminated string from the caller and not a fixed field, so it has no
    // field length to pass to CopyField. The 64-byte destination holds up to 63 characters and the
    // terminator.
    if (strcpy_s(config->taskId, sizeof(config->taskId), taskId) != 0) {
        RTC_LOG_WARN("Failed to copy the task ID");
    }
    // urls is null for the update and stop messages, so it may be read only under this condition.
    if (parts == RtmpParts::kUrlsAndTranscoding) {
        for (uint32_t i = 0; i < urls->urlCount; ++i) {
            if (CopyField(config->urls[i], sizeof(config->urls[i]), urls->urls[i], sizeof(urls->urls[i])) != 0) {
                RTC_LOG_WARN("Failed to copy the url, index: %u", i);
            }
        }
        config->urlCount = static_cast<int32_t>(urls->urlCount);
    }
    // The stop message passes a null transCoding, which the layout copy would dereference.
    if (parts != RtmpParts::kTaskOnly) {
        VL_RTC_SetRtmpConfig(config, transCoding);
    }
    // The whole record is sent at its full size whichever parts were filled. The result is kept in
    // a local because the record is freed on success and failure alike before returning.
    const uint32_t ret = RtcServiceMsgAsynSend(msgId, 0, 0, 0, config, sizeof(*config));
    KAVO_FREE(config);
    return ret;
}

// Tests for null only. The length of the id is first met in PostRtmpConfig, where it is copied.
static uint32_t CheckTaskId(const char *taskId)
{
    if (taskId == nullptr) {
        RTC_LOG_ERR("invalid param, taskId is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

static uint32_t CheckTransCoding(const RtcTransCodingConfig *transCoding)
{
    if (transCoding == nullptr) {
        RTC_LOG_ERR("invalid param, transCoding is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // A count equal to the limit passes, and so does 0, which yields a layout without users. This
    // check must come before VL_RTC_SetRtmpConfig, which uses the count as its loop bound.
    if (transCoding->userCount > RTC_TRANSCODING_MAX_USERS) {
        RTC_LOG_ERR("invalid param, userCount: %u", transCoding->userCount);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

// The arguments are checked in the order task id, addresses, layout, and the first failure decides
// the result. Nothing is allocated or posted until all of them have passed.
static uint32_t VL_RTC_StartPublishStream_Real(const char *taskId, const RtcPublishStreamUrls *urls,
                                               const RtcTransCodingConfig *transCoding)
{
    uint32_t ret = CheckTaskId(taskId);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    if (urls == nullptr) {
        RTC_LOG_ERR("invalid param, urls is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The count bounds the copy loop in PostRtmpConfig, so it has to be limited here. Zero
    // addresses are accepted.
    if (urls->urlCount > RTC_PUBLISH_MAX_URLS) {
        RTC_LOG_ERR("invalid param, urlCount: %u", urls->urlCount);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    ret = CheckTransCoding(transCoding);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    return PostRtmpConfig(RTC_SERVICE_MSG_START_PUBLISH_STREAM, RtmpParts::kUrlsAndTranscoding, taskId, urls,
                          transCoding);
}

uint32_t VL_RTC_StartPublishStream(const char *taskId, const RtcPublishStreamUrls *urls,
                                   const RtcTransCodingConfig *transCoding)
{
    return VL_RTC_StartPublishStream_Real(taskId, urls, transCoding);
}

static uint32_t VL_RTC_UpdateTransCoding_Real(const char *taskId, const RtcTransCodingConfig *transCoding)
{
    uint32_t ret = CheckTaskId(taskId);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    ret = CheckTransCoding(transCoding);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    // The null urls argument is allowed because kTranscoding skips the address part, so the
    // message goes out with urlCount 0.
    return PostRtmpConfig(RTC_SERVICE_MSG_UPDATE_TRANSCODING, RtmpParts::kTranscoding, taskId, nullptr, transCoding);
}

uint32_t VL_RTC_UpdateTransCoding(const char *taskId, const RtcTransCodingConfig *transCoding)
{
    return VL_RTC_UpdateTransCoding_Real(taskId, transCoding);
}

static uint32_t VL_RTC_StopPublishStream_Real(const char *taskId)
{
    const uint32_t ret = CheckTaskId(taskId);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    // With kTaskOnly neither the addresses nor the layout are read, so both may be null.
    return PostRtmpConfig(RTC_SERVICE_MSG_STOP_PUBLISH_STREAM, RtmpParts::kTaskOnly, taskId, nullptr, nullptr);
}

uint32_t VL_RTC_StopPublishStream(const char *taskId)
{
    return VL_RTC_StopPublishStream_Real(taskId);
}

// ---- Network proxy ----

// Copies the record into the process-wide settings and tells media control
// whether the media sockets use the proxy. The signalling links take the
// settings (the record's type switches them) at the service's start and
// at every join or rejoin. Every text is copied and checked before
// anything is stored: a refused record leaves the settings as they were.
static uint32_t VL_RTC_SetNetProxy_Real(uint32_t enable, const RtcNetProxyConfig *proxyConfig)
{
    // The record is required whatever enable says, so a call that turns the proxy off must pass
    // one too.
    if (proxyConfig == nullptr) {
        RTC_LOG_ERR("invalid param, proxyConfig is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcNetProxyConfig staged{};
    uint32_t ret = RTC_ERR_CODE_SUCCESS;
    // The copies form one chain instead of returning early, so a failure at any text still reaches
    // the wipe below. The first text that does not fit ends the chain and nothing is stored.
    if (CopyField(staged.addr, sizeof(staged.addr), proxyConfig->addr, sizeof(proxyConfig->addr)) != 0) {
        RTC_LOG_ERR("addr strcpy_s fail");
        ret = RTC_ERR_CODE_PARAM_ERROR;
    } else if (CopyField(staged.name, sizeof(staged.name), proxyConfig->name, sizeof(proxyConfig->name)) != 0) {
        RTC_LOG_ERR("name strcpy_s fail");
        ret = RTC_ERR_CODE_PARAM_ERROR;
    } else if (CopyField(staged.pwd, sizeof(staged.pwd), proxyConfig->pwd, sizeof(proxyConfig->pwd)) != 0) {
        RTC_LOG_ERR("pwd strcpy_s fail");
        ret = RTC_ERR_CODE_PARAM_ERROR;
    } else {
        // Type and port are taken over as given, with no range check here.
        staged.type = proxyConfig->type;
        staged.port = proxyConfig->port;
        RtcServiceStoreNetProxyConfig(&staged);
    }
    // The password does not stay behind on the stack.
    (void)memset_s(&staged, sizeof(staged), 0, sizeof(staged));
    // This test has to follow the wipe, since returning earlier would skip it.
    if (ret != RTC_ERR_CODE_SUCCESS) {
        return ret;
    }
    // Reached only after the record was stored, so a refused record changes neither the settings
    // nor this switch.
    RtcApiHookSetNeedProxy(enable);
    RTC_LOG_INF("VL_RTC_SetNetProxy_Real interface called, enable:%d", static_cast<int32_t>(enable));
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_SetNetProxy(uint32_t enable, const RtcNetProxyConfig *proxyConfig)
{
    // The trace arguments take the record through Addr instead of listing its fields, so the name
    // and password are not passed on as values.
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable), "proxyConfig", Addr(proxyConfig)); },
        [&] { return VL_RTC_SetNetProxy_Real(enable, proxyConfig); });
}

// ---- Statistics ----

static uint32_t VL_RTC_SetStatsInterval_Real(uint32_t interval)
{
    RTC_LOG_INF("VL_RTC_SetStatsInterval_Real interface called, interval:%u", interval);
    // The interval travels in the first value slot without a payload, and no range is applied to
    // it here.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_STATS_INTERVAL, interval, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetStatsInterval(uint32_t interval)
{
    return RtcApiCall(
        __func__, [&] { return Struct("interval", Num(interval)); },
        [&] { return VL_RTC_SetStatsInterval_Real(interval); });
}

}  // extern "C"
