// Member readers, record fillers and the readers of stream lists and user
// status of received signalling messages.
#include "signalling/rtc_sig_parse.h"

#include <cinttypes>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The reader's fallback text; never freed, never written.
char g_emptyText[1] = "";

// Level of the "node is null" line of a reader: an optional member that is
// absent is a normal message, logged for the record only.
enum class MissingLevel { Error, Warning, Optional };

// A null root gives null, so the readers treat a message without a tree exactly like one whose
// member is absent and need no check of their own.
const RtcJson *Member(const RtcJson *root, const char *name)
{
    return (root != nullptr) ? RtcJsonGetObjectItem(root, name) : nullptr;
}

// The string value of a member, or "" when missing or mistyped, logged
// under func (the public reader's name).
const char *ReadString(const char *func, const RtcJson *root, const char *name, MissingLevel level)
{
    const RtcJson *node = Member(root, name);
    // A null root lands here too. Only this branch looks at level; a member that is present with
    // the wrong type is logged as an error for optional members as well.
    if (node == nullptr) {
        const uint32_t logLevel = level == MissingLevel::Optional  ? RTC_LOG_INFO
                                  : level == MissingLevel::Warning ? RTC_LOG_WARNING
                                                                   : RTC_LOG_ERROR;
        RTC_LOG_AS(func, logLevel, "node is null");
        return g_emptyText;
    }
    if (node->type != RTC_JSON_STRING) {
        RTC_LOG_AS(func, RTC_LOG_ERROR, "itemType is error, itemType = %d", node->type);
        return g_emptyText;
    }
    // A string node without text gives the fallback with no log line, so callers can pass the
    // result to strcmp or strcpy_s without a null check.
    return (node->valueString != nullptr) ? node->valueString : g_emptyText;
}

// Shared by the two public result readers, which differ just in the fallback they pass. Only a
// 32-bit number counts: the text "0" or a number stored as 64-bit, such as 3000000000, gives the
// fallback.
int32_t ReadResultCode(const RtcJson *root, int32_t fallback)
{
    const RtcJson *node = Member(root, "resultCode");
    if (node == nullptr) {
        RTC_LOG_ERR("node is null");
        return fallback;
    }
    if (node->type != RTC_JSON_NUMBER) {
        RTC_LOG_ERR("itemType is error, itemType = %d", node->type);
        return fallback;
    }
    return node->valueInt;
}

// true and false are two node types rather than a value, so callers read the answer from
// node->type. The numbers 0 and 1 are not accepted as booleans.
bool IsBool(const RtcJson *node)
{
    return node != nullptr && (node->type == RTC_JSON_FALSE || node->type == RTC_JSON_TRUE);
}

// Callers read valueInt directly after this check. A 64-bit number node is refused, because its
// value is held in valueLong.
bool IsInt32(const RtcJson *node)
{
    return node != nullptr && node->type == RTC_JSON_NUMBER;
}

// A number or a 64-bit number.
bool ReadInt64(const RtcJson *node, int64_t *value)
{
    return node != nullptr && RtcJsonGetLLongValue(node, value) == 1;
}

// Copies text into a fixed field; a text that does not fit leaves the field
// empty and is logged.
void CopyText(char *field, size_t capacity, const char *text, const char *what)
{
    // strcpy_s needs room for the terminator: a field of 129 bytes takes 128 characters. A longer
    // text is dropped whole, never cut, so a shortened id cannot be mistaken for another one.
    if (strcpy_s(field, capacity, text) != 0) {
        field[0] = '\0';
        RTC_LOG_WARN("%s strcpy_s fail", what);
    }
}

// Bytes of count records of size each, or 0 when that does not fit a u32.
uint32_t ListBytes(uint32_t count, size_t size)
{
    // The product is formed in 64 bits, so it cannot wrap before it is compared. With a size of
    // 100, a count of 50000000 gives 5000000000, which is above 4294967295 and returns 0;
    // ReadStreamList then reports it as a failed allocation.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    return (bytes == 0 || bytes > UINT32_MAX) ? 0U : static_cast<uint32_t>(bytes);
}

