// Two processes talk through PulseAudio devices: a PulseAudio server in user
// mode started by the test holds four null sinks, A's microphone
// (call_a_mic, A captures its monitor), A's loudspeaker, B's microphone and
// B's loudspeaker (call_b_out). Both demo host processes use the engine's
// PulseAudio backend on the devices their environment names (PULSE_SOURCE,
// PULSE_SINK). Once the call is up paplay plays speech into A's
// microphone sink and parecord records B's loudspeaker's monitor: what B
// played is A's speech, scored with the call test's alignment (wav_compare:
// per-segment correlation). The test fails, never skips, when the server
// cannot start.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_call.h"
#include "call_output.h"
#include "common/pulse_server.h"
#include "common/temp_dir.h"
#include "speech_fixture.h"

extern char **environ;

namespace {

constexpr int kRate = 44100;
constexpr double kLeadSeconds = 0.3;
constexpr double kTailSeconds = 0.5;
constexpr uint32_t kStayBoundMs = 40000;
// The recording is compared from this long before the speech's first
// loud 10 ms in it on (the input's lead of silence and some of the lag).
constexpr double kBeforeOnsetSeconds = kLeadSeconds + 0.2;

// What the PulseAudio call must reach, on wav_compare's speaking quarter
// seconds (each aligned by itself): the best three in a row, on average,
// and the mean of them all. The devices run in real time here, and the
// machine the figures come from is a virtual machine whose processors stop
// now and then whatever runs on them: a thread at real-time priority
// sleeping 1 ms at a time waited more than 40 ms 9 times and more than
// 80 ms twice (103 ms at most) in 20 s. Each such stop in the 3 s of speech
// drops or shifts a stretch of it on one of the four devices (the server's
// and the clients' threads stop together), so the mean depends on the
// stops while the stretches between them come through whole. Measured
// (sanitizer build, the machine loaded by other builds, load average 10 to
// 28), 24 calls: best three in a row 0.915 to 0.971 in 23 (0.29 once, with
// the mean 0.15, before the speech's start was looked for over three 10 ms
// in a row), the mean 0.50 to 0.93 in those 23. Speech played against
// other speech gives about 0.1 (wav_compare's test); this speech played
// 9 % fast (48 kHz taken for 44.1 kHz) 0.21, best three in a row 0.35,
// and with its samples' bytes swapped 0.07 and 0.11.
constexpr double kMinBestStretch = 0.85;
constexpr size_t kStretchSegments = 3;
constexpr double kMinMeanCorrelation = 0.40;

// Starts a program (no shell) with the process's environment, round-robin
// at the lowest real-time priority where the system allows it: the talker
// and the listener's ear do not stall with the machine's load.
pid_t Spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    struct sched_param param {};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    (void)posix_spawnattr_setschedpolicy(&attributes, SCHED_RR);
    (void)posix_spawnattr_setschedparam(&attributes, &param);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSCHEDULER);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ) != 0 &&
        posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits for pid at most waitMs, then kills it; its exit status, -1 when it
// did not exit by itself.
int Finish(pid_t pid, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)kill(pid, SIGKILL);
    (void)waitpid(pid, &status, 0);
    return -1;
}

// The first sample of the first three 10 ms in a row whose levels come
// within 20 dB of the loudest 10 ms's (a click is not the speech's start);
// samples.size() when there are none.
size_t Onset(const std::vector<int16_t> &samples)
{
    const size_t block = kRate / 100;
    std::vector<double> power;
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        double sum = 0.0;
        for (size_t i = at; i < at + block; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        power.push_back(sum / static_cast<double>(block));
    }
    const double loudest = power.empty() ? 0.0 : *std::max_element(power.begin(), power.end());
    constexpr size_t kRun = 3;
    size_t run = 0;
    for (size_t b = 0; b < power.size() && loudest > 0.0; ++b) {
        run = power[b] >= loudest / 100.0 ? run + 1 : 0;
        if (run == kRun) {
            return (b + 1 - kRun) * block;
        }
    }
    return samples.size();
}

using call_output::EngineLog;
using call_output::Has;

