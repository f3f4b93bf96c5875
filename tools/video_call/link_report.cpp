// The per-second table and summary of a call over a bottleneck link.
#include "link_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "percentile.h"

namespace video_call {

namespace {

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

std::vector<LinkRow> ParseLinkRows(const std::string &serverOutput, const std::string &user,
                                   const std::string &direction)
{
    std::vector<LinkRow> rows;
    std::istringstream lines(serverOutput);
    const std::string head = "relay link " + user + " " + direction + " second ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        size_t second = 0;
        LinkRow row;
        if (std::sscanf(line.c_str() + head.size(),
                        "%zu capacity_kbps %lf offered_kbps %lf dropped_kbps %lf queue_ms %u %u %u", &second,
                        &row.capacityKbps, &row.offeredKbps, &row.droppedKbps, &row.queueP50Ms, &row.queueP95Ms,
                        &row.queueMaxMs) != 7) {
            continue;
        }
        if (rows.size() <= second) {
            rows.resize(second + 1);
        }
        rows[second] = row;
    }
    return rows;
}

std::vector<SecondRow> SecondsOf(const Result &r, const std::vector<LinkRow> &link)
{
    size_t count = std::max(link.size(), r.uplink.bytes.size());
    std::vector<std::vector<double>> video(count);
    std::vector<std::vector<double>> audio(count);
    if (r.videoMeasured) {
        for (size_t i = 0; i < r.video.delaysMs.size() && i < r.video.delayAtMs.size(); ++i) {
            const size_t second = static_cast<size_t>(std::max(0.0, r.video.delayAtMs[i]) / 1000.0);
            if (second < count) {
                video[second].push_back(r.video.delaysMs[i]);
            }
        }
    }
    if (r.audio.ok && r.audio.haveDelay && r.audio.alignment.compareRate > 0) {
        const double rate = r.audio.alignment.compareRate;
        for (const audio_align::Segment &s : r.audio.alignment.result.segments) {
            if (!s.active) {
                continue;
            }
            const size_t second = static_cast<size_t>(static_cast<double>(s.from) / rate);
            if (second < count) {
                audio[second].push_back(r.audio.delayMs + static_cast<double>(s.lag) * 1000.0 / rate - r.audio.lagMs);
            }
        }
    }
    std::vector<SecondRow> rows(count);
    for (size_t i = 0; i < count; ++i) {
        SecondRow &row = rows[i];
        if (i < link.size()) {
            row.link = link[i];
        }
        if (i < r.uplink.bytes.size()) {
            row.sentKbps = 8.0 * static_cast<double>(r.uplink.bytes[i]) / 1000.0;
        }
        if (i < r.uplink.videoBytes.size()) {
            row.sentVideoKbps = 8.0 * static_cast<double>(r.uplink.videoBytes[i]) / 1000.0;
        }
        row.pictures = video[i].size();
        row.videoDelayMs = Median(video[i]);
        row.audioDelayMs = Median(audio[i]);
    }
    return rows;
}

namespace {

// Milliseconds of the day of a log line "X:MM-DD HH:MM:SS.mmm ..."; -1
// when the line has no such time.
int64_t LineMs(const std::string &line)
{
    unsigned month = 0;
    unsigned day = 0;
    unsigned h = 0;
    unsigned m = 0;
    unsigned sec = 0;
    unsigned ms = 0;
    if (line.size() < 2 || std::sscanf(line.c_str() + 2, "%u-%u %u:%u:%u.%u", &month, &day, &h, &m, &sec, &ms) != 6) {
        return -1;
    }
    return ((static_cast<int64_t>(day) * 24 + h) * 60 + m) * 60000 + static_cast<int64_t>(sec) * 1000 + ms;
}

}  // namespace

void AddPublisherLog(const std::string &logText, std::vector<SecondRow> *rows)
{
    std::istringstream lines(logText);
    int64_t originMs = -1;
    struct Mark {
        int64_t ms;
        bool estimate;
        unsigned kbps;
        unsigned width;
        unsigned height;
    };
    std::vector<Mark> marks;
    for (std::string line; std::getline(lines, line);) {
        const int64_t ms = LineMs(line);
        if (ms < 0) {
            continue;
        }
        Mark mark{ms, false, 0, 0, 0};
        size_t at = line.find("uiTMMBR : ");
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 10, "%u", &mark.kbps) == 1) {
            mark.estimate = true;
            marks.push_back(mark);
            continue;
        }
        at = line.find("SetBitrate>output sendBitrate:");
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 30, "%u height:%u width:%u", &mark.kbps,
                                                   &mark.height, &mark.width) == 3) {
            originMs = originMs < 0 ? ms : originMs;
            marks.push_back(mark);
        }
    }
    if (originMs < 0) {
        return;
    }
    std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.ms < b.ms; });
    unsigned estimate = 0;
    Mark encoder{0, false, 0, 0, 0};
    size_t next = 0;
    for (size_t second = 0; second < rows->size(); ++second) {
        const int64_t end = originMs + static_cast<int64_t>(second + 1) * 1000;
        for (; next < marks.size() && marks[next].ms < end; ++next) {
            if (marks[next].estimate) {
                estimate = marks[next].kbps;
            } else {
                encoder = marks[next];
            }
        }
        SecondRow &row = (*rows)[second];
        row.estimateKbps = estimate;
        row.encoderKbps = encoder.kbps;
        row.width = encoder.width;
        row.height = encoder.height;
    }
}

