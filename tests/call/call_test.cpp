// Two processes talk: the demo host program (the shared library through its
// flat functions only) joins one room twice over the loopback signalling
// server and its media relay, audio only with SRTP. A's microphone is a WAV
// file of speech, B's loudspeaker writes out.wav; wav_compare aligns the two
// and gives the correlation and the mouth-to-ear delay on the devices'
// common monotonic time base. The calls are cued: A's speech starts once
// the call is up (B playing what A sends), however long the two processes
// take to start and join on a loaded machine, and each leaves when the
// speech is over. Clean calls and calls with the relay dropping and
// delaying what each client receives (seeded) run with several voices,
// texts and seeds; B hears the room's loudest voices instead of
// subscribing in some, joins first in others. Both ask for the volume
// reports: A's volume rises while A speaks, B's stays quiet; A's audio
// statistics carry its up-link frames, packets and mean delays.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_call.h"
#include "call_output.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"
#include "wav_compare.h"

namespace {

constexpr int kRate = 44100;

// Silence around A's speech: the cue starts it at a device buffer's start.
constexpr double kLeadSeconds = 0.3;
constexpr double kTailSeconds = 0.5;
// Only bounds each client's stay: a cued call's clients leave when told.
constexpr uint32_t kStayBoundMs = 40000;
// On an impaired path A speaks once its network adaptation has had time to
// react: B's receiver reports reach A's control about a second apart, and
// the redundancy that covers lost packets rises a few reports in. What is
// scored is the call as it runs under that loss, not its first seconds.
constexpr uint32_t kImpairedSettleMs = 5000;

// What a call must reach: the mean of its speaking quarter seconds'
// correlations, each aligned by itself within 150 ms of the whole
// recording's lag, and the mouth-to-ear delay on the devices' clocks. On a
// path with jitter the receiver's jitter buffer holds up to three times the
// jitter it measures above the network delay, so those calls get 50 ms more.
// Measured (sanitizer build, cued calls, the table run whole):
// - two quiet runs (load average about 5): clean 0.908 to 0.945 at 39 to
//   65 ms, impaired 0.898 to 0.947 at 93 to 146 ms;
// - on the two cores the calls had, beside stress-ng with 2 and with 6
//   workers on the same cores: clean 0.919 to 0.942 at 46 to 68 ms,
//   impaired 0.909 to 0.947 at 90 to 143 ms;
// - the whole machine loaded (stress-ng with 8 workers beside two other
//   builds, load average 10 to 21), three runs: 18 of 21 calls within the
//   figures (clean 0.921 to 0.945 at 50 to 134 ms, impaired 0.911 to 0.946
//   at 101 to 150 ms); the other three each held a stall of 80 to 120 ms in
//   what B played (device threads at real-time priority woke up to 105 ms
//   late then), after which the jitter buffer played late and caught up:
//   0.872 and 0.877 clean, 0.612 at 191 ms impaired.
// Before the segments were a quarter second long, a single one-frame step
// of the play-out inside a second cost that second half its likeness, and
// the same calls scored 0.66 to 0.96.
// The network adaptation turns redundancy on in clean calls too, about
// three to four seconds into the stream. The receiver's reorder buffer
// used to hold every packet for up to a packet time from then on, so the
// jitter buffer concealed one frame and played 20 ms later at that moment;
// under load it came early enough to fall inside the speech and the clean
// calls scored 0.891 to 0.899. Packets that come in order now leave the
// reorder buffer at once: the three clean calls beside stress-ng with 6
// workers on 6 cores, 26 calls, 0.929 to 0.939 but one (0.864, a late
// packet of another cause); the whole suite five times beside stress-ng
// with 8 workers on the whole machine, every call within the figures
// (clean 0.932 to 0.938 at 46 to 62 ms, impaired 0.929 to 0.946 at 73 to
// 109 ms in the two runs whose output was kept). Speech played against other speech
// gives about 0.1 (wav_compare's test).
// Clean calls still fell short now and then, on quiet cores too (0.890,
// 0.891 and 0.896 in CI-like runs; 0.897 in 70 traced calls on two quiet
// cores, 13 more of which also had a concealed frame within the speech):
// no stage from A's encoder to B's jitter buffer held a packet back, nor
// did the redundancy switch. B's adaptive jitter buffer starts playing A's
// first packet at once and deepens only by concealing a frame when a
// packet comes after the play-out needed it (as it is built to), and A's
// device hands over its audio in 11.6 ms buffers, so a packet leaves 0 to
// 11.6 ms after its audio: the first packet a millisecond later than any
// before it (or read a few milliseconds late by a receive thread on an
// idle core of this virtual machine) is concealed and the rest plays
// 20 ms later. Where that lands within the speech, the quarter second
// holding the step scores about 0.5 and the call about 0.035 less. So a
// clean call's floor is met by its speech outside such steps (the two
// quarter seconds at either side of a lasting lag change of 15 ms or more
// are left out: ScoreOutsideSteps), with at most kMaxSteps of
// them; the whole mean must still reach the floor less kTwoStepsCost. The
// call that scored 0.891 (one step at 1.0 s, 47 -> 67 ms) scores 0.919
// outside it. The clean cases of twelve whole runs, four at a time on
// their own two cores: every call within the figures, 36 calls, 5 with
// one step (their whole means 0.913 to 0.934), 0.928 to 0.945 outside the
// steps at 39 to 63 ms.
// An impaired call's play-out steps too: under 30 ms of jitter B's buffer
// deepens by 20 ms where a packet comes after the play-out needed it, and
// may come back when the packets are early again. In a CI run the 5 %-loss
// call with the loudest three scored 0.850 against its floor of 0.85: one
// step at 1.75 s (108 -> 128 ms), the quarter second holding it at 0.608;
// outside it, 0.871. 16 calls of the 5 %-loss cases with their segments
// kept, on two cores beside stress-ng --cpu 1 and a video call program,
// had no step (0.877 to 0.923) but one with two (1.25 s up 20 ms, 2.0 s
// back: 0.469 at the first, 0.875 whole, 0.910 outside them). So an
// impaired call's floor is met outside its steps as a clean call's is,
// with as many steps at most, and its whole mean must reach that floor
// less kTwoStepsCost, about what two steps cost.
// Until the call's launcher passed the voice-processing switch through to
// the clients (audio_call::IsCallDeviceSetting), both ran the engine's own
// voice processor, which the test entries turn off: the figures above from
// 2026-12-28 on were measured with it. It took about 0.015 off the clean
// calls (the two English ones 0.904 to 0.922 outside their steps in 48
// calls, at 58 to 82 ms; one in CI at 0.886) and added some 20 ms of
// delay. With it off, ten runs of the whole table on two cores beside
// stress-ng --cpu 1 (70 calls, all within the figures): clean 0.924 to
// 0.944 at 36 to 59 ms, impaired 0.895 to 0.946 at 55 to 104 ms.
constexpr double kCleanCorrelation = 0.90;
// A clean call through the engine's own voice processor on both clients
// (its noise suppressor and gain control reshape clean speech a little):
// 0.905 to 0.927 outside the steps in 40 calls on two cores beside
// stress-ng --cpu 1 (whole means 0.893 to 0.922, at 57 to 80 ms), 0.886
// in one CI run whose first speaking quarter second scored 0.547.
constexpr double kProcessedCorrelation = 0.85;
constexpr size_t kMaxSteps = 2;
// Under 30 ms of jitter the buffer deepens where a packet comes late and
// falls back once the packets come early again, so a call may step up,
// back and up again: 34 calls of the subscribed 5 %-loss case, each on
// two cores of its own beside stress-ng --cpu 1 or beside other calls and
// a cold CI run, had 15 with no step, 17 with one, one with two and one
// with three (88 -> 108 -> 92 -> 112 ms, 0.915 whole).
constexpr size_t kMaxJitterSteps = 3;
constexpr double kStepLagMs = 15.0;
constexpr double kImpairedCorrelation = 0.85;
constexpr double kTwoStepsCost = 0.05;
constexpr double kMaxMouthToEarMs = 150.0;
constexpr double kJitterDelayAllowanceMs = 50.0;
// The most round trip B's audio statistics may give for A on the loopback
// relay, 30 ms of jitter toward each client included, ms.
constexpr unsigned kMostRoundTripMs = 250;

struct CallCase {
    const char *name;
    const char *voice;  // espeak-ng voice
    const char *text;
    double lossPercent;
    uint32_t jitterMs;
    uint64_t seed;  // the relay's impairment
    double minCorrelation;
    bool topThree;       // B hears the loudest three instead of subscribing to A
    bool listenerFirst;  // B joins before A
    // A's network adaptation: kNoLossSeen (no loss reaches A's control,
    // redundancy stays at the floor), kRises (A learns of the loss and
    // sends redundant audio) or kEither (not checked).
    enum Redundancy { kNoLossSeen, kRises, kEither } redundancy;
    // Both clients run the engine's own voice processor, as an application
    // gets it on Linux (no device stream here does echo cancellation),
    // instead of as this program's environment says.
    bool voiceProcessor = false;
};

// The bit rate A's send codec is given (Opus at 16 kHz), bit/s.
constexpr double kCodecBitRate = 30000.0;
// With its adaptation on, a channel's lowest redundancy level is 1 (the
// engine raises it when the adaptation is switched on): once the first
// loss report arrives every packet repeats the frame before it, whatever
// the loss.
constexpr unsigned long long kRedundancyFloor = 1;
// A packet carries 20 ms.
constexpr double kPacketSeconds = 0.020;

using call_output::Segment;

// What wav_compare printed.
struct Figures {
    bool ok = false;
    double correlation = 0.0;
    double delayMs = -1.0;
    std::vector<Segment> speaking;  // the speaking quarter seconds, in order
    std::string text;
};

// The speaking quarter seconds outside the play-out's steps. A step is
// where the lag moves by kStepLagMs or more from the level it held and
// stays there (the next quarter second, if any, within kStepLagMs of it).
// The lag each quarter second is aligned at is that of most of it, so the
// step lies between the middles of the two quarter seconds at either side
// of it, and its concealed and time-scaled frames may fall in either: both
// are left out. A single quarter second aligned astray (the lag back at
// its level after it) is no step and counts as it scored.
struct StepScore {
    std::vector<double> stepsAtSeconds;
    double correlation = 0.0;  // mean of the others
};

StepScore ScoreOutsideSteps(const std::vector<Segment> &speaking)
{
    StepScore score;
    std::vector<bool> left(speaking.size(), false);
    double level = speaking.empty() ? 0.0 : speaking[0].lagMs;
    for (size_t i = 1; i < speaking.size(); ++i) {
        const bool moved = std::abs(speaking[i].lagMs - level) >= kStepLagMs;
        const bool stays = i + 1 == speaking.size() || std::abs(speaking[i + 1].lagMs - speaking[i].lagMs) < kStepLagMs;
        if (moved && stays) {
            level = speaking[i].lagMs;
            score.stepsAtSeconds.push_back(speaking[i].atSeconds);
            left[i - 1] = true;
            left[i] = true;
        }
    }
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < speaking.size(); ++i) {
        if (!left[i]) {
            sum += speaking[i].correlation;
            ++count;
        }
    }
    score.correlation = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return score;
}

