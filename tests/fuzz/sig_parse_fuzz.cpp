// libFuzzer target for the parsers of server messages: the input is one
// received text (no terminator) handed to the parse entry of a live
// signalling connection. When the text names a request id, a pending
// request with that id is queued first, so the answer paths of every kind
// run too. The room-service callback reads every record it is given within
// the bounds the record states.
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

namespace {

uint32_t g_linkId = 0;
volatile uint32_t g_sink = 0;

void Touch(const void *data, size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += bytes[i];
    }
    g_sink = g_sink + sum;
}

uint32_t ReadRecord(uint32_t category, uint32_t, uint32_t kind, const void *data, uint32_t length)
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

uint32_t NoTrackRequest(const char *, const char *, uint32_t, uint64_t, const char *, uint32_t)
{
    return 0;
}

uint32_t NoTrackResponse(const char *, const char *, uint32_t, uint64_t, const char *, uint32_t, uint32_t)
{
    return 0;
}

uint32_t NoFilter(const char *, uint32_t, const char *, uint32_t, char *, uint32_t)
{
    return 1;
}

void NoJoinQos(void *, uint32_t, uint64_t) {}

bool SetUpOnce()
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
    g_linkId = RtcConnectGetSignalLinkId(conn);
    RtcAdapterRegisterServiceMsgNotiy(ReadRecord);
    return true;
}

// The request id the text names, queued as a pending request of a kind taken
// from the text's length.
void QueueNamedRequest(const char *text, size_t size)
{
    RtcJson *root = RtcJsonParseWithLength(text, size);
    if (root == nullptr) {
        return;
    }
    const char *requestId = RtcJsonGetStringValue(root, "requestId");
    if (requestId != nullptr) {
        RtcConnectInst *conn = RtcConnectFindBySignalLinkId(g_linkId);
        const uint32_t kind = static_cast<uint32_t>(size % RTC_SIGNAL_MSG_TYPE_BUTT);
        RtcAdapterRequestListAddNode(conn, kind, requestId, static_cast<uint32_t>(std::strlen(requestId)), "{}", 3);
    }
    RtcJsonFree(root);
}

void DropPending()
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(g_linkId);
    while (!RtcAdaptListEmpty(&conn->requestList)) {
        RtcAdaptListLink *link = conn->requestList.next;
        RtcAdaptListRemove(link);
        RtcAdaptRequestNodeFree(RtcAdaptRequestNodeOf(link));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = SetUpOnce();
    (void)ready;
    if (size > UINT32_MAX - 1) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(data);
    QueueNamedRequest(text, size);
    (void)RtcAdapterJsonParseData(g_linkId, text, static_cast<uint32_t>(size));
    DropPending();
    return 0;
}
