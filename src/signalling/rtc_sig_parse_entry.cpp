// Parse entry of received signalling texts: terminates and parses the text,
// selects the room of the link, counts the bytes and runs the receive entry
// of the message's kind.
#include <cstring>

#include "control_base/rtc_room_handle.h"
#include "signalling/rtc_sig_parse.h"
#include "signalling/rtc_sig_recv.h"
#include "signalling/rtc_signal_conn.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

uint32_t RunEntry(const RtcJson *root, uint32_t signalLinkId, uint32_t kind)
{
    switch (kind) {
        case RTC_SIGNAL_RESPONSE:
            return RtcAdapterParseResponseParam(root, signalLinkId);
        case RTC_SIGNAL_WATCH_STREAM_NOTIFY:
            return RtcAdapterParseWatchParam(root, signalLinkId);
        case RTC_SIGNAL_NOTIFY_STATUS:
            return RtcAdapterParseNotifyStatusParam(root, signalLinkId);
        case RTC_SIGNAL_DISCONNECT_NOTIFY:
        case RTC_SIGNAL_RECONNECT_NOTIFY:
        case RTC_SIGNAL_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY:
            return RtcAdapterParseStreamNotifyParam(root, signalLinkId, kind);
        case RTC_SIGNAL_APP_DATA_NOTIFY:
            return RtcAdapterParseAppDataParam(root, signalLinkId);
        case RTC_SIGNAL_NOTIFY_CONFIG:
            return RtcAdapterParseNotifyConfigParam(root, signalLinkId);
        case RTC_SIGNAL_KICK_ROOM:
            return RtcAdapterParseByeParam(root, signalLinkId);
        case RTC_SIGNAL_PUBLISH_STATUS_NOTIFY:
            return RtcAdapterParseRtmpStateChange(root, signalLinkId);
        case RTC_SIGNAL_UPLOAD_LOG_NOTIFY:
            return RtcAdapterParseNotifyLogUpload(root, signalLinkId);
        case RTC_SIGNAL_ROOM_CAPACITY:
            return RtcAdapterParseRoomCapacityParam(root, signalLinkId);
        default:
            RTC_LOG_WARN("unkonwActionType: %u", kind);
            return RTC_SIG_OK;
    }
}

// Counts the bytes on the link's connection and runs the entry of the
// message's kind.
uint32_t DispatchParsed(const RtcJson *root, uint32_t signalLinkId, uint32_t length)
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("invalid signal linkid 0x%08x", signalLinkId);
        return RTC_SIG_ERR_PARAM;
    }
    conn->bytesRecv += length;

    uint32_t kind = RTC_SIGNAL_RESPONSE;
    const RtcJson *type = RtcJsonGetObjectItem(root, "type");
    if (type != nullptr && type->type == RTC_JSON_STRING && type->valueString != nullptr) {
        kind = RtcAdapterJsonParseType(type->valueString);
    }
    return RunEntry(root, signalLinkId, kind);
}

}  // namespace

extern "C" uint32_t RtcAdapterJsonParseType(const char *name)
{
    if (name == nullptr) {
        return RTC_SIGNAL_MSG_TYPE_BUTT;
    }
    for (uint32_t kind = 0; kind < RTC_SIGNAL_MSG_TYPE_BUTT; ++kind) {
        if (strcmp(name, RtcAdapterGetMsgTypeName(kind)) == 0) {
            return kind;
        }
    }
    return RTC_SIGNAL_MSG_TYPE_BUTT;
}

extern "C" uint32_t RtcAdapterJsonParseData(uint32_t signalLinkId, const char *data, uint32_t length)
{
    if (data == nullptr) {
        RTC_LOG_ERR("body is null");
        return RTC_SIG_ERR;
    }
    if (length == UINT32_MAX) {
        RTC_LOG_ERR("malloc failed, recv dataLen: %u", length);
        return RTC_SIG_ERR;
    }
    // A terminated copy, whatever the transport delivered.
    char *text = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1U));
    if (text == nullptr) {
        RTC_LOG_ERR("malloc failed, recv dataLen: %u", length);
        return RTC_SIG_ERR;
    }
    if (length > 0 && memcpy_s(text, length + 1U, data, length) != 0) {
        RTC_LOG_ERR("body memcpy_s is error");
    }
    RtcJson *root = RtcJsonParse(text);
    if (root == nullptr) {
        KAVO_FREE(text);
        RTC_LOG_ERR("root is null");
        return RTC_SIG_ERR;
    }
    // The link's room is held while its message is handled: the
    // application may destroy the connection meanwhile, and the room's
    // context is cleared only when the last reference goes.
    const RtcRoomHandle handle = RtcRoomHandleRefBySignalConn(signalLinkId);
    if (handle != RTC_ROOM_HANDLE_NONE) {
        RtcRoomSetThreadLocalHandle(handle);
    }
    const uint32_t ret = DispatchParsed(root, signalLinkId, length);
    if (handle != RTC_ROOM_HANDLE_NONE) {
        (void)RtcRoomHandleUnref(handle);
    }
    RtcJsonFree(root);
    KAVO_FREE(text);
    return ret;
}
