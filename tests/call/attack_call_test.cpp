// A two-process video call whose watcher is attacked: while B watches A,
// the relay sends B bursts of hostile datagrams made from B's own stream
// (far-off sequence numbers and timestamps, random payloads behind valid
// headers, forged RTCP; half keyed with B's SRTP key, half with forged
// tags; some from the relay's address, some from another port). After the
// attack the call must come back: from 10 s after the last hostile
// datagram, B's pictures are at A's full size again and their
// capture-to-render delay is that of a clean call, and B's heap in use is
// back near its size before the attack. Two calls: SRTP media at 320x180,
// and clear media (the demo's --no-srtp, so every hostile packet reaches the
// receive path unauthenticated) at 640x360.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "video_call.h"
#include "video_call_checks.h"

namespace {

// The attack: 2000 datagrams a second for 8 s, from 6 s after the first
// video the relay delivered to B.
constexpr unsigned kAttackStartS = 6;
constexpr unsigned kAttackSeconds = 8;
constexpr unsigned kAttackRate = 2000;
// The call must be back this long after the attack's last datagram.
constexpr double kBackWithinS = 10.0;
// A joins first and stays long enough for B to watch well past the window
// after the attack (B's start takes 5 to 20 s under the sanitizers).
constexpr uint32_t kSenderStayMs = 60000;
constexpr uint32_t kWatcherStayMs = 46000;
// The bounds after the attack. Measured (sanitizer build, 320x180, A
// first, seven runs on a machine busy with other builds): from 10 s after
// the attack 328 to 329 new pictures, all at full size, median delay 80 to
// 85 ms (5 s before it: 77 to 79 pictures, 85 to 104 ms); B's first
// picture after it came 1 to 8.5 s after the last hostile datagram. The
// bounds: the clean calls' delay floor (video_call_test.cpp, 400 ms) and
// nearly every picture at full size. Before the received SRTCP stream came
// back from its replay lock-out, B refused A's reports to the end of the
// call (34 lines from 10 s after the attack in one run); now none. Before
// the jitter buffer started afresh from an output state stuck past every
// real packet, B showed no picture again after the attack in three runs
// of ten (packets arrived, every one refused as too old).
constexpr double kFullSizePercent = 95.0;
constexpr double kMedianDelayMs = 400.0;
// B's heap in use (the allocator's count of bytes held, the demo's
// --report-memory; its resident memory also holds what the allocator keeps
// of freed blocks, under the sanitizers their quarantine: 275 MB before the
// attack, 355 MB at its end, 396 MB 10 s after, in the run below). Measured
// (sanitizer build, one run each): SRTP 320x180 33.3 MB before the attack,
// 38.4 MB at its end, 33.2 MB 10 s after; clear 640x360 32.5, 36.5 and
// 37.4 MB (the pictures came at full size only after the attack: before it
// the publisher had not climbed to 640x360 yet). The bounds over the level
// before: 16 MB at the end, 8 MB for the least held from 10 s after on (a
// single sample 10 s after read 8.2 MB over for the clear 640x360 call on
// two busy cores, 230 kB past the bound, where a quiet machine's is 4.9).
constexpr unsigned long kHeapGrowthAtEndKb = 16 * 1024;
constexpr unsigned long kHeapGrowthAfterKb = 8 * 1024;

// The relay times (us) of the attack's first and last hostile datagram
// toward user, and how many there were; false when the relay printed none.
bool ParseAttack(const std::string &serverOutput, const std::string &user, unsigned long long *count,
                 unsigned long long *firstUs, unsigned long long *lastUs)
{
    const std::string head = "relay client " + user + " attack: ";
    const size_t at = serverOutput.find(head);
    return at != std::string::npos &&
           std::sscanf(serverOutput.c_str() + at + head.size(),
                       "hostile datagrams %llu, first at %llu us, last at %llu us", count, firstUs, lastUs) == 3;
}

// CLOCK_REALTIME less CLOCK_MONOTONIC (us): the logs' wall-clock times on
// the relay's clock.
int64_t WallMinusMonotonicUs()
{
    struct timespec wall {};
    struct timespec mono {};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    return (static_cast<int64_t>(wall.tv_sec) - mono.tv_sec) * 1000000 + (wall.tv_nsec - mono.tv_nsec) / 1000;
}

// The lines of B's media log ("[YYYY-MM-DD HH:MM:SS.mmm]..." in local time)
// from wall time fromUs on that hold one of texts.
std::vector<std::string> MediaLogLinesFrom(const std::string &logs, int64_t fromUs,
                                           const std::vector<std::string> &texts)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(logs, error)) {
        if (!entry.is_regular_file(error) || entry.path().filename().string().rfind("rtc_media", 0) != 0) {
            continue;
        }
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            struct tm when {};
            int ms = 0;
            if (std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]", &when.tm_year, &when.tm_mon, &when.tm_mday,
                            &when.tm_hour, &when.tm_min, &when.tm_sec, &ms) != 7) {
                continue;
            }
            when.tm_year -= 1900;
            when.tm_mon -= 1;
            when.tm_isdst = -1;
            const int64_t atUs = static_cast<int64_t>(mktime(&when)) * 1000000 + ms * 1000;
            for (const std::string &text : texts) {
                if (atUs >= fromUs && line.find(text) != std::string::npos) {
                    found.push_back(line);
                    break;
                }
            }
        }
    }
    return found;
}

