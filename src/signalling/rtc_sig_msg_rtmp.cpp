// Builders of the publish (relay) requests: START_PUBLISH, UPDATE_PUBLISH and
// STOP_PUBLISH. They carry no tracing ids.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_sig_msg_internal.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

static_assert(sizeof(RTCRtmpConfig) == 9436, "RTCRtmpConfig is the payload of the publish service messages");

namespace {

constexpr uint32_t kNoQuery = 1;

RtcSigRemoteUserQuery g_remoteUserQuery = nullptr;
std::atomic<RtcSigRemoteUserQuery> g_roomRemoteUserQuery{nullptr};

uint32_t QueryRemoteUsers(RtcRoomUser ***users, uint16_t *count)
{
    RtcSigRemoteUserQuery query =
        (g_remoteUserQuery != nullptr) ? g_remoteUserQuery : g_roomRemoteUserQuery.load(std::memory_order_acquire);
    return query != nullptr ? query(users, count) : kNoQuery;
}

// The room's remote users, fetched once per request when first needed.
struct RemoteUsers {
    bool fetched = false;
    RtcRoomUser **users = nullptr;
    uint16_t count = 0;

    ~RemoteUsers()
    {
        if (users != nullptr) {
            KAVO_FREE(users);
        }
    }

    bool Fetch()
    {
        if (fetched) {
            return true;
        }
        const uint32_t ret = QueryRemoteUsers(&users, &count);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceGetAllRemoteUser failed, ret[%d]", static_cast<int>(ret));
            users = nullptr;
            count = 0;
            return false;
        }
        if (count == 0 && users != nullptr) {
            // With no user the array is not to be used; it is still the caller's.
            KAVO_FREE(users);
            users = nullptr;
        }
        fetched = true;
        return true;
    }
};

bool ContentIs(const RtcRoomUserVideoStream *stream, const char *first, const char *second)
{
    return strncmp(stream->content, first, sizeof(stream->content)) == 0 ||
           strncmp(stream->content, second, sizeof(stream->content)) == 0;
}

// SSRC of the first video stream whose content is one of the two names.
bool FindStreamSsrc(const RtcRoomUser *user, const char *first, const char *second, uint32_t *ssrc)
{
    const uint32_t count = (user->videoStreamCount < RTC_ROOM_USER_MAX_VIDEO_STREAMS) ? user->videoStreamCount
                                                                                    : RTC_ROOM_USER_MAX_VIDEO_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        if (ContentIs(&user->videoStreams[i], first, second)) {
            *ssrc = user->videoStreams[i].ssrc;
            return true;
        }
    }
    return false;
}

// The SSRCs of a remote user's streams that the entry includes.
bool AddRemoteUserSsrcs(const RtcRoomUser *user, const RTCRtmpUserInfo *entry, RtcJson *video, RtcJson *audio)
{
    uint32_t ssrc = 0;
    if (entry->mainVideo != 0 && FindStreamSsrc(user, "main", "middle1", &ssrc) &&
        !rtc_sig::AppendInteger(video, ssrc)) {
        return false;
    }
    if (entry->auxVideo != 0 && FindStreamSsrc(user, "slides", "middle2", &ssrc) &&
        !rtc_sig::AppendInteger(video, ssrc)) {
        return false;
    }
    if (entry->desktopVideo != 0 && user->videoStreamCount > 0) {
        // The screen share follows the user's lowest camera SSRC by 5.
        uint32_t base = user->videoStreams[0].ssrc;
        if (user->videoStreamCount > 1 && user->videoStreams[1].ssrc != 0 && user->videoStreams[1].ssrc < base) {
            base = user->videoStreams[1].ssrc;
        }
        const uint32_t desktop = base + 5U;
        if (desktop != 0 && !rtc_sig::AppendInteger(video, desktop)) {
            return false;
        }
    }
    if (entry->audio != 0 && !rtc_sig::AppendInteger(audio, user->audioSsrc)) {
        return false;
    }
    return true;
}

