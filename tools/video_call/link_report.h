// Where a call's delay is, second by second, when A's uplink (or B's
// downlink) crossed a bottleneck link: the link's capacity and queue delay
// (the relay's "relay link" lines), what A offered the link (all and
// video), A's estimate, encoder rate and picture size (from its log), B's
// capture-to-render delay of the pictures it first showed in that second
// and B's audio mouth-to-ear delay of the speech segments that began in
// it; and the summary figures a narrow-link run is judged by.
#ifndef DODADA_TOOLS_VIDEO_CALL_LINK_REPORT_H
#define DODADA_TOOLS_VIDEO_CALL_LINK_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "video_call.h"

namespace video_call {

struct LinkRow {
    double capacityKbps = 0;
    double offeredKbps = 0;
    double droppedKbps = 0;
    unsigned queueP50Ms = 0;
    unsigned queueP95Ms = 0;
    unsigned queueMaxMs = 0;
    // The audio packets' own queue delay (-1: none of them this second).
    int audioQueueP50Ms = -1;
    int audioQueueP95Ms = -1;
};
// The "relay link USER DIRECTION second ..." lines of the server's output.
std::vector<LinkRow> ParseLinkRows(const std::string &serverOutput, const std::string &user,
                                   const std::string &direction);

struct SecondRow {
    LinkRow link;
    double sentKbps = 0;       // what A offered its uplink (before the link)
    double sentVideoKbps = 0;
    size_t pictures = 0;       // B's first showings in this second
    double videoDelayMs = -1;  // their median capture-to-render delay (-1: none)
    double audioDelayMs = -1;  // mouth to ear of the speech segments in it (-1: none)
    // From A's video engine log, the last value logged in or before the
    // second (0: none yet): the estimate A was asked to send at (TMMBR) and
    // its encoder's rate and picture size.
    unsigned estimateKbps = 0;
    unsigned encoderKbps = 0;
    unsigned width = 0;
    unsigned height = 0;
    // From B's audio stream log, its buffer's last report in or before the
    // second (-1: none yet): how long the packet that had just arrived was
    // to wait before it played, and how long the buffer's target had it
    // wait (both over that packet's own network delay).
    int jbWaitMs = -1;
    int jbTargetWaitMs = -1;
};

// The publisher's estimate, encoder rate and picture size from the text of
// its video engine log ("uiTMMBR : N" and "SetBitrate>output sendBitrate:N
// height:H width:W" lines), onto the rows. The log's clock is the time of
// day, not the relay's: its second 0 is the first encoder line, which A
// writes as its video starts, within a second of its first packet.
void AddPublisherLog(const std::string &logText, std::vector<SecondRow> *rows);
// The text of every video engine log under A's log folder of a call
// (work/logs-alice), in file order; empty when there is none.
std::string PublisherLog(const std::string &work);
// B's audio buffer reports ("Tip0:curNetDly=N,curTtlDly=T,EstTtlDly=E"
// lines of its stream log, "YYYY-MM-DD HH:MM:SS(mmm)" times) onto the rows,
// second 0 at publisherLog's first encoder line (both logs keep the time of
// day of one machine).
void AddWatcherAudioLog(const std::string &streamLogText, const std::string &publisherLog,
                        std::vector<SecondRow> *rows);
// The text of B's audio stream logs of a call (work/logs-bob).
std::string WatcherAudioLog(const std::string &work);

// Second 0 is A's first video packet at the relay (the link's and the
// uplink's start); the pictures' and speech's seconds are counted from A's
// first capture, which the relay sees within a few tens of milliseconds.
std::vector<SecondRow> SecondsOf(const Result &result, const std::vector<LinkRow> &link);
std::string FormatSeconds(const std::vector<SecondRow> &rows);

struct LinkSummary {
    double queueP95FirstMs = 0;  // queue delay p95 over the first 5 s
    double queueP95Ms = 0;       // after the first 5 s (the 95th percentile of the seconds' p95s)
    double usedPercent = 0;      // of the capacity after the first 5 s, by what crossed the link
    double videoDelayP95Ms = 0;  // capture to render over the call
    double videoDelayLateMs = 0; // median over the last third of the call
    double audioDelayLateMs = 0; // median mouth to ear from 30 s on (or the last third, if shorter)
    // Over the same seconds, medians of: the audio packets' link queue
    // delay (the seconds' medians and 95th percentiles), and B's audio
    // buffer's wait and target wait (-1: none).
    double audioQueueP50LateMs = -1;
    double audioQueueP95LateMs = -1;
    double jbWaitLateMs = -1;
    double jbTargetWaitLateMs = -1;
    double droppedPercent = 0;   // of what A offered the link
};
LinkSummary Summarise(const std::vector<SecondRow> &rows, const Result &result);
std::string FormatSummary(const LinkSummary &summary);

}  // namespace video_call

#endif