// "content" of a video stream. False for a bad content.
bool ReadContent(const RtcJson *stream, RtcAdaptVideoStreamInfo *info)
{
    const char *text = RtcJsonGetStringValue(stream, "content");
    if (text == nullptr) {
        RTC_LOG_ERR("invalid content");
        return false;
    }
    // The match below leaves out the terminator: sizeof is 7 and 6 characters are compared, so the
    // digit is expected at index 6. For the bare text "middle" that index holds the terminator,
    // which is below '1' and is refused.
    static constexpr char kMiddle[] = "middle";
    if (strcmp(text, "main") == 0) {
        info->content = 4;
    } else if (strcmp(text, "slides") == 0) {
        info->content = 0;
    } else if (strncmp(text, kMiddle, sizeof(kMiddle) - 1) == 0) {
        const char digit = text[sizeof(kMiddle) - 1];
        if (digit < '1' || digit > '3') {
            RTC_LOG_ERR("invalid content %s", text);
            return false;
        }
        // Counts down from "main", which is 4: "middle1" gives 3, "middle2" gives 2 and "middle3"
        // gives 1. The digit check above keeps the subtraction within 1 to 3.
        info->content = 4U - static_cast<uint32_t>(digit - '0');
    } else if (strcmp(text, "desktop") == 0) {
        // "desktop" shares content 0 with "slides"; this flag is what tells the two apart. For the
        // other contents it keeps the 0 of the zeroed list entry.
        info->desktop = 1;
        info->content = 0;
    } else {
        return false;
    }
    return true;
}

// The members of one video stream after "content", in the order they are
// checked. False (logged) at the first bad member.
bool ReadVideoStream(const RtcJson *stream, RtcAdaptVideoStreamInfo *info)
{
    // Content comes first, and each check returns at once, so a failed call leaves info partly
    // filled. That does no harm because ReadStreamList discards the whole list when one stream is
    // refused.
    if (!ReadContent(stream, info)) {
        return false;
    }
    const RtcJson *mute = Member(stream, "mute");
    if (!IsBool(mute)) {
        RTC_LOG_ERR("invalid mute");
        return false;
    }
    info->mute = (mute->type == RTC_JSON_TRUE) ? 1U : 0U;
    if (RtcAdapterJsonGetU32(Member(stream, "width"), &info->width) == 0) {
        RTC_LOG_ERR("invalid width");
        return false;
    }
    if (RtcAdapterJsonGetU32(Member(stream, "height"), &info->height) == 0) {
        RTC_LOG_ERR("invalid height");
        return false;
    }
    const RtcJson *fps = Member(stream, "fps");
    if (!IsInt32(fps)) {
        RTC_LOG_ERR("invalid fps");
        return false;
    }
    // Read straight from valueInt, so a negative number is passed on as it came. Width, height,
    // rates, pt and ssrc go through RtcAdapterJsonGetU32 instead, which also takes values from
    // 2^31 up to 4294967295.
    info->fps = fps->valueInt;
    uint32_t rate = 0;
    if (RtcAdapterJsonGetU32(Member(stream, "maxMbps"), &rate) == 0) {
        RTC_LOG_ERR("invalid maxMbps");
        return false;
    }
    info->maxMbps = rate;
    if (RtcAdapterJsonGetU32(Member(stream, "minMbps"), &rate) == 0) {
        RTC_LOG_ERR("invalid minMbps");
        return false;
    }
    info->minMbps = rate;
    const RtcJson *maxFs = Member(stream, "maxFs");
    if (!IsInt32(maxFs)) {
        RTC_LOG_ERR("invalid maxFs");
        return false;
    }
    info->maxFs = maxFs->valueInt;
    if (RtcAdapterJsonGetU32(Member(stream, "pt"), &info->pt) == 0) {
        RTC_LOG_ERR("invalid pt");
        return false;
    }
    if (!ReadInt64(Member(stream, "streamUid"), &info->streamUid)) {
        RTC_LOG_ERR("invalid streamUid");
        return false;
    }
    if (RtcAdapterJsonGetU32(Member(stream, "ssrc"), &info->ssrc) == 0) {
        RTC_LOG_ERR("invalid ssrc");
        return false;
    }
    // The one number here that may be missing: an absent or mistyped date gives 0 and the stream
    // is still accepted.
    int64_t createDate = 0;
    info->createDate = ReadInt64(Member(stream, "createDate"), &createDate) ? createDate : 0;
    const char *codec = RtcJsonGetStringValue(stream, "codec");
    if (codec == nullptr) {
        RTC_LOG_ERR("invalid codec");
        return false;
    }
    // A missing codec refuses the stream, but one that is too long for the field only leaves the
    // codec empty and the stream is kept.
    if (strcpy_s(info->codec, sizeof(info->codec), codec) != 0) {
        info->codec[0] = '\0';
        RTC_LOG_WARN("strcpy_s fail.");
    }
    return true;
}

