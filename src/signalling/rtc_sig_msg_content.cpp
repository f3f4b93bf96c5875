// Builders of the head-only requests and of the requests that carry a
// caller's JSON content: PING, BYE, EXIT_ROOM, GET_ROOM_USERINFO, APP_DATA,
// PUSH_STREAM_RESULT, STOP_PUSH_STREAM, PUSH_STREAM_RES_ALL, AUDIO_POLICY and
// the reply to WATCH_STREAM_NOTIFY.
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_msg_internal.h"
#include "support/rtc_log.h"

namespace {

// Copies the member key of from to root when it is present (and, with
// arrayOnly, an array). Sets *copied to whether it was.
bool CopyMember(RtcJson *root, const RtcJson *from, const char *key, bool arrayOnly, bool *copied)
{
    *copied = false;
    const RtcJson *member = RtcJsonGetObjectItem(from, key);
    if (member == nullptr || (arrayOnly && member->type != RTC_JSON_ARRAY)) {
        return true;
    }
    if (!rtc_sig::AddCopy(root, key, member)) {
        return false;
    }
    *copied = true;
    return true;
}

// A message of the head members only; a null param is logged under func
// (the public builder's name).
char *HeadOnly(const char *func, const RtcServiceEventParam *param, std::initializer_list<rtc_sig::HeadMember> order)
{
    if (param == nullptr) {
        RTC_LOG_AS(func, RTC_LOG_ERROR, "param is null");
        return nullptr;
    }
    return rtc_sig::Finish(rtc_sig::NewRootWithHead(param, order));
}

}  // namespace

extern "C" char *RtcAdapterJsonUpdate(const RtcServiceEventParam *param)
{
    return HeadOnly(__func__, param, rtc_sig::kHeadRequestFirst);
}

extern "C" char *RtcAdapterJsonGetUserInfo(const RtcServiceEventParam *param)
{
    return HeadOnly(__func__, param, rtc_sig::kHeadRequestFirst);
}

extern "C" char *RtcAdapterJsonEvent(const RtcServiceEventParam *param)
{
    if (param == nullptr) {
        return nullptr;
    }
    return HeadOnly(__func__, param, rtc_sig::kHeadTraceFirst);
}

extern "C" char *RtcAdapterJsonAppData(const RtcAdaptContentParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadVersionBeforeRequest);
    if (root == nullptr) {
        return nullptr;
    }
    if (param->content != nullptr && param->content[0] != '\0') {
        RtcJson *appData = RtcJsonParse(param->content);
        if (appData == nullptr) {
            RTC_LOG_ERR("RtcJsonParse failed!");
        } else if (!rtc_sig::AddItem(root, "appData", appData)) {
            RtcJsonFree(root);
            return nullptr;
        }
    }
    return rtc_sig::Finish(root);
}

extern "C" char *RtcAdapterJsonAux(const RtcAdaptContentParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadTraceFirst);
    if (root == nullptr || param->contentLen == 0) {
        return rtc_sig::Finish(root);
    }
    const bool stop = param->head.kind == RTC_SIGNAL_STOP_PUSH_STREAM;
    const char *name = stop ? "videoSsrcs" : "videoStreams";
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("failed to create %s", name);
        RtcJsonFree(root);
        return nullptr;
    }
    RtcJson *object = RtcJsonParse(param->content);
    if (object == nullptr) {
        RTC_LOG_ERR("Object is null");
        RtcJsonFree(array);
        RtcJsonFree(root);
        return nullptr;
    }
    RtcJsonAddItemToArray(array, object);
    return rtc_sig::FinishIf(root, rtc_sig::AddItem(root, name, array));
}

extern "C" char *RtcAdapterJsonAppSet(const RtcAdaptContentParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadTraceFirst);
    if (root == nullptr || param->contentLen == 0) {
        return rtc_sig::Finish(root);
    }
    RtcJson *content = RtcJsonParse(param->content);
    if (content == nullptr) {
        RTC_LOG_ERR("RtcJsonParse failed!");
        return rtc_sig::Finish(root);
    }
    bool video = false;
    bool audio = false;
    bool ok = CopyMember(root, content, "videoStreams", true, &video) &&
              CopyMember(root, content, "audioStreams", true, &audio);
    RtcJsonFree(content);
    // 0 both kinds of streams, 1 video only, 2 audio only or neither.
    const int32_t pushStreamType = (video && audio) ? 0 : (video ? 1 : 2);
    ok = ok && rtc_sig::AddNumber(root, "pushStreamType", pushStreamType);
    return rtc_sig::FinishIf(root, ok);
}

extern "C" char *RtcAdapterJsonAudioPolicy(const RtcAdaptAudioPolicyParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadVersionBeforeRequest);
    return rtc_sig::FinishIf(root, root == nullptr || rtc_sig::AddInteger(root, "audioPolicy", param->audioPolicy));
}

extern "C" char *RtcAdapterJsonResponse(const RtcAdaptResponseParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadTraceFirst);
    if (root == nullptr || param->contentType != RTC_ADAPT_CONTENT_SSRCS || param->contentLen == 0) {
        return rtc_sig::Finish(root);
    }
    RtcJson *content = RtcJsonParse(param->contentData);
    if (content == nullptr) {
        RTC_LOG_ERR("paramObject is null");
        RtcJsonFree(root);
        return nullptr;
    }
    bool copied = false;
    const bool ok = CopyMember(root, content, "videoSsrcIds", false, &copied) &&
                    CopyMember(root, content, "audioSsrcIds", false, &copied);
    RtcJsonFree(content);
    return rtc_sig::FinishIf(root, ok);
}