// B's memory samples (the demo's --report-memory lines): (time on the
// monotonic clock in us, kB of resident memory or, with heap, of heap in
// use), in the order printed.
std::vector<std::pair<unsigned long long, unsigned long>> MemorySamples(const std::string &output, bool heap)
{
    std::vector<std::pair<unsigned long long, unsigned long>> samples;
    const std::string head = "memory: rss ";
    for (size_t at = output.find(head); at != std::string::npos; at = output.find(head, at + head.size())) {
        unsigned long rss = 0;
        unsigned long long us = 0;
        unsigned long inUse = 0;
        if (std::sscanf(output.c_str() + at, "memory: rss %lu kB at %llu us, heap %lu kB", &rss, &us, &inUse) == 3) {
            samples.emplace_back(us, heap ? inUse : rss);
        }
    }
    return samples;
}

// The last sample at or before us (before true) or the first at or after
// it; 0 when there is none.
unsigned long MemoryAt(const std::vector<std::pair<unsigned long long, unsigned long>> &samples,
                       unsigned long long us, bool before)
{
    unsigned long found = 0;
    for (const auto &[at, kb] : samples) {
        if (before && at <= us) {
            found = kb;
        }
        if (!before && at >= us) {
            return kb;
        }
    }
    return found;
}

// The least of the samples at or after us; 0 when there is none. What the
// attack left held stays in every sample after it, while a moment's
// queues (pictures waiting on a busy machine) come and go.
unsigned long MemoryLeastFrom(const std::vector<std::pair<unsigned long long, unsigned long>> &samples,
                              unsigned long long us)
{
    unsigned long least = 0;
    for (const auto &[at, kb] : samples) {
        if (at >= us && (least == 0 || kb < least)) {
            least = kb;
        }
    }
    return least;
}

// B's pictures rendered in [fromNs, toNs): how many, how many at the
// clip's size, and the median delay of the first showings among them.
struct Stretch {
    size_t pictures = 0;
    size_t fresh = 0;  // first showings of a capture
    size_t fullSize = 0;
    double medianDelayMs = 0;
    double FullPercent() const { return pictures == 0 ? 0 : 100.0 * static_cast<double>(fullSize) / pictures; }
};

Stretch Measure(const dodada_video_compare::CallFigures &v, uint64_t fromNs, uint64_t toNs)
{
    Stretch s;
    std::vector<double> delays;
    for (const auto &p : v.pictures) {
        if (p.renderNs < fromNs || p.renderNs >= toNs) {
            continue;
        }
        ++s.pictures;
        s.fullSize += p.clipSize ? 1 : 0;
        if (p.delayMs >= 0) {
            ++s.fresh;
            delays.push_back(p.delayMs);
        }
    }
    if (!delays.empty()) {
        std::nth_element(delays.begin(), delays.begin() + static_cast<long>(delays.size() / 2), delays.end());
        s.medianDelayMs = delays[delays.size() / 2];
    }
    return s;
}

struct AttackCase {
    const char *name;
    bool srtp;  // the room's media encrypted (false: clear media, the demo's --no-srtp)
    uint32_t width;
    uint32_t height;
};

class AttackedCall : public ::testing::TestWithParam<AttackCase> {};

