// Memory of one engine over many join/leave cycles: the client joins the
// loopback signalling server's room (audio only, the WAV device, output
// discarded) and leaves it again, cycle after cycle, and the process's
// resident and anonymous memory is printed after init, along the cycles and
// after UnInit. The server and its media relay run in a child process made
// before the client starts, so that the figures are the client's alone.
// The ratio printed is the growth after cycle 40 against the growth of the
// first 40 cycles; and what UnInit leaves above the level right after init.
//
// join_leave_memory_bench [CYCLES] (200 by default; 1000 for a long run)
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "media_relay.h"
#include "room_host.h"
#include "signal_server.h"

namespace {

struct Memory {
    long rssKb = 0;
    long anonKb = 0;
    // The allocator's view, all arenas together: what is allocated, and
    // what it holds free without having given it back.
    double inUseMb = 0;
    double freeHeldMb = 0;
};

Memory ReadMemory()
{
    Memory m;
    FILE *file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return m;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        (void)std::sscanf(line, "VmRSS: %ld kB", &m.rssKb);
        (void)std::sscanf(line, "RssAnon: %ld kB", &m.anonKb);
    }
    std::fclose(file);
    const struct mallinfo2 info = mallinfo2();
    m.inUseMb = static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    m.freeHeldMb = static_cast<double>(info.fordblks) / (1024.0 * 1024.0);
    return m;
}

// Resident kB of each mapped file, from /proc/self/smaps.
std::map<std::string, long> MappedFiles()
{
    std::map<std::string, long> files;
    FILE *file = std::fopen("/proc/self/smaps", "r");
    if (file == nullptr) {
        return files;
    }
    char line[1024];
    std::string current;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        unsigned long begin = 0;
        unsigned long end = 0;
        char path[768] = {0};
        long kb = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %767s", &begin, &end, path) >= 2) {
            current = path[0] == '/' ? path : "";
            if (!current.empty()) {
                files[current] += 0;
            }
        } else if (!current.empty() && std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
            files[current] += kb;
        }
    }
    std::fclose(file);
    return files;
}

void Print(const char *when, const Memory &m)
{
    std::printf("%-22s rss %7.1f MB  anon %7.1f MB  allocated %7.1f MB  free in the allocator %7.1f MB\n", when,
                m.rssKb / 1024.0, m.anonKb / 1024.0, m.inUseMb, m.freeHeldMb);
    std::fflush(stdout);
}

// The child: a server and relay until its standard input closes; writes
// the server's address to out first.
[[noreturn]] void RunServer(int out, int in)
{
    // The room host's lines would mix with the figures.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        (void)dup2(null, STDOUT_FILENO);
        close(null);
    }
    media_relay::MediaRelay relay;
    std::string error;
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        _exit(1);
    }
    signal_server::SignalServer server{signal_server::SignalServer::Options{}};
    signal_server::RoomHost host{&relay};
    if (!server.Start()) {
        std::fprintf(stderr, "server does not start\n");
        _exit(1);
    }
    server.SetRoomHost(&host);
    const std::string url = server.Url() + "\n";
    if (write(out, url.data(), url.size()) != static_cast<ssize_t>(url.size())) {
        _exit(1);
    }
    close(out);
    char byte = 0;
    while (read(in, &byte, 1) > 0) {
    }
    server.Stop();
    server.SetRoomHost(nullptr);
    relay.Stop();
    _exit(0);
}

std::mutex g_lock;
std::condition_variable g_changed;
size_t g_joined = 0;
size_t g_left = 0;
size_t g_failed = 0;

long OnNotify(uint32_t id, int32_t, int32_t, void *)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (id == RTC_NOTIFY_JOIN_ROOM_SUCCESS) {
        ++g_joined;
    } else if (id == RTC_NOTIFY_LEAVE_ROOM) {
        ++g_left;
    } else if (id == RTC_NOTIFY_JOIN_ROOM_FAILURE) {
        ++g_failed;
    }
    g_changed.notify_all();
    return 0;
}