// Requires ssrc, mute and streamUid, in that order, and logs the first one that is bad.
// "streamData" is optional: without it, or with another audio type, the stream is an ordinary one
// and not an error.
bool ReadAudioStream(const RtcJson *stream, RtcAdaptAudioStreamInfo *info)
{
    if (RtcAdapterJsonGetU32(Member(stream, "ssrc"), &info->ssrc) == 0) {
        RTC_LOG_ERR("invalid ssrc");
        return false;
    }
    const RtcJson *mute = Member(stream, "mute");
    if (!IsBool(mute)) {
        RTC_LOG_ERR("invalid mute");
        return false;
    }
    info->mute = (mute->type == RTC_JSON_TRUE) ? 1U : 0U;
    if (!ReadInt64(Member(stream, "streamUid"), &info->streamUid)) {
        RTC_LOG_ERR("invalid streamUid");
        return false;
    }
    const RtcJson *streamData = Member(stream, "streamData");
    if (streamData != nullptr && streamData->type == RTC_JSON_OBJECT) {
        const char *audioType = RtcJsonGetStringValue(streamData, "audioType");
        if (audioType != nullptr && strcmp(audioType, "bgMusic") == 0) {
            // Set only on a match; in the other cases the field relies on the list having been
            // allocated zeroed.
            info->bgMusic = 1;
        }
    }
    return true;
}

// The array member name of user, or null (logged) when it is not an array.
const RtcJson *StreamArray(const RtcJson *user, const char *name)
{
    const RtcJson *array = Member(user, name);
    if (array == nullptr || array->type != RTC_JSON_ARRAY) {
        RTC_LOG_WARN("invalid item \"%s\"", name);
        return nullptr;
    }
    return array;
}

// Shared by the video and audio lists; read fills one zeroed entry from one array element. The
// outputs start as 0 and null and are set only after the last element was accepted, so a caller
// never sees a half-read list. With three elements of which the second is bad, the entries are
// released, RTC_SIG_ERR_MISSING is returned and the outputs stay 0 and null. On success the caller
// owns the list.
template <typename Info, typename Reader>
uint32_t ReadStreamList(const RtcJson *user, const char *name, int32_t *count, Info **list, Reader read)
{
    *count = 0;
    *list = nullptr;
    const RtcJson *array = StreamArray(user, name);
    // A user without this array is a user without such streams, which is a success. Callers must
    // go by the count, not by the return value, to know whether there is a list.
    if (array == nullptr) {
        return RTC_SIG_OK;
    }
    const int32_t size = RtcJsonGetArraySize(array);
    if (size <= 0) {
        RTC_LOG_INF("%s size is 0", name);
        return RTC_SIG_OK;
    }
    // A size of 0 bytes means that the product did not fit, since size is above 0 here. It takes
    // the same path as an allocation that failed.
    const uint32_t bytes = ListBytes(static_cast<uint32_t>(size), sizeof(Info));
    Info *entries = (bytes != 0) ? static_cast<Info *>(KAVO_MALLOC_ZERO(bytes)) : nullptr;
    if (entries == nullptr) {
        RTC_LOG_ERR("failed to alloc %s", name);
        return RTC_SIG_ERR_NO_MEM;
    }
    const RtcJson *element = array->child;
    // The children are a linked list, so the walk follows next instead of looking up each index
    // from the start. The null checks turn a chain that ends before size entries into an error
    // instead of a null access.
    for (int32_t i = 0; i < size; ++i, element = (element != nullptr) ? element->next : nullptr) {
        if (element == nullptr || !read(element, &entries[i])) {
            KAVO_FREE(entries);
            return RTC_SIG_ERR_MISSING;
        }
    }
    *count = size;
    *list = entries;
    return RTC_SIG_OK;
}

}  // namespace

