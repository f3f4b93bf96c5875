// The request senders of the room service: each prepares the head's
// tracing ids, builds its text, logs it masked, sends it and frees it.
#include <string.h>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_adapter_mask.h"
#include "signalling/rtc_adapter_send.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_conn.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Results of a sender's own failures.
struct SendCodes {
    uint32_t nullParam;
    uint32_t noConn;
    uint32_t noText;
};
constexpr SendCodes kDefaultCodes = {1, 1, 1};
constexpr SendCodes kWatchCodes = {3, 6, 5};

constexpr uint32_t kWatchFailTextLen = 257;

template <typename Record>
RtcServiceEventParam *HeadOf(Record *param)
{
    return param != nullptr ? &param->head : nullptr;
}

void PreSignalSendProc(uint32_t kind, RtcServiceEventParam *head)
{
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    if (hooks->taviGenerate32(head->tracingTraceId, sizeof(head->tracingTraceId)) != 0) {
        RTC_LOG_ERR("RtcTaviGenerate32 failed");
    }
    if (hooks->taviGenerate16(head->tracingSpanId, sizeof(head->tracingSpanId)) != 0) {
        RTC_LOG_ERR("RtcTaviGenerate16 failed");
    }
    if (hooks->taviTraceSendSignal(kind, head) != 0) {
        RTC_LOG_ERR("RtcTaviTraceSendSignal failed");
    }
}

// The common steps of a sender. build makes the text (null on failure);
// log writes the masked log lines and may refuse the send with a non-zero
// result; after runs once the text was handed to the transport.
template <typename Build, typename Log, typename After>
uint32_t SendRequest(uint32_t signalLinkId, RtcServiceEventParam *head, uint32_t extra,
                     const SendCodes &codes, const char *builderName, Build build, Log log,
                     After after)
{
    RTC_LOG_INF("[signal]enter");
    if (head == nullptr) {
        RTC_LOG_ERR("param: %d", 0);
        return codes.nullParam;
    }
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("can not find connInst by signalLinkId %u", signalLinkId);
        return codes.noConn;
    }
    PreSignalSendProc(head->kind, head);
    char *text = build();
    if (text == nullptr) {
        RTC_LOG_ERR("%s failed", builderName);
        return codes.noText;
    }
    uint32_t ret = log(text);
    if (ret != 0) {
        KAVO_FREE(text);
        return ret;
    }
    ret = RtcAdapterSendMsg(conn, text, (uint32_t)strlen(text) + 1U, head->requestId, head->kind, extra);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterSendMsg fail");
    }
    after(conn, text, ret);
    KAVO_FREE(text);
    return ret;
}

uint32_t PlainLog(uint32_t kind, const char *text)
{
    RtcAdapterPrintSignalSendContent(kind, text);
    return 0;
}

void NoAfter(RtcConnectInst *, const char *, uint32_t)
{
}

template <typename Build>
uint32_t SendSimple(uint32_t signalLinkId, RtcServiceEventParam *head, uint32_t extra,
                    const char *builderName, Build build)
{
    uint32_t kind = head != nullptr ? head->kind : 0;
    return SendRequest(
        signalLinkId, head, extra, kDefaultCodes, builderName, build,
        [kind](const char *text) { return PlainLog(kind, text); }, NoAfter);
}

// The publish requests: no tracing ids; logged whole at info level except
// for the target URLs, which may carry stream keys.
template <typename Build>
uint32_t SendPublish(uint32_t signalLinkId, RtcServiceEventParam *head, const void *config,
                     const char *senderName, const char *builderName, Build build)
{
    if (head == nullptr || config == nullptr) {
        RTC_LOG_ERR("param is null");
        return 1;
    }
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("Can not find connInst by signalLinkId %u", signalLinkId);
        return 1;
    }
    char *text = build();
    if (text == nullptr) {
        RTC_LOG_ERR("%s failed", builderName);
        return 1;
    }
    char *masked = RtcAdapterMaskMemberLine(text, "\"urls\":");
    if (masked != nullptr) {
        RTC_LOG_INF("%s:%s", senderName, masked);
        KAVO_FREE(masked);
    }
    uint32_t ret =
        RtcAdapterSendMsg(conn, text, (uint32_t)strlen(text) + 1U, head->requestId, head->kind, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterSendMsg fail");
    }
    KAVO_FREE(text);
    return ret;
}

}  // namespace