TEST(CallScore, QuarterSecondsHoldingAPlayOutStepAreScoredApart)
{
    struct Case {
        const char *name;
        std::vector<Segment> speaking;
        size_t steps;
        double correlation;
    };
    const Case cases[] = {
        {"no step", {{0.25, 47.4, 0.9}, {0.5, 47.4, 0.8}, {0.75, 48.0, 0.7}}, 0, 0.8},
        // The CI call of the comment above: one step inside 1.00 s.
        {"one step inside a quarter",
         {{0.25, 47.4, 0.944}, {0.5, 47.4, 0.960}, {0.75, 47.4, 0.967}, {1.0, 66.0, 0.562}, {1.25, 67.4, 0.679},
          {1.5, 67.4, 0.960}, {1.75, 67.4, 0.902}, {2.0, 67.4, 0.950}, {2.25, 67.4, 0.944}, {2.5, 67.4, 0.972},
          {2.75, 67.4, 0.958}},
         1, 0.9188},
        // A step at a quarter's edge leaves the one before it short.
        {"step at an edge", {{0.25, 40.0, 0.9}, {0.5, 40.0, 0.5}, {0.75, 60.0, 0.9}, {1.0, 60.0, 0.9}}, 1, 0.9},
        // Two frames concealed within one quarter (43 -> 63 -> 83 ms).
        {"two frames in one quarter", {{0.25, 43.0, 0.9}, {0.5, 63.0, 0.4}, {0.75, 83.0, 0.9}, {1.0, 83.0, 0.9}}, 1,
         0.9},
        {"two steps apart",
         {{0.25, 40.0, 0.9}, {0.5, 60.0, 0.5}, {0.75, 60.0, 0.9}, {1.0, 80.0, 0.4}, {1.25, 80.0, 0.9}}, 2, 0.9},
        {"a step back counts too", {{0.25, 60.0, 0.9}, {0.5, 40.0, 0.3}, {0.75, 40.0, 0.9}}, 1, 0.9},
        // The impaired calls of the comment above: the CI call (a step at
        // 1.75 s, then 4.5 ms back, which is no step), and the one that
        // stepped up and back.
        {"the impaired CI call",
         {{0.25, 108.3, 0.835}, {0.5, 108.2, 0.948}, {0.75, 108.2, 0.959}, {1.0, 108.3, 0.960}, {1.25, 108.3, 0.675},
          {1.5, 108.3, 0.608}, {1.75, 128.3, 0.897}, {2.0, 123.8, 0.610}, {2.25, 123.8, 0.938}, {2.5, 123.8, 0.953},
          {2.75, 123.8, 0.961}},
         1, 0.8710},
        {"up and back",
         {{0.25, 115.0, 0.826}, {0.5, 115.0, 0.953}, {0.75, 115.0, 0.965}, {1.0, 115.0, 0.967}, {1.25, 135.0, 0.469},
          {1.5, 135.0, 0.768}, {1.75, 135.0, 0.895}, {2.0, 114.3, 0.924}, {2.25, 114.3, 0.935}, {2.5, 114.3, 0.959},
          {2.75, 114.3, 0.967}},
         2, 0.9104},
        // A clean call after the voice processor left the clients: a step
        // late in 2.50 s (36 -> 56 ms) costs both quarters beside it.
        {"a step between two quarters",
         {{0.25, 36.3, 0.946}, {0.5, 36.2, 0.961}, {0.75, 36.2, 0.967}, {1.0, 36.2, 0.968}, {1.25, 36.3, 0.684},
          {1.5, 36.2, 0.957}, {1.75, 36.3, 0.900}, {2.0, 36.3, 0.952}, {2.25, 36.3, 0.946}, {2.5, 36.2, 0.455},
          {2.75, 56.3, 0.663}},
         1, 0.9201},
        {"a quarter aligned astray",
         {{0.25, 47.0, 0.9}, {0.5, 47.0, 0.9}, {0.75, 70.0, 0.6}, {1.0, 47.0, 0.9}}, 0, 0.825},
        {"14 ms is no step", {{0.25, 40.0, 0.9}, {0.5, 54.0, 0.5}}, 0, 0.7},
        {"nothing spoken", {}, 0, 0.0},
    };
    for (const Case &c : cases) {
        const StepScore score = ScoreOutsideSteps(c.speaking);
        EXPECT_EQ(score.stepsAtSeconds.size(), c.steps) << c.name;
        EXPECT_NEAR(score.correlation, c.correlation, 0.0005) << c.name;
    }
}

