// Runs and measures one video call.
#include "video_call.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "video_compare.h"

namespace video_call {

// Each line that opens with the head sets found anew, so the last one decides it; with no such
// line found stays false and the figures stay 0.
SentVideo ParseSentVideo(const std::string &serverOutput, const std::string &user)
{
    SentVideo sent;
    std::istringstream lines(serverOutput);
    std::string line;
    // The colon and space close the name: user "1" does not match a line of user "12", and the
    // "relay client USER uplink ..." lines that ParseUplink reads are passed over.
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
        // Looked up apart from the three figures above, so a line without repeats can still count
        // as found and leaves repeats as it was.
        const size_t repeats = line.find("video repeats ");
        if (repeats != std::string::npos) {
            (void)std::sscanf(line.c_str() + repeats, "video repeats %llu", &sent.repeats);
        }
    }
    return sent;
}

// Splits one line into two lists: "... first video: 1000 2000, video: 800 1500" gives bytes {1000,
// 2000} and videoBytes {800, 1500}. A later matching line replaces both; without one both stay
// empty and Seconds returns 0.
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
        // 8 is the length of ", video:" and must change with the separator searched for above.
        uplink.videoBytes = numbers(line.substr(split + 8));
    }
    return uplink;
}

size_t Uplink::Seconds(size_t fromSecond) const
{
    // Compared before subtracting, because size_t would wrap below zero. 12 entries from second 5
    // on give 12 - 1 - 5 = 6 seconds (5 to 10); 6 entries give 0.
    return bytes.size() > fromSecond + 1 ? bytes.size() - 1 - fromSecond : 0;
}

double Uplink::Kbps(size_t fromSecond, bool video) const
{
    const size_t seconds = Seconds(fromSecond);
    const std::vector<unsigned long long> &series = video ? videoBytes : bytes;
    // Seconds looks at bytes only, so a shorter videoBytes is caught here instead of being read
    // past its end. A count of 0 must not reach the division either.
    if (seconds == 0 || series.size() < fromSecond + seconds) {
        return 0;
    }
    unsigned long long sum = 0;
    for (size_t i = fromSecond; i < fromSecond + seconds; ++i) {
        sum += series[i];
    }
    // Bytes to kilobits: 750000 bytes over 6 s are 8 * 750000 / 6 / 1000 = 1000 kbit/s.
    return 8.0 * static_cast<double>(sum) / static_cast<double>(seconds) / 1000.0;
}

namespace {

// The call's first seconds (the first key frame, the rate's ramp) are left
// out of the hops.
constexpr double kHopsSkipMs = 5000;

// The size in the header of a Y4M file; false when it cannot be read.
bool Y4mSize(const std::string &path, uint32_t *width, uint32_t *height)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool read = std::fscanf(file, "YUV4MPEG2 W%u H%u", width, height) == 2;
    std::fclose(file);
    return read;
}

}  // namespace

std::vector<std::vector<std::string>> RenderedStreams(const std::string &folder)
{
    std::vector<std::pair<std::pair<unsigned, unsigned>, std::string>> found;
    std::error_code error;
    // With the error_code, a folder that cannot be opened gives an empty result instead of an
    // exception, and Run then reports that nothing was rendered.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        unsigned stream = 0;
        unsigned index = 0;
        const std::string name = entry.path().filename().string();
        char tail[8] = {0};
        // %4s takes one character more than "y4m" has, so "render_1_0.y4mx" is read as "y4mx" and
        // refused.
        if (std::sscanf(name.c_str(), "render_%u_%u.%4s", &stream, &index, tail) == 3 && std::string(tail) == "y4m") {
            found.push_back({{stream, index}, entry.path().string()});
        }
    }
    // A directory lists its files in no fixed order. Sorting by the numbers, not the names, puts
    // render_1_2 ahead of render_1_10.
    std::sort(found.begin(), found.end());
    std::vector<std::vector<std::string>> streams;
    for (size_t i = 0; i < found.size(); ++i) {
        // A group is opened only when a file is about to go into it, so none is empty; SortStreams
        // relies on that when it takes front().
        if (i == 0 || found[i].first.first != found[i - 1].first.first) {
            streams.emplace_back();
        }
        streams.back().push_back(found[i].second);
    }
    return streams;
}

namespace {

// Which of B's streams shows what: with a share, the stream whose first
// file has the share clip's size is the share's and the other the
// camera's; without, the one stream is the camera's.
void SortStreams(const Options &options, const std::vector<std::vector<std::string>> &streams, Result *r)
{
    for (const std::vector<std::string> &stream : streams) {
        uint32_t width = 0;
        uint32_t height = 0;
        // Files are opened only for a call with a share. A stream whose first header cannot be
        // read goes to the camera.
        const bool shareSize = options.share && Y4mSize(stream.front(), &width, &height) &&
                               width == options.shareWidth && height == options.shareHeight;
        std::vector<std::string> &into = shareSize ? r->shareRendered : r->rendered;
        if (!into.empty()) {
            // Two streams of one kind: the call cannot be measured.
            (shareSize ? r->shareError : r->videoError) = "B rendered more than one stream of this kind";
            into.clear();
            return;
        }
        into = stream;
    }
}

}  // namespace

