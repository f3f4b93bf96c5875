// Media control: the readers of the join, renegotiation and app-set
// responses and of the room's user list.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_json_util.h"
#include "media_ctrl/sdp/media_ctrl_sdp_json.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using media_ctrl_json::CopyText;
using media_ctrl_json::GetString;
using media_ctrl_json::GetUnsigned;
using media_ctrl_json::Member;
using media_ctrl_json::Typed;

// One "videoStreams" element into one capability entry.
void ReadVideoStream(MediaCtrlUpStreamCap &entry, const RtcJson *item, uint32_t mode)
{
    const RtcJson *uid = Member(item, "streamUid");
    if (uid != nullptr) {
        int64_t number = 0;
        (void)RtcJsonGetLLongValue(uid, &number);
        // The id is read as a signed 64-bit number but printed as unsigned, so ids above the
        // signed range keep their value: a stored -1 is written as 18446744073709551615.
        const int written = std::snprintf(entry.streamUid, sizeof(entry.streamUid), "%" PRIu64,
                                          static_cast<uint64_t>(number));
        // A result as long as the buffer means the text was cut. This is only logged, and the rest
        // of the entry is still read.
        if (written < 0 || static_cast<size_t>(written) >= sizeof(entry.streamUid)) {
            RTC_LOG_ERR("secure func strcpy_s failed, %d", written);
        }
    }
    (void)GetUnsigned(item, "width", &entry.width);
    (void)GetUnsigned(item, "height", &entry.height);
    // The type is derived from the resolution, so both sides must be known. If either is 0, the
    // entry keeps the stream type it had before.
    if (entry.width != 0 && entry.height != 0) {
        entry.streamType = MediaCtrlGetStreamType(entry.width, entry.height);
    }
    const char *content = GetString(item, "content");
    MediaVideoEncTable &table = g_mediaCfg.encTable;
    // Only mode 1, used for the join and renegotiation responses, may change the process-wide
    // encoder table, and only with dual mode on. This has to follow the streamType step above, as
    // that value is what gets stored for the main or slides stream.
    if (mode == 1 && table.dualMode == 1 && content != nullptr) {
        if (std::strcmp(content, "main") == 0) {
            table.mainStreamType = entry.streamType;
            RTC_LOG_INF("DualStream content:%s, streamType:%u.", content, entry.streamType);
        } else if (std::strcmp(content, "slides") == 0) {
            table.slidesStreamType = entry.streamType;
            RTC_LOG_INF("DualStream content:%s, streamType:%u.", content, entry.streamType);
        }
    }
    // Cleared first, so an element without an ssrc does not keep one from an earlier response in
    // the reused entry.
    entry.ssrc = 0;
    (void)GetUnsigned(item, "ssrc", &entry.ssrc);
    (void)GetUnsigned(item, "fps", &entry.fps);
    (void)GetUnsigned(item, "maxFs", &entry.maxFs);
    (void)GetUnsigned(item, "maxMbps", &entry.maxMbps);
    (void)GetUnsigned(item, "minMbps", &entry.minMbps);
    MediaCtrlParseConsumerPropertiesJson(&entry, item);
}

// The user list's parts of one user; false on a bad user.
bool ReadUser(const RtcJson *item, RtcAdaptUserStreamsEntry &user, RtcAdaptStreamNotifyParam &param)
{
    const char *userId = GetString(item, "userId");
    const RtcJson *uid = Member(item, "userUid");
    int64_t userUid = 0;
    const RtcJson *appData = Typed(item, "appData", RTC_JSON_OBJECT);
    // The user id, the numeric uid and the appData object are all required. One user lacking any
    // of them makes MediaCtrlDecodeUserInfosJson reject the entire list.
    if (userId == nullptr || RtcJsonGetLLongValue(uid, &userUid) == 0 || appData == nullptr) {
        return false;
    }
    // The id is stored both in the user entry and in the head of the stream parameters, so each
    // record can be used without the other.
    if (strcpy_s(user.userId, sizeof(user.userId), userId) != 0 ||
        strcpy_s(param.head.userId, sizeof(param.head.userId), userId) != 0) {
        RTC_LOG_ERR("failed to copy userId");
        return false;
    }
    param.head.kind = RTC_SIGNAL_PUSH_STREAM_NOTIFY;
    user.userUid = userUid;
    const char *nickname = RtcAdapterParseNickName(appData);
    // A missing nickname is accepted and leaves the name empty, as the entry was zero-allocated;
    // one that doesn't fit its buffer fails the user.
    if (nickname != nullptr && strcpy_s(user.userName, sizeof(user.userName), nickname) != 0) {
        RTC_LOG_ERR("strcpy userName failed");
        return false;
    }
    // Audio is read only after the video streams were read successfully. On failure nothing is
    // freed here: the caller releases the whole list, including the stream arrays hanging off
    // param.
    return RtcAdapterJsonParseVideoStreams(item, &param) == 0 && RtcAdapterJsonParseAudioStreams(item, &param) == 0;
}

}  // namespace

