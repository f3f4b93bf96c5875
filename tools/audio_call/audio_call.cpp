// Processes of one audio call: started with their own environment, output
// to files, reaped with their resource use.
#include "audio_call.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace audio_call {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool IsCallDeviceSetting(const std::string &entry)
{
    if (entry.rfind(std::string(kVoiceProcessingVariable) + "=", 0) == 0) {
        return false;
    }
    return entry.rfind("DODADA_AUDIO_", 0) == 0 || entry.rfind("DODADA_VIDEO_", 0) == 0 ||
           entry.rfind("DISPLAY=", 0) == 0;
}

namespace {

// Starts argv with extra environment variables, standard output and error
// into outPath, standard input from stdinFd (or /dev/null when -1). With
// realTime the process (and every thread it starts, which inherits the
// policy) runs round-robin at the lowest real-time priority where the
// system allows it, and as before where it does not. -1 on failure.
pid_t Start(const std::vector<std::string> &argv, const std::vector<std::pair<std::string, std::string>> &env,
            const std::string &outPath, int stdinFd, bool realTime = false)
{
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    // The environment is built before the fork: the child only duplicates
    // descriptors and executes.
    std::vector<std::string> entries;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = IsCallDeviceSetting(entry);
        for (const auto &[name, value] : env) {
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        }
        if (!replaced) {
            entries.push_back(entry);
        }
    }
    for (const auto &[name, value] : env) {
        entries.push_back(name + "=" + value);
    }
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
    const int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0 ||
        dup2(in, STDIN_FILENO) < 0) {
        _exit(127);
    }
    if (realTime) {
        struct sched_param param {};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        (void)sched_setscheduler(0, SCHED_RR, &param);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

// Waits until pid exits or the deadline passes (then kills it). The exit
// status, or -1 when it did not exit normally; its CPU time in *cpu.
int Reap(pid_t pid, Clock::time_point deadline, double *cpu)
{
    int status = 0;
    struct rusage use {};
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &use);
        if (got == pid) {
            break;
        }
        if (got < 0) {
            return -1;
        }
        if (Clock::now() > deadline) {
            (void)kill(pid, SIGKILL);
            (void)wait4(pid, &status, 0, &use);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (cpu != nullptr) {
        *cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stops pid at `at` for `length` and continues it: a process starved of
// processor time, as a loaded machine or a suspended laptop does to it.
std::thread StarveLater(pid_t pid, Clock::time_point at, std::chrono::milliseconds length)
{
    return std::thread([pid, at, length] {
        std::this_thread::sleep_until(at);
        if (kill(pid, SIGSTOP) == 0) {
            std::this_thread::sleep_for(length);
            (void)kill(pid, SIGCONT);
        }
    });
}

// Waits until the file holds text (bounded); the line after the text.
std::string WaitForLine(const std::string &path, const std::string &text, Clock::time_point deadline, pid_t pid)
{
    for (;;) {
        const std::string all = ReadText(path);
        const size_t at = all.find(text);
        if (at != std::string::npos) {
            const size_t end = all.find('\n', at);
            if (end != std::string::npos) {
                return all.substr(at + text.size(), end - at - text.size());
            }
        }
        int status = 0;
        if (Clock::now() > deadline || waitpid(pid, &status, WNOHANG) == pid) {
            return std::string();
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool Holds(const std::string &path, const std::string &text)
{
    return ReadText(path).find(text) != std::string::npos;
}

// True while pid runs (its exit status is left for Reap).
bool Running(pid_t pid)
{
    siginfo_t info {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until done() holds; false when a process ended or the deadline
// passed first.
bool WaitUntil(const std::function<bool()> &done, Clock::time_point deadline, std::initializer_list<pid_t> pids)
{
    for (;;) {
        if (done()) {
            return true;
        }
        for (pid_t pid : pids) {
            if (!Running(pid)) {
                return false;
            }
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void Touch(const std::string &path)
{
    std::ofstream(path) << "\n";
}

// A cued call once both clients run: the cue when the call is up, A's
// leave once its speech is over, B's once it saw A leave. false when the
// call never came up (both are told to leave).
bool CueAndLeave(const Options &o, Result &r, pid_t a, pid_t b, Clock::time_point secondStarted,
                 Clock::time_point deadline)
{
    const std::string aOut = o.work + "/alice.out";
    const std::string bOut = o.work + "/bob.out";
    const std::string connected = "\"media connected\"";
    const bool up = WaitUntil(
        [&] {
            // Subscribed, B tells of A's first decoded audio; hearing the
            // loudest three, of the first report on the audio it receives.
            const char *receiving =
                o.topThree ? "remote audio stats " : "notify RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED";
            return Holds(aOut, connected) && Holds(bOut, connected) && Holds(r.b.times, "render ") &&
                   Holds(bOut, receiving);
        },
        deadline, {a, b});
    if (up) {
        r.readyMs = std::chrono::duration<double, std::milli>(Clock::now() - secondStarted).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(o.cueSettleMs));
        Touch(o.work + "/cue");
        if (o.onCue) {
            o.onCue();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(o.speechMs));
    }
    Touch(o.work + "/leave-" + r.a.user);
    if (up) {
        (void)WaitUntil([&] { return Holds(bOut, "notify RTC_NOTIFY_USER_OFFLINE"); }, deadline, {b});
    }
    Touch(o.work + "/leave-" + r.b.user);
    return up;
}

// A call whose clients leave together, once both run: when the first of
// them leaves the room (or ends), the other is told to leave as soon as
// its output shows that it saw the first one go (its stay bounds the
// wait, as before). Each client's leaving and stopping take seconds under
// the sanitizers; the two go on side by side.
void LeaveTogether(const Options &o, const Result &r, pid_t a, pid_t b, Clock::time_point deadline)
{
    const std::string aOut = o.work + "/alice.out";
    const std::string bOut = o.work + "/bob.out";
    const std::string leaving = "VL_RTC_LeaveRoom";
    const auto gone = [&](pid_t pid, const std::string &out) { return !Running(pid) || Holds(out, leaving); };
    const bool first = WaitUntil([&] { return gone(a, aOut) || gone(b, bOut); }, deadline, {});
    if (!first || (gone(a, aOut) && gone(b, bOut))) {
        return;
    }
    const bool aFirst = gone(a, aOut);
    const pid_t other = aFirst ? b : a;
    const std::string &otherOut = aFirst ? bOut : aOut;
    if (WaitUntil([&] { return Holds(otherOut, "notify RTC_NOTIFY_USER_OFFLINE"); }, deadline, {other})) {
        Touch(o.work + "/leave-" + (aFirst ? r.b.user : r.a.user));
    }
}

}  // namespace

Result Run(const Options &o)
{
    Result r;
    r.outWav = o.work + "/out.wav";
    r.a.user = "call-alice";
    r.b.user = "call-bob";
    r.a.times = o.work + "/alice.times";
    r.b.times = o.work + "/bob.times";
    if (o.video) {
        r.a.videoTimes = o.work + "/alice.video.times";
        r.b.videoTimes = o.work + "/bob.video.times";
        if (!o.shareY4m.empty()) {
            r.a.shareTimes = o.work + "/alice.share.times";
        }
        (void)mkdir(o.renderDir.c_str(), 0700);
    }
    const std::string renderDirA = o.work + "/render-alice";
    if (o.video && o.receiverPublishes) {
        (void)mkdir(renderDirA.c_str(), 0700);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(o.timeoutMs);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        r.error = "no pipe";
        return r;
    }
    // It stops when the pipe to its input closes (below).
    std::vector<std::string> serverArgs = {o.server, "--stop-at-eof"};
    if (o.lossPercent > 0 || o.jitterMs > 0) {
        char loss[32];
        (void)std::snprintf(loss, sizeof(loss), "%.3f", o.lossPercent);
        serverArgs.insert(serverArgs.end(), {"--loss", loss, "--jitter", std::to_string(o.jitterMs), "--seed",
                                             std::to_string(o.seed)});
    }
    if (o.dropVideo) {
        serverArgs.emplace_back("--drop-video");
    }
    if (o.video) {
        serverArgs.insert(serverArgs.end(), {"--video-size", o.videoSize});
    }
    if (o.senderUpCapKbps != 0) {
        serverArgs.insert(serverArgs.end(), {"--cap-up", r.a.user + ":" + std::to_string(o.senderUpCapKbps)});
    }
    if (!o.senderUpLink.empty()) {
        serverArgs.insert(serverArgs.end(), {"--link-up", r.a.user + ":" + o.senderUpLink});
    }
    if (!o.receiverDownLink.empty()) {
        serverArgs.insert(serverArgs.end(), {"--link-down", r.b.user + ":" + o.receiverDownLink});
    }
    serverArgs.insert(serverArgs.end(), o.serverArgs.begin(), o.serverArgs.end());
    const std::string serverOut = o.work + "/server.out";
    // The signal server and its relay stand for machines of their own: on
    // a loaded test machine they run ahead of the load, so that what the
    // clients receive is what the relay's own impairment made of it, not
    // the relay's waits for a processor.
    const pid_t server = Start(serverArgs, {}, serverOut, pipeFds[0], true);
    (void)close(pipeFds[0]);
    if (server < 0) {
        (void)close(pipeFds[1]);
        r.error = "cannot start the signalling server";
        return r;
    }
    const std::string url = WaitForLine(serverOut, "listening on ", deadline, server);
    pid_t b = -1;
    pid_t a = -1;
    std::thread starver;
    ClientExtras extras;
    if (!url.empty() && o.clientExtras) {
        extras = o.clientExtras(url);
    }
    if (url.empty()) {
        r.error = "the signalling server did not start";
    } else if (!extras.ok) {
        r.error = "the clients' settings were not made: " + extras.error;
    } else {
        // A sender that joins first may stay longer: the receiver's start
        // and join come after it.
        // A cued call's stays only bound the waits: both leave when told.
        const std::string stay =
            std::to_string(!o.cued && !o.listenerFirst && o.senderStayMs != 0 ? o.senderStayMs : o.stayMs);
        // A listener that joins first stays twice as long: the sender's
        // start and join come after it (seconds on a loaded machine), and
        // its speech must end before the listener leaves.
        const std::string listenerStay = std::to_string(!o.cued && o.listenerFirst ? 2U * o.stayMs : o.stayMs);
        const std::string rate = std::to_string(o.rate);
        const std::string mode = o.video ? "video" : o.topThree ? "audio-top3" : "audio";
        (void)mkdir((o.work + "/logs-bob").c_str(), 0700);
        (void)mkdir((o.work + "/logs-alice").c_str(), 0700);
        // With a collector each client reports to it from its own data
        // folder.
        const auto command = [&](const std::string &logs, const std::string &user, const std::string &clientStay) {
            std::vector<std::string> argv = {o.demo};
            if (o.video && (user == r.a.user || o.receiverPublishes)) {
                argv.insert(argv.end(), {"--video-size", o.videoSize});
            }
            if (o.video && user == r.a.user) {
                if (o.receiverPublishes) {
                    argv.insert(argv.end(), {"--watch", r.b.user});
                }
                if (!o.shareY4m.empty()) {
                    argv.insert(argv.end(), {"--share", o.shareY4m, "--share-times", r.a.shareTimes, "--share-fps",
                                             std::to_string(o.shareFps)});
                }
            }
            if (o.video && user == r.b.user) {
                // B only watches unless asked to publish: its camera
                // stays off.
                if (!o.receiverPublishes) {
                    argv.emplace_back("--no-camera");
                }
                if (!o.noWatch) {
                    if (o.watchCamera) {
                        argv.insert(argv.end(), {"--watch", r.a.user});
                    }
                    if (!o.shareY4m.empty()) {
                        argv.insert(argv.end(), {"--watch-share", r.a.user});
                    }
                }
            }
            if (o.video && o.hearNone) {
                argv.emplace_back("--no-remote-audio");
            }
            if (!o.analyticsUrl.empty()) {
                argv.insert(argv.end(), {"--analytics-url", o.analyticsUrl});
            }
            if (o.lingerMs > 0) {
                argv.insert(argv.end(), {"--linger", std::to_string(o.lingerMs)});
            }
            if (o.volumeReportMs > 0) {
                argv.insert(argv.end(), {"--volume-reports", std::to_string(o.volumeReportMs)});
            }
            if (o.cued || o.leaveTogether) {
                argv.insert(argv.end(), {"--leave-when", o.work + "/leave-" + user});
            }
            argv.insert(argv.end(), extras.args.begin(), extras.args.end());
            argv.insert(argv.end(), {logs, url, user, clientStay, mode});
            return argv;
        };
        const auto dataHome = [&](std::vector<std::pair<std::string, std::string>> env, const std::string &folder) {
            if (!folder.empty()) {
                env.emplace_back("XDG_DATA_HOME", folder);
            }
            env.insert(env.end(), extras.env.begin(), extras.env.end());
            return env;
        };
        // A video call's settings of A (its camera) or B (its renderer).
        const auto videoEnv = [&](std::vector<std::pair<std::string, std::string>> env, bool sender) {
            if (!o.video) {
                return env;
            }
            env.emplace_back("DODADA_VIDEO_TIMES", sender ? r.a.videoTimes : r.b.videoTimes);
            if (sender || o.receiverPublishes) {
                env.emplace_back("DODADA_VIDEO_CAMERA", "y4m");
                env.emplace_back("DODADA_VIDEO_CAMERA_FILE", o.cameraY4m);
            }
            if (!sender && !o.display.empty()) {
                env.emplace_back("DISPLAY", o.display);
            } else if (!sender || o.receiverPublishes) {
                env.emplace_back("DODADA_VIDEO_RENDER", "y4m");
                env.emplace_back("DODADA_VIDEO_RENDER_DIR", sender ? renderDirA : o.renderDir);
            }
            return env;
        };
        const bool ownDevices = !o.deviceEnvA.empty() || !o.deviceEnvB.empty();
        // A client's own device settings and its times file.
        const auto deviceEnv = [&](std::vector<std::pair<std::string, std::string>> env, const std::string &times) {
            env.emplace_back("DODADA_AUDIO_RATE", rate);
            env.emplace_back("DODADA_AUDIO_TIMES", times);
            return env;
        };
        const auto startA = [&] {
            std::vector<std::pair<std::string, std::string>> env = {{"DODADA_AUDIO_DEVICE", "wav"},
                                                                    {"DODADA_AUDIO_RATE", rate},
                                                                    {"DODADA_AUDIO_IN", o.speech},
                                                                    {"DODADA_AUDIO_TIMES", r.a.times}};
            if (o.cued) {
                env.emplace_back("DODADA_AUDIO_IN_CUE", o.work + "/cue");
            }
            if (ownDevices) {
                env = deviceEnv(o.deviceEnvA, r.a.times);
            }
            return Start(command(o.work + "/logs-alice", r.a.user, stay), videoEnv(dataHome(env, o.dataHomeA), true),
                         o.work + "/alice.out", -1);
        };
        const auto startB = [&] {
            std::vector<std::pair<std::string, std::string>> env = {{"DODADA_AUDIO_DEVICE", "wav"},
                                                                    {"DODADA_AUDIO_RATE", rate},
                                                                    {"DODADA_AUDIO_OUT", r.outWav},
                                                                    {"DODADA_AUDIO_TIMES", r.b.times}};
            if (ownDevices) {
                env = deviceEnv(o.deviceEnvB, r.b.times);
            }
            return Start(command(o.work + "/logs-bob", r.b.user, listenerStay),
                         videoEnv(dataHome(env, o.dataHomeB), false), o.work + "/bob.out", -1);
        };
        // The second joins a room the first is already in (the speech file
        // begins with silence long enough for that): B learns of A from the
        // join answer, or, joining first, from A's arrival.
        pid_t &first = o.listenerFirst ? b : a;
        pid_t &second = o.listenerFirst ? a : b;
        first = o.listenerFirst ? startB() : startA();
        const std::string firstOut = o.work + (o.listenerFirst ? "/bob.out" : "/alice.out");
        if (first < 0 || WaitForLine(firstOut, "join outcome: ", deadline, first).empty()) {
            r.error = o.listenerFirst ? "the receiver did not get into the room" : "the sender did not get into the room";
        } else {
            const Clock::time_point secondStarted = Clock::now();
            second = o.listenerFirst ? startA() : startB();
            if (b >= 0 && o.receiverStopMs > 0) {
                starver = StarveLater(b, Clock::now() + std::chrono::milliseconds(o.receiverStopAtMs),
                                      std::chrono::milliseconds(o.receiverStopMs));
            }
            if (o.cued && second >= 0 && !CueAndLeave(o, r, a, b, secondStarted, deadline)) {
                r.error = "the call did not come up (media connected on both sides, B playing A's audio)";
            }
            if (!o.cued && o.leaveTogether && second >= 0) {
                LeaveTogether(o, r, a, b, deadline);
            }
        }
        if (o.cued) {
            // Whatever happened, nobody waits out a stay.
            Touch(o.work + "/leave-" + r.a.user);
            Touch(o.work + "/leave-" + r.b.user);
        }
    }
    if (a >= 0) {
        r.a.exitStatus = Reap(a, deadline, &r.a.cpuSeconds);
    }
    if (starver.joinable()) {
        starver.join();  // before B is reaped, so its pid is still B's when signalled
    }
    if (b >= 0) {
        r.b.exitStatus = Reap(b, deadline, &r.b.cpuSeconds);
    }
    (void)close(pipeFds[1]);  // the server stops when its input closes
    r.serverStatus = Reap(server, Clock::now() + std::chrono::seconds(20), nullptr);
    r.a.output = ReadText(o.work + "/alice.out");
    r.b.output = ReadText(o.work + "/bob.out");
    r.serverOutput = ReadText(serverOut);
    if (r.error.empty() && (a < 0 || b < 0)) {
        r.error = a < 0 ? "the sender did not start" : "the receiver did not start";
    }
    r.ok = r.error.empty();
    return r;
}

}  // namespace audio_call
