// The rooms of the loopback signalling server: JOIN_ROOM is answered with a
// real media description (the relay's 127.0.0.1 address and port, SSRC
// ranges of its own for every client, a fresh SRTP key, the offer's crypto
// type) and the client is added to the media relay; EXIT_ROOM, BYE and the
// end of the connection remove it. The room's other users learn of every
// arrival and departure through an incremental NOTIFY_STATUS followed by a
// PUSH_STREAM_NOTIFY with the arrival's audio stream, and a joining user gets
// the users already there, with their audio streams, in the answer's
// "userInfos". A client that joined with scenario 0 hears only the audio it
// subscribes to: SUBS_STREAM maps the named user's stream to the SSRC the
// client chose in its audio receive range, CANCEL_SUBS_STREAM unmaps it.
// A client whose offer has a main video publishes one layer of it (the
// answer's "autoPushStream" gives its SSRC, the first of its video send
// range, and its size and rate) and the others learn of it with its audio;
// a watch (SUBS_STREAM naming "videoUpstreams") maps the named video to the
// SSRC the watcher chose in its video receive range, its cancellation
// unmaps it, and the publisher gets a WATCH_STREAM_NOTIFY naming its
// watched videos (none once nobody watches). A screen share
// (PUSH_STREAM_RESULT naming a "desktop" video on the last SSRC of the
// member's video send range) is accepted, added to what the member
// publishes and pushed to the others as a PUSH_STREAM_NOTIFY of that video
// alone; STOP_PUSH_STREAM ends it with a STOP_PUSH_STREAM_NOTIFY and unmaps
// it for its watchers. A role switch is answered with the up streams it
// offers.
// Thread-safe; the server calls it from its own thread.
#ifndef DODADA_TOOLS_SIGNAL_SERVER_ROOM_HOST_H
#define DODADA_TOOLS_SIGNAL_SERVER_ROOM_HOST_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media_relay.h"
#include "signal_messages.h"

namespace signal_server {

// SSRC ranges handed to one client (begin inclusive, end exclusive).
struct ClientRanges {
    uint32_t audioSendBegin = 0;
    uint32_t audioReceiveBegin = 0;
    uint32_t topNBegin = 0;
    uint32_t videoSendBegin = 0;
    uint32_t videoReceiveBegin = 0;
    static constexpr uint32_t kAudioSend = 1;
    static constexpr uint32_t kAudioReceive = 17;  // the audio down-stream table
    static constexpr uint32_t kTopN = 3;
    static constexpr uint32_t kVideoSend = 6;      // five layers and the screen share
    static constexpr uint32_t kVideoReceive = 51;  // the screen share first, then 50 videos
    // Ranges of client number n (from 0), disjoint from every other number.
    static ClientRanges ForClient(uint32_t n);
};

class RoomHost {
public:
    // The main video every publisher is asked to send (its size by default;
    // SetVideoSize changes it for members who join from then on).
    static constexpr uint32_t kVideoWidth = 640;
    static constexpr uint32_t kVideoHeight = 360;
    static constexpr int32_t kVideoFps = 30;
    static constexpr uint32_t kVideoMaxKbps = 1500;
    static constexpr uint32_t kVideoMinKbps = 100;

    // The relay must be started and outlive the host.
    explicit RoomHost(media_relay::MediaRelay *relay);

    struct Output {
        std::optional<Answer> answer;                     // replaces the scripted answer
        std::vector<std::pair<int, std::string>> pushes;  // (connection, text)
    };
    // A request of a connection whose handshake named roomId and userId.
    Output OnRequest(int conn, const std::string &roomId, const std::string &userId, const std::string &type,
                     const std::string &text);
    // The connection ended: pushes to the room's other users.
    std::vector<std::pair<int, std::string>> OnClosed(int conn);