extern "C" {

// Frees a finished list as well as one abandoned halfway. This relies on the zeroed allocation:
// users that were never read have null stream pointers.
void MediaCtrlFreeUsersStreamsInfo(RtcAdaptUsersStreamsInfo *info)
{
    if (info == nullptr) {
        return;
    }
    if (info->streamParams != nullptr) {
        // The per-user arrays go first, because their pointers live inside streamParams. If one of
        // the two outer arrays could not be allocated, userCount is still 0 and the loop does
        // nothing.
        for (uint32_t i = 0; i < info->userCount; ++i) {
            KAVO_FREE(info->streamParams[i].videoStreams);
            KAVO_FREE(info->streamParams[i].audioStreams);
        }
    }
    KAVO_FREE(info->streamParams);
    KAVO_FREE(info->users);
    KAVO_FREE(info);
}

void MediaCtrlParseConsumerPropertiesJson(MediaCtrlUpStreamCap *entry, const RtcJson *stream)
{
    const RtcJson *properties = Typed(stream, "consumer_properties", RTC_JSON_ARRAY);
    // Without a property list the entry keeps its present referenceFrame value.
    if (entry == nullptr || properties == nullptr) {
        return;
    }
    char name[MEDIA_CTRL_PROPERTY_NAME_LEN] = {0};
    for (const RtcJson *item = properties->child; item != nullptr; item = item->next) {
        const char *text = GetString(item, "name");
        if (text != nullptr) {
            CopyText(name, sizeof(name), text);
        }
        const RtcJson *values = Member(item, "supported_values");
        if (values == nullptr) {
            continue;
        }
        // The last element that lists values decides.
        entry->referenceFrame = 0;
        if (std::strcmp(name, "reference_frame") != 0 || values->type != RTC_JSON_ARRAY) {
            continue;
        }
        for (const RtcJson *value = values->child; value != nullptr; value = value->next) {
            // One string "true" anywhere among the values is enough. A JSON boolean does not
            // count, since only string elements are compared.
            if (value->type == RTC_JSON_STRING && std::strcmp(value->valueString, "true") == 0) {
                entry->referenceFrame = 1;
            }
        }
    }
}

// Fills caps from the video streams and takes the uid of the first audio stream. Problems are not
// reported to the caller: the outputs then keep what they held or what was read so far. mode is
// passed down to decide whether the dual-stream table may be updated.
void MediaCtrlDecodeUpStreamCapsJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const RtcJson *node,
                                     uint32_t mode)
{
    if (caps == nullptr || node == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeUpStreamCapsJson input param err");
        return;
    }
    const RtcJson *videos = Member(node, "videoStreams");
    // Without "videoStreams" the function ends here, leaving the old count in place and the audio
    // streams unread. A member of another type than array goes on and sets the count to 0.
    if (videos == nullptr) {
        return;
    }
    uint32_t count = 0;
    if (videos->type == RTC_JSON_ARRAY) {
        // Elements beyond MEDIA_CTRL_UP_STREAMS are ignored, which keeps the writes inside
        // entries.
        for (const RtcJson *item = videos->child; item != nullptr && count < MEDIA_CTRL_UP_STREAMS;
             item = item->next, ++count) {
            ReadVideoStream(caps->entries[count], item, mode);
        }
    }
    caps->count = static_cast<uint8_t>(count);
    const RtcJson *audios = Typed(node, "audioStreams", RTC_JSON_ARRAY);
    if (audios == nullptr || audios->child == nullptr) {
        RTC_LOG_INF("MediaCtrlDecodeUpStreamCapsJson no audio streams");
        return;
    }
    const RtcJson *uid = Member(audios->child, "streamUid");
    if (uid == nullptr) {
        return;
    }
    int64_t number = 0;
    // An unreadable uid leaves the caller's audioStreamUid as it was.
    if (RtcJsonGetLLongValue(uid, &number) == 0) {
        RTC_LOG_ERR("MediaCtrlDecodeUpStreamCapsJson audio streamUid format error");
        return;
    }
    if (audioStreamUid != nullptr) {
        *audioStreamUid = static_cast<uint64_t>(number);
    }
}