bool WaitFor(size_t *counter, size_t count)
{
    std::unique_lock<std::mutex> guard(g_lock);
    return g_changed.wait_for(guard, std::chrono::seconds(20), [&] { return *counter >= count || g_failed != 0; }) &&
           g_failed == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200;
    if (cycles < 41) {
        std::fprintf(stderr, "usage: %s [CYCLES >= 41]\n", argv[0]);
        return 2;
    }
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) {
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(toParent[0]);
        close(toChild[1]);
        RunServer(toParent[1], toChild[0]);
    }
    close(toParent[1]);
    close(toChild[0]);
    std::string url;
    char c = 0;
    while (read(toParent[0], &c, 1) == 1 && c != '\n') {
        url += c;
    }
    close(toParent[0]);
    if (url.empty()) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    // The WAV device, reading silence and writing nowhere.
    setenv("DODADA_AUDIO_DEVICE", "wav", 1);

    Print("before init", ReadMemory());
    (void)VL_RTC_SetLogParam(0, nullptr);
    RtcInitConfig config{};
    config.domain = url.c_str();
    config.appId = "join-leave-memory";
    if (VL_RTC_InitWithConfig(&config, &OnNotify) != 0) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }
    const Memory afterInit = ReadMemory();
    Print("after init", afterInit);
    const std::map<std::string, long> filesAfterInit = MappedFiles();
    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
    if (handle == RTC_ROOM_HANDLE_NONE || VL_RTC_ConnectionBindRoomId(handle, "memory-room") != 0) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    Memory at40;
    Memory last;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= cycles; ++i) {
        RtcJoinRoomInfo join{};
        std::strncpy(join.roomId, "memory-room", sizeof(join.roomId) - 1);
        std::strncpy(join.userInfo.userId, "memory-user", sizeof(join.userInfo.userId) - 1);
        std::strncpy(join.userInfo.userName, "Memory", sizeof(join.userInfo.userName) - 1);
        std::strncpy(join.userInfo.authorization, "bench-token", sizeof(join.userInfo.authorization) - 1);
        join.mediaType = 2;
        if (VL_RTC_JoinRoom(handle, &join) != 0 || !WaitFor(&g_joined, static_cast<size_t>(i))) {
            std::fprintf(stderr, "join %ld failed\n", i);
            return 1;
        }
        if (VL_RTC_LeaveRoom(handle) != 0 || !WaitFor(&g_left, static_cast<size_t>(i))) {
            std::fprintf(stderr, "leave %ld failed\n", i);
            return 1;
        }
        last = ReadMemory();
        if (i == 40) {
            at40 = last;
        }
        if (i == 1 || i == 10 || i == 40 || i % 100 == 0 || i == cycles) {
            char when[32];
            std::snprintf(when, sizeof(when), "after cycle %ld", i);
            Print(when, last);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    VL_RTC_DestroyConnection(handle);
    if (VL_RTC_UnInit() != 0) {
        std::fprintf(stderr, "uninit failed\n");
        return 1;
    }
    const Memory afterUnInit = ReadMemory();
    Print("after uninit", afterUnInit);
    // The files mapped since init that are still mapped (libraries the
    // calls loaded), with what of them is resident.
    for (const auto &[path, kb] : MappedFiles()) {
        if (filesAfterInit.count(path) == 0) {
            std::printf("  still mapped since init: %s (%.1f MB resident)\n", path.c_str(), kb / 1024.0);
        }
    }
    close(toChild[1]);
    int status = 0;
    (void)waitpid(child, &status, 0);

    const double first40 = (at40.rssKb - afterInit.rssKb) / 1024.0;
    const double later = (last.rssKb - at40.rssKb) / 1024.0;
    std::printf("%ld cycles in %.1f s\n", cycles, seconds);
    std::printf("growth: first 40 cycles %.1f MB, cycles 41-%ld %.1f MB (ratio %.3f)\n", first40, cycles, later,
                first40 != 0 ? later / first40 : 0.0);
    std::printf("after uninit above after init: rss %.1f MB, anon %.1f MB\n",
                (afterUnInit.rssKb - afterInit.rssKb) / 1024.0, (afterUnInit.anonKb - afterInit.anonKb) / 1024.0);
    return 0;
}
