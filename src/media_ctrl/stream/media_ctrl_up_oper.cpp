// Media control: up streams, local switches, capability report and
// renegotiation by room id.
#include "media_ctrl/stream/media_ctrl_up_oper.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/stream/media_ctrl_by_room.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Serves up-stream requests that name a room. The room id is turned into a control block, whose up
// streams, caps and negotiated directions are then read or changed, while the sending itself is
// left to the procedures called. The local audio and video switches live in g_mediaCfg and are
// shared by all rooms. A renegotiation takes two calls: MediaCtrlRenegoReq writes the offer and
// opens capture, and MediaCtrlRenegoRsp applies the answer, puts the old directions back if the
// update fails, and closes capture that is no longer needed.
constexpr uint32_t kNoBlock = 0xFFFFFFFFU;
constexpr uint32_t kTrackStart = 0;
constexpr uint32_t kTrackStop = 2;

// Indexed by stream type, so type 0 is slides and type 4 is main.
const char *const kTypeNames[MEDIA_CTRL_UP_STREAMS] = {"slides", "middle3", "middle2", "middle1", "main"};

bool Sending(uint32_t direction)
{
    return direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_SENDONLY;
}

// Appends text and a comma; 1 when the list would pass its length.
uint32_t MediaCtrlAppendString(char *list, const char *text)
{
    const size_t used = strnlen(list, MEDIA_CTRL_CAPS_INFO_LEN);
    const size_t len = strlen(text);
    // The added 1 is the comma, the subtracted 1 the terminator. In a 16-byte list holding 8
    // characters, a 6-character text fits exactly and a 7-character one is refused, leaving the
    // list unchanged.
    if (used + len + 1 > MEDIA_CTRL_CAPS_INFO_LEN - 1) {
        RTC_LOG_ERR("copy content to list overflow!");
        return 1;
    }
    memcpy(list + used, text, len);
    list[used + len] = ',';
    list[used + len + 1] = '\0';
    return 0;
}

void DropTrailingComma(char *list)
{
    const size_t used = strnlen(list, MEDIA_CTRL_CAPS_INFO_LEN);
    if (used != 0) {
        // Removes the last character whatever it is, relying on each append to end in a comma. An
        // empty list stays empty.
        list[used - 1] = '\0';
    }
}

// The block id of a room for the local switches: kNoBlock when none, so
// that the receiving procedure reports the missing block.
MediaCtrlCbId SwitchBlock(const char *roomId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    return MediaCtrlRoomBlock(roomId, &id, &block) == MEDIA_CTRL_OK ? id : kNoBlock;
}


}  // namespace

