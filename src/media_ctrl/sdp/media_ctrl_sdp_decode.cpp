// Media control: reading the server's answer: the transport part ("sdp")
// and the negotiated part ("negSdp").
#include <strings.h>

#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_json_util.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/sdp/media_ctrl_sdp_json.h"
#include "support/base64.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using media_ctrl_json::CopyText;
using media_ctrl_json::GetString;
using media_ctrl_json::GetU64;
using media_ctrl_json::Member;
using media_ctrl_json::kContentsByType;

// T is deduced from the destination, so the readers below can write straight into struct fields. A
// false result makes them give up with MEDIA_CTRL_ERR_JSON.
template <typename T>
bool GetNumber(const RtcJson *object, const char *key, T *value)
{
    return media_ctrl_json::GetUnsigned(object, key, value);
}

const RtcJson *GetTyped(const RtcJson *object, const char *key, int32_t type)
{
    return media_ctrl_json::Typed(object, key, type);
}

// Reads the audio transport: port, SSRC ranges and the uid of the main stream. Values go straight
// into info, so after an error the fields read before it are already overwritten and the caller
// has to discard the result.
uint32_t DecodeAudio(MediaCtrlSdpInfo *info, const RtcJson *audio)
{
    if (info == nullptr || audio == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpAudioJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlSdpAudio &out = info->audio;
    if (!GetNumber(audio, "port", &out.cap.port) || !GetNumber(audio, "receiveSsrcBegin", &out.receiveSsrcBegin) ||
        !GetNumber(audio, "receiveSsrcEnd", &out.receiveSsrcEnd) ||
        !GetNumber(audio, "sendSsrcBegin", &out.sendSsrcBegin) || !GetNumber(audio, "sendSsrcEnd", &out.sendSsrcEnd) ||
        !GetNumber(audio, "topNSsrcBegin", &out.topNSsrcBegin) || !GetNumber(audio, "topNSsrcEnd", &out.topNSsrcEnd)) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpAudioJson member err");
        return MEDIA_CTRL_ERR_JSON;
    }
    const RtcJson *codecs = GetTyped(audio, "streamCodecs", RTC_JSON_ARRAY);
    if (codecs == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    // An item without a "content" string fails the whole section, but only a "main" item has to
    // carry a streamUid. If several are "main" the last one wins; if none is, streamUid keeps its
    // earlier value.
    for (const RtcJson *item = codecs->child; item != nullptr; item = item->next) {
        const char *content = GetString(item, "content");
        if (content == nullptr) {
            return MEDIA_CTRL_ERR_JSON;
        }
        if (std::strcmp(content, "main") == 0 && !GetU64(item, "streamUid", &out.streamUid)) {
            return MEDIA_CTRL_ERR_JSON;
        }
    }
    // No direction is read from the JSON. Since the remote side is set to the same value for each
    // decoded answer, the direction that MediaCtrlSdpCmp works out depends on the offered one
    // alone.
    out.cap.direction = MEDIA_CTRL_DIR_SENDRECV;
    return MEDIA_CTRL_OK;
}

// Splits one video transport between two sections: the videos in info->video and the screen share
// in info->aux. The server names one port and one SSRC range per direction for both, so the begin
// of the receive range and both ends of the send range are held in locals until they are divided.
uint32_t DecodeVideo(MediaCtrlSdpInfo *info, const MediaCtrlUpStreamCaps *caps, const RtcJson *video)
{
    if (info == nullptr || caps == nullptr || video == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpVideoJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    uint32_t receiveBegin = 0;
    uint32_t sendBegin = 0;
    uint32_t sendEnd = 0;
    if (!GetNumber(video, "port", &info->video.cap.port) || !GetNumber(video, "receiveSsrcBegin", &receiveBegin) ||
        !GetNumber(video, "receiveSsrcEnd", &info->video.receiveSsrcEnd) ||
        !GetNumber(video, "sendSsrcBegin", &sendBegin) || !GetNumber(video, "sendSsrcEnd", &sendEnd)) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpVideoJson member err");
        return MEDIA_CTRL_ERR_JSON;
    }
    info->aux.cap.port = info->video.cap.port;
    // The first receive SSRC is the screen share's, the rest the videos'.
    info->aux.receiveSsrcBegin = receiveBegin;
    // With receiveSsrcBegin 100 and receiveSsrcEnd 110, the screen share gets 100 to 100 and the
    // videos get 101 to 110. The video end was already written by the member reads above.
    info->aux.receiveSsrcEnd = receiveBegin;
    info->video.receiveSsrcBegin = receiveBegin + 1;
    MediaCtrlDecodeSdpVideoSendSsrcJson(info, caps, sendBegin, sendEnd);

    const RtcJson *codecs = GetTyped(video, "streamCodecs", RTC_JSON_ARRAY);
    if (codecs == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    for (const RtcJson *item = codecs->child; item != nullptr; item = item->next) {
        const RtcJson *content = GetTyped(item, "content", RTC_JSON_STRING);
        if (content == nullptr) {
            return MEDIA_CTRL_ERR_JSON;
        }
        uint64_t *uid = nullptr;
        if (std::strcmp(content->valueString, "desktop") == 0) {
            uid = &info->aux.streamUid;
        } else {
            // The type becomes an index into streamUids, so it has to be checked against the array
            // bound first. Content that names no known stream fails the whole answer here, whereas
            // DecodeNegVideo skips such an item.
            const uint32_t type = MediaCtrlGetStreamTypeByContent(content);
            if (type >= MEDIA_CTRL_STREAM_TYPES) {
                RTC_LOG_ERR("unknown content %s", content->valueString);
                return MEDIA_CTRL_ERR_JSON;
            }
            uid = &info->video.streamUids[type];
        }
        if (!GetU64(item, "streamUid", uid)) {
            return MEDIA_CTRL_ERR_JSON;
        }
    }
    info->video.cap.direction = MEDIA_CTRL_DIR_SENDRECV;
    info->aux.cap.direction = MEDIA_CTRL_DIR_SENDRECV;
    return MEDIA_CTRL_OK;
}

// Takes bandwidth and codecs from the first element of "audios"; further elements are ignored. The
// port is not touched, since it belongs to the transport part, so both parts must be decoded into
// the same info.
uint32_t DecodeNegAudio(MediaCtrlSdpInfo *info, const RtcJson *audios)
{
    if (info == nullptr || audios == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeNegSdpAudioJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *first = audios->child;
    if (first == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeNegSdpAudioJson no array");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *codecs = GetTyped(first, "codecs", RTC_JSON_ARRAY);
    if (!GetNumber(first, "bandwidth", &info->audio.cap.bandwidth) || codecs == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t index = 0;
    // Codecs beyond MEDIA_CTRL_CODEC_ENTRIES are dropped without an error. Slots behind the last
    // listed codec are not cleared: a list of two writes slots 0 and 1, and a valid entry left in
    // slot 2 would still be compared with the offer. info should therefore start out zeroed.
    for (const RtcJson *item = codecs->child; item != nullptr && index < MEDIA_CTRL_CODEC_ENTRIES;
         item = item->next, ++index) {
        MediaCtrlAudioCodecEntry &entry = info->audio.cap.codecs[index];
        entry.isValid = 1;
        const char *name = GetString(item, "codec");
        // The name lookup writes a uint32_t while the entry stores the codec in a uint8_t, so the
        // value goes through a local and is narrowed once the entry has been read in full.
        uint32_t codec = entry.codec;
        if (name == nullptr || MediaCtrlGetAudioCodecValue(&codec, name) != MEDIA_CTRL_OK ||
            !GetNumber(item, "sampleRate", &entry.sampleRate) || !GetNumber(item, "channels", &entry.channels) ||
            !GetNumber(item, "pt", &entry.pt)) {
            return MEDIA_CTRL_ERR_JSON;
        }
        entry.codec = static_cast<uint8_t>(codec);
    }
    return MEDIA_CTRL_OK;
}

// Fills whichever section the caller picked, video or aux, and leaves its port and direction
// alone. The bandwidth read here is the answer's limit, which MediaCtrlSdpCmp later lowers to the
// offered one if that is smaller. As with audio, surplus codecs are dropped and unused slots keep
// their content.
uint32_t DecodeNegVideoSection(MediaCtrlVideoCap &cap, const RtcJson *item)
{
    const RtcJson *codecs = GetTyped(item, "codecs", RTC_JSON_ARRAY);
    if (!GetNumber(item, "bandwidth", &cap.bandwidth) || codecs == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t index = 0;
    for (const RtcJson *codecItem = codecs->child; codecItem != nullptr && index < MEDIA_CTRL_CODEC_ENTRIES;
         codecItem = codecItem->next, ++index) {
        MediaCtrlVideoCodecEntry &entry = cap.codecs[index];
        entry.isValid = 1;
        const char *name = GetString(codecItem, "codec");
        uint32_t codec = entry.codec;
        if (name == nullptr || MediaCtrlGetVideoCodecValue(&codec, name) != MEDIA_CTRL_OK ||
            !GetNumber(codecItem, "pt", &entry.pt)) {
            return MEDIA_CTRL_ERR_JSON;
        }
        entry.codec = static_cast<uint8_t>(codec);
    }
    // secCap is mandatory for a video section: a missing or unrecognised value fails the answer
    // even though the codecs were read.
    const char *secCap = GetString(item, "secCap");
    if (secCap == nullptr || MediaCtrlGetSupportSec(&cap.secCap, secCap) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpVideoJson sec-cap parse err");
        return MEDIA_CTRL_ERR_JSON;
    }
    return MEDIA_CTRL_OK;
}

uint32_t DecodeNegVideo(MediaCtrlSdpInfo *info, const RtcJson *videos)
{
    if (info == nullptr || videos == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeNegSdpVideoJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (videos->child == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeNegSdpVideoJson no array");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // An item without "content" is an error, but one whose content is not a string, or is neither
    // "desktop" nor "main", is passed over, so other sections in the list do not break the answer.
    // A repeated "main" is decoded over the earlier one.
    for (const RtcJson *item = videos->child; item != nullptr; item = item->next) {
        const RtcJson *content = Member(item, "content");
        if (content == nullptr) {
            return MEDIA_CTRL_ERR_JSON;
        }
        if (content->type != RTC_JSON_STRING) {
            RTC_LOG_ERR("itemType error: %d", content->type);
            continue;
        }
        MediaCtrlVideoCap *cap = nullptr;
        if (strcasecmp(content->valueString, "desktop") == 0) {
            cap = &info->aux.cap;
        } else if (strcasecmp(content->valueString, "main") == 0) {
            cap = &info->video.cap;
        } else {
            continue;
        }
        const uint32_t ret = DecodeNegVideoSection(*cap, item);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

// The position in kContentsByType is the stream type, so the order of that table must follow the
// type values. Case is ignored. DecodeVideo rejects unknown content by testing for a result of
// MEDIA_CTRL_STREAM_TYPES or more, which relies on MEDIA_CTRL_STREAM_NONE not being below that
// count.
uint32_t MediaCtrlGetStreamTypeByContent(const RtcJson *content)
{
    if (content == nullptr || content->type != RTC_JSON_STRING || content->valueString == nullptr) {
        return MEDIA_CTRL_STREAM_NONE;
    }
    for (uint32_t type = 0; type < MEDIA_CTRL_STREAM_TYPES; ++type) {
        if (strcasecmp(content->valueString, kContentsByType[type]) == 0) {
            return type;
        }
    }
    return MEDIA_CTRL_STREAM_NONE;
}

// Hands out send SSRCs in two passes: streams that bring their own SSRC keep it, then the free
// slots are filled in ascending order from the server's range. With begin 200, end 206 and type 1
// holding 201, slot 0 gets 200, slots 2 to 4 get 202 to 204, the video range becomes 200 to 204
// and the screen share gets 206.
void MediaCtrlDecodeSdpVideoSendSsrcJson(MediaCtrlSdpInfo *info, const MediaCtrlUpStreamCaps *caps,
                                         uint32_t sendSsrcBegin, uint32_t sendSsrcEnd)
{
    if (info == nullptr || caps == nullptr) {
        return;
    }
    // A slot value of 0 means free. The slots are not cleared here, so values left from an earlier
    // answer would count as taken. An entry listed with SSRC 0 leaves its slot free for the second
    // pass.
    uint32_t *slots = info->video.sendSsrcs;
    // The list never holds more than its entries; an entry without a
    // stream type of its own (type 5 and above) has no slot.
    const uint32_t count = caps->count < MEDIA_CTRL_UP_STREAMS ? caps->count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlUpStreamCap &entry = caps->entries[i];
        if (entry.streamType < MEDIA_CTRL_STREAM_TYPES) {
            slots[entry.streamType] = entry.ssrc;
            RTC_LOG_INF("[%u] ssrc: %u", entry.streamType, entry.ssrc);
        }
    }
    info->video.sendSsrcBegin = sendSsrcBegin;
    // Checks the whole list, including entries without a slot, so that an SSRC already claimed by
    // a listed stream is not given to a second one.
    const auto assigned = [&](uint32_t ssrc) {
        for (uint32_t i = 0; i < count; ++i) {
            if (caps->entries[i].ssrc == ssrc) {
                return true;
            }
        }
        return false;
    };
    uint32_t candidate = sendSsrcBegin;
    uint32_t slot = 0;
    // sendSsrcEnd itself is left out because it is reserved for the screen share. slot only moves
    // forward, and the loop ends when either the candidates or the free slots run out.
    while (candidate < sendSsrcEnd) {
        if (assigned(candidate)) {
            ++candidate;
            continue;
        }
        while (slot < MEDIA_CTRL_STREAM_TYPES && slots[slot] != 0) {
            ++slot;
        }
        if (slot >= MEDIA_CTRL_STREAM_TYPES) {
            break;
        }
        slots[slot] = candidate;
        RTC_LOG_INF("[%u] ssrc: %u", slot, candidate);
        ++slot;
        ++candidate;
    }
    // candidate stands one past the last SSRC handed out or skipped, hence the minus one. With
    // begin and end both 200 nothing is handed out and the video range reads 200 to 199, which is
    // empty.
    info->video.sendSsrcEnd = candidate - 1;
    info->aux.sendSsrcBegin = sendSsrcEnd;
    info->aux.sendSsrcEnd = sendSsrcEnd;
    RTC_LOG_INF("[aux] ssrc: %u", sendSsrcEnd);
    RTC_LOG_INF("video ssrc: %u-%u, aux ssrc: %u-%u", info->video.sendSsrcBegin, info->video.sendSsrcEnd,
                info->aux.sendSsrcBegin, info->aux.sendSsrcEnd);
}

// Decodes the transport part. "sfuIp", "audio" and "video" are required, the private address and
// "ltrFrame" are optional. info is filled step by step, so it is complete only when MEDIA_CTRL_OK
// comes back.
uint32_t MediaCtrlDecodeSdpJson(MediaCtrlSdpInfo *info, const MediaCtrlUpStreamCaps *caps, const RtcJson *sdp)
{
    if (info == nullptr || caps == nullptr || sdp == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const char *sfuIp = GetString(sdp, "sfuIp");
    if (sfuIp == nullptr) {
        RTC_LOG_ERR("get sfuIp fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    CopyText(info->sfuIp, sizeof(info->sfuIp), sfuIp);
    const char *privateIp = GetString(sdp, "sfuPrivateIp");
    // Without a private address the public one stands in. It is taken from info->sfuIp, so that
    // field has to be written first.
    CopyText(info->sfuPrivateIp, sizeof(info->sfuPrivateIp), privateIp != nullptr ? privateIp : info->sfuIp);
    const RtcJson *ltrFrame = Member(sdp, "ltrFrame");
    // Only a JSON boolean changes the flag; a missing member or another type leaves the value info
    // already had.
    if (ltrFrame != nullptr && (ltrFrame->type == RTC_JSON_TRUE || ltrFrame->type == RTC_JSON_FALSE)) {
        info->ltrFrame = ltrFrame->type == RTC_JSON_TRUE ? 1 : 0;
    }
    const RtcJson *audio = GetTyped(sdp, "audio", RTC_JSON_OBJECT);
    if (audio == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t ret = DecodeAudio(info, audio);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    const RtcJson *video = GetTyped(sdp, "video", RTC_JSON_OBJECT);
    if (video == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    return DecodeVideo(info, caps, video);
}

// The reset at the start drops any key from an earlier answer. A type of none then returns with
// enabled at 0 and needs neither method nor key. A type that is none of the three known ones also
// leaves enabled at 0, but its method and key must still be present; MediaCtrlSdpCmp refuses such
// an answer if SRTP was offered.
uint32_t MediaCtrlDecodeSdpCryptoJson(MediaCtrlCryptoParam *remote, const RtcJson *crypto)
{
    if (remote == nullptr || crypto == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpCryptoJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    *remote = MediaCtrlCryptoParam{};
    uint32_t type = 0;
    if (!GetNumber(crypto, "type", &type)) {
        RTC_LOG_ERR("get type fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    if (type == MEDIA_CTRL_WIRE_CRYPTO_NONE) {
        RTC_LOG_INF("remote srtp:%u", 0U);
        return MEDIA_CTRL_OK;
    }
    if (type == MEDIA_CTRL_WIRE_CRYPTO_SRTP) {
        remote->enabled = 1;
        remote->keyType = MEDIA_CTRL_KEY_TYPE_SRTP;
    } else if (type == MEDIA_CTRL_WIRE_CRYPTO_FRAME) {
        remote->enabled = 1;
        remote->keyType = MEDIA_CTRL_KEY_TYPE_FRAME_CRYPT;
    }
    const char *method = GetString(crypto, "method");
    if (method == nullptr) {
        RTC_LOG_ERR("get method fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    // The method name selects the suite and, for the two known names, the key and salt length.
    // Another name is recorded as MEDIA_CTRL_CRYPTO_OTHER and is not an error at this point.
    if (std::strcmp(method, "AES128-80") == 0) {
        remote->suite = MEDIA_CTRL_CRYPTO_AES128_80;
        remote->keySaltLen = MEDIA_CTRL_KEY_SALT_LEN;
        RTC_LOG_INF("remote is AES128-80");
    } else if (std::strcmp(method, "AES256-80") == 0) {
        remote->suite = MEDIA_CTRL_CRYPTO_AES256_80;
        remote->keySaltLen = MEDIA_CTRL_KEY_SALT_CAPACITY;
        RTC_LOG_INF("remote is AES256-80");
    } else {
        remote->suite = MEDIA_CTRL_CRYPTO_OTHER;
    }
    const char *key = GetString(crypto, "key");
    if (key == nullptr) {
        RTC_LOG_ERR("get key fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    unsigned char *decoded = nullptr;
    const unsigned int length = QSP_BASE64Decode(key, static_cast<int>(std::strlen(key)), &decoded);
    // From here on failures are kept in ret instead of returning at once, so that the decoded key
    // is wiped and released on each path. The length is compared with the size of keySalt before
    // the copy, because it comes from the server's text.
    uint32_t ret = MEDIA_CTRL_OK;
    if (length == 0 || decoded == nullptr) {
        RTC_LOG_ERR("keySalt base64 decode fail");
        ret = MEDIA_CTRL_ERR_GENERAL;
    } else if (length > sizeof(remote->keySalt)) {
        RTC_LOG_ERR("keySalt copy fail");
        ret = MEDIA_CTRL_ERR_GENERAL;
    } else {
        std::memcpy(remote->keySalt, decoded, length);
    }
    // The buffer holds key material, so it is overwritten before it is released. explicit_bzero is
    // used because a plain memset just before a free may be optimised away.
    if (decoded != nullptr) {
        explicit_bzero(decoded, length);
    }
    QSP_BASE64Free(reinterpret_cast<void **>(&decoded));
    return ret;
}

// Decodes the negotiated part, whose "sdp" member is a string that itself contains JSON and so
// needs a parse of its own. Crypto, audio and video are read in that order, each only if the one
// before succeeded.
uint32_t MediaCtrlDecodeNegSdpJson(MediaCtrlSdpInfo *info, const RtcJson *entry)
{
    if (info == nullptr || entry == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const char *text = GetString(entry, "sdp");
    if (text == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    RtcJson *sdp = RtcJsonParse(text);
    if (sdp == nullptr) {
        RTC_LOG_ERR("sdp json parse failed");
        return MEDIA_CTRL_ERR_JSON;
    }
    // Starting from the JSON error covers a missing "bandwidths" or "crypto" without a branch of
    // its own. The pointers fetched next refer to nodes inside the parsed tree and must not be
    // used after it is freed.
    uint32_t ret = MEDIA_CTRL_ERR_JSON;
    const RtcJson *crypto = GetTyped(sdp, "crypto", RTC_JSON_OBJECT);
    const RtcJson *audios = GetTyped(sdp, "audios", RTC_JSON_ARRAY);
    const RtcJson *videos = GetTyped(sdp, "videos", RTC_JSON_ARRAY);
    if (GetNumber(sdp, "bandwidths", &info->bandwidths) && crypto != nullptr) {
        ret = MediaCtrlDecodeSdpCryptoJson(&info->srtp.remote, crypto);
        if (ret == MEDIA_CTRL_OK) {
            ret = audios != nullptr ? DecodeNegAudio(info, audios) : MEDIA_CTRL_ERR_JSON;
        }
        // An answer to an audio-only offer describes no video: a missing
        // or empty "videos" leaves video and screen share unnegotiated.
        if (ret == MEDIA_CTRL_OK && videos != nullptr && videos->child != nullptr) {
            ret = DecodeNegVideo(info, videos);
        } else if (ret == MEDIA_CTRL_OK) {
            RTC_LOG_INF("negotiated description without video");
        }
    }
    // The tree belongs to this function. Results after the parse are gathered in ret and leave
    // through this one point, so a new early return in between would leak it.
    RtcJsonFree(sdp);
    return ret;
}

}  // extern "C"
