// Media control: the watch and subscribe JSON.
#include "media_ctrl/sdp/media_ctrl_watch_json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_json_util.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

using media_ctrl_json::Add;
using media_ctrl_json::AddNumber;
using media_ctrl_json::AddNumber64;
using media_ctrl_json::AddString;
using media_ctrl_json::Append;
using media_ctrl_json::CopyText;
using media_ctrl_json::DecimalUid;
using media_ctrl_json::GetString;
using media_ctrl_json::GetUnsigned;
using media_ctrl_json::Typed;
using media_ctrl_json::kContentsByType;

// Publisher SSRCs of user "0" by stream type 0 to 4; 2 for any other.
constexpr uint32_t kZeroUserSsrcs[] = {999, 4, 3, 2, 1};
constexpr uint32_t kZeroUserOtherSsrc = 2;
constexpr const char kZeroUser[] = "0";
// "user:ssrc" entries of a batch watch and their text bound.
constexpr size_t kBatchEntries = MEDIA_CTRL_DOWN_STREAMS + 1;
constexpr size_t kBatchEntryLen = 96;
// Room for one entry of 96 characters, a comma and a terminator: 96 + 1 + 1 = 98.
constexpr size_t kBatchSlotLen = 98;

// Fetches the lookups on each call, so this code keeps no pointer to them between calls. It needs
// MediaCtrlGetRoomLookups to give a non-null pointer.
const MediaCtrlRoomLookups &Room()
{
    return *MediaCtrlGetRoomLookups();
}

// A publisher SSRC: unsigned, or -1 when it is unknown.
RtcJson *SsrcNode(int64_t ssrc)
{
    // The SSRC travels as 64 bits so that -1 stays distinct from every 32-bit value: 4294967295 is
    // a real SSRC and is written as such, while a negative value means unknown.
    return ssrc < 0 ? RtcJsonCreateNumber(-1) : media_ctrl_json::UnsignedNode(static_cast<uint32_t>(ssrc));
}

// "mediaData" and, when asked, the reference-frame consumer property.
bool AddWatchDetails(const MediaCtrlCbBlock &block, const MediaCtrlDownStream &entry, RtcJson *object,
                     bool withProperties)
{
    RtcJson *media = RtcJsonCreateObject();
    // The frame rate is one configured limit shared by all streams, while the bandwidth is the
    // stream's own, scaled by 1000: an assigned 1500 is sent as 1500000.
    if (!AddNumber(media, "maxFps", g_mediaCfg.maxDecodeFrameRate) ||
        !AddNumber(media, "maxBandwidth", entry.assignedBandwidth * 1000U) || !Add(object, "mediaData", media)) {
        RtcJsonFree(media);
        return false;
    }
    // The property is written only if the caller wants it and this stream has referenceFrame set.
    // Its value then comes from the block, so a stream can carry the property with "false" when
    // the block has no reference-frame support.
    if (!withProperties || entry.referenceFrame == 0) {
        return true;
    }
    RtcJson *properties = RtcJsonCreateArray();
    RtcJson *property = RtcJsonCreateObject();
    if (!AddString(property, "name", "reference_frame") ||
        !AddString(property, "value", block.refFrameSupported != 0 ? "true" : "false") ||
        !Append(properties, property)) {
        RtcJsonFree(property);
        RtcJsonFree(properties);
        return false;
    }
    return Add(object, "consumer_properties", properties);
}

// The screen share's object, or null when it has no known publisher SSRC.
RtcJson *AuxObject(const MediaCtrlDownStream &aux, int64_t *pSsrcId)
{
    *pSsrcId = Room().RtcServiceGetAuxSsrcByUserId(aux.userId, aux.width, aux.height);
    // The share's object carries only the identifiers. "minReceiveContent", "mediaData" and
    // "consumer_properties", which camera streams may have, are not added for it.
    RtcJson *object = RtcJsonCreateObject();
    if (!Add(object, "pSsrcId", SsrcNode(*pSsrcId)) || !AddNumber(object, "cSsrcId", aux.ssrc) ||
        !AddNumber64(object, "pStreamUid", DecimalUid(aux.streamUid)) || !AddString(object, "pUserId", aux.userId) ||
        !AddNumber64(object, "pUserUid", static_cast<uint64_t>(Room().RtcServiceGetUserUidByUserId(aux.userId)))) {
        RtcJsonFree(object);
        return nullptr;
    }
    return object;
}

