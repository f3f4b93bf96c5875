// Builders of the requests that carry the media description: JOIN_ROOM and
// SWITCH_ROLE.
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_msg_internal.h"
#include "support/rtc_log.h"

using rtc_sig::HeadMember;

namespace {

// "appData" with the nickname; left out for an empty nickname.
bool AddJoinAppData(RtcJson *root, const RtcAdaptJoinParam *param)
{
    if (param->nickname[0] == '\0') {
        return true;
    }
    RtcJson *appData = RtcJsonCreateObject();
    if (appData == nullptr || !rtc_sig::AddField(appData, "nickname", param->nickname, sizeof(param->nickname))) {
        RTC_LOG_ERR("appData is null");
        RtcJsonFree(appData);
        return false;
    }
    return rtc_sig::AddItem(root, "appData", appData);
}

// "sdp": the description object with "sfuType" as its last member.
bool AddJoinSdp(RtcJson *root, const RtcAdaptJoinParam *param)
{
    RtcJson *sdp = rtc_sig::ParseObject(param->sdp);
    if (sdp == nullptr) {
        RTC_LOG_ERR("sdpObject is null");
        return false;
    }
    if (!rtc_sig::AddInteger(sdp, "sfuType", param->sfuType)) {
        RtcJsonFree(sdp);
        return false;
    }
    return rtc_sig::AddItem(root, "sdp", sdp);
}

// "negSdp": [{"type": 0, "sdp": "<description text>"}].
bool AddJoinNegSdp(RtcJson *root, const RtcAdaptJoinParam *param)
{
    RtcJson *negSdp = RtcJsonCreateObject();
    if (negSdp == nullptr) {
        RTC_LOG_ERR("negSdp is null");
        return false;
    }
    if (!rtc_sig::AddNumber(negSdp, "type", 0) || !rtc_sig::AddString(negSdp, "sdp", param->sdp)) {
        RTC_LOG_ERR("negSdp is null");
        RtcJsonFree(negSdp);
        return false;
    }
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("negSdpArray is null");
        RtcJsonFree(negSdp);
        return false;
    }
    RtcJsonAddItemToArray(array, negSdp);
    return rtc_sig::AddItem(root, "negSdp", array);
}

bool AddJoinMediaData(RtcJson *root, const RtcAdaptJoinParam *param)
{
    RtcJson *mediaData = RtcJsonCreateObject();
    if (mediaData == nullptr) {
        RTC_LOG_ERR("mediaData is null");
        return false;
    }
    bool ok = true;
    if (param->speedTestType != 0) {
        ok = rtc_sig::AddInteger(mediaData, "speedTestType", param->speedTestType) &&
             rtc_sig::AddInteger(mediaData, "speedTestUpBandwidth", param->speedTestUpBandwidth) &&
             rtc_sig::AddInteger(mediaData, "speedTestDownBandwidth", param->speedTestDownBandwidth);
    }
    ok = ok && rtc_sig::AddInteger(mediaData, "portType", param->portType);
    if (!ok) {
        RTC_LOG_ERR("mediaData is null");
        RtcJsonFree(mediaData);
        return false;
    }
    return rtc_sig::AddItem(root, "mediaData", mediaData);
}

// "autoPushStream": the parsed up-stream object.
bool AddAutoPushStream(RtcJson *root, const char *upStreams)
{
    RtcJson *object = rtc_sig::ParseObject(upStreams);
    if (object == nullptr) {
        RTC_LOG_ERR("upstreamsObject is null");
        return false;
    }
    return rtc_sig::AddItem(root, "autoPushStream", object);
}

}  // namespace

extern "C" char *RtcAdapterJsonJoin(const RtcAdaptJoinParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(
        &param->head, {HeadMember::RequestId, HeadMember::TraceId, HeadMember::Version});
    if (root == nullptr) {
        return nullptr;
    }
    const bool ok = AddJoinAppData(root, param) && rtc_sig::AddInteger(root, "scenario", param->scenario) &&
                    rtc_sig::AddNumber(root, "agentType", 1) &&
                    rtc_sig::AddField(root, "corpId", param->corpId, sizeof(param->corpId)) &&
                    rtc_sig::AddInteger(root, "e2e_delay_measurement", param->e2eDelayMeasurement) &&
                    rtc_sig::AddHead(root, &param->head, {HeadMember::TaviTraceId, HeadMember::TaviSpanId}) &&
                    AddJoinSdp(root, param) && AddJoinNegSdp(root, param) && AddJoinMediaData(root, param) &&
                    AddAutoPushStream(root, param->upStreams);
    return rtc_sig::FinishIf(root, ok);
}

extern "C" char *RtcAdapterJsonReNego(const RtcAdaptReNegoParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRoot(param->head.kind);
    if (root == nullptr) {
        return nullptr;
    }
    bool ok = rtc_sig::AddString(root, "role", RtcAdapterGetRoleName(param->role)) &&
              rtc_sig::AddHead(root, &param->head,
                               {HeadMember::TraceId, HeadMember::RequestId, HeadMember::Version}) &&
              rtc_sig::AddField(root, "authorization", param->authorization, sizeof(param->authorization)) &&
              rtc_sig::AddItem(root, "ctime", RtcJsonCreateLLongNumber(static_cast<int64_t>(param->ctime))) &&
              rtc_sig::AddHead(root, &param->head, {HeadMember::TaviTraceId, HeadMember::TaviSpanId});
    if (ok && param->upStreams != nullptr) {
        ok = AddAutoPushStream(root, param->upStreams);
    }
    return rtc_sig::FinishIf(root, ok);
}
