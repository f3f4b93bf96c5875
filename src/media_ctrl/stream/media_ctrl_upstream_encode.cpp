// Media control: the join texts and the up-stream texts of renegotiation,
// published-stream changes and screen sharing.
#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_media_cfg_state.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_json_util.h"
#include "media_ctrl/sdp/media_ctrl_sdp_json.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

using media_ctrl_json::Add;
using media_ctrl_json::AddBool;
using media_ctrl_json::AddNumber;
using media_ctrl_json::AddNumber64;
using media_ctrl_json::AddString;
using media_ctrl_json::Append;
using media_ctrl_json::DecimalUid;
using media_ctrl_json::NameOf;
using media_ctrl_json::kAudioCodecNames;
using media_ctrl_json::kContentsByType;
using media_ctrl_json::kVideoCodecNames;

template <typename Entry>
const Entry *FirstValid(const Entry (&codecs)[MEDIA_CTRL_CODEC_ENTRIES])
{
    for (const Entry &entry : codecs) {
        if (entry.isValid != 0) {
            return &entry;
        }
    }
    return nullptr;
}

// "codec" and "pt" of the first valid video codec, when there is one.
bool AddVideoCodec(RtcJson *stream, const MediaCtrlVideoCodecEntry *codecs)
{
    for (uint32_t i = 0; i < MEDIA_CTRL_CODEC_ENTRIES; ++i) {
        if (codecs[i].isValid != 0) {
            return AddString(stream, "codec", NameOf(kVideoCodecNames, codecs[i].codec)) &&
                   AddNumber(stream, "pt", codecs[i].pt);
        }
    }
    return true;
}

const char *ContentOf(const MediaCtrlUpStreamCap &entry)
{
    const MediaVideoEncTable &table = g_mediaCfg.encTable;
    if (table.dualMode != 0) {
        const MediaVideoEncEntry &big = table.dualSlots[MEDIA_CTRL_DUAL_BIG];
        return entry.width == big.width && entry.height == big.height ? "main" : "slides";
    }
    return NameOf(kContentsByType, entry.streamType);
}

RtcJson *VideoStream(const MediaCtrlUpStreamCap &entry, const MediaCtrlVideoCodecEntry *codecs, uint32_t omitIds)
{
    RtcJson *stream = RtcJsonCreateObject();
    const RtcMediaConfig *media = RtcMediaConfigGet();
    bool ok = AddNumber(stream, "width", entry.width) && AddNumber(stream, "height", entry.height) &&
              AddNumber(stream, "fps", entry.fps) && AddNumber(stream, "maxFs", entry.maxFs) &&
              AddNumber(stream, "maxMbps", entry.maxMbps) && AddNumber(stream, "minMbps", entry.minMbps);
    if (ok && entry.streamType < MEDIA_CTRL_STREAM_TYPES) {
        ok = AddString(stream, "content", ContentOf(entry));
    }
    ok = ok && AddBool(stream, "mute", media != nullptr && media->localVideoEnabled == 0) &&
         AddVideoCodec(stream, codecs);
    if (ok && omitIds == 0) {
        ok = AddNumber64(stream, "streamUid", DecimalUid(entry.streamUid)) && AddNumber(stream, "ssrc", entry.ssrc);
    }
    if (!ok) {
        RtcJsonFree(stream);
        return nullptr;
    }
    return stream;
}