Figures RunWavCompare(const std::string &sent, const audio_call::Result &call)
{
    Figures f;
    const std::string command = std::string(CALL_WAV_COMPARE) + " '" + sent + "' '" + call.outWav + "' '" +
                                call.a.times + "' '" + call.b.times + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return f;
    }
    char line[256];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        f.text += line;
        (void)std::sscanf(line, "correlation %lf", &f.correlation);
        (void)std::sscanf(line, "delay %lf ms", &f.delayMs);
        Segment segment;
        if (call_output::ReadSpeakingSegment(line, &segment)) {
            f.speaking.push_back(segment);
        }
    }
    const int status = pclose(pipe);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

using call_output::EngineLog;
using call_output::Has;

// The relay's counters for one client, from the line the server printed
// when the client left.
struct RelayLine {
    bool found = false;
    unsigned long long received = 0, forwarded = 0, delivered = 0, heartbeats = 0, authFailures = 0, impaired = 0,
                       rtcpAuthFailures = 0, rtpPackets = 0, rtpPayloadBytes = 0, payloadType127 = 0, redundantBlocksMax = 0;
};

RelayLine Relay(const std::string &serverOutput, const std::string &user)
{
    RelayLine r;
    std::istringstream lines(serverOutput);
    std::string line;
    const std::string head = "relay client " + user + ": ";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) == 0) {
            r.found = std::sscanf(line.c_str() + head.size(),
                                  "received %llu, forwarded %llu, delivered %llu, heartbeats reflected %llu, "
                                  "auth failures %llu, impaired down %llu, rtcp auth failures %llu, rtp packets %llu, "
                                  "rtp payload bytes %llu, payload type 127 %llu, redundant blocks at most %llu",
                                  &r.received, &r.forwarded, &r.delivered, &r.heartbeats, &r.authFailures,
                                  &r.impaired, &r.rtcpAuthFailures, &r.rtpPackets, &r.rtpPayloadBytes,
                                  &r.payloadType127, &r.redundantBlocksMax) == 11;
        }
    }
    return r;
}