extern "C" {

// Leaves the output untouched when it returns 0, so a caller that goes on after a failure keeps
// its earlier value.
uint32_t RtcAdapterJsonGetU32(const RtcJson *node, uint32_t *value)
{
    if (node == nullptr || value == nullptr) {
        return 0;
    }
    // A node of -1 is read as 4294967295 here and is not refused.
    if (node->type == RTC_JSON_NUMBER) {
        // Values of 2^31 and above come as 64-bit numbers; a negative 32-bit
        // number keeps its two's-complement reading.
        *value = static_cast<uint32_t>(node->valueInt);
        return 1;
    }
    // The range is checked before the cast, which would otherwise drop the upper bits: 3000000000
    // is accepted as it is, while 4294967296 is refused instead of becoming 0.
    if (node->type == RTC_JSON_LLONG && node->valueLong >= 0 && node->valueLong <= static_cast<int64_t>(UINT32_MAX)) {
        *value = static_cast<uint32_t>(node->valueLong);
        return 1;
    }
    return 0;
}

const char *RtcAdapterJsonParseUserId(const RtcJson *root)
{
    return ReadString(__func__, root, "userId", MissingLevel::Error);
}

// Expects the object that holds the nickname, not the message: callers pass "appData". A missing
// nickname is a warning, as the user or message is still handled with an empty name.
const char *RtcAdapterParseNickName(const RtcJson *root)
{
    return ReadString(__func__, root, "nickname", MissingLevel::Warning);
}

const char *RtcAdapterJsonParseRequestId(const RtcJson *root)
{
    return ReadString(__func__, root, "requestId", MissingLevel::Error);
}

const char *RtcAdapterJsonParseTraceId(const RtcJson *root)
{
    return ReadString(__func__, root, "traceId", MissingLevel::Error);
}

const char *RtcAdapterJsonParseVersion(const RtcJson *root)
{
    const char *version = ReadString(__func__, root, "version", MissingLevel::Error);
    // Compares addresses, not text: this is the fallback ReadString handed out, so there is no
    // value to check. An empty string that stands in the message has another address, goes on to
    // the check below and is logged as a bad value.
    if (version == g_emptyText) {
        return g_emptyText;
    }
    if (strcmp(version, "v3") != 0 && strcmp(version, "v1") != 0) {
        RTC_LOG_ERR("itemValue is error, itemValue = %s", version);
        return g_emptyText;
    }
    return version;
}

const char *RtcAdapterJsonParseTaskId(const RtcJson *root)
{
    return ReadString(__func__, root, "taskId", MissingLevel::Error);
}

const char *RtcAdapterJsonParseTaviTraceId(const RtcJson *root)
{
    return ReadString(__func__, root, "x-tavi-trace-id", MissingLevel::Optional);
}

const char *RtcAdapterJsonParseTaviSpanId(const RtcJson *root)
{
    return ReadString(__func__, root, "x-tavi-span-id", MissingLevel::Optional);
}

// Used for the result of a publish answer. The fallback differs from that of
// RtcAdapterParseResult, so the two are not interchangeable when the member is missing.
int32_t RtcAdapterJsonParseResultCode(const RtcJson *root)
{
    return ReadResultCode(root, -1);
}

// Used for the general result of a response and for its statistics. The fallback is not 0, so a
// response without a usable code counts as failed.
int32_t RtcAdapterParseResult(const RtcJson *root)
{
    return ReadResultCode(root, 1);
}

// A result of 0 does not tell a missing or mistyped member from a real 0; only the log line does.
// RtcAdapterJsonParseUserNotifyStatus reads the same member itself because it has to refuse a bad
// one.
int64_t RtcAdapterJsonParseUserNo(const RtcJson *root)
{
    const RtcJson *node = Member(root, "userUid");
    if (node == nullptr) {
        RTC_LOG_ERR("node is null");
        return 0;
    }
    int64_t value = 0;
    if (!ReadInt64(node, &value)) {
        RTC_LOG_ERR("itemType is error, itemType = %d", node->type);
        return 0;
    }
    return value;
}

// The caller can tell the two kinds of result apart by the first character: a printed object
// starts with a brace, even when it has no members, while the static text is empty. Only the
// printed text may be freed.
char *RtcAdapterParseBodyStreams(const RtcJson *root)
{
    const RtcJson *body = Member(root, "body");
    if (body == nullptr) {
        RTC_LOG_WARN("node is null");
        return g_emptyText;
    }
    if (body->type != RTC_JSON_OBJECT) {
        RTC_LOG_ERR("itemType is error, itemType = %d", body->type);
        return g_emptyText;
    }
    char *text = RtcJsonPrint(body);
    if (text == nullptr) {
        RTC_LOG_ERR("str is null");
        return g_emptyText;
    }
    return text;
}

// Fills the code first and the message second, and stops at the first member that is missing or
// mistyped. A response with a code but no message therefore keeps its code. Fields that are not
// reached are left as they were, so the caller hands in a zeroed record.
void RtcAdapterParseErrorInfo(const RtcJson *root, RtcAdaptErrorInfo *errorInfo)
{
    if (errorInfo == nullptr) {
        return;
    }
    const RtcJson *code = Member(root, "resultCode");
    if (code == nullptr) {
        RTC_LOG_ERR("error_code is null");
        return;
    }
    if (code->type != RTC_JSON_NUMBER) {
        RTC_LOG_ERR("itemType is error, itemType = %d", code->type);
        return;
    }
    // The number is stored as text, so a code of 0 becomes "0"; an empty errorCode means that no
    // code was read.
    if (sprintf_s(errorInfo->errorCode, sizeof(errorInfo->errorCode), "%d", code->valueInt) < 0) {
        errorInfo->errorCode[0] = '\0';
        RTC_LOG_WARN("errorCode sprintf_s fail");
    }
    const RtcJson *message = Member(root, "resultMessage");
    if (message == nullptr) {
        RTC_LOG_ERR("error_msg is null");
        return;
    }
    if (message->type != RTC_JSON_STRING || message->valueString == nullptr) {
        RTC_LOG_ERR("itemType is error, itemType = %d", message->type);
        return;
    }
    CopyText(errorInfo->errorMsg, sizeof(errorInfo->errorMsg), message->valueString, "errorMsg");
}

// Turns a numeric room id into decimal text; an id sent as a string is refused. Without a usable
// id the field is not touched, and the caller's zeroed record leaves it empty.
void RtcAdapterParseRoomUuid(const RtcJson *root, RtcAdaptResponseParam *param)
{
    if (param == nullptr) {
        return;
    }
    const RtcJson *node = Member(root, "roomUid");
    if (node == nullptr) {
        RTC_LOG_WARN("room_uuid is null");
        return;
    }
    int ret = 0;
    if (node->type == RTC_JSON_NUMBER) {
        ret = sprintf_s(param->roomUid, sizeof(param->roomUid), "%d", node->valueInt);
    } else if (node->type == RTC_JSON_LLONG) {
        // Ids beyond 32 bits arrive as this node type: 1234567890123 becomes "1234567890123".
        // PRId64 gives the right format for int64_t on each platform.
        ret = sprintf_s(param->roomUid, sizeof(param->roomUid), "%" PRId64, node->valueLong);
    } else {
        RTC_LOG_ERR("itemType is error, itemType = %d", node->type);
        return;
    }
    if (ret < 0) {
        param->roomUid[0] = '\0';
        RTC_LOG_WARN("roomUid sprintf_s fail");
    }
}

void RtcAdapterParseUserNo(const RtcJson *root, RtcAdaptResponseParam *param)
{
    if (param != nullptr) {
        param->userNo = RtcAdapterJsonParseUserNo(root);
    }
}

// Fills the record while it checks, so after a failure it is partly filled and must be dropped.
// The checks run in the order status, role, userId, userUid, appData. The entry for NOTIFY_STATUS
// treats each result other than 0 alike and gives up the whole message.
uint32_t RtcAdapterJsonParseUserNotifyStatus(const RtcJson *info, RtcAdaptUserStatusInfo *user)
{
    if (info == nullptr || user == nullptr) {
        return RTC_SIG_ERR;
    }
    user->trigger = 1;
    const char *status = RtcJsonGetStringValue(info, "status");
    if (status == nullptr) {
        RTC_LOG_ERR("invalid status");
        return RTC_SIG_ERR;
    }
    if (strcmp(status, "JOIN_ROOM_SUC") == 0) {
        user->status = 0;
    } else if (strcmp(status, "EXIT_ROOM") == 0) {
        user->status = 1;
    } else {
        RTC_LOG_ERR("invalid status %s", status);
        return RTC_SIG_ERR;
    }
    const char *role = RtcJsonGetStringValue(info, "role");
    if (role == nullptr) {
        RTC_LOG_ERR("invalid role");
        return RTC_SIG_ERR;
    }
    // The role is compared with the names from RtcAdapterGetRoleName, so this reader follows that
    // table and holds no spelling of its own.
    if (strcmp(role, RtcAdapterGetRoleName(RTC_SIGNAL_ROLE_ANCHOR)) == 0) {
        user->role = RTC_SIGNAL_ROLE_ANCHOR;
    } else if (strcmp(role, RtcAdapterGetRoleName(RTC_SIGNAL_ROLE_AUDIENCE)) == 0) {
        user->role = RTC_SIGNAL_ROLE_AUDIENCE;
    } else {
        RTC_LOG_ERR("invalid role %s", role);
        return RTC_SIG_ERR;
    }
    const char *userId = RtcJsonGetStringValue(info, "userId");
    if (userId == nullptr) {
        RTC_LOG_ERR("invalid userId");
        return RTC_SIG_ERR;
    }
    // Only a missing user id refuses the user. One that does not fit is logged and left empty, and
    // the user is still reported.
    CopyText(user->userId, sizeof(user->userId), userId, "userId");
    int64_t userUid = 0;
    if (!ReadInt64(Member(info, "userUid"), &userUid)) {
        RTC_LOG_ERR("invalid userUid");
        return RTC_SIG_ERR;
    }
    // The bits are kept: a negative uid turns into a large unsigned one, -1 into
    // 18446744073709551615.
    user->userUid = static_cast<uint64_t>(userUid);
    const RtcJson *appData = Member(info, "appData");
    if (appData == nullptr || appData->type != RTC_JSON_OBJECT) {
        RTC_LOG_ERR("invalid appData");
        return UINT32_MAX;
    }
    // appData must be present, but its nickname need not be: a missing one gives an empty user
    // name and still succeeds.
    CopyText(user->userName, sizeof(user->userName), RtcAdapterParseNickName(appData), "nickname");
    return RTC_SIG_OK;
}

// The count and list of param are overwritten without a look at what they held, so a list from an
// earlier call has to be released first. A null user counts as a user without streams.
uint32_t RtcAdapterJsonParseVideoStreams(const RtcJson *user, RtcAdaptStreamNotifyParam *param)
{
    if (param == nullptr) {
        return RTC_SIG_ERR_PARAM;
    }
    return ReadStreamList(user, "videoStreams", &param->videoStreamNum, &param->videoStreams, ReadVideoStream);
}

uint32_t RtcAdapterJsonParseAudioStreams(const RtcJson *user, RtcAdaptStreamNotifyParam *param)
{
    if (param == nullptr) {
        return RTC_SIG_ERR_PARAM;
    }
    return ReadStreamList(user, "audioStreams", &param->audioStreamNum, &param->audioStreams, ReadAudioStream);
}

}  // extern "C"