// The watched streams' objects; entries records "user:ssrc" of each.
uint32_t WatchList(const MediaCtrlCbBlock &block, const MediaCtrlDownStream *downStreams,
                   const MediaCtrlDownStream *aux, bool batch, RtcJson *list, std::vector<std::string> *entries)
{
    // Used only in the log text, to tell the two callers apart.
    const char *caller = batch ? "MediaCtrlEncodeBatchWatchJson" : "MediaCtrlEncodeWatchJson";
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        const MediaCtrlDownStream &entry = downStreams[i];
        // Slots may be used with gaps between them, so an idle one is skipped and the scan goes
        // on.
        if (entry.inUse == 0) {
            continue;
        }
        RtcJson *object = RtcJsonCreateObject();
        if (object == nullptr) {
            return MEDIA_CTRL_ERR_JSON;
        }
        int64_t pSsrcId = -1;
        // A stream whose publisher cannot be resolved is dropped and the others are still
        // requested. The object has to be freed here because it may be partly filled already.
        if (MediaCtrlEncodeWatchUserInfoJson(&block, &entry, object, &pSsrcId) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("%s loop %u err", caller, i);
            RtcJsonFree(object);
            continue;
        }
        // Batch requests leave out the consumer property. Unlike an unresolved publisher above, a
        // failure here ends the whole list.
        if (!AddWatchDetails(block, entry, object, !batch) || !Append(list, object)) {
            return MEDIA_CTRL_ERR_JSON;
        }
        // Recorded only after the object is in the list, so entries and list stay the same length
        // and the callers can test entries to learn whether the list is empty. User "0" with
        // stream type 0 gives "0:999".
        entries->push_back(std::string(entry.userId) + ":" + std::to_string(static_cast<int32_t>(pSsrcId)));
    }
    // A null aux is accepted here because the batch encoder lets it through;
    // MediaCtrlEncodeWatchJson refuses it earlier.
    if (aux != nullptr && aux->inUse != 0) {
        int64_t pSsrcId = -1;
        if (!Append(list, AuxObject(*aux, &pSsrcId))) {
            return MEDIA_CTRL_ERR_JSON;
        }
        entries->push_back(std::string(aux->userId) + ":" + std::to_string(static_cast<int32_t>(pSsrcId)));
    }
    RTC_LOG_INF("valid count[%u]", static_cast<uint32_t>(entries->size()));
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetZeroUserSsrc(uint32_t streamType)
{
    // Types 0 and 4 give 999 and 1; type 5 is past the table and gets the fallback 2, so the
    // result is never an error.
    return streamType < std::size(kZeroUserSsrcs) ? kZeroUserSsrcs[streamType] : kZeroUserOtherSsrc;
}

// Finds the user in the room, then the stream by its uid. An unknown user, a null argument and an
// unknown stream all give -1, which MediaCtrlEncodeWatchUserInfoJson treats as a reason to fail.
int64_t MediaCtrlGetRemoteUserUpStreamSsrc(const char *userId, const char *streamUid)
{
    const RtcRoomUser *user = userId != nullptr ? Room().RtcServiceFindLocalUserByUserId(userId) : nullptr;
    if (user == nullptr || streamUid == nullptr) {
        RTC_LOG_ERR("failed to find user");
        return -1;
    }
    // The count is capped at the array's size, so a larger stored count cannot lead the loop past
    // videoStreams.
    const uint32_t count = std::min<uint32_t>(user->videoStreamCount, RTC_ROOM_USER_MAX_VIDEO_STREAMS);
    for (uint32_t i = 0; i < count; ++i) {
        // Uids are compared as text, not as numbers, so "07" and "7" are different streams here.
        // The length bound stops the comparison at the field's capacity.
        if (std::strncmp(user->videoStreams[i].streamUid, streamUid, RTC_ROOM_USER_STREAM_UID_LEN) == 0) {
            return user->videoStreams[i].ssrc;
        }
    }
    return -1;
}

