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

// Takes a copy, so sorting leaves the caller's order alone. Of an even count it returns the upper
// middle value: 10, 20, 30, 40 gives 30. The -1 for no values is what Summarise later filters out.
double Median(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// The index of a row is its second. Seconds without a line keep a default row, and of two lines
// for one second the later replaces the earlier.
std::vector<LinkRow> ParseLinkRows(const std::string &serverOutput, const std::string &user,
                                   const std::string &direction)
{
    std::vector<LinkRow> rows;
    std::istringstream lines(serverOutput);
    const std::string head = "relay link " + user + " " + direction + " second ";
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The head spells out user and direction, which keeps other users' links
        // out.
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
        // The audio part is optional: without it, or with 0 audio packets, the row keeps its
        // default audio figures and its other figures still count.
        const size_t audio = line.find(" audio_queue_ms ", head.size());
        unsigned audioP50 = 0;
        unsigned audioP95 = 0;
        unsigned audioPackets = 0;
        if (audio != std::string::npos &&
            std::sscanf(line.c_str() + audio, " audio_queue_ms %u %u %u", &audioP50, &audioP95, &audioPackets) == 3 &&
            audioPackets > 0) {
            row.audioQueueP50Ms = static_cast<int>(audioP50);
            row.audioQueueP95Ms = static_cast<int>(audioP95);
        }
        // A line for second 4 when two rows exist grows the list to five, with 2 and 3 left at
        // defaults.
        if (rows.size() <= second) {
            rows.resize(second + 1);
        }
        rows[second] = row;
    }
    return rows;
}

