// The loopback signalling server's rooms: answers to JOIN_ROOM with a media
// description for the hosted relay, and the membership pushes.
#include "room_host.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "signal_server.h"

namespace signal_server {

namespace {

using Json = nlohmann::json;

constexpr uint32_t kFirstSsrc = 100000;
constexpr uint32_t kSsrcsPerClient = 1000;
constexpr int kRefused = 1;

std::string Base64(const uint8_t *data, size_t len)
{
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data, (int)len);
    out.resize(n < 0 ? 0 : (size_t)n);
    return out;
}

// Decodes a base64 key of exactly the SRTP key length.
bool DecodeKey(const std::string &text, media_relay::SrtpKey *key)
{
    std::vector<unsigned char> out(text.size() + 4);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), (int)text.size());
    size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
        pad++;
    }
    if (n < 0 || (size_t)n < pad || (size_t)n - pad != key->size()) {
        return false;
    }
    std::copy_n(out.begin(), key->size(), key->begin());
    return true;
}

Answer Refusal(const std::string &message)
{
    Answer answer;
    answer.resultCode = kRefused;
    answer.resultMessage = message;
    answer.body.clear();
    return answer;
}

Json AudioStreams(uint32_t ssrc, int64_t streamUid)
{
    return Json::array({Json{{"ssrc", ssrc}, {"mute", false}, {"streamUid", streamUid}}});
}

// The main video stream a member publishes: what its up stream is asked
// to send (in its join answer) and what the others learn of it.
VideoStream MainVideo(uint32_t ssrc, int64_t streamUid, uint32_t width, uint32_t height)
{
    VideoStream v;
    v.content = "main";
    v.width = width;
    v.height = height;
    v.fps = RoomHost::kVideoFps;
    v.maxMbps = RoomHost::kVideoMaxKbps;
    v.minMbps = RoomHost::kVideoMinKbps;
    v.maxFs = static_cast<int32_t>(((width + 15) / 16) * ((height + 15) / 16));
    v.streamUid = streamUid;
    v.ssrc = ssrc;
    return v;
}

Json VideoStreams(const std::vector<VideoStream> &streams)
{
    Json list = Json::array();
    for (const VideoStream &s : streams) {
        list.push_back(Json{{"content", s.content}, {"mute", s.mute},         {"width", s.width},
                            {"height", s.height},   {"fps", s.fps},           {"maxMbps", s.maxMbps},
                            {"minMbps", s.minMbps}, {"maxFs", s.maxFs},       {"pt", s.pt},
                            {"streamUid", s.streamUid}, {"ssrc", s.ssrc},     {"codec", s.codec}});
    }
    return list;
}

Json UserInfo(const std::string &userId, int64_t userUid, const std::string &nickname, uint32_t audioSsrc,
              int64_t audioUid, const std::vector<VideoStream> &video)
{
    return Json{{"userId", userId},
                {"userUid", userUid},
                {"appData", Json{{"nickname", nickname}}},
                {"videoStreams", VideoStreams(video)},
                {"audioStreams", AudioStreams(audioSsrc, audioUid)}};
}

// The offer's main video and its first codec's name, or nothing when the
// offer has no main video.
std::optional<std::string> OfferedMainVideoCodec(const Json &offer)
{
    if (!offer.contains("videos") || !offer["videos"].is_array()) {
        return std::nullopt;
    }
    for (const Json &video : offer["videos"]) {
        if (!video.is_object() || video.value("content", std::string()) != "main") {
            continue;
        }
        std::string codec = "H264";
        if (video.contains("codecs") && video["codecs"].is_array() && !video["codecs"].empty() &&
            video["codecs"][0].is_object()) {
            codec = video["codecs"][0].value("codec", codec);
        }
        return codec;
    }
    return std::nullopt;
}