// Describes the publisher of one watched stream, choosing its identifiers by who the user is: user
// "0", another user or the local user. On failure object may already hold members, so the caller
// has to discard it.
uint32_t MediaCtrlEncodeWatchUserInfoJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *entry,
                                          RtcJson *object, int64_t *pSsrcId)
{
    if (block == nullptr || entry == nullptr || object == nullptr) {
        return MEDIA_CTRL_ERR_GENERAL;
    }
    int64_t ssrc = -1;
    uint64_t streamUid = DecimalUid(entry->streamUid);
    int64_t userUid = -1;
    // User "0" is tested first and needs no room lookup: its SSRC follows from the stream type
    // alone and its uid is a constant.
    if (std::strcmp(entry->userId, kZeroUser) == 0) {
        ssrc = MediaCtrlGetZeroUserSsrc(entry->streamType);
        userUid = MEDIA_CTRL_ZERO_USER_UID;
    } else if (std::strcmp(entry->userId, block->localUserId) != 0) {
        ssrc = MediaCtrlGetRemoteUserUpStreamSsrc(entry->userId, entry->streamUid);
        userUid = Room().RtcServiceGetUserUidByUserId(entry->userId);
    } else {
        // Watching oneself uses the first up-stream, whatever stream type the entry asks for. Its
        // uid replaces the one taken from the entry, so that the SSRC and stream uid in the object
        // describe the same stream.
        ssrc = block->upStreams[0].ssrc;
        streamUid = DecimalUid(block->upStreams[0].streamId);
        userUid = static_cast<int64_t>(block->localUserUid);
    }
    bool ok = Add(object, "pSsrcId", SsrcNode(ssrc)) && AddNumber(object, "cSsrcId", entry->ssrc) &&
              AddString(object, "pUserId", entry->userId) && AddNumber64(object, "pStreamUid", streamUid) &&
              AddNumber64(object, "pUserUid", static_cast<uint64_t>(userUid));
    // The member is optional: it is left out when adjustRes is 1 or when the value lies outside
    // the content table, and neither case is an error.
    if (ok && entry->adjustRes != 1 && entry->minReceiveContent < std::size(kContentsByType)) {
        ok = AddString(object, "minReceiveContent", kContentsByType[entry->minReceiveContent]);
    }
    // An unknown SSRC is checked only after the members are added, and fails the call even if all
    // of them were written. *pSsrcId is then left as the caller set it.
    if (ssrc < 0) {
        RTC_LOG_ERR("ssrc error, pSsrcId: %d, cSsrcId: %d, pUserUid: %lld, pStreamUid: %lld", static_cast<int>(ssrc),
                    static_cast<int>(entry->ssrc), static_cast<long long>(userUid),
                    static_cast<long long>(streamUid));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    if (pSsrcId != nullptr) {
        *pSsrcId = ssrc;
    }
    return ok ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_GENERAL;
}

// Prints the request for all watched streams, the screen share included. With nothing to watch it
// returns MEDIA_CTRL_OK and does not write *text, so the caller should set *text to null first and
// test it afterwards.
uint32_t MediaCtrlEncodeWatchJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *downStreams,
                                  const MediaCtrlDownStream *aux, char **text)
{
    if (block == nullptr || downStreams == nullptr || aux == nullptr || text == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeWatchJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *list = RtcJsonCreateArray();
    std::vector<std::string> entries;
    if (list == nullptr || WatchList(*block, downStreams, aux, false, list, &entries) != MEDIA_CTRL_OK) {
        RtcJsonFree(list);
        return MEDIA_CTRL_ERR_JSON;
    }
    // Covers idle slots as well as streams that WatchList dropped because their publisher is
    // unknown.
    if (entries.empty()) {
        RtcJsonFree(list);
        return MEDIA_CTRL_OK;
    }
    RtcJson *root = RtcJsonCreateObject();
    // The list is not freed here: Add takes charge of it, and freeing it again would release it
    // twice.
    if (!Add(root, "videoUpstreams", list)) {
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

// Builds the same list without consumer properties, plus a comma-separated "user:ssrc" text of its
// streams. aux may be null here. As in MediaCtrlEncodeWatchJson, nothing to watch gives
// MEDIA_CTRL_OK with both outputs unwritten. *streamStr is set only at the very end, and the
// caller then owns it.
uint32_t MediaCtrlEncodeBatchWatchJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *downStreams,
                                       const MediaCtrlDownStream *aux, char **text, char **streamStr)
{
    if (block == nullptr || downStreams == nullptr || text == nullptr || streamStr == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeBatchWatchJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *list = RtcJsonCreateArray();
    std::vector<std::string> entries;
    if (list == nullptr || WatchList(*block, downStreams, aux, true, list, &entries) != MEDIA_CTRL_OK) {
        RtcJsonFree(list);
        return MEDIA_CTRL_ERR_JSON;
    }
    if (entries.empty()) {
        RtcJsonFree(list);
        return MEDIA_CTRL_OK;
    }
    // The limit keeps each entry within its slot of the joined buffer. Only the text is blanked;
    // the stream's object stays in the JSON list.
    for (std::string &entry : entries) {
        if (entry.size() > kBatchEntryLen) {
            RTC_LOG_ERR("sprintf_s batchWatchList failed!");
            entry.clear();
        }
    }
    // WatchList adds at most one entry per down-stream slot and one for the screen share, so this
    // bound matches the most it can produce.
    entries.resize(std::min(entries.size(), kBatchEntries));
    // Sorting makes the text independent of slot order, so the same set of streams gives the same
    // string. The order is by character, not by number: "10:2" comes before "9:1". The JSON list
    // keeps its slot order.
    std::sort(entries.begin(), entries.end());
    // One slot per entry is enough for the joined text: two full entries need 96 + 1 + 96
    // characters and a terminator, 194 bytes of the 196 allocated.
    auto *joined = static_cast<char *>(KAVO_MALLOC_ZERO(kBatchSlotLen * entries.size()));
    if (joined == nullptr) {
        RTC_LOG_ERR("malloc failed");
        RtcJsonFree(list);
        return MEDIA_CTRL_OK;
    }
    std::string all;
    for (size_t i = 0; i < entries.size(); ++i) {
        all += (i == 0 ? "" : ",") + entries[i];
    }
    // The copy leaves out the terminator and relies on the zero-filled buffer to end the string.
    std::memcpy(joined, all.c_str(), all.size());
    RTC_LOG_INF("MediaCtrlEncodeBatchWatchJson streamStr: %s", joined);
    RtcJson *root = RtcJsonCreateObject();
    // Add releases the list when the object is missing; PrintInto releases
    // the object.
    if (!Add(root, "videoUpstreams", list) || !media_ctrl_json::PrintInto(root, text)) {
        // The joined text has not been handed over yet, so it is released here and *streamStr
        // stays unwritten.
        KAVO_FREE(joined);
        return MEDIA_CTRL_ERR_JSON;
    }
    *streamStr = joined;
    return MEDIA_CTRL_OK;
}

// Reads the server's result for each stream into results by position: the first element goes to
// results[0], and so on. The caller has to provide MEDIA_CTRL_DOWN_STREAMS slots. A bad element
// ends the reading with an error, while the slots filled before it keep their values.
uint32_t MediaCtrlDecodeWatchIndJson(MediaCtrlDownStream *results, const RtcJson *body)
{
    if (results == nullptr || body == nullptr) {
        RTC_LOG_ERR("MediaCtrlDecodeWatchIndJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *list = Typed(body, "videoUpstreams", RTC_JSON_ARRAY);
    if (list == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t index = 0;
    // Elements beyond the number of slots are ignored without an error.
    for (const RtcJson *item = list->child; item != nullptr && index < MEDIA_CTRL_DOWN_STREAMS;
         item = item->next, ++index) {
        MediaCtrlDownStream &line = results[index];
        // Set before the members are checked, so a slot whose element turns out bad is marked in
        // use too.
        line.inUse = 1;
        const char *userId = GetString(item, "pUserId");
        if (userId == nullptr || !GetUnsigned(item, "cSsrcId", &line.ssrc)) {
            return MEDIA_CTRL_ERR_JSON;
        }
        CopyText(line.userId, sizeof(line.userId), userId);
        if (!GetUnsigned(item, "code", &line.code)) {
            RTC_LOG_ERR("error_code is null");
            return MEDIA_CTRL_ERR_JSON;
        }
        line.result = static_cast<uint8_t>(line.code);
    }
    // Reached only when every element read was good, or when the list was empty. The room id is
    // not read from the body, so the caller must have set it in results[0] beforehand.
    Room().MediaCtrlResetEmptyStreamCount(results[0].roomId);
    return MEDIA_CTRL_OK;
}

// Reports the state of the published streams: the video lines and the screen share in
// "videoSsrcIds", the audio stream in "audioSsrcIds". An SSRC of 0 means no stream for video lines
// and audio, while the screen share uses -1 for that.
uint32_t MediaCtrlEncodeWatchRspJson(const MediaCtrlWatchRspStates *states, uint32_t audioSsrc, int64_t auxSsrc,
                                     char **text)
{
    if (states == nullptr || text == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeWatchRspJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Makes one state object, or null when it cannot be completed. The cast on the null return
    // gives both returns the same type, which the deduced return type requires.
    const auto state = [](uint32_t ssrc, uint32_t status) {
        RtcJson *object = RtcJsonCreateObject();
        if (!AddNumber(object, "ssrcId", ssrc) || !AddNumber(object, "status", status)) {
            RtcJsonFree(object);
            return static_cast<RtcJson *>(nullptr);
        }
        return object;
    };
    RtcJson *root = RtcJsonCreateObject();
    RtcJson *videos = RtcJsonCreateArray();
    RtcJson *audios = RtcJsonCreateArray();
    bool ok = root != nullptr && videos != nullptr && audios != nullptr;
    // Limits the loop to the lines the record can hold, even if its count is larger.
    const uint32_t count = std::min<uint32_t>(states->count, MEDIA_CTRL_WATCH_RSP_LINES);
    for (uint32_t i = 0; ok && i < count; ++i) {
        const MediaCtrlWatchRspLine &line = states->lines[i];
        if (line.ssrc != 0) {
            // Status 0 stands for a published stream and 1 for any other, so a line with published
            // 1 is reported as 0.
            ok = Append(videos, state(line.ssrc, line.published == 1 ? 0 : 1));
        }
    }
    // The screen share and the audio stream have no published flag here; being present is enough
    // for status 0.
    if (ok && auxSsrc != -1) {
        ok = Append(videos, state(static_cast<uint32_t>(auxSsrc), 0));
    }
    if (ok && audioSsrc != 0) {
        ok = Append(audios, state(audioSsrc, 0));
    }
    // The arrays have not been attached to root yet, so the three nodes are freed one by one.
    if (!ok) {
        RTC_LOG_ERR("failed to create ssrc");
        RtcJsonFree(root);
        RtcJsonFree(videos);
        RtcJsonFree(audios);
        return MEDIA_CTRL_ERR_JSON;
    }
    // Both members are written even when their arrays are empty, so a client that publishes
    // nothing still sends two empty lists.
    RtcJsonAddItemToObject(root, "videoSsrcIds", videos);
    RtcJsonAddItemToObject(root, "audioSsrcIds", audios);
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

// Prints the audio subscription of the streams in use. A count of 0 is a parameter error, but a
// non-zero count with no usable stream returns MEDIA_CTRL_OK and leaves *text unwritten.
uint32_t MediaCtrlEncodeSubscribeJson(const MediaCtrlAudioDownStream *streams, uint32_t count, char **text)
{
    if (streams == nullptr || text == nullptr || count == 0) {
        RTC_LOG_ERR("MediaCtrlEncodeSubscribeJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RtcJson *list = RtcJsonCreateArray();
    if (list == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlAudioDownStream &entry = streams[i];
        if (entry.inUse != 1) {
            continue;
        }
        const RtcRoomUser *user = Room().RtcServiceFindLocalUserByUserId(entry.userId);
        // A user who is not found in the room is skipped, so the other subscriptions still go out.
        if (user == nullptr) {
            RTC_LOG_ERR("failed to find user");
            continue;
        }
        RtcJson *object = RtcJsonCreateObject();
        // The publisher's SSRC and stream uid come from the room's user record; the entry supplies
        // the local SSRC and the user id.
        const bool ok =
            AddNumber(object, "pSsrcId", user->audioSsrc) && AddNumber(object, "cSsrcId", entry.ssrc) &&
            AddNumber64(object, "pStreamUid", user->audioStreamUid) && AddString(object, "pUserId", entry.userId) &&
            AddNumber64(object, "pUserUid",
                        static_cast<uint64_t>(Room().RtcServiceGetUserUidByUserId(entry.userId)));
        if (!ok) {
            RtcJsonFree(object);
            // Also drops the objects added for earlier streams: a request is sent whole or not at
            // all once a node fails.
            RtcJsonFree(list);
            return MEDIA_CTRL_ERR_JSON;
        }
        RtcJsonAddItemToArray(list, object);
        ++made;
    }
    // Counts objects added, not entries in use, so it also catches the case where no user was
    // found.
    if (made == 0) {
        RtcJsonFree(list);
        return MEDIA_CTRL_OK;
    }
    RtcJson *root = RtcJsonCreateObject();
    if (!Add(root, "audioUpstreams", list)) {
        RtcJsonFree(root);
        return MEDIA_CTRL_ERR_JSON;
    }
    return media_ctrl_json::PrintInto(root, text) ? MEDIA_CTRL_OK : MEDIA_CTRL_ERR_JSON;
}

// The audio counterpart of MediaCtrlDecodeWatchIndJson: results are filled by position and need
// MEDIA_CTRL_AUDIO_DOWN_STREAMS slots. It does not touch the room's empty-stream count.
uint32_t MediaCtrlDecodeSubscribeIndJson(MediaCtrlAudioDownStream *results, const RtcJson *body)
{
    if (results == nullptr || body == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeSubscribeJson input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const RtcJson *list = Typed(body, "audioUpstreams", RTC_JSON_ARRAY);
    if (list == nullptr) {
        return MEDIA_CTRL_ERR_JSON;
    }
    uint32_t index = 0;
    for (const RtcJson *item = list->child; item != nullptr && index < MEDIA_CTRL_AUDIO_DOWN_STREAMS;
         item = item->next, ++index) {
        MediaCtrlAudioDownStream &line = results[index];
        line.inUse = 1;
        const char *userId = GetString(item, "puserId");
        uint32_t code = 0;
        // All three members are required. The user id is copied only after they have been read, so
        // a bad element leaves the slot's old userId and result in place, though inUse is already
        // set.
        if (userId == nullptr || !GetUnsigned(item, "cssrcId", &line.ssrc) || !GetUnsigned(item, "code", &code)) {
            return MEDIA_CTRL_ERR_JSON;
        }
        CopyText(line.userId, sizeof(line.userId), userId);
        line.result = static_cast<uint8_t>(code);
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