// Sorts the delays of pictures and audio segments into the second they belong to, then joins their
// medians with the link's and the uplink's figures. The table is as long as the longer of link and
// uplink; delays beyond it are dropped.
std::vector<SecondRow> SecondsOf(const Result &r, const std::vector<LinkRow> &link)
{
    size_t count = std::max(link.size(), r.uplink.bytes.size());
    std::vector<std::vector<double>> video(count);
    std::vector<std::vector<double>> audio(count);
    if (r.videoMeasured) {
        for (size_t i = 0; i < r.video.delaysMs.size() && i < r.video.delayAtMs.size(); ++i) {
            // A time slightly before zero counts for second 0, because converting a negative
            // double to size_t is undefined. 2500 ms falls in second 2.
            const size_t second = static_cast<size_t>(std::max(0.0, r.video.delayAtMs[i]) / 1000.0);
            if (second < count) {
                video[second].push_back(r.video.delaysMs[i]);
            }
        }
    }
    // The rate is a divisor below, so it must be above 0.
    if (r.audio.ok && r.audio.haveDelay && r.audio.alignment.compareRate > 0) {
        const double rate = r.audio.alignment.compareRate;
        for (const audio_align::Segment &s : r.audio.alignment.result.segments) {
            if (!s.active) {
                continue;
            }
            // from counts samples at the compared rate: 24000 at 16000 Hz is 1.5 s, hence second
            // 1.
            const size_t second = static_cast<size_t>(static_cast<double>(s.from) / rate);
            if (second < count) {
                // Shifts the call's overall delay by how far this segment's lag is from the
                // overall lag. With a delay of 200 ms, an overall lag of 90 ms and a segment lag
                // of 1600 samples at 16000 Hz (100 ms), the segment's delay is 210 ms.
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
            // The bytes are those of one second, so 125000 bytes make 1000 kbps.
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

// Milliseconds from the start of the month of a log line's time, read by
// format (month, day, hours, minutes, seconds, milliseconds, each after
// what the format skips); -1 when the line has no such time.
int64_t TimeMs(const char *text, const char *format)
{
    unsigned month = 0;
    unsigned day = 0;
    unsigned h = 0;
    unsigned m = 0;
    unsigned sec = 0;
    unsigned ms = 0;
    // Fields skipped with %* are not counted by sscanf, so both formats give 6.
    if (std::sscanf(text, format, &month, &day, &h, &m, &sec, &ms) != 6) {
        return -1;
    }
    // The 64-bit cast comes first because late days of a month exceed a signed 32-bit count: 31
    // days are 2678400000 ms. Day 1 is not taken as zero, which does not matter where only
    // differences are used.
    return ((static_cast<int64_t>(day) * 24 + h) * 60 + m) * 60000 + static_cast<int64_t>(sec) * 1000 + ms;
}

// A video engine log line "X:MM-DD HH:MM:SS.mmm ...".
int64_t LineMs(const std::string &line)
{
    // Skips the two characters before the date; the size test keeps the pointer inside the string.
    return line.size() < 2 ? -1 : TimeMs(line.c_str() + 2, "%u-%u %u:%u:%u.%u");
}

// An audio engine log line "YYYY-MM-DD HH:MM:SS(mmm) ..." (the year
// skipped), on the same scale.
int64_t AudioLineMs(const std::string &line)
{
    return TimeMs(line.c_str(), "%*u-%u-%u %u:%u:%u(%u)");
}

// The time of the publisher log's first encoder line: its second 0 (-1:
// none).
int64_t PublisherOriginMs(const std::string &logText)
{
    // Picks the first matching line in text order, as AddPublisherLog does, so that the audio
    // figures land in the same seconds as the encoder's.
    std::istringstream lines(logText);
    for (std::string line; std::getline(lines, line);) {
        const int64_t ms = LineMs(line);
        if (ms >= 0 && line.find("SetBitrate>output sendBitrate:") != std::string::npos) {
            return ms;
        }
    }
    return -1;
}

// The text of the files under work/folder whose names start with prefix,
// in file order.
std::string LogsUnder(const std::string &work, const char *folder, const char *prefix)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::path(work) / folder;
    // The calls that take an error code do not throw, so a missing folder ends the loop at once
    // and gives an empty text.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().filename().string().rfind(prefix, 0) == 0) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no fixed order, so the paths are sorted before their texts are
    // joined.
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

}  // namespace

// Collects the bandwidth estimates and encoder settings as timed marks, sorts them, then walks
// rows and marks together. A row gets the last values noted before its second ends, so a second
// without marks repeats the one before it.
void AddPublisherLog(const std::string &logText, std::vector<SecondRow> *rows)
{
    std::istringstream lines(logText);
    int64_t originMs = -1;
    struct Mark {
        // One type for both kinds of line, so that they sort into one sequence; width and height
        // stay 0 in an estimate.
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
        // 10 is the length of the searched text, so reading starts at the number after it. The 30
        // below is likewise the length of its own text.
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 10, "%u", &mark.kbps) == 1) {
            mark.estimate = true;
            marks.push_back(mark);
            continue;
        }
        at = line.find("SetBitrate>output sendBitrate:");
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 30, "%u height:%u width:%u", &mark.kbps,
                                                   &mark.height, &mark.width) == 3) {
            // Only an encoder line sets second 0; estimates logged earlier are kept and count for
            // that second.
            originMs = originMs < 0 ? ms : originMs;
            marks.push_back(mark);
        }
    }
    // Without an encoder line there is no second 0 to count from, so the rows stay as they were.
    if (originMs < 0) {
        return;
    }
    std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.ms < b.ms; });
    unsigned estimate = 0;
    Mark encoder{0, false, 0, 0, 0};
    size_t next = 0;
    for (size_t second = 0; second < rows->size(); ++second) {
        const int64_t end = originMs + static_cast<int64_t>(second + 1) * 1000;
        // next is not reset between seconds, so a mark is used once, and the loop relies on the
        // marks being in time order. The end is exclusive: with the origin at 10000 ms, a mark at
        // 11000 belongs to second 1.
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
    return LogsUnder(work, "logs-alice", "vme_v_log_all");
}