// A bottleneck link's seconds, one line each: "relay link USER DIR second
// S capacity_kbps C offered_kbps O dropped_kbps D queue_ms P50 P95 MAX
// audio_queue_ms P50 P95 N" (the last of the audio packets alone, N of them).
void PrintLinkSeconds(const std::string &user, const char *direction,
                      const std::vector<impairment::LinkSecond> &seconds)
{
    const auto kbps = [](uint64_t bytes) { return static_cast<double>(bytes) * 8.0 / 1000.0; };
    for (size_t i = 0; i < seconds.size(); ++i) {
        const impairment::LinkSecond &s = seconds[i];
        std::printf("relay link %s %s second %zu capacity_kbps %.0f offered_kbps %.0f dropped_kbps %.0f queue_ms %u %u "
                    "%u audio_queue_ms %u %u %u\n",
                    user.c_str(), direction, i, kbps(s.capacityBytes), kbps(s.offeredBytes), kbps(s.droppedBytes),
                    s.queueP50Ms, s.queueP95Ms, s.queueMaxMs, s.audioQueueP50Ms, s.audioQueueP95Ms, s.audioPackets);
    }
}

}  // namespace

ClientRanges ClientRanges::ForClient(uint32_t n)
{
    const uint32_t base = kFirstSsrc + n * kSsrcsPerClient;
    ClientRanges r;
    r.audioSendBegin = base;
    r.videoSendBegin = base + 100;
    r.audioReceiveBegin = base + 200;
    r.topNBegin = base + 300;
    r.videoReceiveBegin = base + 400;
    return r;
}

RoomHost::RoomHost(media_relay::MediaRelay *relay) : relay_(relay) {}

RoomHost::Output RoomHost::OnRequest(int conn, const std::string &roomId, const std::string &userId,
                                     const std::string &type, const std::string &text)
{
    if (type == "JOIN_ROOM") {
        return Join(conn, roomId, userId, text);
    }
    if (type == "SWITCH_ROLE") {
        return SwitchRole(text);
    }
    if (type == "SUBS_STREAM" || type == "CANCEL_SUBS_STREAM") {
        return Subscribe(conn, text, type == "CANCEL_SUBS_STREAM");
    }
    if (type == "PUSH_STREAM_RESULT" || type == "STOP_PUSH_STREAM") {
        return Share(conn, text, type == "STOP_PUSH_STREAM");
    }
    Output out;
    if (type == "EXIT_ROOM" || type == "BYE") {
        out.pushes = Remove(conn);
    }
    return out;
}

RoomHost::Output RoomHost::SwitchRole(const std::string &text)
{
    // A new anchor's up streams are accepted as offered; an audience
    // member's answer carries none.
    Output out;
    const Json request = Json::parse(text, nullptr, false);
    Json body = Json::object();
    if (request.is_object() && request.contains("autoPushStream") && request["autoPushStream"].is_object()) {
        body["autoPushStream"] = request["autoPushStream"];
    }
    Answer answer;
    answer.body = body.dump();
    out.answer = answer;
    return out;
}

std::vector<std::pair<int, std::string>> RoomHost::OnClosed(int conn)
{
    return Remove(conn);
}

