/*
 * Runs a private sound server for a test and points the process at it. The constructor sets
 * PULSE_SERVER to a socket in a scratch folder, then Start writes a startup script, spawns the
 * server and polls it with pactl until it answers. pid_ is the state that Start and Stop share:
 * positive while there is a child to end, and -1 once it has been reaped. The destructor stops the
 * server before it puts the old address back.
 */
#include "common/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char **environ;

namespace dodada_test {
namespace {

// 100 tries with 100 ms between them give the server about 10 s to answer, plus the time the pactl
// calls take.
constexpr int kReadyTries = 100;
constexpr int kReadyWaitMs = 100;
constexpr int kStopWaitMs = 5000;

// Waits for the child to end, at most waitMs; true once reaped.
bool Reap(pid_t pid, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // An error counts as ended too: waitpid fails when there is no such child left to wait
        // for.
        if (done == pid || done < 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

std::string RunCommand(const std::string &command, int *status, int timeoutSeconds)
{
    // Bounds a command that hangs; timeout then exits with 124, which the caller sees as the
    // status.
    const std::string line = "timeout " + std::to_string(timeoutSeconds) + " " + command;
    std::string output;
    FILE *pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    // Reads to the end of the output before closing, so the command is not cut off while it still
    // has text to write.
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, got);
    }
    const int result = pclose(pipe);
    if (status != nullptr) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return output;
}

PulseServer::PulseServer(const std::vector<NullSink> &sinks) : dir_("pulse"), sinks_(sinks)
{
    const char *old = getenv("PULSE_SERVER");
    // Kept apart from the text so that the destructor can tell an unset variable from one set to
    // an empty string.
    hadAddress_ = old != nullptr;
    oldAddress_ = old != nullptr ? old : "";
    (void)setenv("PULSE_SERVER", Address().c_str(), 1);
    // The devices the streams of the process take by default are the
    // server's, not those a user's environment names.
    (void)unsetenv("PULSE_SINK");
    (void)unsetenv("PULSE_SOURCE");
    ok_ = Start();
}

PulseServer::~PulseServer()
{
    Stop();
    if (hadAddress_) {
        (void)setenv("PULSE_SERVER", oldAddress_.c_str(), 1);
    } else {
        (void)unsetenv("PULSE_SERVER");
    }
}

std::string PulseServer::Address() const
{
    return "unix:" + dir_.Join("native");
}

bool PulseServer::Start()
{
    std::ostringstream script;
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_.Join("native") << "\n";
    for (const NullSink &sink : sinks_) {
        script << "load-module module-null-sink sink_name=" << sink.name;
        if (!sink.properties.empty()) {
            script << " sink_properties=\"" << sink.properties << "\"";
        }
        script << "\n";
    }
    // The first sink becomes the default output and its monitor the default input, so what the
    // process plays it can also record. With sinks a and b, the defaults are a and a.monitor.
    if (!sinks_.empty()) {
        script << "set-default-sink " << sinks_[0].name << "\n";
        script << "set-default-source " << sinks_[0].name << ".monitor\n";
    }
    if (!WriteFileText(dir_.Join("default.pa"), script.str())) {
        return false;
    }
    const std::string home = dir_.Join("home");
    const std::string runtime = dir_.Join("runtime");
    (void)mkdir(home.c_str(), 0700);
    (void)mkdir(runtime.c_str(), 0700);
    // -n skips the system's startup script, so the server loads just the modules written above.
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--realtime=yes",
                                     "--high-priority=yes",
                                     "--log-target=file:" + dir_.Join("log"),
                                     "-F",
                                     dir_.Join("default.pa")};
    // The server gets this short list in place of the process's environment, so the PULSE_SERVER
    // set by the constructor does not reach it.
    std::vector<std::string> env = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home,
                                    "PATH=/usr/bin:/bin"};
    std::vector<char *> argv;
    // The pointers lead into args, which must not change from here until the spawn.
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errPath = dir_.Join("stderr");
    // Appends, so error text from before a Restart is still there for Log.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) {
        return false;
    }
    // Set before polling, so that Stop can end a server that never answers.
    pid_ = pid;
    for (int i = 0; i < kReadyTries; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so its id may be given to another process; clearing it
            // keeps Stop from signalling that one.
            pid_ = -1;  // it gave up
            return false;
        }
        int ran = -1;
        (void)Pactl("info", &ran);
        // A running process is not enough: pactl succeeds only once the socket takes clients.
        if (ran == 0) {
            RaiseThreads(pid_);
            ok_ = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadyWaitMs));
    }
    Stop();
    return false;
}

// The sound server stands for the machine's own, which plays in real time
// whatever else the machine runs: its threads at the ordinary policy (the
// main thread, which takes the clients' audio in; the devices' threads are
// real-time already) go round-robin at the lowest real-time priority where
// the system allows it, else stay as they are.
void PulseServer::RaiseThreads(pid_t pid)
{
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        // atoi gives 0 for a name that is no number, and the scheduler calls take 0 as the calling
        // thread, which would raise the test itself.
        if (tid > 0 && sched_getscheduler(tid) == SCHED_OTHER) {
            struct sched_param param {};
            param.sched_priority = sched_get_priority_min(SCHED_RR);
            (void)sched_setscheduler(tid, SCHED_RR, &param);
        }
    }
}

void PulseServer::Stop()
{
    // Cleared even when there is no child, so a failed start also reads as not running.
    ok_ = false;
    if (pid_ <= 0) {
        return;
    }
    (void)kill(pid_, SIGTERM);
    // Asks first and forces after 5 s. Waiting again after SIGKILL collects the child so that no
    // zombie stays behind.
    if (!Reap(pid_, kStopWaitMs)) {
        (void)kill(pid_, SIGKILL);
        (void)Reap(pid_, kStopWaitMs);
    }
    pid_ = -1;
}

bool PulseServer::Restart()
{
    // The scratch folder is kept, so the new server listens at the same address and clients can
    // connect again unchanged.
    Stop();
    ok_ = Start();
    return ok_;
}

std::string PulseServer::Pactl(const std::string &arguments, int *status) const
{
    // Error text is merged into the output, so a failing call returns its reason with it.
    return RunCommand("pactl --server='" + Address() + "' " + arguments + " 2>&1", status);
}

std::vector<std::string> PulseServer::ShortNames(const std::string &kind) const
{
    std::vector<std::string> names;
    std::istringstream lines(Pactl("list short " + kind));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string name;
        // Takes the second field of a row: "3 out module-null-sink.c" gives "out". Rows with fewer
        // than two fields are skipped.
        if (fields >> index >> name) {
            names.push_back(name);
        }
    }
    return names;
}

std::string PulseServer::Log() const
{
    // The server's own log comes first, then what it wrote to standard error, such as a failure
    // before logging began.
    return ReadFileText(dir_.Join("log")) + ReadFileText(dir_.Join("stderr"));
}

}  // namespace dodada_test
