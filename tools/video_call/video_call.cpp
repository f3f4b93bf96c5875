// Runs and measures one video call.
#include "video_call.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "video_compare.h"

namespace video_call {

SentVideo ParseSentVideo(const std::string &serverOutput, const std::string &user)
{
    SentVideo sent;
    std::istringstream lines(serverOutput);
    std::string line;
    const std::string head = "relay client " + user + ": ";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        const size_t at = line.find("video rtp packets ");
        sent.found = at != std::string::npos &&
                     std::sscanf(line.c_str() + at,
                                 "video rtp packets %llu, video payload bytes %llu, video seconds %lf", &sent.packets,
                                 &sent.payloadBytes, &sent.seconds) == 3;
        const size_t repeats = line.find("video repeats ");
        if (repeats != std::string::npos) {
            (void)std::sscanf(line.c_str() + repeats, "video repeats %llu", &sent.repeats);
        }
    }
    return sent;
}

Uplink ParseUplink(const std::string &serverOutput, const std::string &user)
{
    Uplink uplink;
    std::istringstream lines(serverOutput);
    std::string line;
    const std::string head = "relay client " + user + " uplink bytes per second from its first video:";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        const size_t split = line.find(", video:", head.size());
        if (split == std::string::npos) {
            continue;
        }
        const auto numbers = [](const std::string &text) {
            std::vector<unsigned long long> values;
            std::istringstream in(text);
            for (unsigned long long v = 0; in >> v;) {
                values.push_back(v);
            }
            return values;
        };
        uplink.bytes = numbers(line.substr(head.size(), split - head.size()));
        uplink.videoBytes = numbers(line.substr(split + 8));
    }
    return uplink;
}

size_t Uplink::Seconds(size_t fromSecond) const
{
    return bytes.size() > fromSecond + 1 ? bytes.size() - 1 - fromSecond : 0;
}

double Uplink::Kbps(size_t fromSecond, bool video) const
{
    const size_t seconds = Seconds(fromSecond);
    const std::vector<unsigned long long> &series = video ? videoBytes : bytes;
    if (seconds == 0 || series.size() < fromSecond + seconds) {
        return 0;
    }
    unsigned long long sum = 0;
    for (size_t i = fromSecond; i < fromSecond + seconds; ++i) {
        sum += series[i];
    }
    return 8.0 * static_cast<double>(sum) / static_cast<double>(seconds) / 1000.0;
}

namespace {

// B's Y4M files, "render_<stream>_<n>.y4m", in the order written.
std::vector<std::string> RenderedFiles(const std::string &folder)
{
    std::vector<std::pair<std::pair<unsigned, unsigned>, std::string>> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        unsigned stream = 0;
        unsigned index = 0;
        const std::string name = entry.path().filename().string();
        char tail[8] = {0};
        if (std::sscanf(name.c_str(), "render_%u_%u.%4s", &stream, &index, tail) == 3 && std::string(tail) == "y4m") {
            found.push_back({{stream, index}, entry.path().string()});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto &f : found) {
        paths.push_back(f.second);
    }
    return paths;
}

}  // namespace

Result Run(const Options &options)
{
    Result r;
    audio_call::Options call = options.call;
    call.video = true;
    call.videoSize = std::to_string(options.width) + "x" + std::to_string(options.height);
    call.cameraY4m = call.work + "/camera.y4m";
    call.renderDir = call.work + "/render";
    r.fixture = call.cameraY4m;
    std::string error;
    if (!dodada_video_compare::MakeNumberedClip(call.work, r.fixture, options.width, options.height, options.fps,
                                                options.fps * options.seconds, error)) {
        r.call.error = "the camera clip was not made: " + error;
        return r;
    }
    // The raw clip ffmpeg made for it is not needed any more.
    std::error_code ignored;
    std::filesystem::remove(call.work + "/numbered_source_" + std::to_string(options.width) + "x" +
                                std::to_string(options.height) + ".yuv",
                            ignored);
    r.call = audio_call::Run(call);
    r.rendered = RenderedFiles(call.renderDir);
    r.sent = ParseSentVideo(r.call.serverOutput, r.call.a.user);
    r.uplink = ParseUplink(r.call.serverOutput, r.call.a.user);
    r.audio = wav_compare::Compare(call.speech, r.call.outWav, r.call.a.times, r.call.b.times);
    if (r.rendered.empty()) {
        r.videoError = "B rendered nothing";
    } else {
        r.videoMeasured = dodada_video_compare::CompareCall(r.fixture, r.rendered, r.call.a.videoTimes,
                                                            r.call.b.videoTimes, options.tailMs, r.video,
                                                            r.videoError);
    }
    if (r.videoMeasured && r.audio.ok && r.audio.haveDelay) {
        r.lipSyncMs = r.audio.delayMs - r.video.delayMedianMs;
    }
    return r;
}

std::string FormatFigures(const Result &r)
{
    std::string text;
    if (r.videoMeasured) {
        text += dodada_video_compare::FormatCallFigures(r.video);
    } else {
        text += "video not measured: " + r.videoError + "\n";
    }
    char line[512];
    std::snprintf(line, sizeof(line), "video sent %.1f kbit/s (%llu packets, %.1f s)\n", r.sent.Kbps(),
                  r.sent.packets, r.sent.seconds);
    text += line;
    std::snprintf(line, sizeof(line), "video retransmitted %llu packets\n", r.sent.repeats);
    text += line;
    if (!r.uplink.bytes.empty()) {
        text += "A's uplink per second from its first video, kbit/s (all / video):";
        for (size_t i = 0; i < r.uplink.bytes.size() && i < r.uplink.videoBytes.size(); ++i) {
            std::snprintf(line, sizeof(line), " %.0f/%.0f", 8.0 * static_cast<double>(r.uplink.bytes[i]) / 1000.0,
                          8.0 * static_cast<double>(r.uplink.videoBytes[i]) / 1000.0);
            text += line;
        }
        text += "\n";
    }
    if (r.audio.ok) {
        std::snprintf(line, sizeof(line), "audio correlation %.3f delay %.1f ms\n", r.audio.correlation,
                      r.audio.haveDelay ? r.audio.delayMs : -1.0);
        text += line;
        if (r.videoMeasured && r.audio.haveDelay) {
            std::snprintf(line, sizeof(line), "lip sync %.1f ms (audio delay minus video delay)\n", r.lipSyncMs);
            text += line;
        }
    } else {
        text += "audio not measured: " + r.audio.error + "\n";
    }
    return text;
}

}  // namespace video_call