RoomHost::Output RoomHost::Join(int conn, const std::string &roomId, const std::string &userId,
                                const std::string &text)
{
    Output out;
    const Json request = Json::parse(text, nullptr, false);
    if (roomId.empty() || userId.empty() || !request.is_object() || !request.contains("negSdp") ||
        !request["negSdp"].is_array() || request["negSdp"].empty() || !request["negSdp"][0].contains("sdp") ||
        !request["negSdp"][0]["sdp"].is_string()) {
        out.answer = Refusal("bad join request");
        return out;
    }
    Json offer = Json::parse(request["negSdp"][0]["sdp"].get<std::string>(), nullptr, false);
    if (!offer.is_object() || !offer.contains("crypto") || !offer["crypto"].is_object()) {
        out.answer = Refusal("no crypto in the offer");
        return out;
    }
    Json &crypto = offer["crypto"];
    const int cryptoType = crypto.value("type", -1);
    media_relay::ClientConfig config;
    config.room = roomId;
    media_relay::SrtpKey serverKey{};
    if (cryptoType == 1) {
        if (!crypto.contains("key") || !crypto["key"].is_string() ||
            !DecodeKey(crypto["key"].get<std::string>(), &config.offerKey)) {
            out.answer = Refusal("bad SRTP key in the offer");
            return out;
        }
        if (RAND_bytes(serverKey.data(), (int)serverKey.size()) != 1) {
            out.answer = Refusal("no random bytes");
            return out;
        }
        config.serverKey = serverKey;
        config.crypto = media_relay::CryptoType::kSrtp;
        crypto["key"] = Base64(serverKey.data(), serverKey.size());
    } else if (cryptoType == 2) {
        config.crypto = media_relay::CryptoType::kNone;
    } else {
        out.answer = Refusal("crypto type not supported");
        return out;
    }

    std::lock_guard<std::mutex> g(lock_);
    if (members_.count(conn) != 0) {
        out.answer = Refusal("already in a room");
        return out;
    }
    const ClientRanges r = ClientRanges::ForClient(nextClient_);
    config.audioSend = {r.audioSendBegin, r.audioSendBegin + ClientRanges::kAudioSend};
    config.videoSend = {r.videoSendBegin, r.videoSendBegin + ClientRanges::kVideoSend};
    config.audioReceive = {r.audioReceiveBegin, r.audioReceiveBegin + ClientRanges::kAudioReceive};
    config.topN = {r.topNBegin, r.topNBegin + ClientRanges::kTopN};
    config.videoReceive = {r.videoReceiveBegin, r.videoReceiveBegin + ClientRanges::kVideoReceive};
    // Scenario 0 subscribes to remote audio user by user; any other hears
    // the loudest voices the relay hands it.
    config.audioBySubscription = request.value("scenario", -1) == 0;
    std::string error;
    const std::optional<media_relay::ClientId> client = relay_->AddClient(config, &error);
    if (!client.has_value()) {
        out.answer = Refusal("relay refused the client: " + error);
        return out;
    }
    const auto down = downImpairments_.find(userId);
    if (down != downImpairments_.end()
            ? !relay_->SetImpairment(*client, media_relay::Direction::kDown, down->second.first, down->second.second)
            : downImpairment_.has_value() &&
                  !relay_->SetImpairment(*client, media_relay::Direction::kDown, *downImpairment_,
                                         impairmentSeed_ + nextClient_)) {
        (void)relay_->RemoveClient(*client);
        out.answer = Refusal("relay refused the impairment");
        return out;
    }
    const auto up = upImpairments_.find(userId);
    if (up != upImpairments_.end() &&
        !relay_->SetImpairment(*client, media_relay::Direction::kUp, up->second.first, up->second.second)) {
        (void)relay_->RemoveClient(*client);
        out.answer = Refusal("relay refused the uplink impairment");
        return out;
    }
    const auto attack = attacks_.find(userId);
    if (attack != attacks_.end() && !relay_->SetAttack(*client, attack->second)) {
        (void)relay_->RemoveClient(*client);
        out.answer = Refusal("relay refused the attack");
        return out;
    }
    Member m;
    m.rangeNumber = nextClient_++;
    m.conn = conn;
    m.roomId = roomId;
    m.userId = userId;
    m.userUid = nextUid_++;
    m.nickname = request.value("nickname", std::string());
    m.client = *client;
    m.audioSsrc = config.audioSend.begin;
    m.audioUid = m.userUid * 100 + 1;

    const uint16_t port = relay_->Port();
    const int64_t audioUid = m.audioUid;
    const int64_t videoUid = m.userUid * 100 + 2;
    // A client that offers a main video publishes one layer of it on the
    // first SSRC of its video send range, in the offer's codec.
    const std::optional<std::string> videoCodec = OfferedMainVideoCodec(offer);
    if (videoCodec.has_value()) {
        VideoStream main = MainVideo(config.videoSend.begin, videoUid, videoWidth_, videoHeight_);
        main.codec = *videoCodec;
        m.video.push_back(main);
    }
    Json users = Json::array();
    Json status = Json::array();
    for (int other : order_) {
        const Member &o = members_[other];
        if (o.roomId == roomId) {
            users.push_back(UserInfo(o.userId, o.userUid, o.nickname, o.audioSsrc, o.audioUid, o.video));
        }
    }
    Json body = {
        {"sdp",
         {{"sfuIp", publicAddress_},
          {"audio",
           {{"port", port},
            {"sendSsrcBegin", config.audioSend.begin},
            {"sendSsrcEnd", config.audioSend.end},
            {"receiveSsrcBegin", config.audioReceive.begin},
            {"receiveSsrcEnd", config.audioReceive.end},
            {"topNSsrcBegin", config.topN.begin},
            {"topNSsrcEnd", config.topN.end},
            {"streamCodecs", Json::array({Json{{"content", "main"}, {"streamUid", audioUid}}})}}},
          {"video",
           {{"port", port},
            // The client takes the end as the last SSRC of the range: its
            // screen share's.
            {"sendSsrcBegin", config.videoSend.begin},
            {"sendSsrcEnd", config.videoSend.end - 1},
            {"receiveSsrcBegin", config.videoReceive.begin},
            {"receiveSsrcEnd", config.videoReceive.end},
            {"streamCodecs", Json::array({Json{{"content", "main"}, {"streamUid", videoUid}}})}}}}},
        {"negSdp", Json::array({Json{{"type", 0}, {"sdp", offer.dump()}}})},
        // The client's own audio stream: its uid goes into the client's RTP
        // so that receivers can tell whose audio they decode.
        {"autoPushStream",
         {{"videoStreams", VideoStreams(m.video)}, {"audioStreams", AudioStreams(m.audioSsrc, audioUid)}}},
        {"userInfos", users}};
    if (!privateAddress_.empty()) {
        body["sdp"]["sfuPrivateIp"] = privateAddress_;
    }
    Answer answer;
    answer.body = body.dump();
    answer.roomUid = 7001;
    answer.userUid = m.userUid;
    out.answer = answer;

    const std::string notify =
        NotifyStatus("push-" + std::to_string(nextPush_++), {UserStatus{"JOIN_ROOM_SUC", "anchor", userId, m.userUid,
                                                                         m.nickname}});
    // The stream follows the arrival: a client applies it to a user it
    // already knows.
    const std::string pushed = StreamNotify("PUSH_STREAM_NOTIFY", "push-" + std::to_string(nextPush_++), userId,
                                            m.video, {AudioStream{m.audioSsrc, false, m.audioUid, false}});
    for (int other : order_) {
        if (members_[other].roomId == roomId) {
            out.pushes.emplace_back(other, notify);
            out.pushes.emplace_back(other, pushed);
        }
    }
    members_[conn] = m;
    order_.push_back(conn);
    changes_.push_back("+" + roomId + "/" + userId);
    size_t count = 0;
    for (int c : order_) {
        count += members_[c].roomId == roomId ? 1 : 0;
    }
    most_[roomId] = std::max(most_[roomId], count);
    std::printf("room %s: %s joined (%zu in the room)\n", roomId.c_str(), userId.c_str(), count);
    std::fflush(stdout);
    return out;
}

