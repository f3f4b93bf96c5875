// Texts of every message the loopback signalling server sends: the answers to
// the client's requests, scripted per request type, and the notifications of
// every server kind, to be pushed with SignalServer::Push.
#ifndef DODADA_TOOLS_SIGNAL_MESSAGES_H
#define DODADA_TOOLS_SIGNAL_MESSAGES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace signal_server {

// How the server answers one request type. body is the raw JSON text of the
// "body" member (empty: no "body"); extraMembers is raw JSON text of further
// members ("\"a\":1,\"b\":2"), appended last.
struct Answer {
    int resultCode = 0;
    std::string resultMessage = "success";
    std::string body = "{}";
    std::string extraMembers;
    int64_t roomUid = 1;
    int64_t userUid = 1;
};

// Builds the text of a server message: the head members followed by extra
// members given as raw JSON text (may be empty), e.g.
// Message("NOTIFY_STATUS", "req-1", "\"infos\":[]").
std::string Message(const std::string &type, const std::string &requestId, const std::string &members);

// True for the request types the server answers with a RESPONSE: every kind
// a client sends except its own RESPONSE and its reply to
// WATCH_STREAM_NOTIFY, which expect nothing back.
bool AnswersRequestType(const std::string &type);

// The RESPONSE to a request: its request id and, for the publish requests,
// its task id, then the answer's members.
std::string AnswerText(const std::string &requestText, const Answer &answer);

// NOTIFY_CONFIG with raw configuration members (empty: the usual values).
std::string NotifyConfig(const std::string &requestId, const std::string &members = "");

struct UserStatus {
    std::string status = "JOIN_ROOM_SUC";  // or "EXIT_ROOM"
    std::string role = "anchor";           // or "audience"
    std::string userId;
    int64_t userUid = 0;
    std::optional<std::string> nickname;   // absent: "appData" without "nickname"
};
std::string NotifyStatus(const std::string &requestId, const std::vector<UserStatus> &users);

struct VideoStream {
    std::string content = "main";
    bool mute = false;
    uint32_t width = 640;
    uint32_t height = 360;
    int32_t fps = 15;
    uint32_t maxMbps = 800;
    uint32_t minMbps = 100;
    int32_t maxFs = 920;
    uint32_t pt = 96;
    int64_t streamUid = 1;
    uint32_t ssrc = 0;
    std::optional<int64_t> createDate;
    std::string codec = "H264";
};
struct AudioStream {
    uint32_t ssrc = 0;
    bool mute = false;
    int64_t streamUid = 1;
    bool bgMusic = false;
};
// DISCONNECT_NOTIFY, RECONNECT_NOTIFY, PUSH_STREAM_NOTIFY,
// STOP_PUSH_STREAM_NOTIFY or CHANGE_STREAM_STATUS_NOTIFY of one user.
std::string StreamNotify(const std::string &type, const std::string &requestId, const std::string &userId,
                         const std::vector<VideoStream> &video, const std::vector<AudioStream> &audio);

std::string WatchStreamNotify(const std::string &requestId, const std::vector<uint32_t> &videoSsrcs,
                              const std::vector<uint32_t> &audioSsrcs);
std::string AppDataNotify(const std::string &requestId, const std::string &userId, const std::string &nickname);
std::string KickRoom(const std::string &requestId);

struct UrlStatus {
    std::string url;
    int32_t status = 0;
    int32_t errCode = 0;
};
std::string PublishStatusNotify(const std::string &requestId, const std::string &taskId,
                                const std::vector<UrlStatus> &urls);
// The server's command to upload the client's logs: "taskId" carries the
// command id the client names its archive after.
std::string UploadLogNotify(const std::string &requestId, const std::string &taskId);
std::string RoomCapacity(const std::string &requestId, bool ltrFrame);

}  // namespace signal_server

#endif