    // Users of a room now, in joining order.
    std::vector<std::string> Members(const std::string &roomId) const;
    // The largest number of users a room had at once.
    size_t MostMembers(const std::string &roomId) const;
    // Every change of room membership as "+room/user" or "-room/user".
    std::vector<std::string> Changes() const;
    // The connection of a user joined to a room, or 0: where a command the
    // server sends to that user (SignalServer::Push) goes.
    int ConnectionOf(const std::string &roomId, const std::string &userId) const;
    // The connection of the user who joined last of those still joined, in
    // any room, or 0.
    int NewestMember() const;

    // Impairment the relay applies toward every client that joins from now
    // on (what each client receives), seeded per client from seed.
    void SetDownImpairment(const impairment::Settings &settings, uint64_t seed);
    // Impairment the relay applies to what the named user sends (its
    // uplink) whenever it joins from now on, e.g. a rate cap.
    void SetUpImpairment(const std::string &userId, const impairment::Settings &settings, uint64_t seed);
    // Impairment toward the named user (its downlink) in place of the one
    // toward every client, e.g. a bottleneck link.
    void SetDownImpairmentOf(const std::string &userId, const impairment::Settings &settings, uint64_t seed);
    // A datagram attack on what the named user receives whenever it joins
    // from now on (media_relay::AttackSettings).
    void SetAttack(const std::string &userId, const media_relay::AttackSettings &settings);
    void SetVideoSize(uint32_t width, uint32_t height);
    // The media server's addresses a JOIN_ROOM answer gives from now on:
    // the public one ("sfuIp", 127.0.0.1 by default) and the private one
    // ("sfuPrivateIp", absent while empty), which a client whose media go
    // through its proxy sends to. The relay itself listens on 127.0.0.1
    // only: with another public address only that private one reaches it.
    void SetServerAddresses(const std::string &publicAddress, const std::string &privateAddress);

private:
    struct Member {
        int conn = 0;
        std::string roomId;
        std::string userId;
        int64_t userUid = 0;
        std::string nickname;
        media_relay::ClientId client = 0;
        uint32_t rangeNumber = 0;  // its SSRC ranges' number (ClientRanges::ForClient)
        uint32_t audioSsrc = 0;  // the one SSRC of its audio send range
        int64_t audioUid = 0;    // its audio stream's uid
        std::vector<VideoStream> video;  // what it publishes (its main video, its share)
        std::map<uint32_t, std::set<int>> watchers;  // by video SSRC: the connections watching it
    };
    // WATCH_STREAM_NOTIFY for a publisher: its videos that anyone watches.
    std::string WatchNotifyLocked(const Member &publisher);
    Output Join(int conn, const std::string &roomId, const std::string &userId, const std::string &text);
    // SWITCH_ROLE: the answer confirms the up streams the request offers.
    Output SwitchRole(const std::string &text);
    // SUBS_STREAM (cancel false) or CANCEL_SUBS_STREAM of a member.
    Output Subscribe(int conn, const std::string &text, bool cancel);
    // PUSH_STREAM_RESULT (stop false) or STOP_PUSH_STREAM of a member's
    // screen share.
    Output Share(int conn, const std::string &text, bool stop);
    std::vector<std::pair<int, std::string>> Remove(int conn);

    media_relay::MediaRelay *relay_;
    mutable std::mutex lock_;
    std::map<int, Member> members_;  // by connection
    std::vector<int> order_;         // connections in joining order
    std::map<std::string, size_t> most_;
    std::vector<std::string> changes_;
    uint32_t nextClient_ = 0;
    int64_t nextUid_ = 1001;
    uint64_t nextPush_ = 1;
    std::optional<impairment::Settings> downImpairment_;
    std::map<std::string, std::pair<impairment::Settings, uint64_t>> upImpairments_;  // by user
    std::map<std::string, std::pair<impairment::Settings, uint64_t>> downImpairments_;  // by user
    std::map<std::string, media_relay::AttackSettings> attacks_;  // by user
    uint32_t videoWidth_ = kVideoWidth;
    uint32_t videoHeight_ = kVideoHeight;
    std::string publicAddress_ = "127.0.0.1";
    std::string privateAddress_;
    uint64_t impairmentSeed_ = 1;
};

}  // namespace signal_server

#endif