RoomHost::Output RoomHost::Subscribe(int conn, const std::string &text, bool cancel)
{
    Output out;
    const Json request = Json::parse(text, nullptr, false);
    std::lock_guard<std::mutex> g(lock_);
    const auto self = members_.find(conn);
    if (self == members_.end()) {
        out.answer = Refusal("not in a room");
        return out;
    }
    const auto names = [&](const char *member) {
        return request.is_object() && request.contains(member) && request[member].is_array();
    };
    const bool audio = names("audioUpstreams");
    const bool video = names("videoUpstreams");
    if (!audio && !video) {
        out.answer = Refusal("no streams named");
        return out;
    }
    Json body = Json::object();
    if (video) {
        // A watch: each named video of another member of the room is mapped
        // in the relay to the SSRC the watcher chose in its video receive
        // range (a cancellation unmaps it), and the publisher is told which
        // of its videos are watched now. A watch that names no stream (a
        // client sends its whole watch state again after a rejoin, empty
        // when it watches nobody) maps nothing.
        Json results = Json::array();
        std::vector<int> publishers;
        for (const Json &wanted : request["videoUpstreams"]) {
            const std::string publisher = wanted.is_object() ? wanted.value("pUserId", std::string()) : std::string();
            const uint32_t source = wanted.is_object() ? wanted.value("pSsrcId", 0U) : 0U;
            const uint32_t target = wanted.is_object() ? wanted.value("cSsrcId", 0U) : 0U;
            int publisherConn = 0;
            for (const auto &[otherConn, other] : members_) {
                if (otherConn != conn && other.roomId == self->second.roomId && other.userId == publisher &&
                    std::any_of(other.video.begin(), other.video.end(),
                                [&](const VideoStream &v) { return v.ssrc == source; })) {
                    publisherConn = otherConn;
                }
            }
            bool ok = false;
            if (publisherConn != 0) {
                ok = cancel ? relay_->UnmapVideo(self->second.client, source)
                            : relay_->MapVideo(self->second.client, source, target);
            }
            if (ok) {
                std::set<int> &watchers = members_[publisherConn].watchers[source];
                if (cancel) {
                    watchers.erase(conn);
                } else {
                    watchers.insert(conn);
                }
                publishers.push_back(publisherConn);
            }
            results.push_back(Json{{"pUserId", publisher}, {"cSsrcId", target}, {"code", ok ? 0 : 1}});
            std::printf("room %s: %s %s the video of %s (%s)\n", self->second.roomId.c_str(),
                        self->second.userId.c_str(), cancel ? "stopped watching" : "watches", publisher.c_str(),
                        ok ? "done" : "refused");
        }
        for (int publisherConn : publishers) {
            out.pushes.emplace_back(publisherConn, WatchNotifyLocked(members_[publisherConn]));
        }
        body["videoUpstreams"] = results;
    }
    if (audio) {
        Json results = Json::array();
        for (const Json &wanted : request["audioUpstreams"]) {
            const std::string publisher = wanted.is_object() ? wanted.value("pUserId", std::string()) : std::string();
            const uint32_t source = wanted.is_object() ? wanted.value("pSsrcId", 0U) : 0U;
            const uint32_t target = wanted.is_object() ? wanted.value("cSsrcId", 0U) : 0U;
            // The named user must be in the room and publish that stream.
            bool known = false;
            for (const auto &[otherConn, other] : members_) {
                known = known || (otherConn != conn && other.roomId == self->second.roomId &&
                                  other.userId == publisher && other.audioSsrc == source);
            }
            bool ok = false;
            if (known) {
                ok = cancel ? relay_->UnmapAudio(self->second.client, source)
                            : relay_->MapAudio(self->second.client, source, target);
            }
            results.push_back(Json{{"puserId", publisher}, {"cssrcId", target}, {"code", ok ? 0 : 1}});
            std::printf("room %s: %s %s the audio of %s (%s)\n", self->second.roomId.c_str(),
                        self->second.userId.c_str(), cancel ? "unsubscribed from" : "subscribed to",
                        publisher.c_str(), ok ? "done" : "refused");
        }
        body["audioUpstreams"] = results;
    }
    std::fflush(stdout);
    Answer answer;
    answer.body = body.dump();
    out.answer = answer;
    return out;
}

