// What the signalling fuzz targets share: a live signalling connection whose
// room-service callback reads every record it is given within the bounds the
// record states (and aborts on a record that states more than it holds), the
// adapter's neighbours that would reach the statistics and the log replaced
// by ones that do nothing, and a pending request named by a text's request
// id, so that the answer paths of every kind run.
#ifndef DODADA_TESTS_FUZZ_SIG_FUZZ_COMMON_H
#define DODADA_TESTS_FUZZ_SIG_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_signal_request.h"
#include "support/rtc_json.h"

namespace sig_fuzz {

inline volatile uint32_t g_sink = 0;

inline void Touch(const void *data, size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += bytes[i];
    }
    g_sink = g_sink + sum;
}

inline uint32_t ReadRecord(uint32_t category, uint32_t, uint32_t kind, const void *data, uint32_t length)
{
    if (data == nullptr) {
        return 0;
    }
    Touch(data, length);
    if (category != RTC_ADAPT_CATEGORY_RECV) {
        return 0;
    }
    if (kind >= RTC_SIGNAL_DISCONNECT_NOTIFY && kind <= RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY) {
        const auto *notify = static_cast<const RtcAdaptStreamNotifyParam *>(data);
        Touch(notify->videoStreams, sizeof(RtcAdaptVideoStreamInfo) * static_cast<size_t>(notify->videoStreamNum));
        Touch(notify->audioStreams, sizeof(RtcAdaptAudioStreamInfo) * static_cast<size_t>(notify->audioStreamNum));
    } else if (kind == RTC_SIGNAL_NOTIFY_STATUS) {
        const auto *status = static_cast<const RtcAdaptNotifyStatusParam *>(data);
        if (sizeof(*status) + status->userCount * sizeof(RtcAdaptUserStatusInfo) > length) {
            std::abort();  // the stated users do not fit the record
        }
    } else if (kind == RTC_SIGNAL_PUBLISH_STATUS_NOTIFY) {
        const auto *state = static_cast<const RtcAdaptRtmpStateParam *>(data);
        if (state->urlCount < 0 || state->urlCount > static_cast<int32_t>(RTC_ADAPT_RTMP_MAX_URLS)) {
            std::abort();
        }
    } else if (kind == RTC_SIGNAL_RESPONSE) {
        const auto *response = static_cast<const RtcAdaptResponseParam *>(data);
        if (response->contentData != nullptr) {
            Touch(response->contentData, std::strlen(response->contentData));
        }
    }
    return 0;
}

inline uint32_t NoTrackRequest(const char *, const char *, uint32_t, uint64_t, const char *, uint32_t)
{
    return 0;
}

inline uint32_t NoTrackResponse(const char *, const char *, uint32_t, uint64_t, const char *, uint32_t, uint32_t)
{
    return 0;
}

inline uint32_t NoFilter(const char *, uint32_t, const char *, uint32_t, char *, uint32_t)
{
    return 1;
}

inline void NoJoinQos(void *, uint32_t, uint64_t) {}

// Sets up the adapter with quiet neighbours and one live connection whose
// records go to ReadRecord; the connection's signalling link id.
inline uint32_t SetUpConnection()
{
    static RtcAdapterHooks hooks;
    hooks.trackSignalRequest = NoTrackRequest;
    hooks.trackSignalResponse = NoTrackResponse;
    hooks.filterUserInfo = NoFilter;
    hooks.joinQosSetState = NoJoinQos;
    RtcAdapterSetHooks(&hooks);
    if (RtcConnectInit() != 0) {
        std::abort();
    }
    RtcConnectInst *conn = RtcConnectAlloc();
    if (conn == nullptr) {
        std::abort();
    }
    RtcAdapterRegisterServiceMsgNotiy(ReadRecord);
    return RtcConnectGetSignalLinkId(conn);
}

// Queues a pending request of kind on the connection, named by the request
// id the text (size bytes, not terminated) carries, if any.
inline void QueueNamedRequest(uint32_t signalLinkId, const char *text, size_t size, uint32_t kind)
{
    RtcJson *root = RtcJsonParseWithLength(text, size);
    if (root == nullptr) {
        return;
    }
    const char *requestId = RtcJsonGetStringValue(root, "requestId");
    if (requestId != nullptr) {
        RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
        RtcAdapterRequestListAddNode(conn, kind, requestId, static_cast<uint32_t>(std::strlen(requestId)), "{}", 3);
    }
    RtcJsonFree(root);
}

// Drops the pending requests an input left.
inline void DropPending(uint32_t signalLinkId)
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    while (!RtcAdaptListEmpty(&conn->requestList)) {
        RtcAdaptListLink *link = conn->requestList.next;
        RtcAdaptListRemove(link);
        RtcAdaptRequestNodeFree(RtcAdaptRequestNodeOf(link));
    }
}

}  // namespace sig_fuzz

#endif
