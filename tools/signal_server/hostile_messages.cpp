// The hostile feed: real shapes from the server's own message builders,
// mutated on their JSON trees (and sometimes on their texts) with a seeded
// generator.
#include "hostile_messages.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <nlohmann/json.hpp>

#include "signal_messages.h"

namespace signal_server {

namespace {

using Json = nlohmann::ordered_json;
using Rng = std::mt19937_64;

// The lengths oversized strings take: just past the fixed fields of the
// client's records (65, 129, 257, 1025 bytes with the terminator), past a
// frame of the client's receive buffer, and far past everything.
constexpr size_t kLongLengths[] = {64, 65, 128, 129, 256, 257, 1024, 1025, 4096, 4097, 8193, 70000, 70000, 70000};
constexpr size_t kLongKeyLength = 5000;
constexpr int kArrayRepeats = 50;
constexpr int kNestingDepths[] = {8, 63, 64, 65, 300};
constexpr size_t kFragmentSizes[] = {1, 2, 7, 125, 126, 127, 1000, 4095, 4096, 4097, 65535, 65536};
constexpr size_t kMostFragments = 2000;
constexpr int kFloodCopies[] = {20, 50, 200};
constexpr size_t kFloodMaxBytes = 4096;
constexpr int kMaxTries = 4;
// The kinds of step the sweep takes on each member, in turn.
constexpr int kSweepKinds = 4;

// Names of the members that carry ids, compared ignoring case.
const char *const kIdMembers[] = {"requestId", "userId", "pUserId", "puserId", "ssrc", "streamUid", "userUid",
                                  "taskId",    "roomUid", "cSsrcId", "pSsrcId", "sendSsrcBegin", "receiveSsrcBegin"};

// Every kind a server sends; a "type" may be swapped for another one.
const char *const kKinds[] = {"RESPONSE", "NOTIFY_CONFIG", "NOTIFY_STATUS", "DISCONNECT_NOTIFY", "RECONNECT_NOTIFY",
                              "PUSH_STREAM_NOTIFY", "STOP_PUSH_STREAM_NOTIFY", "CHANGE_STREAM_STATUS_NOTIFY",
                              "WATCH_STREAM_NOTIFY", "APP_DATA_NOTIFY", "PUBLISH_STATUS_NOTIFY",
                              "UPLOAD_LOG_NOTIFY", "ROOM_CAPACITY", "NO_SUCH_KIND"};

size_t Below(Rng &rng, size_t n)
{
    return n == 0 ? 0 : static_cast<size_t>(rng() % n);
}

template <typename T, size_t N>
const T &Pick(Rng &rng, const T (&items)[N])
{
    return items[Below(rng, N)];
}

bool Chance(Rng &rng, unsigned percent)
{
    return Below(rng, 100) < percent;
}

char Letter(Rng &rng)
{
    return static_cast<char>('A' + Below(rng, 26));
}

bool SameName(const std::string &a, const char *b)
{
    const size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsIdMember(const std::string &key)
{
    return std::any_of(std::begin(kIdMembers), std::end(kIdMembers), [&](const char *id) { return SameName(key, id); });
}

// Every node below the root (the root itself is never replaced).
void CollectNodes(Json &node, std::vector<Json *> *out)
{
    if (node.is_object() || node.is_array()) {
        for (auto &child : node) {
            out->push_back(&child);
            CollectNodes(child, out);
        }
    }
}

void CollectOfType(Json &node, bool objects, std::vector<Json *> *out)
{
    if ((objects && node.is_object()) || (!objects && node.is_array())) {
        out->push_back(&node);
    }
    if (node.is_object() || node.is_array()) {
        for (auto &child : node) {
            CollectOfType(child, objects, out);
        }
    }
}

Json *PickNode(Json &root, Rng &rng)
{
    std::vector<Json *> nodes;
    CollectNodes(root, &nodes);
    return nodes.empty() ? nullptr : nodes[Below(rng, nodes.size())];
}

Json WrongValue(Rng &rng)
{
    switch (Below(rng, 14)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return 2147483648LL;
        case 3: return -2147483649LL;
        case 4: return INT64_MAX;
        case 5: return 4294967296LL;
        case 6: return 1.5;
        case 7: return true;
        case 8: return nullptr;
        case 9: return "";
        case 10: return "12abc";
        case 11: return Json::array();
        case 12: return Json::array({1, 2, 3});
        default: return Json::object({{"a", 1}});
    }
}

std::string OversizedString(Rng &rng)
{
    return std::string(Pick(rng, kLongLengths), Letter(rng));
}

// One mutation of the tree; its name is appended to what.
void MutateTree(Json &root, Rng &rng, bool keepRequestId, std::string *what)
{
    switch (Below(rng, keepRequestId ? 7 : 8)) {
        case 0: {
            Json *node = PickNode(root, rng);
            if (node != nullptr) {
                *node = OversizedString(rng);
                *what += " long-string";
            }
            return;
        }
        case 1: {
            std::vector<Json *> objects;
            CollectOfType(root, true, &objects);
            Json &object = *objects[Below(rng, objects.size())];
            const std::string key(kLongKeyLength, Letter(rng));
            if (!object.empty() && Chance(rng, 50)) {
                // A member renamed: its value now sits under the long key.
                auto it = object.begin();
                std::advance(it, static_cast<long>(Below(rng, object.size())));
                Json value = it.value();
                const std::string old = it.key();
                object.erase(old);
                object[key] = value;
                *what += " long-key(rename)";
            } else if (!object.empty() && Chance(rng, 50)) {
                // The same member again under its name in other letters:
                // names are matched without regard to case.
                auto it = object.begin();
                std::advance(it, static_cast<long>(Below(rng, object.size())));
                std::string upper = it.key();
                for (char &c : upper) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                if (upper != it.key()) {
                    Json duplicate = OversizedString(rng);
                    object[upper] = duplicate;
                    *what += " duplicate-key";
                }
            } else {
                object[key] = OversizedString(rng);
                *what += " long-key";
            }
            return;
        }
        case 2: {
            Json *node = PickNode(root, rng);
            if (node != nullptr) {
                *node = WrongValue(rng);
                *what += " wrong-type";
            }
            return;
        }
        case 3: {
            std::vector<Json *> objects;
            CollectOfType(root, true, &objects);
            Json &object = *objects[Below(rng, objects.size())];
            if (!object.empty()) {
                auto it = object.begin();
                std::advance(it, static_cast<long>(Below(rng, object.size())));
                const std::string key = it.key();
                if (!(keepRequestId && &object == &root && (key == "requestId" || key == "type"))) {
                    object.erase(key);
                    *what += " missing";
                }
            }
            return;
        }
        case 4: {
            Json *node = PickNode(root, rng);
            if (node != nullptr) {
                const int depth = Pick(rng, kNestingDepths);
                Json nested = *node;
                for (int i = 0; i < depth; ++i) {
                    nested = (i % 2 == 0) ? Json::array({nested}) : Json::object({{"n", nested}});
                }
                *node = nested;
                *what += " nested(" + std::to_string(depth) + ")";
            }
            return;
        }
        case 5: {
            std::vector<Json *> arrays;
            CollectOfType(root, false, &arrays);
            Json *array = arrays.empty() ? PickNode(root, rng) : arrays[Below(rng, arrays.size())];
            if (array == nullptr) {
                return;
            }
            Json copy = *array;
            Json grown = Json::array();
            for (int i = 0; i < kArrayRepeats; ++i) {
                if (copy.is_array() && !copy.empty()) {
                    for (const auto &element : copy) {
                        grown.push_back(element);
                    }
                } else {
                    grown.push_back(copy);
                }
            }
            *array = grown;
            *what += " array-x50";
            return;
        }
        case 6: {
            // Every id of the message replaced by one nobody knows.
            std::vector<Json *> objects;
            CollectOfType(root, true, &objects);
            for (Json *object : objects) {
                for (auto it = object->begin(); it != object->end(); ++it) {
                    // Objects and arrays stay: they are on the list too.
                    if (!IsIdMember(it.key()) || it.value().is_structured() ||
                        (keepRequestId && object == &root && it.key() == "requestId")) {
                        continue;
                    }
                    if (it.value().is_string()) {
                        it.value() = "unknown-" + std::to_string(rng() % 1000000);
                    } else {
                        it.value() = static_cast<uint32_t>(rng());
                    }
                }
            }
            *what += " unknown-ids";
            return;
        }
        default: {
            const std::string kind = Pick(rng, kKinds);
            root["type"] = kind;
            *what += " type=" + kind;
            return;
        }
    }
}

// A text-level mutation of a dumped message.
std::string MutateText(std::string text, Rng &rng, std::string *what)
{
    if (Chance(rng, 50)) {
        text.resize(Below(rng, text.size()));
        *what += " cut";
        return text;
    }
    const size_t count = 1 + Below(rng, 16);
    for (size_t i = 0; i < count; ++i) {
        text.insert(text.begin() + static_cast<long>(Below(rng, text.size() + 1)), static_cast<char>(rng() & 0xFF));
    }
    *what += " stray-bytes";
    return text;
}

std::vector<VideoStream> TwoVideos()
{
    VideoStream main;
    main.ssrc = 100100;
    main.streamUid = 100102;
    VideoStream slides = main;
    slides.content = "desktop";
    slides.ssrc = 100105;
    slides.streamUid = 100103;
    slides.createDate = 1700000000000LL;
    return {main, slides};
}

}  // namespace

HostileFeed::HostileFeed(uint64_t seed, Limits limits)
    : seed_(seed), limits_(limits), rng_(seed), shapes_(Shapes()), sweepCursors_(shapes_.size())
{
}

std::vector<std::pair<std::string, std::string>> HostileFeed::Shapes()
{
    std::vector<std::pair<std::string, std::string>> shapes;
    shapes.emplace_back("notify-config", NotifyConfig("hostile-config"));
    shapes.emplace_back("notify-config-server",
                        NotifyConfig("hostile-config",
                                     "\"appConfigs\":{\"mediaFirstPkgCnt\":10,\"controlPingPeriod\":\"5\"},"
                                     "\"globalConfigs\":{\"mediaAudioPktCnt\":\"150\",\"mediaVideoPktCnt\":300},"
                                     "\"ops_server\":\"ops.example.invalid\""));
    shapes.emplace_back("notify-status",
                        NotifyStatus("hostile-status", {UserStatus{"JOIN_ROOM_SUC", "anchor", "peer-1", 2001, "Peer"},
                                                        UserStatus{"EXIT_ROOM", "audience", "peer-2", 2002, "Other"}}));
    const std::vector<AudioStream> audio = {AudioStream{100000, false, 100101, false},
                                            AudioStream{100001, true, 100104, true}};
    for (const char *kind : {"PUSH_STREAM_NOTIFY", "STOP_PUSH_STREAM_NOTIFY", "CHANGE_STREAM_STATUS_NOTIFY",
                             "DISCONNECT_NOTIFY", "RECONNECT_NOTIFY"}) {
        shapes.emplace_back(kind, StreamNotify(kind, "hostile-stream", "peer-1", TwoVideos(), audio));
    }
    shapes.emplace_back("watch", WatchStreamNotify("hostile-watch", {100100, 100105}, {100000}));
    shapes.emplace_back("app-data", AppDataNotify("hostile-app", "peer-1", "Peer"));
    shapes.emplace_back("publish-status",
                        PublishStatusNotify("hostile-publish", "task-1",
                                            {UrlStatus{"rtmp://127.0.0.1/live/a", 1, 0},
                                             UrlStatus{"rtmp://127.0.0.1/live/b", 2, 404}}));
    shapes.emplace_back("upload-log", UploadLogNotify("hostile-log", "command-1"));
    shapes.emplace_back("room-capacity", RoomCapacity("hostile-capacity", true));
    // Answers to requests the client never made (unknown request ids), the
    // plain one and one with the body of a join answer.
    Answer plain;
    shapes.emplace_back("answer", AnswerText("{\"requestId\":\"hostile-answer\"}", plain));
    Answer joined;
    const Json audioStream = Json{{"ssrc", 100000}, {"mute", false}, {"streamUid", 100101}};
    const Json user = Json{{"userId", "peer-1"},
                           {"userUid", 2001},
                           {"appData", {{"nickname", "Peer"}}},
                           {"videoStreams", Json::array()},
                           {"audioStreams", Json::array({audioStream})}};
    joined.body = Json{{"sdp", {{"sfuIp", "127.0.0.1"}, {"audio", {{"port", 9}, {"sendSsrcBegin", 100000}}}}},
                       {"autoPushStream", {{"videoStreams", Json::array()}, {"audioStreams", Json::array()}}},
                       {"userInfos", Json::array({user})}}
                      .dump();
    shapes.emplace_back("answer-join-body", AnswerText("{\"requestId\":\"hostile-join\"}", joined));
    return shapes;
}

std::string HostileFeed::MutateLocked(const std::string &text, bool keepRequestId, std::string *what)
{
    Json shape = Json::parse(text, nullptr, false);
    if (shape.is_discarded() || !shape.is_object()) {
        return text;
    }
    for (int tries = 0; tries < kMaxTries; ++tries) {
        Json tree = shape;
        std::string done;
        const size_t mutations = 1 + Below(rng_, 3);
        for (size_t i = 0; i < mutations; ++i) {
            MutateTree(tree, rng_, keepRequestId, &done);
        }
        if (keepRequestId) {
            tree["type"] = shape["type"];
            tree["requestId"] = shape["requestId"];
        }
        std::string out = tree.dump();
        if (!keepRequestId && Chance(rng_, 10)) {
            out = MutateText(std::move(out), rng_, &done);
        }
        if (out.size() <= limits_.maxBytes) {
            *what += done;
            return out;
        }
    }
    *what += " (too long: unmutated)";
    return text;
}

std::string HostileFeed::SweepLocked(std::string *what)
{
    // The shapes take turns, each with its own place in its sweep, so that
    // a short attack (or one a client's rejoins interrupt) still reaches
    // every shape with every kind of step.
    const size_t shapeIndex = sweepShape_;
    sweepShape_ = (sweepShape_ + 1) % shapes_.size();
    SweepCursor &cursor = sweepCursors_[shapeIndex];
    const auto &shape = shapes_[shapeIndex];
    Json tree = Json::parse(shape.second, nullptr, false);
    std::vector<Json *> nodes;
    CollectNodes(tree, &nodes);
    Json *node = nodes[cursor.node % nodes.size()];
    *what += shape.first + ": node " + std::to_string(cursor.node);
    switch (cursor.kind) {
        case 0:
            *node = std::string(70000, Letter(rng_));
            *what += " long-string";
            break;
        case 1: {
            // The member's value moves under a long key, in the object
            // that holds it (the root when the node is in an array).
            std::vector<Json *> objects;
            CollectOfType(tree, true, &objects);
            Json *holder = &tree;
            std::string key;
            for (Json *object : objects) {
                for (auto it = object->begin(); it != object->end(); ++it) {
                    if (&it.value() == node) {
                        holder = object;
                        key = it.key();
                    }
                }
            }
            Json value = *node;
            if (!key.empty()) {
                holder->erase(key);
            }
            (*holder)[std::string(kLongKeyLength, Letter(rng_))] = value;
            *what += " long-key";
            break;
        }
        case 2: {
            Json grown = Json::array();
            for (int i = 0; i < kArrayRepeats; ++i) {
                if (node->is_array()) {
                    for (const auto &element : *node) {
                        grown.push_back(element);
                    }
                } else {
                    grown.push_back(*node);
                }
            }
            *node = grown;
            *what += " x50";
            break;
        }
        default:
            *node = WrongValue(rng_);
            *what += " wrong-type";
            break;
    }
    ++cursor.steps;
    if (++cursor.kind == kSweepKinds) {
        cursor.kind = 0;
        cursor.node = (cursor.node + 1) % nodes.size();
    }
    std::string out = tree.dump();
    if (out.size() > limits_.maxBytes) {
        *what += " (too long: unmutated)";
        return shape.second;
    }
    return out;
}

std::string HostileFeed::OverLimitLocked(std::string *what)
{
    const auto &shape = shapes_[Below(rng_, shapes_.size())];
    Json tree = Json::parse(shape.second, nullptr, false);
    std::vector<Json *> nodes;
    CollectNodes(tree, &nodes);
    Json *node = nodes[Below(rng_, nodes.size())];
    const std::string member(70000, Letter(rng_));
    const size_t copies = limits_.overLimitBytes / (member.size() + 3) + 1;
    *node = Json::array();
    for (size_t i = 0; i < copies; ++i) {
        node->push_back(member);
    }
    *what += shape.first + ": over the limit, " + std::to_string(copies) + " strings of 70 kB";
    return tree.dump();
}

std::vector<std::string> HostileFeed::Unswept()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (size_t i = 0; i < shapes_.size(); ++i) {
        if (sweepCursors_[i].steps < static_cast<uint64_t>(kSweepKinds)) {
            names.push_back(shapes_[i].first);
        }
    }
    return names;
}

HostileMessage HostileFeed::Next()
{
    std::lock_guard<std::mutex> guard(lock_);
    HostileMessage message;
    message.what = "#" + std::to_string(++count_) + " ";
    if (limits_.overLimitEvery != 0 && count_ % limits_.overLimitEvery == 0) {
        message.overLimit = true;
        message.text = OverLimitLocked(&message.what);
        // In one frame, or in frames that end inside the limit's reach.
        if (Chance(rng_, 50)) {
            message.fragment = 65536 + Below(rng_, 4096);
            message.what += " fragments of " + std::to_string(message.fragment);
        }
        return message;
    }
    if (count_ % 2 == 1) {
        message.what += "sweep ";
        message.text = SweepLocked(&message.what);
    } else {
        const auto &shape = shapes_[Below(rng_, shapes_.size())];
        message.what += shape.first + ":";
        message.text = MutateLocked(shape.second, false, &message.what);
    }
    if (!Chance(rng_, 60) && !message.text.empty()) {
        const size_t least = (message.text.size() + kMostFragments - 1) / kMostFragments;
        message.fragment = std::max(least, Chance(rng_, 50) ? Pick(rng_, kFragmentSizes) : 1 + Below(rng_, 8192));
        message.what += " fragments of " + std::to_string(message.fragment);
    }
    if (message.text.size() <= kFloodMaxBytes && Chance(rng_, 10)) {
        message.copies = Pick(rng_, kFloodCopies);
        message.what += " flood x" + std::to_string(message.copies);
    }
    return message;
}

std::string HostileFeed::MutateAnswer(const std::string &text, std::string *what)
{
    std::lock_guard<std::mutex> guard(lock_);
    return MutateLocked(text, true, what);
}

}  // namespace signal_server