std::string PublisherLog(const std::string &work)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(work) / "logs-alice";
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().filename().string().rfind("vme_v_log_all", 0) == 0) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::filesystem::path &file : files) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

std::string FormatSeconds(const std::vector<SecondRow> &rows)
{
    std::string text =
        "second capacity_kbps sent_kbps(all/video) dropped_kbps queue_ms(p50/p95/max) pictures video_delay_ms "
        "audio_delay_ms estimate_kbps encoder_kbps size\n";
    char line[256];
    for (size_t i = 0; i < rows.size(); ++i) {
        const SecondRow &r = rows[i];
        std::snprintf(line, sizeof(line), "%4zu %6.0f %6.0f/%-6.0f %5.0f %5u/%5u/%5u %3zu %6.0f %6.0f %5u %5u %ux%u\n",
                      i, r.link.capacityKbps, r.sentKbps, r.sentVideoKbps, r.link.droppedKbps, r.link.queueP50Ms,
                      r.link.queueP95Ms, r.link.queueMaxMs, r.pictures, r.videoDelayMs, r.audioDelayMs,
                      r.estimateKbps, r.encoderKbps, r.width, r.height);
        text += line;
    }
    return text;
}

LinkSummary Summarise(const std::vector<SecondRow> &rows, const Result &r)
{
    LinkSummary s;
    std::vector<double> firstQueue;
    std::vector<double> laterQueue;
    double capacity = 0;
    double carried = 0;
    double offered = 0;
    double dropped = 0;
    // The last second is cut short by A's leaving.
    const size_t whole = rows.empty() ? 0 : rows.size() - 1;
    for (size_t i = 0; i < whole; ++i) {
        const LinkRow &l = rows[i].link;
        offered += l.offeredKbps;
        dropped += l.droppedKbps;
        if (i < 5) {
            firstQueue.push_back(l.queueP95Ms);
            continue;
        }
        laterQueue.push_back(l.queueP95Ms);
        capacity += l.capacityKbps;
        carried += std::min(l.capacityKbps, l.offeredKbps - l.droppedKbps);
    }
    s.queueP95FirstMs = Percentile(firstQueue, 0.95);
    s.queueP95Ms = Percentile(laterQueue, 0.95);
    s.usedPercent = capacity > 0 ? 100.0 * carried / capacity : 0;
    s.droppedPercent = offered > 0 ? 100.0 * dropped / offered : 0;
    if (r.videoMeasured) {
        s.videoDelayP95Ms = r.video.delayP95Ms;
    }
    std::vector<double> lateVideo;
    std::vector<double> lateAudio;
    const size_t lateFrom = whole * 2 / 3;
    const size_t audioFrom = whole > 45 ? 30 : lateFrom;
    for (size_t i = 0; i < whole; ++i) {
        if (i >= lateFrom && rows[i].videoDelayMs >= 0) {
            lateVideo.push_back(rows[i].videoDelayMs);
        }
        if (i >= audioFrom && rows[i].audioDelayMs >= 0) {
            lateAudio.push_back(rows[i].audioDelayMs);
        }
    }
    s.videoDelayLateMs = Median(lateVideo);
    s.audioDelayLateMs = Median(lateAudio);
    return s;
}

std::string FormatSummary(const LinkSummary &s)
{
    char line[512];
    std::snprintf(line, sizeof(line),
                  "queue p95 first 5 s %.0f ms, after %.0f ms; capacity used %.1f %%; dropped %.1f %%; video delay "
                  "p95 %.0f ms, late median %.0f ms; audio delay late median %.0f ms\n",
                  s.queueP95FirstMs, s.queueP95Ms, s.usedPercent, s.droppedPercent, s.videoDelayP95Ms,
                  s.videoDelayLateMs, s.audioDelayLateMs);
    return line;
}

}  // namespace video_call