// What B's audio statistics reported over the call.
struct ReceiveStats {
    size_t reports = 0;
    unsigned maxBitRate = 0;
    unsigned maxLoss = 0;
    // The largest of the other fields the demo prints.
    unsigned maxDelay = 0;
    unsigned maxJitter = 0;
    unsigned long long maxBytes = 0;
    unsigned maxSampleRate = 0;
    unsigned maxChannels = 0;
    std::string users;  // every user id reported, each followed by a space
};

ReceiveStats RemoteAudioStats(const std::string &output)
{
    ReceiveStats s;
    std::istringstream lines(output);
    std::string line;
    const std::string head = "remote audio stats ";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        const size_t colon = line.find(": ", head.size());
        unsigned bitRate = 0;
        unsigned loss = 0;
        unsigned delay = 0;
        unsigned jitter = 0;
        unsigned long long bytes = 0;
        unsigned sampleRate = 0;
        unsigned channels = 0;
        if (colon == std::string::npos ||
            std::sscanf(line.c_str() + colon,
                        ": bit rate %u kbit/s, packet loss %u %%, delay %u ms (round trip), jitter %u ms, received %llu "
                        "bytes, sample rate %u Hz, %u channel",
                        &bitRate, &loss, &delay, &jitter, &bytes, &sampleRate, &channels) != 7) {
            continue;
        }
        ++s.reports;
        s.maxBitRate = std::max(s.maxBitRate, bitRate);
        s.maxLoss = std::max(s.maxLoss, loss);
        s.maxDelay = std::max(s.maxDelay, delay);
        s.maxJitter = std::max(s.maxJitter, jitter);
        s.maxBytes = std::max(s.maxBytes, bytes);
        s.maxSampleRate = std::max(s.maxSampleRate, sampleRate);
        s.maxChannels = std::max(s.maxChannels, channels);
        s.users += line.substr(head.size(), colon - head.size()) + " ";
    }
    return s;
}

// The volume reports a client printed, in order: each user's volume.
std::vector<std::map<std::string, unsigned>> VolumeReports(const std::string &output)
{
    std::vector<std::map<std::string, unsigned>> reports;
    std::istringstream lines(output);
    std::string line;
    const std::string head = "users volume: total ";
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) {
            continue;
        }
        std::map<std::string, unsigned> report;
        for (size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2)) {
            char user[130] = {};
            unsigned volume = 0;
            if (std::sscanf(line.c_str() + at + 2, "%129s %u", user, &volume) == 2) {
                report[user] = volume;
            }
        }
        reports.push_back(report);
    }
    return reports;
}

// A user's volumes over the reports that name the user.
std::vector<unsigned> VolumesOf(const std::vector<std::map<std::string, unsigned>> &reports, const std::string &user)
{
    std::vector<unsigned> volumes;
    for (const auto &report : reports) {
        const auto found = report.find(user);
        if (found != report.end()) {
            volumes.push_back(found->second);
        }
    }
    return volumes;
}

// The up-link figures of the audio statistics a client's media log holds
// (one line every five seconds): captured frames and packets from the
// encoder to the network in the interval, the mean frame interval and the
// mean delays (ms).
struct UpLinkLine {
    unsigned frames = 0, processingMean = 0, intervalMean = 0, preSendMean = 0, packets = 0, sendMean = 0;
};

