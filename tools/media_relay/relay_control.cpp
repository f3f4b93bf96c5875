#include "relay_control.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace media_relay {

namespace {

using Options = std::map<std::string, std::string>;

bool ParseUnsigned(const std::string &text, uint64_t max, uint64_t *out)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > max) {
        return false;
    }
    *out = value;
    return true;
}

bool ParseDouble(const std::string &text, double *out)
{
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

bool ParseRange(const std::string &text, SsrcRange *out)
{
    const std::string::size_type dash = text.find('-');
    uint64_t begin = 0, end = 0;
    if (dash == std::string::npos || !ParseUnsigned(text.substr(0, dash), 0xFFFFFFFFu, &begin) ||
        !ParseUnsigned(text.substr(dash + 1), 0xFFFFFFFFu, &end)) {
        return false;
    }
    out->begin = static_cast<uint32_t>(begin);
    out->end = static_cast<uint32_t>(end);
    return true;
}

bool ParseKey(const std::string &text, SrtpKey *out)
{
    if (text.size() != out->size() * 2) {
        return false;
    }
    for (size_t i = 0; i < out->size(); ++i) {
        uint64_t byte = 0;
        const std::string pair = text.substr(i * 2, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        byte = std::strtoull(pair.c_str(), nullptr, 16);
        (*out)[i] = static_cast<uint8_t>(byte);
    }
    return true;
}

// key=value words; false when a word has no '='.
bool ParseOptions(const std::vector<std::string> &words, size_t from, Options *out)
{
    for (size_t i = from; i < words.size(); ++i) {
        const std::string::size_type eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            return false;
        }
        (*out)[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return true;
}

std::string Error(const std::string &why)
{
    return "error " + why;
}

std::string Add(MediaRelay &relay, const Options &options)
{
    ClientConfig config;
    for (const auto &[key, value] : options) {
        bool ok = true;
        uint64_t number = 0;
        if (key == "room") {
            config.room = value;
        } else if (key == "crypto") {
            ok = ParseUnsigned(value, 2, &number) && number >= 1;
            config.crypto = static_cast<CryptoType>(number);
        } else if (key == "offer") {
            ok = ParseKey(value, &config.offerKey);
        } else if (key == "server") {
            ok = ParseKey(value, &config.serverKey);
        } else if (key == "audio_send") {
            ok = ParseRange(value, &config.audioSend);
        } else if (key == "video_send") {
            ok = ParseRange(value, &config.videoSend);
        } else if (key == "audio_recv") {
            ok = ParseRange(value, &config.audioReceive);
        } else if (key == "topn") {
            ok = ParseRange(value, &config.topN);
        } else if (key == "video_recv") {
            ok = ParseRange(value, &config.videoReceive);
        } else if (key == "version") {
            ok = ParseUnsigned(value, 1, &number);
            config.overlayVersion = static_cast<uint8_t>(number);
        } else {
            return Error("unknown option " + key);
        }
        if (!ok) {
            return Error("bad value for " + key);
        }
    }
    std::string why;
    const std::optional<ClientId> id = relay.AddClient(config, &why);
    return id ? "ok " + std::to_string(*id) : Error(why);
}

std::string Impair(MediaRelay &relay, ClientId id, const std::string &direction, const Options &options)
{
    if (direction != "up" && direction != "down") {
        return Error("direction must be up or down");
    }
    impairment::Settings settings;
    uint64_t seed = 0;
    for (const auto &[key, value] : options) {
        uint64_t number = 0;
        bool ok = true;
        if (key == "seed") {
            ok = ParseUnsigned(value, UINT64_MAX, &seed);
        } else if (key == "loss") {
            ok = ParseDouble(value, &settings.lossRate);
        } else if (key == "burst") {
            ok = ParseDouble(value, &settings.burstStartRate);
        } else if (key == "burst_len") {
            ok = ParseDouble(value, &settings.burstMeanLength);
        } else if (key == "reorder") {
            ok = ParseDouble(value, &settings.reorderRate);
        } else if (key == "delay" || key == "jitter" || key == "gap" || key == "queue") {
            ok = ParseUnsigned(value, 600000, &number);
            uint32_t &field = key == "delay"    ? settings.delayMs
                              : key == "jitter" ? settings.jitterMs
                              : key == "gap"    ? settings.reorderGapMs
                                                : settings.queueLimitMs;
            field = static_cast<uint32_t>(number);
        } else if (key == "rate") {
            ok = ParseUnsigned(value, UINT64_MAX, &settings.bandwidthBps);
        } else {
            return Error("unknown option " + key);
        }
        if (!ok) {
            return Error("bad value for " + key);
        }
    }
    return relay.SetImpairment(id, direction == "up" ? Direction::kUp : Direction::kDown, settings, seed)
               ? "ok"
               : Error("no such client or settings out of range");
}

std::string CountersText(const ClientCounters &c)
{
    std::ostringstream out;
    out << "ok received=" << c.received << " auth_failures=" << c.authFailures
        << " rtcp_auth_failures=" << c.rtcpAuthFailures << " wrong_address=" << c.wrongAddress
        << " forwarded=" << c.forwarded << " delivered=" << c.delivered
        << " heartbeats=" << c.heartbeatsReflected << " unmapped=" << c.unmapped
        << " protect_failures=" << c.protectFailures << " impaired_up=" << c.impairedUp
        << " impaired_down=" << c.impairedDown;
    return out.str();
}

}  // namespace

std::string ApplyControlLine(MediaRelay &relay, const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (words.empty()) {
        return Error("empty command");
    }
    const std::string &command = words[0];
    Options options;
    uint64_t id = 0;
    if (command == "add") {
        if (!ParseOptions(words, 1, &options)) {
            return Error("options are key=value");
        }
        return Add(relay, options);
    }
    if (command == "measure" && words.size() == 2) {
        const std::string &mode = words[1];
        if (mode != "answer" && mode != "ignore" && mode != "stop") {
            return Error("measure answer|ignore|stop");
        }
        relay.SetMeasurementAnswer(mode == "answer"   ? MeasurementAnswer::kAnswer
                                   : mode == "ignore" ? MeasurementAnswer::kIgnore
                                                      : MeasurementAnswer::kStop);
        return "ok";
    }
    if (words.size() < 2 || !ParseUnsigned(words[1], 0xFFFFFFFFu, &id)) {
        return Error("unknown command or missing client id");
    }
    const ClientId client = static_cast<ClientId>(id);
    if (command == "remove" && words.size() == 2) {
        return relay.RemoveClient(client) ? "ok" : Error("no such client");
    }
    if (command == "counters" && words.size() == 2) {
        const std::optional<ClientCounters> counters = relay.Counters(client);
        return counters ? CountersText(*counters) : Error("no such client");
    }
    if (command == "map" && words.size() == 4) {
        uint64_t source = 0, target = 0;
        if (!ParseUnsigned(words[2], 0xFFFFFFFFu, &source) || !ParseUnsigned(words[3], 0xFFFFFFFFu, &target)) {
            return Error("map RECEIVER SOURCE_SSRC RECEIVER_SSRC");
        }
        return relay.MapVideo(client, static_cast<uint32_t>(source), static_cast<uint32_t>(target))
                   ? "ok"
                   : Error("no such client, SSRC outside the video receive range or taken");
    }
    if (command == "impair" && words.size() >= 3) {
        if (!ParseOptions(words, 3, &options)) {
            return Error("options are key=value");
        }
        return Impair(relay, client, words[2], options);
    }
    return Error("unknown command");
}

}  // namespace media_relay