// Changes paddingSwitch only for the exact texts "on" and "off". With a missing section or another
// text the old value stays, so the caller has to set its default beforehand, as the join decoder
// does.
void MediaCtrlSdkConfigJson(const RtcJson *body, MediaCtrlSdpInfo *info)
{
    if (info == nullptr) {
        return;
    }
    const char *padding = GetString(Typed(body, "sdkConfig", RTC_JSON_OBJECT), "paddingSwitch");
    if (padding == nullptr) {
        return;
    }
    if (std::strcmp(padding, "on") == 0) {
        info->paddingSwitch = 1;
    } else if (std::strcmp(padding, "off") == 0) {
        info->paddingSwitch = 0;
    } else {
        RTC_LOG_ERR("paddingSwitch err");
    }
}

// Builds the user list as a whole or not at all. On success the caller owns the result and frees
// it with MediaCtrlFreeUsersStreamsInfo. An empty array is a success that leaves *users null, so
// callers must test the pointer as well as the result.
uint32_t MediaCtrlDecodeUserInfosJson(RtcAdaptUsersStreamsInfo **users, const RtcJson *array)
{
    if (users == nullptr || array == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    *users = nullptr;
    const int32_t count = RtcJsonGetArraySize(array);
    if (count <= 0) {
        return MEDIA_CTRL_OK;
    }
    auto *info = static_cast<RtcAdaptUsersStreamsInfo *>(KAVO_MALLOC_ZERO(sizeof(RtcAdaptUsersStreamsInfo)));
    if (info == nullptr) {
        RTC_LOG_ERR("failed to alloc RtcAdaptUsersStreamsInfo");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // The two arrays run in parallel: users[i] and streamParams[i] describe the same user.
    info->users = static_cast<RtcAdaptUserStreamsEntry *>(
        KAVO_MALLOC_ZERO(sizeof(RtcAdaptUserStreamsEntry) * static_cast<size_t>(count)));
    info->streamParams = static_cast<RtcAdaptStreamNotifyParam *>(
        KAVO_MALLOC_ZERO(sizeof(RtcAdaptStreamNotifyParam) * static_cast<size_t>(count)));
    if (info->users == nullptr || info->streamParams == nullptr) {
        RTC_LOG_ERR("failed to alloc RtcAdaptStreamNotifyParam");
        MediaCtrlFreeUsersStreamsInfo(info);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    // Set only once both arrays exist, because the cleanup uses it as the bound for walking
    // streamParams.
    info->userCount = static_cast<uint32_t>(count);
    uint32_t index = 0;
    for (const RtcJson *item = array->child; item != nullptr && index < info->userCount; item = item->next, ++index) {
        // A bad user discards those already read too, so no partly filled list reaches the caller.
        if (!ReadUser(item, info->users[index], info->streamParams[index])) {
            MediaCtrlFreeUsersStreamsInfo(info);
            return MEDIA_CTRL_ERR_GENERAL;
        }
    }
    *users = info;
    return MEDIA_CTRL_OK;
}

// Decodes the join response in a fixed order: pushed streams, padding switch, SDP, negotiated SDP,
// user list. The SDP parts are mandatory, while the pushed streams and the user list may be
// absent. When a mandatory part fails, info and caps keep what the earlier steps wrote, so the
// caller should not use them after an error.
uint32_t MediaCtrlDecodeJoinRspJson(MediaCtrlSdpInfo *info, const void *, MediaCtrlUpStreamCaps *caps,
                                    RtcAdaptUsersStreamsInfo **users, uint64_t *audioStreamUid, const RtcJson *body)
{
    if (info == nullptr || caps == nullptr || body == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeJoinRspJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *push = Member(body, "autoPushStream");
    if (push != nullptr) {
        RTC_LOG_INF("MediaCtrlDecodeJoinRspJson parse.");
        // Runs before the SDP step, which is handed the same caps and so gets them with the pushed
        // streams already filled in.
        MediaCtrlDecodeUpStreamCapsJson(caps, audioStreamUid, push, 1);
    }
    // Padding stays on unless the server switches it off.
    info->paddingSwitch = 1;
    MediaCtrlSdkConfigJson(body, info);
    const RtcJson *sdp = Typed(body, "sdp", RTC_JSON_OBJECT);
    if (sdp == nullptr || MediaCtrlDecodeSdpJson(info, caps, sdp) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlDecodeSdpJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    // Set after the SDP was decoded, so it replaces any port mode written by that step.
    info->portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    const RtcJson *negSdp = Typed(body, "negSdp", RTC_JSON_ARRAY);
    // Only the first element of the array is decoded; an empty array counts as a failure.
    if (negSdp == nullptr || negSdp->child == nullptr ||
        MediaCtrlDecodeNegSdpJson(info, negSdp->child) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlDecodeNegSdpJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    const RtcJson *userInfos = Typed(body, "userInfos", RTC_JSON_ARRAY);
    // A broken user list does not fail the join: the pointer is set to null and the result is
    // still OK. If the response has no list, *users is not touched, so the caller should set it to
    // null beforehand.
    if (userInfos != nullptr && users != nullptr && MediaCtrlDecodeUserInfosJson(users, userInfos) != MEDIA_CTRL_OK) {
        *users = nullptr;
    }
    return MEDIA_CTRL_OK;
}

// A response without "autoPushStream" is valid and leaves caps and the audio uid unchanged, so the
// result OK does not mean that something was updated.
uint32_t MediaCtrlDecodeReNegoRspJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const RtcJson *body)
{
    if (caps == nullptr || body == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeReNegoRspJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *push = Member(body, "autoPushStream");
    if (push != nullptr) {
        RTC_LOG_INF("MediaCtrlDecodeReNegoRspJson parse.");
        MediaCtrlDecodeUpStreamCapsJson(caps, audioStreamUid, push, 1);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlDecodeAppsetRspJson(MediaCtrlUpStreamCaps *caps, uint64_t *audioStreamUid, const char *text)
{
    if (caps == nullptr || text == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *root = RtcJsonParse(text);
    if (root == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeAppsetRspJson RtcJsonParse err, return pRoot is null");
        return MEDIA_CTRL_ERR_JSON;
    }
    RTC_LOG_INF("MediaCtrlDecodeAppsetRspJson parse.");
    // Here the stream lists sit at the top level of the text, so the root itself is passed. Mode 0
    // keeps this response from changing the main and slides types in the encoder table.
    MediaCtrlDecodeUpStreamCapsJson(caps, audioStreamUid, root, 0);
    // The tree belongs to this function.
    RtcJsonFree(root);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlDecodeDefaultStreamJson(MediaCtrlDefaultDownStream *stream, const RtcJson *body)
{
    const RtcJson *streams = Typed(body, "downstreams", RTC_JSON_ARRAY);
    if (stream == nullptr || streams == nullptr || streams->child == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Only the first downstream is read, which is why count is fixed at 1 below; further elements
    // are ignored.
    const RtcJson *first = streams->child;
    const char *roomId = GetString(first, "roomid");
    const char *userId = GetString(first, "userid");
    // Room, user and ssrc are required and checked before any text is copied, so a failure leaves
    // the names in stream as they were.
    if (roomId == nullptr || userId == nullptr || !GetUnsigned(first, "ssrc", &stream->ssrc)) {
        return MEDIA_CTRL_ERR_JSON;
    }
    CopyText(stream->roomId, sizeof(stream->roomId), roomId);
    CopyText(stream->userId, sizeof(stream->userId), userId);
    const char *nickname = GetString(first, "nickname");
    // The nickname is optional; without one the previous text in stream stays.
    if (nickname != nullptr) {
        CopyText(stream->nickname, sizeof(stream->nickname), nickname);
    }
    (void)GetUnsigned(first, "width", &stream->width);
    (void)GetUnsigned(first, "height", &stream->height);
    stream->count = 1;
    return MEDIA_CTRL_OK;
}

}  // extern "C"