RoomHost::Output RoomHost::Share(int conn, const std::string &text, bool stop)
{
    Output out;
    const Json request = Json::parse(text, nullptr, false);
    std::lock_guard<std::mutex> g(lock_);
    const auto self = members_.find(conn);
    if (self == members_.end()) {
        out.answer = Refusal("not in a room");
        return out;
    }
    Member &m = self->second;
    const ClientRanges ranges = ClientRanges::ForClient(m.rangeNumber);
    // The one SSRC a share may use: the last of the member's video send range.
    const uint32_t shareSsrc = ranges.videoSendBegin + ClientRanges::kVideoSend - 1;
    const auto shared = std::find_if(m.video.begin(), m.video.end(),
                                     [](const VideoStream &v) { return v.content == "desktop"; });
    Json answerBody = Json::object();
    if (stop) {
        if (shared == m.video.end()) {
            out.answer = Refusal("no screen share");
            return out;
        }
        const VideoStream ended = *shared;
        m.video.erase(shared);
        const auto watchers = m.watchers.find(ended.ssrc);
        if (watchers != m.watchers.end()) {
            for (int watcher : watchers->second) {
                const auto w = members_.find(watcher);
                if (w != members_.end()) {
                    (void)relay_->UnmapVideo(w->second.client, ended.ssrc);
                }
            }
            m.watchers.erase(watchers);
            out.pushes.emplace_back(conn, WatchNotifyLocked(m));
        }
        const std::string notify =
            StreamNotify("STOP_PUSH_STREAM_NOTIFY", "push-" + std::to_string(nextPush_++), m.userId, {ended}, {});
        for (int other : order_) {
            if (other != conn && members_[other].roomId == m.roomId) {
                out.pushes.emplace_back(other, notify);
            }
        }
        std::printf("room %s: %s stopped sharing its screen\n", m.roomId.c_str(), m.userId.c_str());
    } else {
        const Json *asked = nullptr;
        if (request.is_object() && request.contains("videoStreams") && request["videoStreams"].is_array()) {
            for (const Json &v : request["videoStreams"]) {
                if (v.is_object() && v.value("content", std::string()) == "desktop") {
                    asked = &v;
                }
            }
        }
        if (asked == nullptr || asked->value("ssrc", 0U) != shareSsrc) {
            out.answer = Refusal("no desktop video on the share's SSRC");
            return out;
        }
        if (shared != m.video.end()) {
            out.answer = Refusal("already sharing");
            return out;
        }
        VideoStream share;
        share.content = "desktop";
        share.ssrc = shareSsrc;
        share.width = asked->value("width", 1920U);
        share.height = asked->value("height", 1080U);
        share.fps = asked->value("fps", 15);
        share.maxMbps = asked->value("maxMbps", kVideoMaxKbps);
        share.minMbps = asked->value("minMbps", 0U);
        share.maxFs = asked->value("maxFs", 1);
        share.codec = asked->value("codec", std::string("H264"));
        share.pt = asked->value("pt", 96U);
        share.streamUid = m.userUid * 100 + 3;
        m.video.push_back(share);
        const std::string notify =
            StreamNotify("PUSH_STREAM_NOTIFY", "push-" + std::to_string(nextPush_++), m.userId, {share}, {});
        for (int other : order_) {
            if (other != conn && members_[other].roomId == m.roomId) {
                out.pushes.emplace_back(other, notify);
            }
        }
        std::printf("room %s: %s shares its screen (%ux%u, ssrc %u)\n", m.roomId.c_str(), m.userId.c_str(),
                    share.width, share.height, share.ssrc);
    }
    std::fflush(stdout);
    Answer answer;
    answer.body = answerBody.dump();
    out.answer = answer;
    return out;
}