bool AddLocalUserSsrcs(const MediaCtrlCbBlock *mediaCb, const RTCRtmpUserInfo *entry, RtcJson *video, RtcJson *audio)
{
    // The negotiated send ranges: the main video stream at the start of
    // the video range (the auxiliary stream follows it), the screen share
    // and the audio at the start of theirs.
    const uint32_t videoBase = mediaCb->negotiated.video.sendSsrcBegin;
    const uint32_t auxSsrc = videoBase + 1U;
    return (entry->mainVideo == 0 || rtc_sig::AppendInteger(video, videoBase)) &&
           (entry->auxVideo == 0 || rtc_sig::AppendInteger(video, auxSsrc)) &&
           (entry->desktopVideo == 0 || rtc_sig::AppendInteger(video, mediaCb->negotiated.aux.sendSsrcBegin)) &&
           (entry->audio == 0 || rtc_sig::AppendInteger(audio, mediaCb->negotiated.audio.sendSsrcBegin));
}

RtcJson *UserInfoItem(const MediaCtrlCbBlock *mediaCb, const RTCRtmpUserInfo *entry, RemoteUsers *remote)
{
    RtcJson *item = RtcJsonCreateObject();
    if (item == nullptr || !rtc_sig::AddField(item, "userId", entry->userId, sizeof(entry->userId))) {
        RTC_LOG_ERR("tmpItem is null");
        RtcJsonFree(item);
        return nullptr;
    }
    RtcJson *video = RtcJsonCreateArray();
    if (video == nullptr || !rtc_sig::AddItem(item, "videostreams", video)) {
        RTC_LOG_ERR("videostreamsArray is null");
        RtcJsonFree(item);
        return nullptr;
    }
    RtcJson *audio = RtcJsonCreateArray();
    if (audio == nullptr || !rtc_sig::AddItem(item, "audiostreams", audio)) {
        RTC_LOG_ERR("audiostreamsArray is null");
        RtcJsonFree(item);
        return nullptr;
    }
    const bool isLocal = strnlen(entry->userId, sizeof(entry->userId)) < sizeof(entry->userId) &&
                         strncmp(entry->userId, mediaCb->localUserId, sizeof(mediaCb->localUserId)) == 0;
    bool ok = true;
    if (isLocal) {
        ok = AddLocalUserSsrcs(mediaCb, entry, video, audio);
    } else {
        ok = remote->Fetch();
        for (uint16_t i = 0; ok && i < remote->count; ++i) {
            const RtcRoomUser *user = remote->users[i];
            if (user != nullptr && strncmp(user->userId, entry->userId, sizeof(user->userId)) == 0) {
                ok = AddRemoteUserSsrcs(user, entry, video, audio);
            }
        }
    }
    if (!ok) {
        RtcJsonFree(item);
        return nullptr;
    }
    return item;
}

bool AddRtmpConfigNode(RtcJson *root, const MediaCtrlCbBlock *mediaCb, const RTCRtmpConfig *config)
{
    RtcJson *cfg = RtcJsonCreateObject();
    if (cfg == nullptr) {
        RTC_LOG_ERR("RtcJsonCreateObject pConfigRoot failed");
        return false;
    }
    const bool cfgOk = rtc_sig::AddNumber(cfg, "width", config->width) &&
                       rtc_sig::AddNumber(cfg, "height", config->height) &&
                       rtc_sig::AddNumber(cfg, "videoBitrate", config->videoBitrate) &&
                       rtc_sig::AddNumber(cfg, "videoFramerate", config->videoFramerate) &&
                       rtc_sig::AddNumber(cfg, "videoGop", config->videoGop) &&
                       rtc_sig::AddNumber(cfg, "audioSampleRate", config->audioSampleRate) &&
                       rtc_sig::AddNumber(cfg, "audioBitrate", config->audioBitrate) &&
                       rtc_sig::AddNumber(cfg, "audioChannels", config->audioChannels) &&
                       rtc_sig::AddNumber(cfg, "template", config->tmplate);
    if (!cfgOk) {
        RtcJsonFree(cfg);
        return false;
    }
    if (!rtc_sig::AddItem(root, "config", cfg)) {
        return false;
    }
    RtcJson *userInfos = RtcJsonCreateArray();
    if (userInfos == nullptr || !rtc_sig::AddItem(root, "userInfos", userInfos)) {
        RTC_LOG_ERR("userInfosArray is null");
        return false;
    }
    const int32_t userCount = std::clamp(config->userCount, 0, static_cast<int32_t>(RTC_RTMP_MAX_USERS));
    RemoteUsers remote;
    for (int32_t i = 0; i < userCount; ++i) {
        RtcJson *item = UserInfoItem(mediaCb, &config->users[i], &remote);
        if (item == nullptr) {
            return false;
        }
        RtcJsonAddItemToArray(userInfos, item);
    }
    return true;
}