// "videoStreams" with the aux stream appended, from the negotiated codecs.
uint32_t VideoAndAux(const MediaCtrlSdpInfo &negotiated, const MediaCtrlUpStreamCaps *caps,
                     const MediaCtrlAuxUpStream *aux, uint32_t omitIds, RtcJson *root)
{
    if (MediaCtrlEncodeVideoUpStreamJson(negotiated.video.cap.codecs, caps, omitIds, root) != MEDIA_CTRL_OK ||
        MediaCtrlEncodeAuxUpStreamJson(negotiated.aux.cap.codecs, aux, omitIds, root) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeVideoUpStreamJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlEncodeVideoUpStreamJson(const MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                          const MediaCtrlUpStreamCaps *caps, uint32_t omitIds, RtcJson *root)
{
    if (codecs == nullptr || caps == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeJoinUpStreamJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *streams = RtcJsonCreateArray();
    if (streams == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    const uint32_t count = caps->count < MEDIA_CTRL_UP_STREAMS ? caps->count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Append(streams, VideoStream(caps->entries[i], codecs, omitIds))) {
            RtcJsonFree(streams);
            return MEDIA_CTRL_ERR_JSON;
        }
    }
    return Add(root, "videoStreams", streams) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlEncodeAuxUpStreamJson(const MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                        const MediaCtrlAuxUpStream *aux, uint32_t omitIds, RtcJson *root)
{
    if (root == nullptr || codecs == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeAuxUpStreamJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (aux == nullptr || aux->active == 0) {
        return MEDIA_CTRL_OK;
    }
    RtcJson *streams = RtcJsonGetObjectItem(root, "videoStreams");
    if (streams == nullptr || streams->type != RTC_JSON_ARRAY) {
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJson *stream = RtcJsonCreateObject();
    bool ok = AddNumber(stream, "width", aux->width) && AddNumber(stream, "height", aux->height) &&
              AddNumber(stream, "fps", aux->fps) && AddNumber(stream, "maxFs", aux->maxFs) &&
              AddNumber(stream, "maxMbps", aux->maxMbps) && AddNumber(stream, "minMbps", 0) &&
              AddString(stream, "content", "desktop") && AddBool(stream, "mute", false) &&
              AddVideoCodec(stream, codecs);
    if (ok && omitIds == 0) {
        ok = AddNumber64(stream, "streamUid", DecimalUid(aux->streamUid)) && AddNumber(stream, "ssrc", aux->ssrc);
    }
    if (!ok) {
        RtcJsonFree(stream);
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJsonAddItemToArray(streams, stream);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEncodeAudioUpStreamJson(const MediaCtrlAudioCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES],
                                          uint32_t audioBandwidth, const MediaCtrlUpStreamCaps *caps, RtcJson *root)
{
    if (codecs == nullptr || caps == nullptr || root == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeAudioUpStreamJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *streams = RtcJsonCreateArray();
    RtcJson *stream = RtcJsonCreateObject();
    bool ok = AddString(stream, "content", "main") && AddBool(stream, "mute", false);
    for (uint32_t i = 0; ok && i < MEDIA_CTRL_CODEC_ENTRIES; ++i) {
        if (codecs[i].isValid == 0) {
            continue;
        }
        ok = AddString(stream, "codec", NameOf(kAudioCodecNames, codecs[i].codec)) &&
             AddNumber(stream, "pt", codecs[i].pt) && AddNumber(stream, "channels", codecs[i].channels) &&
             AddNumber(stream, "sampleRate", codecs[i].sampleRate) &&
             AddNumber(stream, "maxMbps", audioBandwidth / 1000) && AddNumber(stream, "minMbps", 0);
        break;
    }
    if (!ok || !Append(streams, stream)) {
        if (ok) {
            stream = nullptr;  // released by Append
        }
        RtcJsonFree(stream);
        RtcJsonFree(streams);
        return MEDIA_CTRL_ERR_JSON;
    }
    return Add(root, "audioStreams", streams) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlEncodeJoinJson(uint32_t mediaFlags, const MediaCtrlLocalSdp *local, const void *,
                                 const MediaCtrlUpStreamCaps *caps, uint32_t remoteAudioMode, uint32_t frameType,
                                 uint32_t forward, char **sdpText, char **upStreamText, uint32_t ltrFrame)
{
    if (local == nullptr || caps == nullptr || sdpText == nullptr || upStreamText == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeSdp input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *sdp = RtcJsonCreateObject();
    if (sdp == nullptr || MediaCtrlEncodeSdpJson(mediaFlags, frameType, local, sdp, ltrFrame) != MEDIA_CTRL_OK ||
        !AddNumber(sdp, "audioPolicy", remoteAudioMode == 1 ? 0 : 1) ||
        (forward != 0 && !AddNumber(sdp, "channel_type", 2))) {
        RtcJsonFree(sdp);
        return MEDIA_CTRL_ERR_JSON;
    }
    if (!media_ctrl_json::PrintInto(sdp, sdpText)) {
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJson *upStream = RtcJsonCreateObject();
    if (upStream == nullptr) {
        KAVO_FREE_SET_NULL(sdpText);
        return MEDIA_CTRL_ERR_JSON;
    }
    if (caps->count != 0 &&
        (MediaCtrlEncodeVideoUpStreamJson(local->video.codecs, caps, 1, upStream) != MEDIA_CTRL_OK ||
         MediaCtrlEncodeAudioUpStreamJson(local->audio.codecs, local->audio.bandwidth, caps, upStream) !=
             MEDIA_CTRL_OK)) {
        RTC_LOG_ERR("call MediaCtrlEncodeJoinStreamJson fail");
    }
    if (!media_ctrl_json::PrintInto(upStream, upStreamText)) {
        KAVO_FREE_SET_NULL(sdpText);
        return MEDIA_CTRL_ERR_JSON;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEncodeVideoUpStreamJsonStr(const MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps,
                                             const MediaCtrlAuxUpStream *aux, uint32_t omitIds, char **text)
{
    if (negotiated == nullptr || caps == nullptr || text == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeUpstreamJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (caps->count == 0) {
        RTC_LOG_INF("MediaCtrlEncodeUpstreamJson count is 0");
        return MEDIA_CTRL_OK;
    }
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr || VideoAndAux(*negotiated, caps, aux, omitIds, root) != MEDIA_CTRL_OK) {
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlEncodeUpstreamJson(const MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps,
                                     const MediaCtrlAuxUpStream *aux, uint32_t omitIds, char **text)
{
    if (negotiated == nullptr || caps == nullptr || text == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeUpstreamJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr || VideoAndAux(*negotiated, caps, aux, omitIds, root) != MEDIA_CTRL_OK) {
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    if (MediaCtrlEncodeAudioUpStreamJson(negotiated->audio.cap.codecs, negotiated->audio.cap.bandwidth, caps, root) !=
        MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeAudioUpStreamJson fail");
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlEncodeAuxJson(const MediaCtrlSdpInfo *negotiated, const MediaCtrlAuxUpStream *aux,
                                uint32_t withDetails, char **text)
{
    if (negotiated == nullptr || aux == nullptr || text == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeAuxJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *root = RtcJsonCreateObject();
    bool ok = AddNumber(root, "ssrc", aux->ssrc != 0 ? aux->ssrc : negotiated->aux.sendSsrcBegin);
    if (ok && (withDetails & 0xFFU) != 0) {
        ok = AddString(root, "content", "desktop") && AddBool(root, "mute", false) &&
             AddNumber(root, "width", aux->width) && AddNumber(root, "height", aux->height) &&
             AddNumber(root, "fps", aux->fps) && AddNumber(root, "maxFs", aux->maxFs) &&
             AddNumber(root, "maxMbps", aux->maxMbps) && AddNumber(root, "minMbps", 0) &&
             AddVideoCodec(root, negotiated->aux.cap.codecs) &&
             AddNumber64(root, "streamUid", DecimalUid(aux->streamUid));
    }
    if (!ok) {
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlEncodeJoinDownStreamJson(const MediaCtrlDefaultDownStream *stream, char **text)
{
    if (stream == nullptr || text == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *root = RtcJsonCreateObject();
    RtcJson *streams = RtcJsonCreateArray();
    RtcJson *entry = RtcJsonCreateObject();
    const bool ok = AddNumber(entry, "ssrc", stream->ssrc) && AddNumber(entry, "width", stream->width) &&
                    AddNumber(entry, "height", stream->height);
    if (!ok || !Append(streams, entry) || !Add(root, "downstreams", streams)) {
        if (!ok) {
            RtcJsonFree(entry);
            RtcJsonFree(streams);
        }
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

uint32_t MediaCtrlConsumerPropertiesJson(const MediaCtrlUpStreamCap *entry, RtcJson *array)
{
    if (entry == nullptr || array == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *property = RtcJsonCreateObject();
    RtcJson *values = RtcJsonCreateArray();
    bool ok = AddString(property, "name", "reference_frame") && AddString(property, "default_value", "false") &&
              Append(values, RtcJsonCreateString("false")) &&
              (entry->referenceFrame == 0 || Append(values, RtcJsonCreateString("true")));
    if (!ok || !Add(property, "supported_values", values)) {
        if (!ok) {
            RtcJsonFree(values);
        }
        RtcJsonFree(property);
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJsonAddItemToArray(array, property);
    return MEDIA_CTRL_OK;
}

}  // extern "C"