extern "C" {

uint32_t RtcAdapterJoin(uint32_t signalLinkId, RtcAdaptJoinParam *param)
{
    RtcServiceEventParam *head = HeadOf(param);
    return SendRequest(
        signalLinkId, head, 0, kDefaultCodes, "RtcAdapterJsonJoin",
        [param]() { return RtcAdapterGetHooks()->jsonJoin(param); },
        [](const char *text) -> uint32_t {
            char *masked = nullptr;
            uint32_t ret = RtcAdapterMaskJoinText(text, &masked);
            if (ret != 0) {
                return ret;
            }
            RtcAdapterPrintSignalSendContent(RTC_SIGNAL_JOIN_ROOM, masked);
            KAVO_FREE(masked);
            return 0;
        },
        [head](RtcConnectInst *conn, const char *, uint32_t) {
            // Later reconnections of this connection present the join's
            // trace id.
            if (strncpy_s(conn->loginInfo.traceId, sizeof(conn->loginInfo.traceId), head->traceId,
                          sizeof(conn->loginInfo.traceId) - 1U) != 0) {
                RTC_LOG_ERR("RtcAdapterJoin sessionId strcpy_s fail");
            }
        });
}

uint32_t RtcAdapterReNego(uint32_t signalLinkId, RtcAdaptReNegoParam *param)
{
    return SendRequest(
        signalLinkId, HeadOf(param), 0, kDefaultCodes, "RtcAdapterJsonReNego",
        [param]() { return RtcAdapterGetHooks()->jsonReNego(param); },
        [](const char *text) -> uint32_t {
            char *masked = RtcAdapterMaskMemberLine(text, "\"authorization\":");
            if (masked != nullptr) {
                RTC_LOG_DBG("content : %s", masked);
                KAVO_FREE(masked);
            }
            return 0;
        },
        NoAfter);
}

uint32_t RtcAdapterUpdate(uint32_t signalLinkId, RtcServiceEventParam *param)
{
    return SendSimple(signalLinkId, param, 0, "RtcAdapterJsonUpdate",
                      [param]() { return RtcAdapterGetHooks()->jsonUpdate(param); });
}

uint32_t RtcAdapterBye(uint32_t signalLinkId, RtcServiceEventParam *param)
{
    return SendSimple(signalLinkId, param, 0, "RtcAdapterJsonEvent",
                      [param]() { return RtcAdapterGetHooks()->jsonEvent(param); });
}

uint32_t RtcAdapterExitRoom(uint32_t signalLinkId, RtcServiceEventParam *param)
{
    return SendSimple(signalLinkId, param, 0, "RtcAdapterJsonEvent",
                      [param]() { return RtcAdapterGetHooks()->jsonEvent(param); });
}

uint32_t RtcAdapterGetUserInfo(uint32_t signalLinkId, RtcServiceEventParam *param)
{
    return SendSimple(signalLinkId, param, 0, "RtcAdapterJsonGetUserInfo",
                      [param]() { return RtcAdapterGetHooks()->jsonGetUserInfo(param); });
}

uint32_t RtcAdapterResponse(uint32_t signalLinkId, RtcAdaptResponseParam *param)
{
    // The record's result goes with the statistics of the reply.
    uint32_t result = param != nullptr ? static_cast<uint32_t>(param->result) : 0U;
    return SendSimple(signalLinkId, HeadOf(param), result, "RtcAdapterJsonResponse",
                      [param]() { return RtcAdapterGetHooks()->jsonResponse(param); });
}

uint32_t RtcAdapterAppData(uint32_t signalLinkId, RtcAdaptContentParam *param)
{
    return SendSimple(signalLinkId, HeadOf(param), 0, "RtcAdapterJsonAppData",
                      [param]() { return RtcAdapterGetHooks()->jsonAppData(param); });
}

uint32_t RtcAdapteAux(uint32_t signalLinkId, RtcAdaptContentParam *param)
{
    return SendSimple(signalLinkId, HeadOf(param), 0, "RtcAdapterJsonAux",
                      [param]() { return RtcAdapterGetHooks()->jsonAux(param); });
}

uint32_t RtcAdapterAppSet(uint32_t signalLinkId, RtcAdaptContentParam *param)
{
    return SendSimple(signalLinkId, HeadOf(param), 0, "RtcAdapterJsonAppSet",
                      [param]() { return RtcAdapterGetHooks()->jsonAppSet(param); });
}

uint32_t RtcAdapterAudioPolicy(uint32_t signalLinkId, RtcAdaptAudioPolicyParam *param)
{
    return SendSimple(signalLinkId, HeadOf(param), 0, "RtcAdapterJsonAudioPolicy",
                      [param]() { return RtcAdapterGetHooks()->jsonAudioPolicy(param); });
}

uint32_t RtcAdapterWatch(uint32_t signalLinkId, RtcAdaptWatchParam *param)
{
    RtcServiceEventParam *head = HeadOf(param);
    uint32_t kind = head != nullptr ? head->kind : 0;
    return SendRequest(
        signalLinkId, head, 0, kWatchCodes, "RtcAdapterJsonWatch",
        [param]() { return RtcAdapterGetHooks()->jsonWatch(param); },
        [kind](const char *text) { return PlainLog(kind, text); }, NoAfter);
}

uint32_t RtcAdapterBatchWatch(uint32_t signalLinkId, RtcAdaptWatchParam *param, const char *streams)
{
    RtcServiceEventParam *head = HeadOf(param);
    uint32_t kind = head != nullptr ? head->kind : 0;
    return SendRequest(
        signalLinkId, head, 0, kDefaultCodes, "RtcAdapterJsonBatchWatch",
        [param, streams]() { return RtcAdapterGetHooks()->jsonBatchWatch(param, streams); },
        [kind](const char *text) { return PlainLog(kind, text); },
        [head](RtcConnectInst *, const char *, uint32_t ret) {
            if (ret == 0) {
                return;
            }
            char failText[kWatchFailTextLen] = {0};
            if (sprintf_s(failText, sizeof(failText), "send watch signal failed, errno:0x%x", ret) < 0) {
                RTC_LOG_ERR("RTC_INFOLOG_SPRINT_FAIL ret = %d", -1);
            }
            (void)RtcAdapterGetHooks()->trackWatch(1, head->requestId, 1, failText);
        });
}

uint32_t RtcAdapterMediaStatus(uint32_t signalLinkId, RtcAdaptMediaStatusParam *param,
                               const MediaCtrlCbBlock *block)
{
    if (param != nullptr && block == nullptr) {
        RTC_LOG_ERR("media control block is null");
        return 1;
    }
    // The stream lists of the changed media, from the room's control block.
    RtcAdaptVideoStreamInfo video[MEDIA_CTRL_UP_STREAMS];
    RtcAdaptAudioStreamInfo audio;
    uint32_t videoCount = 0;
    uint32_t audioCount = 0;
    (void)memset_s(video, sizeof(video), 0, sizeof(video));
    (void)memset_s(&audio, sizeof(audio), 0, sizeof(audio));
    if (param != nullptr) {
        uint32_t mute = param->mediaStatus != RTC_ADAPT_MEDIA_STATUS_ON ? 1U : 0U;
        switch (param->mediaType) {
            case RTC_ADAPT_MEDIA_VIDEO: {
                // The video streams the client publishes.
                const MediaCtrlUpStreamCaps &caps = block->upStreamCaps;
                const uint32_t count = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
                for (uint32_t i = 0; i < count; ++i) {
                    const MediaCtrlUpStreamCap &slot = caps.entries[i];
                    RtcAdaptVideoStreamInfo &entry = video[videoCount++];
                    entry.ssrc = slot.ssrc;
                    entry.width = slot.width;
                    entry.height = slot.height;
                    entry.fps = slot.fps;
                    entry.maxFs = slot.maxFs;
                    entry.maxMbps = slot.maxMbps;
                    entry.minMbps = slot.minMbps;
                    entry.mute = mute;
                }
                break;
            }
            case RTC_ADAPT_MEDIA_AUX:
                video[0].ssrc = block->auxUpStream.ssrc;
                video[0].width = block->auxUpStream.width;
                video[0].height = block->auxUpStream.height;
                video[0].maxMbps = block->auxUpStream.maxMbps;
                video[0].minMbps = 0;
                video[0].fps = -1;
                video[0].maxFs = -1;
                video[0].mute = mute;
                videoCount = 1;
                break;
            case RTC_ADAPT_MEDIA_AUDIO:
                audio.ssrc = block->negotiated.audio.sendSsrcBegin;
                audio.mute = (param->streamStatus == RTC_ADAPT_MEDIA_STATUS_OFF ||
                              param->mediaStatus == RTC_ADAPT_MEDIA_STATUS_OFF)
                                 ? 1U
                                 : 0U;
                audio.bgMusic = 0;
                audioCount = 1;
                break;
            case RTC_ADAPT_MEDIA_SHARED_SOUND:
                audio.ssrc = block->negotiated.audio.sendSsrcBegin;
                audio.mute = mute;
                audio.bgMusic = 1;
                audioCount = 1;
                break;
            default:
                break;
        }
    }
    RtcServiceEventParam *head = param != nullptr ? &param->head : nullptr;
    uint32_t kind = head != nullptr ? head->kind : 0;
    return SendRequest(
        signalLinkId, head, 0, kDefaultCodes, "RtcAdapterJsonMediaStatus",
        [&]() {
            return RtcAdapterGetHooks()->jsonMediaStatus(head, videoCount != 0 ? video : nullptr,
                                                         videoCount, audioCount != 0 ? &audio : nullptr,
                                                         audioCount);
        },
        [kind](const char *text) { return PlainLog(kind, text); }, NoAfter);
}

uint32_t RtcAdapterStartRtmp(uint32_t signalLinkId, const MediaCtrlCbBlock *block,
                             RtcServiceEventParam *head, const RTCRtmpConfig *config)
{
    return SendPublish(signalLinkId, head, config, "RtcAdapterStartRtmp", "RtcAdapterJsonStartRtmp",
                       [head, block, config]() {
                           return RtcAdapterGetHooks()->jsonStartRtmp(head, block, config);
                       });
}

uint32_t RtcAdapterUpdateRtmp(uint32_t signalLinkId, const MediaCtrlCbBlock *block,
                              RtcServiceEventParam *head, const RTCRtmpConfig *config)
{
    return SendPublish(signalLinkId, head, config, "RtcAdapterUpdateRtmp", "RtcAdapterJsonUpdateRtmp",
                       [head, block, config]() {
                           return RtcAdapterGetHooks()->jsonUpdateRtmp(head, block, config);
                       });
}

uint32_t RtcAdapterStopRtmp(uint32_t signalLinkId, RtcServiceEventParam *head,
                            const RTCRtmpConfig *config)
{
    return SendPublish(signalLinkId, head, config, "RtcAdapterStopRtmp", "RtcAdapterJsonStopRtmp",
                       [head, config]() { return RtcAdapterGetHooks()->jsonStopRtmp(head, config); });
}

}  // extern "C"