std::string WatcherAudioLog(const std::string &work)
{
    return LogsUnder(work, "logs-bob", "VME_Stream");
}

// Fills in the audio buffer's actual and target wait by second. The publisher's log is needed for
// its second 0, so the times in both logs must come from the same clock; without that origin the
// rows are left alone.
void AddWatcherAudioLog(const std::string &streamLogText, const std::string &publisherLog,
                        std::vector<SecondRow> *rows)
{
    const int64_t originMs = PublisherOriginMs(publisherLog);
    if (originMs < 0) {
        return;
    }
    struct Report {
        int64_t ms;
        size_t order;  // in the log: of two in one millisecond the later counts
        int wait;
        int targetWait;
    };
    std::vector<Report> reports;
    std::istringstream lines(streamLogText);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("Tip0:curNetDly=");
        const int64_t ms = at != std::string::npos ? AudioLineMs(line) : -1;
        int net = 0;
        int total = 0;
        int target = 0;
        if (ms >= 0 &&
            std::sscanf(line.c_str() + at, "Tip0:curNetDly=%d,curTtlDly=%d,EstTtlDly=%d", &net, &total, &target) == 3) {
            // Taking the network delay off leaves the buffer's share: net 80, total 200 and target
            // 230 give a wait of 120 and a target of 150.
            reports.push_back(Report{ms, reports.size(), total - net, target - net});
        }
    }
    // std::sort does not keep the order of equal items, so order decides between reports of the
    // same millisecond.
    std::sort(reports.begin(), reports.end(),
              [](const Report &a, const Report &b) { return a.ms != b.ms ? a.ms < b.ms : a.order < b.order; });
    size_t next = 0;
    // Stays -1 until the first report, which Summarise takes as no value.
    int wait = -1;
    int targetWait = -1;
    for (size_t second = 0; second < rows->size(); ++second) {
        const int64_t end = originMs + static_cast<int64_t>(second + 1) * 1000;
        for (; next < reports.size() && reports[next].ms < end; ++next) {
            // A total below the network delay becomes 0, since a negative wait would be mistaken
            // for a missing one.
            wait = std::max(0, reports[next].wait);
            targetWait = std::max(0, reports[next].targetWait);
        }
        (*rows)[second].jbWaitMs = wait;
        (*rows)[second].jbTargetWaitMs = targetWait;
    }
}

std::string FormatSeconds(const std::vector<SecondRow> &rows)
{
    std::string text =
        "second capacity_kbps sent_kbps(all/video) dropped_kbps queue_ms(p50/p95/max) pictures video_delay_ms "
        "audio_delay_ms estimate_kbps encoder_kbps size audio_queue_ms(p50/p95) audio_buffer_ms(wait/target)\n";
    char line[256];
    for (size_t i = 0; i < rows.size(); ++i) {
        const SecondRow &r = rows[i];
        // The arguments must keep the order of the heading's columns. Missing delays and waits are
        // printed as -1, and snprintf cuts a row that would not fit.
        std::snprintf(line, sizeof(line),
                      "%4zu %6.0f %6.0f/%-6.0f %5.0f %5u/%5u/%5u %3zu %6.0f %6.0f %5u %5u %ux%u %4d/%4d %4d/%4d\n", i,
                      r.link.capacityKbps, r.sentKbps, r.sentVideoKbps, r.link.droppedKbps, r.link.queueP50Ms,
                      r.link.queueP95Ms, r.link.queueMaxMs, r.pictures, r.videoDelayMs, r.audioDelayMs,
                      r.estimateKbps, r.encoderKbps, r.width, r.height, r.link.audioQueueP50Ms, r.link.audioQueueP95Ms,
                      r.jbWaitMs, r.jbTargetWaitMs);
        text += line;
    }
    return text;
}

