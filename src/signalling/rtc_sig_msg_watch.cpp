// Builders of the subscription and stream-state requests: SUBS_STREAM and
// CANCEL_SUBS_STREAM (single and batch) and CHANGE_STREAM_STATUS.
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_msg_internal.h"
#include "support/rtc_log.h"

namespace {

bool AddSubTypes(RtcJson *root, const RtcAdaptWatchParam *param)
{
    return rtc_sig::AddInteger(root, "videoSubType", param->videoSubType) &&
           rtc_sig::AddInteger(root, "audioSubType", param->audioSubType);
}

// Copies key from streams, or an empty array when streams lacks it.
bool CopyOrEmpty(RtcJson *root, const RtcJson *streams, const char *key)
{
    const RtcJson *member = (streams != nullptr) ? RtcJsonGetObjectItem(streams, key) : nullptr;
    if (member != nullptr) {
        return rtc_sig::AddCopy(root, key, member);
    }
    return rtc_sig::AddItem(root, key, RtcJsonCreateArray());
}

RtcJson *VideoStatusEntry(const RtcAdaptVideoStreamInfo *info)
{
    RtcJson *entry = RtcJsonCreateObject();
    if (entry == nullptr) {
        return nullptr;
    }
    bool ok = rtc_sig::AddInteger(entry, "ssrc", info->ssrc) && rtc_sig::AddBool(entry, "mute", info->mute != 0) &&
              rtc_sig::AddInteger(entry, "width", info->width) && rtc_sig::AddInteger(entry, "height", info->height) &&
              rtc_sig::AddInteger(entry, "maxMbps", info->maxMbps) &&
              rtc_sig::AddInteger(entry, "minMbps", info->minMbps);
    if (ok && info->fps != -1) {
        ok = rtc_sig::AddNumber(entry, "fps", info->fps);
    }
    if (ok && info->maxFs != -1) {
        ok = rtc_sig::AddNumber(entry, "maxFs", info->maxFs);
    }
    if (!ok) {
        RtcJsonFree(entry);
        return nullptr;
    }
    return entry;
}

RtcJson *AudioStatusEntry(const RtcAdaptAudioStreamInfo *info)
{
    RtcJson *entry = RtcJsonCreateObject();
    if (entry == nullptr) {
        return nullptr;
    }
    bool ok = rtc_sig::AddInteger(entry, "ssrc", info->ssrc) && rtc_sig::AddBool(entry, "mute", info->mute != 0);
    if (ok && info->bgMusic != 0) {
        RtcJson *streamData = RtcJsonCreateObject();
        if (streamData == nullptr) {
            RTC_LOG_ERR("failed to alloc streamData");
            ok = false;
        } else {
            ok = rtc_sig::AddItem(entry, "streamData", streamData) &&
                 rtc_sig::AddString(streamData, "audioType", "bgMusic");
        }
    }
    if (!ok) {
        RtcJsonFree(entry);
        return nullptr;
    }
    return entry;
}

// Adds under key an array with the entry makeEntry gives for each of the
// count records. False when the array or an entry cannot be made.
template <typename Info>
bool AddStatusArray(RtcJson *root, const char *key, const Info *records, uint32_t count,
                    RtcJson *(*makeEntry)(const Info *))
{
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr || !rtc_sig::AddItem(root, key, array)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        RtcJson *entry = makeEntry(&records[i]);
        if (entry == nullptr) {
            return false;
        }
        RtcJsonAddItemToArray(array, entry);
    }
    return true;
}

}  // namespace

extern "C" char *RtcAdapterJsonWatch(const RtcAdaptWatchParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(&param->head, rtc_sig::kHeadRequestFirst);
    if (root == nullptr) {
        return nullptr;
    }
    bool ok = true;
    if (param->streamsLen != 0) {
        RtcJson *streams = RtcJsonParse(param->streams);
        if (streams == nullptr) {
            RTC_LOG_ERR("streams is null");
        } else {
            const RtcJson *video = RtcJsonGetObjectItem(streams, "videoUpstreams");
            const RtcJson *audio = RtcJsonGetObjectItem(streams, "audioUpstreams");
            ok = (video == nullptr || rtc_sig::AddCopy(root, "videoUpstreams", video)) &&
                 (audio == nullptr || rtc_sig::AddCopy(root, "audioUpstreams", audio));
            RtcJsonFree(streams);
        }
    }
    return rtc_sig::FinishIf(root, ok && AddSubTypes(root, param));
}

extern "C" char *RtcAdapterJsonBatchWatch(const RtcAdaptWatchParam *param, const char *streams)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRoot(param->head.kind);
    if (root == nullptr) {
        return nullptr;
    }
    bool ok = rtc_sig::AddHead(root, &param->head, {rtc_sig::HeadMember::TraceId, rtc_sig::HeadMember::RequestId}) &&
              rtc_sig::AddString(root, "version", RTC_EVENT_PROTOCOL_VERSION) &&
              rtc_sig::AddHead(root, &param->head,
                               {rtc_sig::HeadMember::TaviTraceId, rtc_sig::HeadMember::TaviSpanId});
    if (ok && param->streamsLen != 0) {
        if (param->mediaDigest != nullptr && param->mediaDigest[0] != '\0') {
            ok = rtc_sig::AddString(root, "mediaDigest", param->mediaDigest);
        }
        RtcJson *parsed = RtcJsonParse(streams);
        if (parsed == nullptr) {
            RTC_LOG_ERR("stream is null");
        } else {
            ok = ok && CopyOrEmpty(root, parsed, "videoUpstreams") && CopyOrEmpty(root, parsed, "audioUpstreams");
            RtcJsonFree(parsed);
        }
    } else if (ok) {
        ok = CopyOrEmpty(root, nullptr, "videoUpstreams") && CopyOrEmpty(root, nullptr, "audioUpstreams");
    }
    return rtc_sig::FinishIf(root, ok && AddSubTypes(root, param));
}

extern "C" char *RtcAdapterJsonMediaStatus(const RtcServiceEventParam *head,
                                           const RtcAdaptVideoStreamInfo *videoStreams, uint32_t videoNum,
                                           const RtcAdaptAudioStreamInfo *audioStreams, uint32_t audioNum)
{
    if (head == nullptr || (videoNum != 0 && videoStreams == nullptr) || (audioNum != 0 && audioStreams == nullptr)) {
        RTC_LOG_ERR("param is null");
        return nullptr;
    }
    RtcJson *root = rtc_sig::NewRootWithHead(head, rtc_sig::kHeadRequestFirst);
    if (root == nullptr) {
        return nullptr;
    }
    if (videoNum != 0 && !AddStatusArray(root, "videoStreams", videoStreams, videoNum, VideoStatusEntry)) {
        RTC_LOG_ERR("failed to alloc videoArray");
        RtcJsonFree(root);
        return nullptr;
    }
    if (audioNum != 0 && !AddStatusArray(root, "audioStreams", audioStreams, audioNum, AudioStatusEntry)) {
        RTC_LOG_ERR("failed to alloc audioArray");
        RtcJsonFree(root);
        return nullptr;
    }
    return rtc_sig::Finish(root);
}