std::string RoomHost::WatchNotifyLocked(const Member &publisher)
{
    std::vector<uint32_t> watched;
    for (const VideoStream &v : publisher.video) {
        const auto watchers = publisher.watchers.find(v.ssrc);
        if (watchers != publisher.watchers.end() && !watchers->second.empty()) {
            watched.push_back(v.ssrc);
        }
    }
    return WatchStreamNotify("push-" + std::to_string(nextPush_++), watched, {});
}

std::vector<std::pair<int, std::string>> RoomHost::Remove(int conn)
{
    std::vector<std::pair<int, std::string>> pushes;
    std::lock_guard<std::mutex> g(lock_);
    auto it = members_.find(conn);
    if (it == members_.end()) {
        return pushes;
    }
    const Member m = it->second;
    members_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), conn), order_.end());
    const std::optional<media_relay::ClientCounters> counters = relay_->Counters(m.client);
    (void)relay_->RemoveClient(m.client);
    if (counters.has_value()) {
        std::printf("relay client %s: received %llu, forwarded %llu, delivered %llu, heartbeats reflected %llu, "
                    "auth failures %llu, impaired down %llu, rtcp auth failures %llu, rtp packets %llu, "
                    "rtp payload bytes %llu, payload type 127 %llu, redundant blocks at most %llu, "
                    "video rtp packets %llu, video payload bytes %llu, video seconds %.3f, video repeats %llu\n",
                    m.userId.c_str(), static_cast<unsigned long long>(counters->received),
                    static_cast<unsigned long long>(counters->forwarded),
                    static_cast<unsigned long long>(counters->delivered),
                    static_cast<unsigned long long>(counters->heartbeatsReflected),
                    static_cast<unsigned long long>(counters->authFailures),
                    static_cast<unsigned long long>(counters->impairedDown),
                    static_cast<unsigned long long>(counters->rtcpAuthFailures),
                    static_cast<unsigned long long>(counters->rtpPackets),
                    static_cast<unsigned long long>(counters->rtpPayloadBytes),
                    static_cast<unsigned long long>(counters->rtpPayloadType127),
                    static_cast<unsigned long long>(counters->redundantBlocksMax),
                    static_cast<unsigned long long>(counters->videoRtpPackets),
                    static_cast<unsigned long long>(counters->videoPayloadBytes),
                    static_cast<double>(counters->videoLastUs - counters->videoFirstUs) / 1e6,
                    static_cast<unsigned long long>(counters->videoRepeats));
        if (counters->videoRtpPackets > 0) {
            std::printf("video of %s: payload type %u\n", m.userId.c_str(), counters->videoPayloadType);
        }
        if (counters->attackDatagrams > 0) {
            std::printf("relay client %s attack: hostile datagrams %llu, first at %llu us, last at %llu us\n",
                        m.userId.c_str(), static_cast<unsigned long long>(counters->attackDatagrams),
                        static_cast<unsigned long long>(counters->attackFirstUs),
                        static_cast<unsigned long long>(counters->attackLastUs));
        }
        PrintLinkSeconds(m.userId, "up", counters->upLink);
        PrintLinkSeconds(m.userId, "down", counters->downLink);
        if (!counters->upBytesPerSecond.empty()) {
            std::string line = "relay client " + m.userId + " uplink bytes per second from its first video:";
            for (uint64_t bytes : counters->upBytesPerSecond) {
                line += ' ';
                line += std::to_string(bytes);
            }
            line += ", video:";
            for (uint64_t bytes : counters->upVideoBytesPerSecond) {
                line += ' ';
                line += std::to_string(bytes);
            }
            std::printf("%s\n", line.c_str());
        }
    }
    changes_.push_back("-" + m.roomId + "/" + m.userId);
    const std::string notify = NotifyStatus("push-" + std::to_string(nextPush_++),
                                            {UserStatus{"EXIT_ROOM", "anchor", m.userId, m.userUid, m.nickname}});
    size_t count = 0;
    for (int other : order_) {
        if (members_[other].roomId == m.roomId) {
            pushes.emplace_back(other, notify);
            count++;
        }
    }
    // Whoever the leaver watched is told it is watched by one fewer.
    for (int other : order_) {
        Member &publisher = members_[other];
        bool watched = false;
        for (auto &[ssrc, watchers] : publisher.watchers) {
            watched = watchers.erase(conn) != 0 || watched;
        }
        if (watched) {
            pushes.emplace_back(other, WatchNotifyLocked(publisher));
        }
    }
    std::printf("room %s: %s left (%zu in the room)\n", m.roomId.c_str(), m.userId.c_str(), count);
    std::fflush(stdout);
    return pushes;
}