std::vector<UpLinkLine> UpLinkLines(const std::string &log)
{
    std::vector<UpLinkLine> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("]enc count:1 ") == std::string::npos) {
            continue;
        }
        const size_t at = line.find(" cap:");
        UpLinkLine u;
        unsigned processingMax = 0, intervalMax = 0, preSendMax = 0, sendMax = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at,
                        " cap:%u vqeMax:%u vqeMean:%u capMax:%u capMean:%u preMax:%u preMean:%u encSend:%u "
                        "encMax:%u encMean:%u",
                        &u.frames, &processingMax, &u.processingMean, &intervalMax, &u.intervalMean, &preSendMax,
                        &u.preSendMean, &u.packets, &sendMax, &u.sendMean) == 10) {
            out.push_back(u);
        }
    }
    return out;
}

class AudioCall : public ::testing::TestWithParam<CallCase> {};

TEST_P(AudioCall, SpeechFromOneProcessIsPlayedByTheOther)
{
    const CallCase &c = GetParam();
    dodada_test::TempDir dir("call");
    std::vector<int16_t> speech = dodada_fixture::MakeSpeech(dir.Path(), c.text, kRate, c.voice);
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    const size_t spokenSamples = speech.size();
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    speech.insert(speech.end(), static_cast<size_t>(kTailSeconds * kRate), 0);
    const std::string in = dir.Join("speech.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));

    audio_call::Options options;
    options.server = CALL_SIGNAL_SERVER;
    options.demo = CALL_DEMO;
    options.work = dir.Path();
    options.speech = in;
    options.rate = kRate;
    options.stayMs = kStayBoundMs;
    options.cued = true;
    options.speechMs = static_cast<uint32_t>(speech.size() * 1000 / kRate);
    options.lossPercent = c.lossPercent;
    options.jitterMs = c.jitterMs;
    options.seed = c.seed;
    options.timeoutMs = 90000;
    options.topThree = c.topThree;
    options.listenerFirst = c.listenerFirst;
    options.volumeReportMs = 200;
    if (c.lossPercent > 0) {
        options.cueSettleMs = kImpairedSettleMs;
    }
    if (c.voiceProcessor) {
        options.clientExtras = [](const std::string &) {
            audio_call::ClientExtras extras;
            extras.env = {{audio_call::kVoiceProcessingVariable, "auto"}};
            return extras;
        };
    }
    const audio_call::Result call = audio_call::Run(options);
    ASSERT_TRUE(call.ok) << call.error << "\n" << call.serverOutput << "\n" << call.a.output << "\n" << call.b.output;

    // Both joined, stayed, left with the leave notify and stopped cleanly:
    // an exit status of 0 also means the sanitizers found no leak and the
    // demo found no thread of the library left.
    for (const audio_call::Client *client : {&call.a, &call.b}) {
        SCOPED_TRACE(client->user);
        EXPECT_EQ(client->exitStatus, 0) << client->output;
        EXPECT_TRUE(Has(client->output, "join outcome: RTC_NOTIFY_JOIN_ROOM_SUCCESS")) << client->output;
        EXPECT_TRUE(Has(client->output, "notify RTC_NOTIFY_LEAVE_ROOM")) << client->output;
        EXPECT_TRUE(Has(client->output, "threads left after the service stopped: 1")) << client->output;
        // The media connection came up and stayed up the whole call.
        EXPECT_TRUE(Has(client->output, "\"media connected\"")) << client->output;
        EXPECT_FALSE(Has(client->output, "connect media failed")) << client->output;
        EXPECT_FALSE(Has(client->output, "RTC_NOTIFY_CONNECTION_LOST")) << client->output;
        EXPECT_FALSE(Has(client->output, "RTC_NOTIFY_CONNECTION_INTERRUPTED")) << client->output;
    }
    // Each saw the other arrive, and the one who stayed saw the other leave.
    EXPECT_TRUE(Has(call.a.output, "notify RTC_NOTIFY_USER_JOINED")) << call.a.output;
    EXPECT_TRUE(Has(call.b.output, "notify RTC_NOTIFY_USER_JOINED")) << call.b.output;
    EXPECT_TRUE(Has(call.b.output, "notify RTC_NOTIFY_USER_OFFLINE")) << call.b.output;
    EXPECT_EQ(call.serverStatus, 0) << call.serverOutput;
    EXPECT_TRUE(Has(call.serverOutput, "room demo-room: at most 2 users at once")) << call.serverOutput;

    // The relay saw SRTP that authenticated, reflected heartbeats to both
    // and carried A's audio to B at least while A spoke (50 packets a
    // second of 20 ms; the relay forwards only while B is in the room);
    // impaired, it dropped some of what B received.
    const RelayLine a = Relay(call.serverOutput, call.a.user);
    const RelayLine b = Relay(call.serverOutput, call.b.user);
    ASSERT_TRUE(a.found && b.found) << call.serverOutput;
    EXPECT_EQ(a.authFailures + b.authFailures, 0U);
    // Each client's reports (its up channel's and its down channel's, all
    // under its up SSRC) form one SRTCP series the relay accepts whole.
    EXPECT_EQ(a.rtcpAuthFailures + b.rtcpAuthFailures, 0U);
    EXPECT_GT(a.heartbeats, 0U);
    EXPECT_GT(b.heartbeats, 0U);
    EXPECT_GT(a.forwarded, 50U * spokenSamples / kRate);
    if (c.lossPercent > 0) {
        EXPECT_GT(b.impaired, 0U);
    } else {
        EXPECT_EQ(b.impaired, 0U);
    }

    // A's network adaptation, from what the relay received of A and from
    // A's engine log, where its control writes the loss counts of the
    // reports it took (a line only when a report carried loss). On a
    // clean path no loss reaches it: redundancy stays at the floor (one
    // frame repeated per packet at most) and the payload within that of
    // the codec's rate plus one repeated frame. Under real loss A learns
    // of it and sends redundant audio.
    ASSERT_GT(a.rtpPackets, 0U);
    const double payloadBitRate =
        8.0 * static_cast<double>(a.rtpPayloadBytes) / (static_cast<double>(a.rtpPackets) * kPacketSeconds);
    const bool lossReached = Has(EngineLog(dir.Path() + "/logs-alice", "VME_Net.txt"), "recv PacketLoss");
    std::printf("[ call ] %s: A sent %llu RTP packets, %llu with redundant audio (payload type 127, at most %llu "
                "blocks), payload %.1f kbit/s; loss reached A's control: %s\n",
                c.name, a.rtpPackets, a.payloadType127, a.redundantBlocksMax, payloadBitRate / 1000.0,
                lossReached ? "yes" : "no");
    if (c.redundancy == CallCase::kNoLossSeen) {
        EXPECT_FALSE(lossReached) << "A's control took loss that was not there";
        EXPECT_LE(a.redundantBlocksMax, kRedundancyFloor);
        EXPECT_LT(payloadBitRate, (kRedundancyFloor + 1) * kCodecBitRate);
    } else if (c.redundancy == CallCase::kRises) {
        EXPECT_TRUE(lossReached);
        EXPECT_GT(a.payloadType127, 0U) << "no redundant audio under loss";
    }

    // B's audio statistics show A's stream arriving, and, impaired, its
    // loss. Subscribed, B also reports the first audio of A it decoded (it
    // measures from the subscription) and names A in the statistics.
    const ReceiveStats stats = RemoteAudioStats(call.b.output);
    std::printf("[ call ] %s: B's remote audio statistics: %zu reports, at most delay %u ms, jitter %u ms, "
                "bit rate %u kbit/s, %llu bytes, %u Hz, %u channels\n",
                c.name, stats.reports, stats.maxDelay, stats.maxJitter, stats.maxBitRate, stats.maxBytes,
                stats.maxSampleRate, stats.maxChannels);
    EXPECT_GT(stats.reports, 0U) << call.b.output;
    EXPECT_GT(stats.maxBitRate, 0U) << call.b.output;
    // The other fields the call exercises. Measured (sanitizer build, the
    // seven calls): jitter 39 to 50 ms, 16000 Hz mono. The delay is the
    // round trip to A, which B's channel takes from the report blocks about
    // its own stream in A's reports: 0 or 1 ms on the unimpaired loopback,
    // 25 to 45 ms with 30 ms of jitter toward each client (26 ms in one run
    // of the subscribed call, 0 in earlier ones). In the calls where B
    // hears the loudest three, B's channel had its first round trip only
    // about 9 s into its stream (in its last report, and none at all when
    // the call ended sooner), since A's receiver reports did not reach it
    // and A's first one came before B's first SR; now from its second
    // report on (three runs of Seed11: 42 to 45 ms there).
    EXPECT_GT(stats.maxJitter, 0U) << call.b.output;
    EXPECT_GT(stats.maxBytes, 0U) << call.b.output;
    EXPECT_EQ(stats.maxSampleRate, 16000U) << call.b.output;
    EXPECT_EQ(stats.maxChannels, 1U) << call.b.output;
    EXPECT_LE(stats.maxDelay, kMostRoundTripMs) << call.b.output;
    if (c.topThree && c.jitterMs > 0) {
        EXPECT_GT(stats.maxDelay, 0U) << call.b.output;
    }
    if (c.lossPercent > 0) {
        EXPECT_GT(stats.maxLoss, 0U) << call.b.output;
    }
    // Every figure the clients printed carries its unit.
    for (const std::string *output : {&call.a.output, &call.b.output}) {
        const call_output::FigureCheck units = call_output::CheckFigureUnits(*output);
        EXPECT_GT(units.lines, 0U) << *output;
        EXPECT_EQ(units.withoutUnit, std::vector<std::string>{});
    }
    if (!c.topThree) {
        EXPECT_TRUE(Has(call.b.output, "notify RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED")) << call.b.output;
        EXPECT_TRUE(Has(stats.users, call.a.user + " ")) << stats.users;
        EXPECT_TRUE(Has(call.serverOutput, "call-bob subscribed to the audio of call-alice (done)"))
            << call.serverOutput;
    }

    // The volume reports of both: A's volume rises from quiet while A
    // speaks, B's (silent microphone) stays quiet, as each sees itself and
    // the other. Measured (sanitizer build, two runs of the seven calls
    // with the machine's load average at 28 to 30): A's first report 0 and
    // its loudest 73 to 82 in every call, seen by either; B 0 throughout. Before a new level queue started from silence the
    // first reports of each user read 20 to 60, and before a redundant
    // packet's level was read its sender read 100 while redundancy was
    // sent.
    constexpr unsigned kQuietVolume = 10;
    constexpr unsigned kSpeakingVolume = 40;
    for (const audio_call::Client *client : {&call.a, &call.b}) {
        SCOPED_TRACE(client->user + "'s volume reports");
        const auto reports = VolumeReports(client->output);
        ASSERT_FALSE(reports.empty()) << client->output;
        const std::vector<unsigned> speaker = VolumesOf(reports, call.a.user);
        const std::vector<unsigned> silent = VolumesOf(reports, call.b.user);
        ASSERT_FALSE(speaker.empty());
        std::printf("[ call ] %s: %s's volume reports: A first %u, loudest %u; B loudest %u of %zu\n", c.name,
                    client->user.c_str(), speaker.front(), *std::max_element(speaker.begin(), speaker.end()),
                    silent.empty() ? 0U : *std::max_element(silent.begin(), silent.end()), silent.size());
        EXPECT_LE(speaker.front(), kQuietVolume) << "quiet before the speech";
        EXPECT_GE(*std::max_element(speaker.begin(), speaker.end()), kSpeakingVolume) << "loud while A speaks";
        // B reports itself; A hears B only where it subscribed to B.
        if (client == &call.b) {
            EXPECT_FALSE(silent.empty());
        }
        for (unsigned volume : silent) {
            EXPECT_LE(volume, kQuietVolume) << "B never speaks";
        }
    }

    // A's up-link in its audio statistics (every five seconds): the frames
    // it captured, the packets it sent and their mean delays, which the
    // media layer works out of the engine's counts. Measured (clean call,
    // sanitizer build, two runs of the seven calls with the machine's load
    // average at 28 to 30): 462 to 523 frames and 230 to 262 packets in five
    // seconds, a frame every 9 to 10 ms, 15 to 18 ms from capture to the
    // encoder, 0 to 3 ms of processing, 0 to 8 ms from the encoder to the
    // network. The bounds allow a stalled machine.
    // The first report comes five seconds after A's stream opened: a
    // sender that joins second stays for its speech only, and sent 223
    // packets (4.5 s) in a measured run.
    // A call that works leaves no error-level line in either client's
    // service, media and HTTP logs: expected conditions are logged below it.
    for (const char *client : {"alice", "bob"}) {
        const std::vector<std::string> errors = call_output::ErrorLines(dir.Path() + "/logs-" + client);
        std::string shown;
        for (size_t i = 0; i < errors.size() && i < 20; ++i) {
            shown += errors[i] + "\n";
        }
        EXPECT_TRUE(errors.empty()) << client << ": " << errors.size() << " error-level lines\n" << shown;
    }
    // Nor do the audio engine's files hold, at error level, the lines its
    // start and end meet in every working call: a data type set again, a
    // channel already sending, a source deleted before the peer's first
    // packet, the route asked before a render stream exists, the peer's
    // first loss report skipped, and the up-link's SRTP roll-over counter.
    const std::vector<std::string> startAndEnd = {"eChannelDataType has setted",
                                                  "This Channel is Already Sending",
                                                  "DeleteSource call LookupSource",
                                                  "VME_AudDev_GetAudioRoute pstStrm is null",
                                                  "PutRtcpForIdentify error 0x5506",
                                                  "VME_srtp_GetRoc failed"};
    for (const char *client : {"alice", "bob"}) {
        const std::vector<std::string> lines =
            call_output::EngineErrorLinesWith(dir.Path() + "/logs-" + client, startAndEnd);
        EXPECT_TRUE(lines.empty()) << client << ": " << lines.size() << " lines, the first: " << (lines.empty() ? std::string() : lines[0]);
    }

    const std::vector<UpLinkLine> upLink = UpLinkLines(EngineLog(dir.Path() + "/logs-alice", "rtc_media.log"));
    constexpr unsigned long long kPacketsOfSixSeconds = 300;
    if (a.rtpPackets >= kPacketsOfSixSeconds) {
        ASSERT_FALSE(upLink.empty()) << "A reported its up-link";
    }
    for (const UpLinkLine &u : upLink) {
        std::printf("[ call ] %s: A's up-link in 5 s: %u frames every %u ms, capture to encoder %u ms, processing %u "
                    "ms; %u packets, encoder to network %u ms\n",
                    c.name, u.frames, u.intervalMean, u.preSendMean, u.processingMean, u.packets, u.sendMean);
        EXPECT_GT(u.frames, 250U);
        EXPECT_LT(u.frames, 750U);
        EXPECT_GE(u.intervalMean, 5U);
        EXPECT_LE(u.intervalMean, 20U);
        EXPECT_GT(u.preSendMean, 0U);
        EXPECT_LT(u.preSendMean, 200U);
        EXPECT_LT(u.processingMean, 100U);
        EXPECT_GT(u.packets, 125U);
        EXPECT_LT(u.packets, 375U);
        EXPECT_LT(u.sendMean, 100U);
    }

    // The speech started on its cue, after B began to play, and was over
    // before A left.
    wav_compare::FirstFrameTimes sender;
    wav_compare::FirstFrameTimes receiver;
    ASSERT_TRUE(wav_compare::ReadFirstFrameTimes(call.a.times, &sender));
    ASSERT_TRUE(wav_compare::ReadFirstFrameTimes(call.b.times, &receiver));
    ASSERT_NE(sender.inputNs, 0U) << "A's speech never started";
    EXPECT_LT(receiver.renderNs, sender.inputNs) << "B started playing only after A began to speak";
    const std::string senderDevice = EngineLog(dir.Path() + "/logs-alice", "VME_Audev.txt");
    EXPECT_TRUE(Has(senderDevice, "wav device: input ended")) << "A left before its speech was over";

    const Figures f = RunWavCompare(in, call);
    ASSERT_TRUE(f.ok) << f.text;
    std::printf("[ call ] %s: mouth-to-ear delay %.1f ms, correlation %.3f, call up %.0f ms after the second "
                "client started, A cpu %.2f s, B cpu %.2f s\n",
                c.name, f.delayMs, f.correlation, call.readyMs, call.a.cpuSeconds, call.b.cpuSeconds);
    // Where a call falls short, the devices' and the jitter buffer's own
    // account of it: late device passes and slow hand-overs, concealed and
    // time-scaled frames.
    const std::string receiverDevice = EngineLog(dir.Path() + "/logs-bob", "VME_Audev.txt");
    const std::string receiverStream = EngineLog(dir.Path() + "/logs-bob", "VME_Stream.txt");
    const std::string shortfall =
        f.text + "\nA's device:\n" + senderDevice + "\nB's device:\n" + receiverDevice + "\nB's streams:\n" + receiverStream;
    // Both clients run the engine's voice processor as this program's
    // environment says, whatever device settings the call gives them (the
    // test entries turn it off: see the floors above); a case with the
    // voice processor asks for it and gets it on both.
    const char *processing = std::getenv(audio_call::kVoiceProcessingVariable);
    if (c.voiceProcessor) {
        EXPECT_TRUE(Has(senderDevice, "own processor on")) << senderDevice;
        EXPECT_TRUE(Has(receiverDevice, "own processor on")) << receiverDevice;
    } else if (processing != nullptr && std::string(processing) == "off") {
        EXPECT_FALSE(Has(senderDevice, "own processor on")) << senderDevice;
        EXPECT_FALSE(Has(receiverDevice, "own processor on")) << receiverDevice;
    }
    // The speech outside the jitter buffer's steps, and the whole mean.
    const StepScore score = ScoreOutsideSteps(f.speaking);
    std::string at;
    for (const double seconds : score.stepsAtSeconds) {
        char one[32];
        (void)std::snprintf(one, sizeof(one), " %.2f s", seconds);
        at += one;
    }
    std::printf("[ call ] %s: %zu play-out steps in the speech%s, correlation %.3f outside them\n", c.name,
                score.stepsAtSeconds.size(), at.empty() ? "" : (" (at" + at + ")").c_str(), score.correlation);
    EXPECT_LE(score.stepsAtSeconds.size(), c.jitterMs > 0 ? kMaxJitterSteps : kMaxSteps) << shortfall;
    EXPECT_GT(score.correlation, c.minCorrelation) << shortfall;
    EXPECT_GT(f.correlation, c.minCorrelation - kTwoStepsCost) << shortfall;
    EXPECT_GT(f.delayMs, 0.0) << f.text;
    const double maxDelayMs = kMaxMouthToEarMs + (c.jitterMs > 0 ? kJitterDelayAllowanceMs : 0.0);
    EXPECT_LT(f.delayMs, maxDelayMs) << f.text << "\nB's streams:\n" << receiverStream;
}

// Voices and texts differ between the cases, and the impaired cases'
// relay seeds (its loss and jitter draws); each clip is about 3 s.
constexpr const char *kFox = "The quick brown fox jumps over the lazy dog.";
constexpr const char *kTea = "A large cup of tea and a slice of lemon cake, please.";
constexpr const char *kSonne = "Heute scheint die Sonne, und wir gehen im Park spazieren.";
constexpr const char *kSwans = "Seven silver swans swam slowly south along the river.";

INSTANTIATE_TEST_SUITE_P(
    Calls, AudioCall,
    ::testing::Values(
        CallCase {"Clean", "en-us", kFox, 0.0, 0, 1, kCleanCorrelation, false, false, CallCase::kNoLossSeen},
        CallCase {"CleanBritishVoice", "en-gb", kTea, 0.0, 0, 1, kCleanCorrelation, false, false,
                  CallCase::kNoLossSeen},
        CallCase {"ListenerJoinsFirst", "de", kSonne, 0.0, 0, 1, kCleanCorrelation, false, true,
                  CallCase::kNoLossSeen},
        CallCase {"CleanWithVoiceProcessor", "en-us", kFox, 0.0, 0, 1, kProcessedCorrelation, false, false,
                  CallCase::kNoLossSeen, true},
        CallCase {"FivePercentLossThirtyMsJitter", "en-us", kFox, 5.0, 30, 7, kImpairedCorrelation, true, false,
                  CallCase::kEither},
        CallCase {"FivePercentLossThirtyMsJitterSeed11", "en-gb+f3", kSwans, 5.0, 30, 11, kImpairedCorrelation,
                  true, false, CallCase::kEither},
        CallCase {"FivePercentLossThirtyMsJitterSubscribed", "de", kSonne, 5.0, 30, 23, kImpairedCorrelation,
                  false, false, CallCase::kEither},
        // B joins first: its loss reports reach A while A is still in the
        // room.
        CallCase {"TenPercentLossRaisesRedundancy", "en-us", kTea, 10.0, 0, 7, kImpairedCorrelation, false, true,
                  CallCase::kRises}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
