// Texts of the loopback server's answers and notifications.
#include "signal_messages.h"

#include <nlohmann/json.hpp>

namespace signal_server {

namespace {

using Json = nlohmann::ordered_json;

// The members of an object's text without its braces ("" for {}).
std::string Members(const Json &object)
{
    // Cuts off the first and last character of the compact dump, so the argument must be a JSON
    // object: {"a":1} becomes "a":1, ready to be placed inside a larger object. The ordered JSON
    // type keeps members in the order the code adds them.
    const std::string text = object.dump();
    return text.size() > 2 ? text.substr(1, text.size() - 2) : std::string();
}

// Joins two pieces of raw member text, with a comma only when both have content, so an empty piece
// leaves no stray comma that would make the message invalid JSON.
std::string Join(const std::string &a, const std::string &b)
{
    if (a.empty()) {
        return b;
    }
    return b.empty() ? a : a + "," + b;
}

}  // namespace

// The type and request id go through the JSON library to be quoted and escaped, while members is
// pasted in unchecked. The caller must pass valid member text without outer braces or a leading
// comma, or the whole message becomes unreadable.
std::string Message(const std::string &type, const std::string &requestId, const std::string &members)
{
    std::string text = "{\"type\":" + Json(type).dump() + ",\"requestId\":" + Json(requestId).dump() +
                       ",\"traceId\":\"server-trace\",\"version\":\"v3\"";
    if (!members.empty()) {
        text += "," + members;
    }
    text += "}";
    return text;
}

// An exact, case-sensitive lookup. The server asks here before it looks for a scripted or hosted
// answer, so a new request kind gets no RESPONSE until it is listed, and an empty or unknown type
// gets none either.
bool AnswersRequestType(const std::string &type)
{
    static const char *const kRequests[] = {"JOIN_ROOM",
                                            "SWITCH_ROLE",
                                            "PING",
                                            "BYE",
                                            "APP_DATA",
                                            "GET_ROOM_USERINFO",
                                            "PUSH_STREAM_RESULT",
                                            "STOP_PUSH_STREAM",
                                            "PUSH_STREAM_RES_ALL",
                                            "SUBS_STREAM",
                                            "CANCEL_SUBS_STREAM",
                                            "CHANGE_STREAM_STATUS",
                                            "EXIT_ROOM",
                                            "AUDIO_POLICY",
                                            "START_PUBLISH",
                                            "UPDATE_PUBLISH",
                                            "STOP_PUBLISH"};
    for (const char *request : kRequests) {
        if (type == request) {
            return true;
        }
    }
    return false;
}

std::string AnswerText(const std::string &requestText, const Answer &answer)
{
    std::string requestId;
    Json head = Json::object();
    // Parsing with exceptions off yields a discarded value for malformed text. The RESPONSE is
    // then still built, with an empty request id and no task id.
    const auto request = nlohmann::json::parse(requestText, nullptr, false);
    if (!request.is_discarded() && request.is_object()) {
        // Indexing a const JSON object with a missing key is undefined behaviour, so presence is
        // checked first, and then the type, because get would throw on a non-string.
        if (request.contains("requestId") && request["requestId"].is_string()) {
            requestId = request["requestId"].get<std::string>();
        }
        if (request.contains("taskId") && request["taskId"].is_string()) {
            head["taskId"] = request["taskId"].get<std::string>();
        }
    }
    head["resultCode"] = answer.resultCode;
    head["resultMessage"] = answer.resultMessage;
    head["roomUid"] = answer.roomUid;
    head["userUid"] = answer.userUid;
    std::string members = Members(head);
    // The body is raw JSON text and is not parsed. The default "{}" gives "body":{}, while an
    // empty string leaves the member out altogether.
    if (!answer.body.empty()) {
        members = Join(members, "\"body\":" + answer.body);
    }
    return Message("RESPONSE", requestId, Join(members, answer.extraMembers));
}

std::string NotifyConfig(const std::string &requestId, const std::string &members)
{
    // Given members replace the built-in set as a whole and nothing is merged, so a caller who
    // wants to change one value has to supply the others too.
    if (!members.empty()) {
        return Message("NOTIFY_CONFIG", requestId, members);
    }
    return Message("NOTIFY_CONFIG", requestId,
                   "\"appConfigs\":{\"mediaFirstPkgCnt\":\"10\",\"mediaHeartInterval\":\"5\","
                   "\"controlPingPeriod\":\"5\",\"controlDisconnectTimeout\":\"30\","
                   "\"controlHoldTimeout\":\"35\"},\"globalConfigs\":{\"mediaAudioPktCnt\":\"150\","
                   "\"mediaVideoPktCnt\":\"300\"}");
}

std::string NotifyStatus(const std::string &requestId, const std::vector<UserStatus> &users)
{
    Json infos = Json::array();
    for (const UserStatus &user : users) {
        // An object from the start, so a user without a nickname is sent with "appData":{} and the
        // member is never missing.
        Json appData = Json::object();
        if (user.nickname.has_value()) {
            appData["nickname"] = *user.nickname;
        }
        infos.push_back(Json{{"status", user.status},
                             {"role", user.role},
                             {"userId", user.userId},
                             {"userUid", user.userUid},
                             {"appData", appData}});
    }
    // A braced list of pairs that each start with a string becomes a JSON object, which is what
    // Members needs. No users gives "infos":[].
    return Message("NOTIFY_STATUS", requestId, Members(Json{{"infos", infos}}));
}

// Both arrays are written even when empty, so an audio-only notice still carries
// "videoStreams":[].
std::string StreamNotify(const std::string &type, const std::string &requestId, const std::string &userId,
                         const std::vector<VideoStream> &video, const std::vector<AudioStream> &audio)
{
    Json videoStreams = Json::array();
    for (const VideoStream &s : video) {
        Json entry{{"content", s.content}, {"mute", s.mute},         {"width", s.width},     {"height", s.height},
                   {"fps", s.fps},         {"maxMbps", s.maxMbps},   {"minMbps", s.minMbps}, {"maxFs", s.maxFs},
                   {"pt", s.pt},           {"streamUid", s.streamUid}, {"ssrc", s.ssrc}};
        if (s.createDate.has_value()) {
            entry["createDate"] = *s.createDate;
        }
        // Added after the optional createDate, so the codec stays the last member of the entry
        // whether or not a date is present.
        entry["codec"] = s.codec;
        videoStreams.push_back(entry);
    }
    Json audioStreams = Json::array();
    for (const AudioStream &s : audio) {
        Json entry{{"ssrc", s.ssrc}, {"mute", s.mute}, {"streamUid", s.streamUid}};
        // Ordinary audio has no "streamData" member at all; only background music gets one.
        if (s.bgMusic) {
            entry["streamData"] = Json{{"audioType", "bgMusic"}};
        }
        audioStreams.push_back(entry);
    }
    return Message(type, requestId,
                   Members(Json{{"userId", userId}, {"videoStreams", videoStreams}, {"audioStreams", audioStreams}}));
}

// Empty lists are sent as [], which is how a publisher is told that none of its streams is
// watched.
std::string WatchStreamNotify(const std::string &requestId, const std::vector<uint32_t> &videoSsrcs,
                              const std::vector<uint32_t> &audioSsrcs)
{
    return Message("WATCH_STREAM_NOTIFY", requestId,
                   Members(Json{{"videoSsrcIds", videoSsrcs}, {"audioSsrcIds", audioSsrcs}}));
}

std::string AppDataNotify(const std::string &requestId, const std::string &userId, const std::string &nickname)
{
    return Message("APP_DATA_NOTIFY", requestId,
                   Members(Json{{"userId", userId}, {"appData", Json{{"nickname", nickname}}}}));
}

std::string KickRoom(const std::string &requestId)
{
    // Without members the message consists of the four head members only.
    return Message("KICK_ROOM", requestId, "");
}

std::string PublishStatusNotify(const std::string &requestId, const std::string &taskId,
                                const std::vector<UrlStatus> &urls)
{
    // Keeps the order of the urls given; an empty list is sent as "urlStatus":[].
    Json status = Json::array();
    for (const UrlStatus &url : urls) {
        status.push_back(Json{{"url", url.url}, {"status", url.status}, {"errCode", url.errCode}});
    }
    return Message("PUBLISH_STATUS_NOTIFY", requestId, Members(Json{{"taskId", taskId}, {"urlStatus", status}}));
}

std::string UploadLogNotify(const std::string &requestId, const std::string &taskId)
{
    return Message("UPLOAD_LOG_NOTIFY", requestId, Members(Json{{"taskId", taskId}}));
}

std::string RoomCapacity(const std::string &requestId, bool ltrFrame)
{
    return Message("ROOM_CAPACITY", requestId, Members(Json{{"ltrFrame", ltrFrame}}));
}

}  // namespace signal_server
