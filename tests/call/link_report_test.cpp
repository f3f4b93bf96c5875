// The narrow-link report reads the relay's link lines (with and without the
// audio packets' own queue figures) and the watcher's audio buffer reports
// of its stream log onto the seconds of the publisher's log.
#include "link_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LinkReport, LinkLinesCarryTheAudioPacketsQueueWhenTheRelayCountedThem)
{
    const std::string server =
        "relay link alice up second 0 capacity_kbps 600 offered_kbps 500 dropped_kbps 0 queue_ms 20 60 70 "
        "audio_queue_ms 25 55 50\n"
        "relay link bob up second 0 capacity_kbps 1 offered_kbps 1 dropped_kbps 0 queue_ms 1 1 1\n"
        "relay link alice up second 1 capacity_kbps 600 offered_kbps 550 dropped_kbps 5 queue_ms 30 80 90 "
        "audio_queue_ms 0 0 0\n"
        "relay link alice up second 2 capacity_kbps 600 offered_kbps 550 dropped_kbps 5 queue_ms 30 80 90\n";
    const std::vector<video_call::LinkRow> rows = video_call::ParseLinkRows(server, "alice", "up");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].queueP95Ms, 60u);
    EXPECT_EQ(rows[0].audioQueueP50Ms, 25);
    EXPECT_EQ(rows[0].audioQueueP95Ms, 55);
    // No audio packet in the second, or a relay that does not count them:
    // none, not a queue of 0 ms.
    EXPECT_EQ(rows[1].audioQueueP50Ms, -1);
    EXPECT_EQ(rows[1].queueP50Ms, 30u);
    EXPECT_EQ(rows[2].audioQueueP95Ms, -1);
}

TEST(LinkReport, WatcherBufferReportsLandOnThePublishersSeconds)
{
    // Second 0 starts at the publisher's first encoder line, 10:00:01.500.
    const std::string publisher =
        "I:12-30 10:00:01.400 something else\n"
        "I:12-30 10:00:01.500 [enc] SetBitrate>output sendBitrate:300 height:270 width:480\n";
    const std::string stream =
        "2026-12-30 10:00:02(100)  [1] (level 2)--[x.cpp:1][UpdateTarget] "
        "Tip0:curNetDly= 20,curTtlDly= 90,EstTtlDly= 80,seq=10,PekFnd= 0,MaxPekDly=  0,bseTgt= 2\n"
        "2026-12-30 10:00:02(200)  [1] (level 2)--[x.cpp:1][UpdateTarget] unrelated line\n"
        "2026-12-30 10:00:04(600)  [1] (level 2)--[x.cpp:1][UpdateTarget] "
        "Tip0:curNetDly=400,curTtlDly=420,EstTtlDly=410,seq=30,PekFnd= 1,MaxPekDly=183,bseTgt= 2\n"
        "2026-12-30 10:00:04(700)  [1] (level 2)--[x.cpp:1][UpdateTarget] "
        "Tip0:curNetDly= 30,curTtlDly= 80,EstTtlDly= 70,seq=31,PekFnd= 0,MaxPekDly=  0,bseTgt= 2\n";
    std::vector<video_call::SecondRow> rows(5);
    video_call::AddWatcherAudioLog(stream, publisher, &rows);
    EXPECT_EQ(rows[0].jbWaitMs, 70);  // 10:00:02.100 is in second 0
    EXPECT_EQ(rows[0].jbTargetWaitMs, 60);
    EXPECT_EQ(rows[1].jbWaitMs, 70);  // the last report holds
    EXPECT_EQ(rows[3].jbWaitMs, 50);  // 10:00:04.700: the later of two in the second
    EXPECT_EQ(rows[3].jbTargetWaitMs, 40);
    // Without the publisher's first encoder line nothing is placed.
    std::vector<video_call::SecondRow> none(2);
    video_call::AddWatcherAudioLog(stream, "I:12-30 10:00:01.400 no encoder\n", &none);
    EXPECT_EQ(none[0].jbWaitMs, -1);
}

}  // namespace