extern "C" {

uint32_t MediaCtrlGetUpstreamBySsrc(const char *roomId, MediaCtrlUpStream *out, const uint32_t *ssrcs,
                                    uint32_t count)
{
    if (out == nullptr || (count != 0 && ssrcs == nullptr)) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    uint32_t marked = 0;
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        out[i] = block->upStreams[i];
        // Clears the mark in the copy, so it shows only the asked SSRCs; the block's own table is
        // not changed.
        out[i].watched = 0;
    }
    // SSRCs past the first MEDIA_CTRL_UP_STREAMS in the list are ignored.
    const uint32_t n = count < MEDIA_CTRL_UP_STREAMS ? count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t s = 0; s < n; ++s) {
        for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
            if (out[i].ssrc == ssrcs[s]) {
                out[i].watched = 1;
                out[i].referenceFrame = block->negotiated.ltrFrame;
                ++marked;
            }
        }
    }
    // One match is enough: asking for 11 and 99 when only 11 exists marks that stream and returns
    // MEDIA_CTRL_OK. Without a match the copy is still filled, with no stream marked.
    return marked != 0 ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlOperUpStream(const char *roomId, uint32_t value, const MediaCtrlUpStream *table,
                               uint32_t mediaKind, uint32_t flag)
{
    if (roomId == nullptr || table == nullptr) {
        RTC_LOG_ERR("MediaCtrlOperVideoUpStream input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found =
        media_ctrl::VideoRoomBlock(roomId, 1, "MediaCtrlDecodeWatchStream not support send stream", &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    MediaCtrlUpStream old[MEDIA_CTRL_UP_STREAMS];
    // The old table is read before the new one is stored, because the tracking below needs both.
    uint32_t ret = MediaCtrlGetUpStream(id, old);
    if (ret == MEDIA_CTRL_OK) {
        ret = MediaCtrlSetUpStream(id, table, flag);
    }
    // Other media kinds are done once the table is stored; only video goes on to tracking and
    // sending.
    if (ret != MEDIA_CTRL_OK || mediaKind != MEDIA_CTRL_MEDIA_VIDEO) {
        return ret;
    }
    // With neither local video nor external capture enabled nothing is started, but the table
    // stored above stays in the block.
    if (g_mediaCfg.localVideoEnabled == 0 && g_mediaCfg.isEnableExtVideoCapture == 0) {
        RTC_LOG_INF("localVideoEnabled FALSE, not to update video Stream");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlTrackVideoPushStream(id, old, block->upStreams);
    // Room enough for the ten digits of the largest 32-bit value and the terminator.
    char seqNo[16];
    (void)snprintf(seqNo, sizeof(seqNo), "%u", value);
    return MediaCtrlStartUpStream(id, seqNo, MEDIA_CTRL_MEDIA_VIDEO);
}

uint32_t MediaCtrlStartVideoUpStream(const char *roomId, uint32_t start)
{
    RTC_LOG_INF("MediaCtrlStartVideoUpStream start:%u", start);
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found =
        media_ctrl::VideoRoomBlock(roomId, 1, "MediaCtrlStartVideoUpStream not support send stream!", &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    MediaCtrlUpStream current[MEDIA_CTRL_UP_STREAMS];
    MediaCtrlUpStream none[MEDIA_CTRL_UP_STREAMS];
    // An all-zero table stands for no streams, as the old side of a start and the new side of a
    // stop.
    memset(none, 0, sizeof(none));
    uint32_t ret = MediaCtrlGetUpStream(id, current);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    // Only 1 starts; another value, such as 2, stops just as 0 does.
    if (start == 1) {
        MediaCtrlTrackVideoPushStream(id, none, current);
        ret = MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_MEDIA_VIDEO);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlStartUpStream failed! ret:%u", ret);
        }
        return ret;
    }
    MediaCtrlTrackVideoPushStream(id, current, none);
    ret = MediaCtrlStopUpStream(id, MEDIA_CTRL_MEDIA_VIDEO);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStopUpStream failed! ret:%u", ret);
    }
    return ret;
}

uint32_t MediaCtrlGetUpstreamCapsJson(const char *roomId)
{
    RTC_LOG_INF("Call MediaCtrlGetUpstreamCapsJson, roomId:%s", roomId == nullptr ? "" : roomId);
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    // The result is a flag, not an error code: an unknown room and unchanged caps both give 0, and
    // 1 means the notification call was made.
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    // The structs are compared byte by byte, entries past count included, so leftover bytes in
    // either one count as a change.
    if (memcmp(&block->upStreamCaps, &block->upStreamCapsReported, sizeof(block->upStreamCaps)) == 0) {
        RTC_LOG_INF("MediaCtrlCbGetUpStreamCaps donot change");
        return 0;
    }
    MediaCtrlNotifyVideoUpStreamCap(id, &block->upStreamCaps, block->auxOpen != 0 ? &block->auxUpStream : nullptr);
    return 1;
}

void MediaCtrlGetUpstreamCapsInfo(MediaCtrlCbId id, char *types, char *sizes)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || types == nullptr || sizes == nullptr) {
        RTC_LOG_ERR("unable to find mediaCtrlCbBlock for mediaCtrlCbId:%u!", id);
        return;
    }
    // Both lists are appended to, so the caller must pass terminated strings in buffers of
    // MEDIA_CTRL_CAPS_INFO_LEN bytes.
    const MediaCtrlUpStreamCaps &caps = block->upStreamCaps;
    const uint32_t count = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlUpStreamCap &cap = caps.entries[i];
        if (cap.streamType < MEDIA_CTRL_UP_STREAMS && MediaCtrlAppendString(types, kTypeNames[cap.streamType]) != 0) {
            RTC_LOG_ERR("img list append failed! ret:%d", 1);
        }
        // Two 32-bit numbers and the x need at most 21 characters, so 32 bytes hold every result.
        char size[32];
        const int written = snprintf(size, sizeof(size), "%ux%u", static_cast<uint32_t>(cap.width),
                                     static_cast<uint32_t>(cap.height));
        if (written <= 0 || static_cast<size_t>(written) >= sizeof(size)) {
            RTC_LOG_ERR("snprintf_s width*height failed! w:%u, h:%u", static_cast<uint32_t>(cap.width),
                        static_cast<uint32_t>(cap.height));
            continue;
        }
        if (MediaCtrlAppendString(sizes, size) != 0) {
            RTC_LOG_ERR("img list append failed! ret:%d", 1);
        }
    }
    // Starting from empty lists, types 4 and 2 at 1920x1080 and 640x360 end up as main,middle2 and
    // 1920x1080,640x360.
    DropTrailingComma(types);
    DropTrailingComma(sizes);
}

