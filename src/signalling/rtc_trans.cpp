// Signalling transport facade: turns a login record into a WebSocket link
// and forwards every link event to the one registered callback.
#include "signalling/rtc_trans.h"

#include <string.h>

#include "signalling/wsclient.h"
#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"
#include "support/kavo_string.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Written during initialisation, before any link exists.
RtcTransNotifyFunc g_notify = nullptr;
// Kept by value with null members meaning "not provided", so each use tests the member before it
// calls it.
RtcTransServiceHooks g_hooks = {nullptr, nullptr, nullptr, nullptr};

// A failed copy is only logged and the caller carries on, so one overlong field does not by itself
// end a link set-up.
void CopyText(char *dst, size_t dstSize, const char *src, const char *failLog)
{
    if (strcpy_s(dst, dstSize, src) != 0) {
        RTC_LOG_ERR("%s", failLog);
    }
}

}  // namespace

// Gives the live table and not a snapshot: a later registration changes what holders of this
// pointer see.
const RtcTransServiceHooks *RtcTransGetServiceHooks(void)
{
    return &g_hooks;
}

extern "C" {

void RTC_TRANS_RegisterCallBack(RtcTransNotifyFunc fn)
{
    g_notify = fn;
}

void RTC_TRANS_RegisterServiceHooks(const RtcTransServiceHooks *hooks)
{
    if (hooks == nullptr) {
        memset(&g_hooks, 0, sizeof(g_hooks));
        return;
    }
    // The members are copied, so the caller's record may go away after the call.
    g_hooks = *hooks;
}

uint32_t RTC_TRANS_Init(void)
{
    RTC_LOG_INF("enter");
    return WSCLIENT_Init();
}

uint32_t RTC_TRANS_Uinit(void)
{
    RTC_LOG_INF("enter");
    return WSCLIENT_UnInit();
}

uint32_t RTC_TRANS_IsFastReconnect(const RtcAdaptLoginInfo *login)
{
    if (login == nullptr) {
        return 0;
    }
    // A count alone is not enough: with fastReConn 2 and bRejoining 1 the result is 1, but with
    // both joining flags 0 the same count gives 0.
    return ((login->bJoining != 0 || login->bRejoining != 0) && login->fastReConn != 0) ? 1U : 0U;
}

uint32_t RTC_TRANS_SetUp(uint32_t *linkId, RtcAdaptLoginInfo *login)
{
    RTC_LOG_INF("[signal]enter");
    if (linkId == nullptr || login == nullptr) {
        RTC_LOG_ERR("param is invalid");
        return RTC_TRANS_ERR;
    }
    // The record is several kilobytes because of the path and token buffers, so it lives on the
    // heap. Zero filling matters too: the path is appended further down and needs an empty string
    // to start from.
    RtcTransCreateInfo *info = (RtcTransCreateInfo *)KAVO_MALLOC_ZERO(sizeof(RtcTransCreateInfo));
    if (info == nullptr) {
        RTC_LOG_ERR("[signal] malloc fail");
        return RTC_TRANS_ERR;
    }
    info->port = login->port;
    info->useSsl = login->useSsl;
    info->bReconnect = login->bReconnect;
    info->bRejoining = login->bRejoining;
    info->pFnRecvProcCB = RTC_TRANS_RecvDataCallBack;
    info->pFnEventCB = RTC_TRANS_ConnEventCallBack;
    // A count left in a login that is neither joining nor rejoining is passed on as 0, so the link
    // and the join statistics see an ordinary connection.
    info->fastReConn = RTC_TRANS_IsFastReconnect(login) == 1 ? login->fastReConn : 0;
    // Only the pointer is stored, so the role text must stay valid for as long as the link exists.
    info->role = login->role;
    CopyText(info->domain, sizeof(info->domain), login->domain, "domain strcpy_s failed");
    CopyText(info->authorization, sizeof(info->authorization), login->authorization,
             "authorization strcpy_s failed");
    CopyText(info->traceId, sizeof(info->traceId), login->traceId, "traceId strcpy_s failed");
    CopyText(info->romVersion, sizeof(info->romVersion), login->romVersion, "romVersion strcpy_s failed");
    CopyText(info->accessNet, sizeof(info->accessNet), login->accessNet, "accessNet strcpy_s failed");
    CopyText(info->userAgent, sizeof(info->userAgent), login->userAgent, "userAgent strcpy_s failed");
    CopyText(info->userId, sizeof(info->userId), login->userId, "userId strcpy_s failed");
    CopyText(info->roomId, sizeof(info->roomId), login->roomId, "roomId strcpy_s failed");
    CopyText(info->appId, sizeof(info->appId), login->appId, "appId strcpy_s failed");
    // The cast makes the argument match %llu whatever the field's own width; even the largest
    // 64-bit value has 20 digits and fits the 65-byte buffer.
    if (sprintf_s(info->ctime, sizeof(info->ctime), "%llu", (unsigned long long)login->ctime) == -1) {
        RTC_LOG_ERR("ctime sprintf_s failed");
    }
    if (strcat_s(info->path, sizeof(info->path), login->path) != 0) {
        RTC_LOG_ERR("appId strcat_s failed");
    }

    // A missing hook counts as success. A hook that fails ends the set-up before any link exists,
    // so only the record has to be wiped and freed here.
    if (g_hooks.joinQosInit != nullptr && g_hooks.joinQosInit(login->joinQos, info->fastReConn) != 0) {
        RTC_LOG_ERR("RtcJoinQosInit is failed");
        (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
        KAVO_FREE(info);
        return RTC_TRANS_ERR;
    }
    // This must follow joinQosInit, which opens the attempt that the start state is recorded on.
    if (g_hooks.joinQosSetState != nullptr) {
        g_hooks.joinQosSetState(login->joinQos, RTC_TRANS_JOIN_STATE_START, KAVO_GetTimeMs());
    }

    uint32_t id = 0;
    // The record is wiped and freed right after this call whatever the result, so the client may
    // not keep pointers into it. The id goes into a local first: on failure the caller's linkId
    // stays untouched.
    uint32_t ret = WSCLIENT_StartUp(info, &id);
    // The record holds the authorization token.
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    KAVO_FREE(info);
    if (ret != 0) {
        RTC_LOG_ERR("WSClient_StartUp failed");
        return RTC_TRANS_ERR;
    }
    *linkId = id;
    RTC_LOG_INF("WSClient_StartUp success linkId:%u", id);
    return RTC_TRANS_OK;
}

uint32_t RTC_TRANS_SendMsg(uint32_t linkId, const char *data, uint32_t len)
{
    // Id 0 stands for "no link" and gets its own result code 3, so a caller can tell it from a
    // failure of the client.
    if (linkId == 0) {
        RTC_LOG_ERR("linkId invalid, %d", (int)linkId);
        return RTC_TRANS_ERR_INVALID_LINK;
    }
    return WSCLIENT_SendMsg(linkId, data, len);
}

uint32_t RTC_TRANS_ShutDown(uint32_t linkId, int32_t graceful)
{
    RTC_LOG_INF("enter");
    // Here id 0 is taken as a link already closed and gives the general error, not the
    // invalid-link code that sending returns.
    if (linkId == 0) {
        RTC_LOG_ERR("already shutdown");
        return RTC_TRANS_ERR;
    }
    return WSCLIENT_ShutDown(linkId, graceful);
}

uint32_t RTC_TRANS_SetProxy(const RtcTransProxyParam *proxy)
{
    if (proxy == nullptr) {
        RTC_LOG_ERR("proxy_param is null");
        return RTC_TRANS_ERR;
    }
    // Switched off, the client drops its settings: a proxy once switched
    // on does not stay in use after the application switched it off.
    RtcTransProxyParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    // In the off case the zeroed record still goes to the client below, since that is what clears
    // the earlier settings.
    if (proxy->enable == 0) {
        RTC_LOG_INF("do not need proxy or turn off proxy");
    } else {
        param.enable = proxy->enable;
        CopyText(param.address, sizeof(param.address), proxy->address, "address strcpy_s error");
        CopyText(param.userName, sizeof(param.userName), proxy->userName, "userName strcpy_s error");
        // This copy of the password sits on the stack and is wiped once the client has been given
        // the record.
        CopyText(param.passWord, sizeof(param.passWord), proxy->passWord, "passWord strcpy_s error");
        param.port = proxy->port;
    }
    (void)WSCLIENT_SetNetProxy(&param);
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    return RTC_TRANS_OK;
}

uint32_t RTC_TRANS_SetTlsCaFile(const char *caFile)
{
    return WSCLIENT_SetCaFile(caFile);
}

void RTC_TRANS_RecvDataCallBack(uint32_t linkId, const char *text)
{
    // Read once, so that the null test and the call below use the same pointer.
    RtcTransNotifyFunc fn = g_notify;
    if (fn == nullptr || text == nullptr) {
        return;
    }
    // The text is parsed later on the main thread, while the caller's buffer is valid only during
    // this call, hence the counted heap copy. A null copy means the text was dropped or memory ran
    // out.
    char *copy = RTC_TRANS_CopyRecvText(text);
    if (copy == nullptr) {
        RTC_LOG_DBG("received text not posted, linkId: %u", linkId);
        return;
    }
    // What is posted is the address of this cell, with the size of a pointer and not of the text.
    // The cell is on the stack, so the receiver must read the pointer out before it returns; with
    // result 0 it also takes over the release of the copy.
    char *cell = copy;
    // A refused post leaves no message holding the copy.
    if (fn(RTC_TRANS_MSG_TEXT, linkId, 0, &cell, (uint32_t)sizeof(cell)) != 0) {
        RTC_TRANS_ReleaseRecvText(copy);
    }
}

// Unlike a text, the record is passed on without a copy, so the callback must copy what it needs
// before it returns. Its result is ignored because nothing is left here to release.
void RTC_TRANS_ConnEventCallBack(uint32_t linkId, uint32_t eventKind, const void *record, uint32_t size)
{
    RtcTransNotifyFunc fn = g_notify;
    if (fn == nullptr) {
        return;
    }
    (void)fn(RTC_TRANS_MSG_EVENT, linkId, eventKind, record, size);
}

}  // extern "C"