TEST(PulseCall, SpeechPlayedIntoAsMicrophoneComesOutOfBsLoudspeaker)
{
    dodada_test::TempDir dir("pulsecall");
    dodada_test::PulseServer server({{"call_a_mic", ""}, {"call_a_out", ""}, {"call_b_mic", ""}, {"call_b_out", ""}});
    ASSERT_TRUE(server.Ok()) << "the PulseAudio server did not start:\n" << server.Log();
    std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "The quick brown fox jumps over the lazy dog.", kRate, "en-us");
    ASSERT_GT(speech.size(), static_cast<size_t>(kRate)) << "espeak-ng and sox make the fixture";
    speech.insert(speech.begin(), static_cast<size_t>(kLeadSeconds * kRate), 0);
    speech.insert(speech.end(), static_cast<size_t>(kTailSeconds * kRate), 0);
    const std::string in = dir.Join("speech.wav");
    ASSERT_TRUE(dodada_fixture::WriteWavMono16(in, speech, kRate));
    // One call, its files in a folder of its own.
    struct Score {
        double best = 0.0;
        double mean = 0.0;
        std::string logs;
        bool Passes() const { return best > kMinBestStretch && mean > kMinMeanCorrelation; }
    };
    const auto makeCall = [&](int attempt, Score *score) {
        const std::string work = dir.Join("call" + std::to_string(attempt));
        std::filesystem::create_directories(work);
        const std::string recorded = work + "/b_out.wav";

        audio_call::Options options;
        options.server = CALL_SIGNAL_SERVER;
        options.demo = CALL_DEMO;
        options.work = work;
        options.rate = kRate;
        options.stayMs = kStayBoundMs;
        options.cued = true;
        options.speechMs = static_cast<uint32_t>(speech.size() * 1000 / kRate);
        options.timeoutMs = 90000;
        options.deviceEnvA = {{"DODADA_AUDIO_DEVICE", "pulse"},
                              {"PULSE_SOURCE", "call_a_mic.monitor"},
                              {"PULSE_SINK", "call_a_out"}};
        options.deviceEnvB = {{"DODADA_AUDIO_DEVICE", "pulse"},
                              {"PULSE_SOURCE", "call_b_mic.monitor"},
                              {"PULSE_SINK", "call_b_out"}};
        // Both microphone sinks carry a stream of silence from the start, as a
        // microphone delivers its audio steadily: a null sink with nothing to
        // play waits for blocks of up to two seconds, and the speech's first
        // moments would otherwise come in the block in which A's monitor comes
        // down to the latency asked for.
        std::vector<pid_t> quiet;
        for (const char *microphone : {"call_a_mic", "call_b_mic"}) {
            quiet.push_back(Spawn({"pacat", "--playback", std::string("--device=") + microphone, "--latency-msec=20",
                                   "--raw", "--format=s16le", "--rate=44100", "--channels=1", "/dev/zero"}));
            ASSERT_GT(quiet.back(), 0) << "pacat did not start";
        }
        // B's loudspeaker is recorded from the start too (a recording that
        // starts at the cue would change the sink's latency under B's playback
        // just as the speech comes); the silence before the speech is cut off
        // below.
        const pid_t recorder = Spawn({"parecord", "--device=call_b_out.monitor", "--rate=44100", "--channels=1",
                                      "--format=s16le", "--file-format=wav", "--latency-msec=20", recorded});
        ASSERT_GT(recorder, 0) << "parecord did not start";
        pid_t player = -1;
        options.onCue = [&] {
            player = Spawn({"paplay", "--device=call_a_mic", "--latency-msec=20", in});
        };
        const audio_call::Result call = audio_call::Run(options);
        if (player > 0) {
            EXPECT_EQ(Finish(player, 10000), 0) << "paplay";
        }
        (void)kill(recorder, SIGINT);  // parecord ends its file on an interrupt
        (void)Finish(recorder, 10000);
        for (const pid_t pid : quiet) {
            (void)kill(pid, SIGTERM);
            (void)Finish(pid, 10000);
        }
        ASSERT_TRUE(call.ok) << call.error << "\n" << call.serverOutput << "\n" << call.a.output << "\n" << call.b.output;
        ASSERT_GT(player, 0) << "paplay did not start";
        // What B played from shortly before the speech on: the recording's
        // start (parecord's own start, the call's setting up) lies further
        // back than wav_compare's second of lag.
        int recordedRate = 0;
        std::vector<int16_t> played = dodada_fixture::ReadWavMono16(recorded, &recordedRate);
        ASSERT_EQ(recordedRate, kRate);
        const size_t onset = Onset(played);
        ASSERT_LT(onset, played.size()) << "B's loudspeaker played only silence";
        const auto before = static_cast<size_t>(kBeforeOnsetSeconds * kRate);
        const size_t cut = onset > before ? onset - before : 0;
        played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string fromSpeech = work + "/b_out_from_speech.wav";
        ASSERT_TRUE(dodada_fixture::WriteWavMono16(fromSpeech, played, kRate));
        for (const audio_call::Client *client : {&call.a, &call.b}) {
            SCOPED_TRACE(client->user);
            EXPECT_EQ(client->exitStatus, 0) << client->output;
            EXPECT_TRUE(Has(client->output, "join outcome: RTC_NOTIFY_JOIN_ROOM_SUCCESS")) << client->output;
            EXPECT_TRUE(Has(client->output, "\"media connected\"")) << client->output;
        }

        FILE *pipe = popen((std::string(CALL_WAV_COMPARE) + " '" + in + "' '" + fromSpeech + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        double correlation = 0.0;
        std::vector<double> speaking;  // the speaking quarter seconds' correlations
        char line[256];
        while (fgets(line, sizeof(line), pipe) != nullptr) {
            text += line;
            (void)std::sscanf(line, "correlation %lf", &correlation);
            call_output::Segment segment;
            if (call_output::ReadSpeakingSegment(line, &segment)) {
                speaking.push_back(segment.correlation);
            }
        }
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        ASSERT_GE(speaking.size(), kStretchSegments) << text;
        double bestStretch = 0.0;
        for (size_t i = 0; i + kStretchSegments <= speaking.size(); ++i) {
            double sum = 0.0;
            for (size_t k = i; k < i + kStretchSegments; ++k) {
                sum += speaking[k];
            }
            bestStretch = std::max(bestStretch, sum / static_cast<double>(kStretchSegments));
        }
        std::printf("[ call ] PulseAudio null devices, call %d: correlation %.3f, best %zu quarter seconds in a row "
                    "%.3f, call up %.0f ms after the second client started\n%s",
                    attempt, correlation, kStretchSegments, bestStretch, call.readyMs, text.c_str());
        score->best = bestStretch;
        score->mean = correlation;
        score->logs = text + "\nA's device:\n" + EngineLog(work + "/logs-alice", "VME_Audev.txt") +
                                 "\nB's device:\n" + EngineLog(work + "/logs-bob", "VME_Audev.txt") +
                                 "\nB's streams:\n" + EngineLog(work + "/logs-bob", "VME_Stream.txt");
    };
    // A stop of the machine's processors (see the floors above) can take a
    // call's stretch: a call below its floors is made again, at most three
    // calls in all, and the last one made must reach them. (Beside a
    // neighbour's build, 2 calls in 10 fell to 0.50 and 0.83 best three in a
    // row, with 67 to 92 playback underruns in each client's device; the
    // calls next to them scored 0.96 to 0.97. Beside a neighbour writing
    // files without pause, 6 of 16 calls fell to 0.47-0.83 and both calls
    // of a try in 1 of 11 tries; the calls that passed scored 0.85-0.97.)
    constexpr int kMaxCalls = 3;
    Score score;
    for (int attempt = 1; attempt <= kMaxCalls; ++attempt) {
        if (attempt > 1) {
            std::printf("[ call ] below the floors (best %.3f, mean %.3f), called again:\n%s\n", score.best,
                        score.mean, score.logs.c_str());
            score = Score{};
        }
        makeCall(attempt, &score);
        if (HasFatalFailure()) {
            return;
        }
        if (score.Passes()) {
            break;
        }
    }
    EXPECT_GT(score.best, kMinBestStretch) << score.logs;
    EXPECT_GT(score.mean, kMinMeanCorrelation) << score.logs;
}

}  // namespace