uint32_t MediaCtrlGetVideoUpStreamIdBySsrc(const char *roomId, uint32_t ssrc, uint64_t *streamId)
{
    if (roomId == nullptr || streamId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    for (const MediaCtrlUpStream &layer : block->upStreams) {
        // Only valid slots count, whatever ssrc the others hold. The stored id is text read as a
        // decimal number; text without leading digits gives 0, and the result is still
        // MEDIA_CTRL_OK.
        if (layer.isvalid != 0 && layer.ssrc == ssrc) {
            *streamId = strtoull(layer.streamId, nullptr, 10);
            return MEDIA_CTRL_OK;
        }
    }
    RTC_LOG_ERR("do not find video up stream by ssrc[%u] and roomId[%s]", ssrc, roomId);
    return MEDIA_CTRL_ERR_GENERAL;
}

uint32_t MediaCtrlUpStreamCapsExistStreamId(const char *roomId, const char *streamId)
{
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    // A null id and an unknown room give the same 0 as an id that is not found.
    if (streamId == nullptr || MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return 0;
    }
    const MediaCtrlUpStreamCaps &caps = block->upStreamCaps;
    const uint32_t count = caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        // The length limit keeps the comparison inside the field even if the uid fills it without
        // a terminator.
        if (strncmp(caps.entries[i].streamUid, streamId, MEDIA_CTRL_STREAM_UID_LEN) == 0) {
            return 1;
        }
    }
    return 0;
}