bool AddRtmpUrls(RtcJson *root, const RTCRtmpConfig *config)
{
    RtcJson *urls = RtcJsonCreateArray();
    if (urls == nullptr || !rtc_sig::AddItem(root, "urls", urls)) {
        RTC_LOG_ERR("urlArray is null");
        return false;
    }
    const int32_t urlCount = std::clamp(config->urlCount, 0, static_cast<int32_t>(RTC_RTMP_MAX_URLS));
    for (int32_t i = 0; i < urlCount; ++i) {
        RtcJson *url = rtc_sig::NewString(config->urls[i], sizeof(config->urls[i]));
        if (url == nullptr) {
            RTC_LOG_ERR("urlArray is null");
            return false;
        }
        RtcJsonAddItemToArray(urls, url);
    }
    return true;
}

// "type", "requestId", "traceId", "version" and "taskId".
RtcJson *CreateRtmpRoot(const RtcServiceEventParam *head, const RTCRtmpConfig *config)
{
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("RtcJsonCreateObject root failed");
        return nullptr;
    }
    const bool ok = rtc_sig::AddString(root, "type", RtcAdapterGetMsgTypeName(head->kind)) &&
                    rtc_sig::AddHead(root, head,
                                     {rtc_sig::HeadMember::RequestId, rtc_sig::HeadMember::TraceId,
                                      rtc_sig::HeadMember::Version}) &&
                    rtc_sig::AddField(root, "taskId", config->taskId, sizeof(config->taskId));
    if (!ok) {
        RtcJsonFree(root);
        return nullptr;
    }
    return root;
}

char *BuildRtmp(const RtcServiceEventParam *head, const MediaCtrlCbBlock *mediaCb, const RTCRtmpConfig *config,
                bool withUrls)
{
    if (head == nullptr || mediaCb == nullptr || config == nullptr) {
        RTC_LOG_ERR("Param or rtmpConfig is null");
        return nullptr;
    }
    RtcJson *root = CreateRtmpRoot(head, config);
    if (root == nullptr) {
        return nullptr;
    }
    const bool ok = AddRtmpConfigNode(root, mediaCb, config) && (!withUrls || AddRtmpUrls(root, config));
    return rtc_sig::FinishIf(root, ok);
}

}  // namespace

extern "C" void RtcSigMsgSetRemoteUserQuery(RtcSigRemoteUserQuery query)
{
    g_remoteUserQuery = query;
}

extern "C" char *RtcAdapterJsonStartRtmp(const RtcServiceEventParam *head, const MediaCtrlCbBlock *mediaCb,
                                         const RTCRtmpConfig *rtmpConfig)
{
    return BuildRtmp(head, mediaCb, rtmpConfig, true);
}

extern "C" char *RtcAdapterJsonUpdateRtmp(const RtcServiceEventParam *head, const MediaCtrlCbBlock *mediaCb,
                                          const RTCRtmpConfig *rtmpConfig)
{
    return BuildRtmp(head, mediaCb, rtmpConfig, false);
}

extern "C" char *RtcAdapterJsonStopRtmp(const RtcServiceEventParam *head, const RTCRtmpConfig *rtmpConfig)
{
    if (head == nullptr || rtmpConfig == nullptr) {
        RTC_LOG_ERR("Param or rtmpConfig is null");
        return nullptr;
    }
    return rtc_sig::Finish(CreateRtmpRoot(head, rtmpConfig));
}

extern "C" void RtcSigMsgSetRoomRemoteUserQuery(RtcSigRemoteUserQuery query)
{
    g_roomRemoteUserQuery.store(query, std::memory_order_release);
}