// Reduces the rows to one set of figures. Percentages and queue figures come from the link's
// columns, the late medians from the end of the call, where the start no longer weighs on them.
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
        // Seconds 0 to 4 go into the first queue figure alone. They are already in the offered and
        // dropped sums, so the dropped share covers the start of the call while the used share
        // begins at second 5.
        if (i < 5) {
            firstQueue.push_back(l.queueP95Ms);
            continue;
        }
        laterQueue.push_back(l.queueP95Ms);
        capacity += l.capacityKbps;
        // What was not dropped may still be waiting in the queue, so a second carries at most its
        // capacity: 700 offered, 100 dropped and a capacity of 500 count as 500.
        carried += std::min(l.capacityKbps, l.offeredKbps - l.droppedKbps);
    }
    s.queueP95FirstMs = Percentile(firstQueue, 0.95);
    s.queueP95Ms = Percentile(laterQueue, 0.95);
    // With no capacity counted, as in a call of five whole seconds or fewer, the share is 0
    // instead of a division by zero.
    s.usedPercent = capacity > 0 ? 100.0 * carried / capacity : 0;
    s.droppedPercent = offered > 0 ? 100.0 * dropped / offered : 0;
    if (r.videoMeasured) {
        s.videoDelayP95Ms = r.video.delayP95Ms;
    }
    std::vector<double> lateVideo;
    std::vector<double> lateAudio;
    std::vector<double> lateAudioQueue50;
    std::vector<double> lateAudioQueue95;
    std::vector<double> lateWait;
    std::vector<double> lateTargetWait;
    // The last third of the call: of 60 whole seconds, those from 40 on.
    const size_t lateFrom = whole * 2 / 3;
    // Audio uses a longer stretch when the call allows it: 60 whole seconds start at 30, while 30
    // start at 20, as for video. At 45 both rules give 30.
    const size_t audioFrom = whole > 45 ? 30 : lateFrom;
    for (size_t i = 0; i < whole; ++i) {
        if (i >= lateFrom && rows[i].videoDelayMs >= 0) {
            lateVideo.push_back(rows[i].videoDelayMs);
        }
        if (i < audioFrom) {
            continue;
        }
        const SecondRow &row = rows[i];
        // Leaves out the -1 of seconds without a value, which would pull the median down.
        const auto add = [](std::vector<double> &into, double value) {
            if (value >= 0) {
                into.push_back(value);
            }
        };
        add(lateAudio, row.audioDelayMs);
        add(lateAudioQueue50, row.link.audioQueueP50Ms);
        add(lateAudioQueue95, row.link.audioQueueP95Ms);
        add(lateWait, row.jbWaitMs);
        add(lateTargetWait, row.jbTargetWaitMs);
    }
    // A median without any values is -1, and FormatSummary prints it as such.
    s.videoDelayLateMs = Median(lateVideo);
    s.audioDelayLateMs = Median(lateAudio);
    s.audioQueueP50LateMs = Median(lateAudioQueue50);
    s.audioQueueP95LateMs = Median(lateAudioQueue95);
    s.jbWaitLateMs = Median(lateWait);
    s.jbTargetWaitLateMs = Median(lateTargetWait);
    return s;
}

std::string FormatSummary(const LinkSummary &s)
{
    char line[512];
    std::snprintf(line, sizeof(line),
                  "queue p95 first 5 s %.0f ms, after %.0f ms; capacity used %.1f %%; dropped %.1f %%; video delay "
                  "p95 %.0f ms, late median %.0f ms; audio delay late median %.0f ms (its link queue %.0f/%.0f ms "
                  "p50/p95, B's buffer wait %.0f ms, target %.0f ms)\n",
                  s.queueP95FirstMs, s.queueP95Ms, s.usedPercent, s.droppedPercent, s.videoDelayP95Ms,
                  s.videoDelayLateMs, s.audioDelayLateMs, s.audioQueueP50LateMs, s.audioQueueP95LateMs, s.jbWaitLateMs,
                  s.jbTargetWaitLateMs);
    return line;
}

}  // namespace video_call