uint32_t MediaCtrlGetLocalAudioEnabled(uint32_t *enabled)
{
    if (enabled == nullptr) {
        RTC_LOG_ERR("enabled is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    *enabled = g_mediaCfg.localAudioEnabled;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetLocalVideoEnabled(uint32_t *enabled)
{
    if (enabled == nullptr) {
        RTC_LOG_ERR("enabled is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    *enabled = g_mediaCfg.localVideoEnabled;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableLocalAudio(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalAudio enabled:%u", enable);
    // Tested before roomId, so with external audio capture even a null room returns MEDIA_CTRL_OK
    // and the stored switch stays as it is.
    if (g_mediaCfg.isEnableExtAudioCapture != 0) {
        RTC_LOG_INF("MediaCtrlEnableLocalAudio EnableExtAudioFrameIn");
        return MEDIA_CTRL_OK;
    }
    if (roomId == nullptr) {
        RTC_LOG_ERR("roomId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // An empty id names no room: the wish is only stored, and no procedure runs.
    if (roomId[0] == '\0') {
        RTC_LOG_INF("MediaCtrlEnableLocalAudio roomId is empty, save enable flag to localAudioEnabled.");
        g_mediaCfg.localAudioEnabled = enable;
        return MEDIA_CTRL_OK;
    }
    // The switch is stored only after the procedure succeeds, so a failure keeps the value that
    // MediaCtrlRenegoRsp later reads.
    const uint32_t ret = MediaCtrlEnableLocalAudioProc(SwitchBlock(roomId), enable);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlEnableLocalAudioProc failed! ret:%u", ret);
        return ret;
    }
    g_mediaCfg.localAudioEnabled = enable;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableLocalVideo(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalVideo enabled:%u", enable);
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Unlike MediaCtrlEnableLocalAudio, this method does not write the stored switch itself and
    // gives an empty room id no special handling.
    const uint32_t ret = MediaCtrlEnableLocalVideoProc(SwitchBlock(roomId), enable);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlEnableLocalVideoProc result false");
    }
    return ret;
}

uint32_t MediaCtrlEnableLocalVideoForMeeting(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("MediaCtrlEnableLocalVideoForMeeting enabled:%u", enable);
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const uint32_t ret = MediaCtrlEnableLocalVideoProcForMeeting(SwitchBlock(roomId), enable, 1);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlEnableLocalVideoForMeeting result false: %u", ret);
    }
    return ret;
}

uint32_t MediaCtrlMuteLocalAudioStream(const char *roomId, uint32_t muted)
{
    RTC_LOG_INF("MediaCtrlMuteLocalAudioStream muted:%u", muted);
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const uint32_t ret = MediaCtrlMuteLocalAudioStreamProc(SwitchBlock(roomId), muted);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlMuteLocalAudioStreamProc failed! ret:%u", ret);
    }
    return ret;
}

uint32_t MediaCtrlRenegoReq(const char *roomId, uint32_t direction, char **json)
{
    RTC_LOG_INF("Call MediaCtrlRenegoReq, roomId:%s, direction:%u", roomId == nullptr ? "" : roomId, direction);
    if (roomId == nullptr || json == nullptr) {
        RTC_LOG_ERR("MediaCtrlRenegoReq input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlRenegoReq input err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Nothing is offered when the new direction does not send: the call succeeds without touching
    // json, so the pointer must be null beforehand for the caller to tell.
    if (!Sending(direction)) {
        return MEDIA_CTRL_OK;
    }
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 0);
    const MediaCtrlAuxUpStream *aux =
        block->auxOpen != 0 && block->auxUpStream.active != 0 ? &block->auxUpStream : nullptr;
    // Encoding runs before capture is opened, so a failed encode leaves capture as it was.
    const uint32_t ret = MediaCtrlEncodeUpstreamJson(&block->negotiated, &caps, aux, 0, json);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeUpstreamJson fail");
        return ret;
    }
    (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 1);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRenegoRsp(const char *roomId, uint32_t direction, uint32_t changed, const RtcJson *body,
                            uint32_t success, uint32_t isAudioSending, uint32_t isVideoSending)
{
    RTC_LOG_INF("Call MediaCtrlRenegoRsp, direction:%u, changed:%u, success:%u, audio:%u, video:%u", direction,
                changed, success, isAudioSending, isVideoSending);
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlRenegoRsp input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    // Saved before anything is overwritten: the old directions decide the tracking and capture
    // steps and are what a failed update is rolled back to.
    const uint32_t oldAudio = block->negotiated.audio.cap.direction;
    const uint32_t oldVideo = block->negotiated.video.cap.direction;
    RTC_LOG_INF("audioDir[%u], videoDir[%u]", oldAudio, oldVideo);
    const uint32_t audioOn = g_mediaCfg.localAudioEnabled;
    // Only a switch between receiving and sending is tracked; sendrecv to sendonly fits neither
    // branch. This runs before the body is decoded, so it reports the uid held so far.
    if (audioOn != 0 && Sending(direction) && oldAudio == MEDIA_CTRL_DIR_RECVONLY) {
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 0, kTrackStart, block->negotiated.audio.sendSsrcBegin, 0,
                                                        block->localAudioStreamUid);
    } else if (audioOn != 0 && direction == MEDIA_CTRL_DIR_RECVONLY && Sending(oldAudio)) {
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 0, kTrackStop, block->negotiated.audio.sendSsrcBegin, 0,
                                                        block->localAudioStreamUid);
    }
    if (body != nullptr) {
        MediaCtrlUpStreamCaps caps{};
        uint64_t audioUid = 0;
        // A body that cannot be decoded is passed over, and the old caps and uid stay.
        if (MediaCtrlDecodeReNegoRspJson(&caps, &audioUid, body) == MEDIA_CTRL_OK) {
            // Zero means the answer brings nothing new, so an empty list or a uid of 0 does not
            // wipe the stored values.
            if (caps.count != 0) {
                (void)MediaCtrlRenegoDecodeSendSsrcJson(&block->negotiated, &caps);
                MediaCtrlSetUpStreamCaps(id, &caps, 0);
            }
            if (audioUid != 0) {
                block->localAudioStreamUid = audioUid;
            }
        }
    }
    // True when this renegotiation was to start sending video, for example from recvonly to
    // sendrecv. If video was already being sent, capture is in use and a failure must not close
    // it.
    const bool closeOnFailure = Sending(direction) && oldVideo == MEDIA_CTRL_DIR_RECVONLY && changed != 0;
    // A refused renegotiation is a handled outcome: the directions stay as they were and the call
    // returns MEDIA_CTRL_OK.
    if (success == 0) {
        if (closeOnFailure) {
            (void)MediaCtrlCloseCapture(id);
        }
        return MEDIA_CTRL_OK;
    }
    block->negotiated.audio.cap.direction = direction;
    block->negotiated.video.cap.direction = direction;
    if (direction == MEDIA_CTRL_DIR_SENDONLY && oldAudio != MEDIA_CTRL_DIR_SENDONLY) {
        RTC_LOG_WARN("unexpected condition!");
    }
    RTC_LOG_INF("audioDir:%u, videoDir:%u, direction:%u", direction, direction, direction);
    // The block already holds the new direction, so the old ones are passed along.
    const uint32_t ret = MediaCtrlRenegoUpdateStream(id, oldAudio, oldVideo, direction, isAudioSending, isVideoSending);
    if (ret != MEDIA_CTRL_OK) {
        if (closeOnFailure) {
            (void)MediaCtrlCloseCapture(id);
        }
        // Only the directions are restored; caps, SSRCs and uid taken from the body stay.
        block->negotiated.audio.cap.direction = oldAudio;
        block->negotiated.video.cap.direction = oldVideo;
        return ret;
    }
    // Capture closes only after the update has succeeded, so a rolled-back change leaves it open
    // for the old direction.
    if (direction == MEDIA_CTRL_DIR_RECVONLY && Sending(oldVideo) && changed != 0) {
        (void)MediaCtrlCloseCapture(id);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlRenegoDecodeSendSsrcJson(MediaCtrlSdpInfo *negotiated, const MediaCtrlUpStreamCaps *caps)
{
    if (negotiated == nullptr || caps == nullptr) {
        return MEDIA_CTRL_OK;
    }
    uint32_t *slots = negotiated->video.sendSsrcs;
    // 0 marks a free slot for the filling step below.
    memset(slots, 0, sizeof(negotiated->video.sendSsrcs));
    const uint32_t count = caps->count < MEDIA_CTRL_UP_STREAMS ? caps->count : MEDIA_CTRL_UP_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        if (caps->entries[i].streamType < MEDIA_CTRL_STREAM_TYPES) {
            // If two entries share a type, the later one's SSRC stays.
            slots[caps->entries[i].streamType] = caps->entries[i].ssrc;
        }
    }
    uint32_t next = 0;
    const uint32_t begin = negotiated->video.sendSsrcBegin;
    const uint32_t end = negotiated->video.sendSsrcEnd;
    // The 64-bit counter lets a range that ends at UINT32_MAX finish instead of wrapping to 0.
    for (uint64_t ssrc = begin; ssrc <= end; ++ssrc) {
        bool used = false;
        for (uint32_t i = 0; i < count; ++i) {
            used = used || caps->entries[i].ssrc == ssrc;
        }
        if (used) {
            continue;
        }
        while (next < MEDIA_CTRL_STREAM_TYPES && slots[next] != 0) {
            ++next;
        }
        if (next >= MEDIA_CTRL_STREAM_TYPES) {
            break;
        }
        // With five slots, range 100-104, type 4 on 100 and type 2 on 102, the free numbers 101,
        // 103 and 104 go to slots 0, 1 and 3. A shorter range leaves the remaining slots at 0.
        slots[next++] = static_cast<uint32_t>(ssrc);
    }
    RTC_LOG_INF("video ssrc: %u-%u", begin, end);
    return MEDIA_CTRL_OK;
}

}  // extern "C"