std::vector<std::string> RoomHost::Members(const std::string &roomId) const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> users;
    for (int c : order_) {
        const Member &m = members_.at(c);
        if (m.roomId == roomId) {
            users.push_back(m.userId);
        }
    }
    return users;
}

size_t RoomHost::MostMembers(const std::string &roomId) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = most_.find(roomId);
    return it == most_.end() ? 0 : it->second;
}

std::vector<std::string> RoomHost::Changes() const
{
    std::lock_guard<std::mutex> g(lock_);
    return changes_;
}

int RoomHost::ConnectionOf(const std::string &roomId, const std::string &userId) const
{
    std::lock_guard<std::mutex> g(lock_);
    for (const auto &entry : members_) {
        if (entry.second.roomId == roomId && entry.second.userId == userId) {
            return entry.first;
        }
    }
    return 0;
}

int RoomHost::NewestMember() const
{
    std::lock_guard<std::mutex> g(lock_);
    return order_.empty() ? 0 : order_.back();
}

void RoomHost::SetVideoSize(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> g(lock_);
    videoWidth_ = width;
    videoHeight_ = height;
}

void RoomHost::SetServerAddresses(const std::string &publicAddress, const std::string &privateAddress)
{
    std::lock_guard<std::mutex> g(lock_);
    publicAddress_ = publicAddress;
    privateAddress_ = privateAddress;
}

void RoomHost::SetUpImpairment(const std::string &userId, const impairment::Settings &settings, uint64_t seed)
{
    std::lock_guard<std::mutex> g(lock_);
    upImpairments_[userId] = {settings, seed};
}

void RoomHost::SetDownImpairmentOf(const std::string &userId, const impairment::Settings &settings, uint64_t seed)
{
    std::lock_guard<std::mutex> g(lock_);
    downImpairments_[userId] = {settings, seed};
}

void RoomHost::SetAttack(const std::string &userId, const media_relay::AttackSettings &settings)
{
    std::lock_guard<std::mutex> g(lock_);
    attacks_[userId] = settings;
}

void RoomHost::SetDownImpairment(const impairment::Settings &settings, uint64_t seed)
{
    std::lock_guard<std::mutex> g(lock_);
    downImpairment_ = settings;
    impairmentSeed_ = seed;
}

}  // namespace signal_server