TEST_P(AttackedCall, WatcherComesBackToFullSizeAndUsualDelay)
{
    const AttackCase &c = GetParam();
    dodada_test::TempDir dir("acall");
    video_call::Options options;
    ASSERT_TRUE(video_call_checks::PrepareCall(dir.Path(), &options)) << "espeak-ng and sox make the fixture";
    options.width = c.width;
    options.height = c.height;
    options.call.listenerFirst = false;
    options.call.stayMs = kWatcherStayMs;
    options.call.senderStayMs = kSenderStayMs;
    options.call.timeoutMs = 240000;
    options.call.seed = 11;
    const bool srtp = c.srtp;
    options.call.clientExtras = [srtp](const std::string &) {
        audio_call::ClientExtras extras;
        extras.args = {"--report-memory"};
        if (!srtp) {
            extras.args.emplace_back("--no-srtp");
        }
        return extras;
    };
    options.call.serverArgs = {"--attack", "call-bob:" + std::to_string(kAttackStartS) + ":" +
                                               std::to_string(kAttackSeconds) + ":" + std::to_string(kAttackRate)};
    const video_call::Result r = video_call::Run(options);
    const int64_t wallMinusMonotonicUs = WallMinusMonotonicUs();
    ASSERT_TRUE(r.call.ok) << r.call.error << "\n" << r.call.serverOutput;
    std::printf("[ attack call ]\n%s", video_call::FormatFigures(r).c_str());
    EXPECT_EQ(r.call.a.exitStatus, 0) << r.call.a.output;
    EXPECT_EQ(r.call.b.exitStatus, 0) << r.call.b.output;
    ASSERT_TRUE(r.videoMeasured) << r.videoError;

    unsigned long long count = 0;
    unsigned long long firstUs = 0;
    unsigned long long lastUs = 0;
    ASSERT_TRUE(ParseAttack(r.call.serverOutput, r.call.b.user, &count, &firstUs, &lastUs)) << r.call.serverOutput;
    // The attack ran whole: the relay sent (nearly) all its datagrams.
    EXPECT_GE(count, 9ULL * kAttackRate * kAttackSeconds / 10) << r.call.serverOutput;

    const uint64_t beginNs = firstUs * 1000;
    const uint64_t endNs = lastUs * 1000;
    const uint64_t backNs = endNs + static_cast<uint64_t>(kBackWithinS * 1e9);
    const Stretch before = Measure(r.video, beginNs - 5000000000ULL, beginNs);
    const Stretch during = Measure(r.video, beginNs, endNs);
    const Stretch soon = Measure(r.video, endNs, backNs);
    const Stretch after = Measure(r.video, backNs, UINT64_MAX);
    for (const auto &[name, s] : {std::pair<const char *, const Stretch &>{"5 s before", before},
                                  {"during", during},
                                  {"first 10 s after", soon},
                                  {"from 10 s after", after}}) {
        std::printf("[ attack call ] %s the attack: %zu pictures (%zu new), %.1f %% at full size, "
                    "median delay %.0f ms\n",
                    name, s.pictures, s.fresh, s.FullPercent(), s.medianDelayMs);
    }
    // B's memory before the attack, at its end and 10 s after it.
    const unsigned long long tenAfterUs = lastUs + static_cast<unsigned long long>(kBackWithinS * 1e6);
    unsigned long heapBefore = 0;
    unsigned long heapEnd = 0;
    unsigned long heapAfter = 0;
    for (const bool heap : {false, true}) {
        const auto memory = MemorySamples(r.call.b.output, heap);
        const unsigned long before = MemoryAt(memory, firstUs, true);
        const unsigned long end = MemoryAt(memory, lastUs, false);
        const unsigned long after = MemoryLeastFrom(memory, tenAfterUs);
        std::printf("[ attack call ] B's %s: %lu kB before the attack, %lu kB at its end, %lu kB 10 s after, "
                    "at least %lu kB from then on (%zu samples)\n",
                    heap ? "heap in use" : "resident memory", before, end, MemoryAt(memory, tenAfterUs, false), after,
                    memory.size());
        if (heap) {
            heapBefore = before;
            heapEnd = end;
            heapAfter = after;
        }
    }
    ASSERT_GT(heapBefore, 0UL) << "no memory sample before the attack\n" << r.call.b.output;
    ASSERT_GT(heapAfter, 0UL) << "no memory sample 10 s after the attack";
    EXPECT_LE(heapEnd, heapBefore + kHeapGrowthAtEndKb);
    EXPECT_LE(heapAfter, heapBefore + kHeapGrowthAfterKb);
    // B showed new pictures long enough after the window began to tell (3 s
    // at A's 15 pictures a second).
    ASSERT_GE(after.fresh, 45U) << "B showed too few new pictures after the attack";
    EXPECT_GE(after.FullPercent(), kFullSizePercent);
    EXPECT_LT(after.medianDelayMs, kMedianDelayMs);
    // No SRTCP report nor heartbeat of B's is refused any more: their
    // receive streams are not locked out by what the attack left in their
    // replay windows.
    const std::vector<std::string> refused =
        MediaLogLinesFrom(dir.Path() + "/logs-bob", static_cast<int64_t>(backNs / 1000) + wallMinusMonotonicUs,
                          {"srtp_unprotect rtcp fail", "srtp_unprotect rtp fail"});
    std::printf("[ attack call ] SRTCP and heartbeat refusals from 10 s after the attack: %zu\n", refused.size());
    EXPECT_TRUE(refused.empty()) << refused.size() << " refusals, the first: " << refused.front();
}

INSTANTIATE_TEST_SUITE_P(Calls, AttackedCall,
                         ::testing::Values(AttackCase{"Srtp320x180", true, 320, 180},
                                           AttackCase{"Clear640x360", false, 640, 360}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
