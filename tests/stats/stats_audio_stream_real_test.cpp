// The audio stream info record of a real call: the test process joins the
// loopback signalling server with its real media layer (silent microphone)
// and subscribes to every user's audio; a demo host process joins the same
// room and sends a tone. The test's records list the demo's stream (in the
// test's receive range) with packet counts that add up, within 10 %, to
// what the media relay forwarded from the demo to the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audio_call.h"
#include "common/temp_dir.h"
#include "room/real_media_room.h"
#include "stats_fixture.h"

extern char **environ;

namespace {

using Json = nlohmann::json;
using dodada_test::NotifyRecorder;
using stats_test::Delivered;
using stats_test::DeliveryRecorder;

constexpr const char *kRoom = "demo-room";  // the room the demo joins
constexpr uint32_t kDemoStayMs = 16000;
constexpr int kRecordsWaitMs = 30000;
// The relay numbers its clients from 1 in joining order.
constexpr media_relay::ClientId kDemoClient = 2;

// Starts the demo with the given extra environment (beside this program's,
// less its device settings), its output into outPath; -1 on failure.
pid_t StartDemo(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &outPath)
{
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> entries;
    for (char **e = environ; *e != nullptr; ++e) {
        if (!audio_call::IsCallDeviceSetting(*e)) {
            entries.emplace_back(*e);
        }
    }
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &e : entries) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0 ||
        dup2(in, STDIN_FILENO) < 0) {
        _exit(127);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

// The exit status of the demo, or -1 when it had to be killed at the
// deadline or did not exit normally.
int Reap(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (got < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            (void)kill(pid, SIGKILL);
            (void)waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class StatsAudioStreamReal : public room_test::RealMediaRoom {
protected:
    void JoinDemoRoom()
    {
        handle_ = VL_RTC_CreateConnection(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle_, kRoom), 0U);
        RtcJoinRoomInfo join{};
        std::strncpy(join.roomId, kRoom, sizeof(join.roomId) - 1);
        std::strncpy(join.userInfo.userId, "stats-user", sizeof(join.userInfo.userId) - 1);
        std::strncpy(join.userInfo.userName, "Stats", sizeof(join.userInfo.userName) - 1);
        std::strncpy(join.userInfo.authorization, "test-token", sizeof(join.userInfo.authorization) - 1);
        join.mediaType = 0;
        join.autoSubscribeAudio = 1;
        ASSERT_EQ(VL_RTC_JoinRoom(handle_, &join), 0U);
        ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, room_test::kWait));
    }
    // The audio stream info records delivered so far.
    std::vector<Json> AudioInfoRecords()
    {
        std::vector<Json> out;
        for (const Delivered &d : delivered_.Records()) {
            if (d.trackId == 32) {
                out.push_back(Json::parse(d.json));
            }
        }
        return out;
    }

    DeliveryRecorder delivered_;
};

TEST_F(StatsAudioStreamReal, RecordsCountWhatTheRelayForwardedFromThePeer)
{
    dodada_test::TempDir dir("stats-audio-stream-real");
    const std::string tone = dir.Join("tone.wav");
    ASSERT_TRUE(room_test::WriteToneWav(tone, kDemoStayMs / 1000.0 + 2.0));
    Init();
    JoinDemoRoom();

    const pid_t demo =
        StartDemo({STATS_DEMO, dir.Join("demo-logs"), url_, "peer", std::to_string(kDemoStayMs), "audio"},
                  {"DODADA_AUDIO_DEVICE=wav", "DODADA_AUDIO_RATE=44100", "DODADA_AUDIO_IN=" + tone},
                  dir.Join("demo.out"));
    ASSERT_GT(demo, 0);

    // Two records with the peer's packets, and what the relay forwarded
    // from the peer at that moment.
    const signal_server::ClientRanges ranges = signal_server::ClientRanges::ForClient(0);
    uint64_t forwarded = 0;
    std::vector<Json> records;
    const auto twoCounted = [&] {
        records = AudioInfoRecords();
        size_t counted = 0;
        for (const Json &r : records) {
            for (const Json &a : r["audios"]) {
                counted += a["packet_cnt"].get<uint64_t>() > 0 ? 1 : 0;
            }
        }
        if (counted < 2) {
            return false;
        }
        const auto counters = relay_.Counters(kDemoClient);
        forwarded = counters.has_value() ? counters->forwarded : 0;
        return true;
    };
    const bool seen = signal_server::SignalServer::WaitFor(twoCounted, kRecordsWaitMs);
    LeaveAndWait(0);
    const int status = Reap(demo, std::chrono::milliseconds(kDemoStayMs + 30000));
    ASSERT_TRUE(seen) << "no two records with the peer's packets";
    EXPECT_EQ(status, 0) << dir.Join("demo.out");

    std::map<uint32_t, uint64_t> totals;
    for (const Json &r : records) {
        EXPECT_EQ(r["audio_policy"], 2) << "the test subscribes user by user";
        for (const Json &a : r["audios"]) {
            totals[a["ssrc"].get<uint32_t>()] += a["packet_cnt"].get<uint64_t>();
        }
    }
    ASSERT_EQ(totals.size(), 1U) << "one stream: the peer's";
    const uint32_t ssrc = totals.begin()->first;
    EXPECT_GE(ssrc, ranges.audioReceiveBegin);
    EXPECT_LT(ssrc, ranges.audioReceiveBegin + signal_server::ClientRanges::kAudioReceive);
    const double counted = static_cast<double>(totals.begin()->second);
    std::printf("records counted %.0f packets of ssrc %u in %zu records; the relay forwarded %llu\n", counted, ssrc,
                records.size(), static_cast<unsigned long long>(forwarded));
    ASSERT_GT(forwarded, 0U);
    EXPECT_NEAR(counted, static_cast<double>(forwarded), 0.1 * static_cast<double>(forwarded))
        << "packets the records counted against what the relay forwarded";
}

}  // namespace