// The clips come first, because the call is given their paths, then the call, then the measuring
// of what it left in the work folder. A clip that fails returns at once with call.error set; a
// measurement that fails only fills videoError or shareError.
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
    if (options.share) {
        r.shareFixture = call.work + "/share.y4m";
        // SortStreams knows the share by its size alone, so equal sizes would make the two streams
        // impossible to tell apart.
        if (options.shareWidth == options.width && options.shareHeight == options.height) {
            r.call.error = "the share clip must differ in size from the camera's";
            return r;
        }
        if (!dodada_video_compare::MakeNumberedClip(call.work, r.shareFixture, options.shareWidth,
                                                    options.shareHeight, options.shareFps,
                                                    options.shareFps * options.seconds, error)) {
            r.call.error = "the share clip was not made: " + error;
            return r;
        }
        std::filesystem::remove(call.work + "/numbered_source_" + std::to_string(options.shareWidth) + "x" +
                                    std::to_string(options.shareHeight) + ".yuv",
                                ignored);
        call.shareY4m = r.shareFixture;
        call.shareFps = options.shareFps;
        call.watchCamera = !options.shareOnly;
    }
    r.call = audio_call::Run(call);
    // Has to run after the call and before the measuring below, which tests the lists and errors
    // set here.
    SortStreams(options, RenderedStreams(call.renderDir), &r);
    r.sent = ParseSentVideo(r.call.serverOutput, r.call.a.user);
    r.uplink = ParseUplink(r.call.serverOutput, r.call.a.user);
    r.audio = wav_compare::Compare(call.speech, r.call.outWav, r.call.a.times, r.call.b.times);
    if (options.share && r.shareError.empty()) {
        if (r.shareRendered.empty()) {
            r.shareError = "B rendered no share";
        } else {
            // B's times file serves both streams; CompareCall picks the right lines by the stream
            // number in the rendered files' names.
            r.shareMeasured = dodada_video_compare::CompareCall(r.shareFixture, r.shareRendered, r.call.a.shareTimes,
                                                                r.call.b.videoTimes, options.tailMs, r.shareVideo,
                                                                r.shareError);
        }
    }
    // Also reached with shareOnly, where B has no camera stream: videoMeasured stays false and the
    // call itself is not marked as failed.
    if (r.videoError.empty() && r.rendered.empty()) {
        r.videoError = "B rendered nothing";
    }
    if (r.videoError.empty()) {
        r.videoMeasured = dodada_video_compare::CompareCall(r.fixture, r.rendered, r.call.a.videoTimes,
                                                            r.call.b.videoTimes, options.tailMs, r.video,
                                                            r.videoError);
    }
    r.hops = ReadFrameHops(r.call.a.videoTimes, r.call.b.videoTimes, kHopsSkipMs);
    if (r.videoMeasured && r.audio.ok && r.audio.haveDelay) {
        // Positive when the sound comes later than the picture: 180 ms of audio delay and 150 ms
        // of video delay give 30 ms.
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
    if (r.shareMeasured) {
        // shareFixture is filled only for a call with a share, so other calls print no line about
        // one.
        text += "screen share:\n" + dodada_video_compare::FormatCallFigures(r.shareVideo);
    } else if (!r.shareFixture.empty()) {
        text += "screen share not measured: " + r.shareError + "\n";
    }
    char line[512];
    std::snprintf(line, sizeof(line), "video sent %.1f kbit/s (%llu packets, %.1f s)\n", r.sent.Kbps(),
                  r.sent.packets, r.sent.seconds);
    text += line;
    std::snprintf(line, sizeof(line), "video retransmitted %llu packets\n", r.sent.repeats);
    text += line;
    if (!r.uplink.bytes.empty()) {
        text += "A's uplink per second from its first video, kbit/s (all / video):";
        // Each entry covers one second, so 125000 bytes print as 1000 kbit/s. The last, cut-short
        // second is printed too, though Uplink::Kbps leaves it out.
        for (size_t i = 0; i < r.uplink.bytes.size() && i < r.uplink.videoBytes.size(); ++i) {
            std::snprintf(line, sizeof(line), " %.0f/%.0f", 8.0 * static_cast<double>(r.uplink.bytes[i]) / 1000.0,
                          8.0 * static_cast<double>(r.uplink.videoBytes[i]) / 1000.0);
            text += line;
        }
        text += "\n";
    }
    if (r.hops.pictures > 0) {
        text += FormatFrameHops(r.hops);
    }
    if (r.audio.ok) {
        std::snprintf(line, sizeof(line), "audio correlation %.3f delay %.1f ms\n", r.audio.correlation,
                      r.audio.haveDelay ? r.audio.delayMs : -1.0);
        text += line;
        // The same conditions under which Run computes lipSyncMs; without them its default 0 would
        // read as perfect sync.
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
