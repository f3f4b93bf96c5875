/* A host program that drives the library through its flat functions only:
 * it sets the log folder, starts the service with its own notify callback,
 * opens a connection, binds and joins a room, leaves it, closes the
 * connection and stops the service, printing each call's result and every
 * notify by name.
 *
 * Usage: dodadadirev-demo [--route-folder DIR] [--analytics-url URL]
 *                         [--linger MS] [--leave-when FILE] [--watch USER]
 *                         [--no-camera] [--no-remote-audio] [--volume-reports MS]
 *                         [--proxy HOST:PORT [--proxy-user USER]]
 *                         [--video-size WxH] [--share CLIP [--share-times FILE]
 *                         [--share-fps N]] [--watch-share USER] [--no-srtp]
 *                         [--report-memory] [log-folder
 *                          [server-url user-id stay-ms
 *                          [audio|audio-top3|video]]]
 * With --analytics-url the tracking records go to the analytics collector
 * at URL (scheme, host and port) unless the route service names one: it
 * sets the library's DODADA_KS_DEFAULT_URL setting for this process. The
 * collector's CA and the report key come from the analytics data folder
 * ($XDG_DATA_HOME/dodadadirev/ks/). With --linger the program waits MS
 * after it left the room before it stops the service: the statistics
 * thread stores (and reports) the leave's tracking records meanwhile,
 * where a stop right away discards what its queue still holds.
 * With --leave-when the program leaves the room before stay-ms is over once
 * FILE exists (a caller that decides when the call ends; stay-ms bounds the
 * wait).
 * With --route-folder the service finds its signalling server through the
 * route service (DIR holds "krs-user", the route service's work folder) and
 * the server-url argument is the server environment ("dev", ...) instead
 * of a URL; a join that fails while the server is still being looked up is
 * tried again, every 500 ms for at most 15 s.
 * With a signalling server URL ("ws://127.0.0.1:port") the join must
 * succeed: the program stays in the room for stay-ms, leaves, and expects
 * the leave notify. With "audio" it joins with audio only (an audio call:
 * the audio device is chosen through the engine's DODADA_AUDIO_* setting)
 * and subscribes to every remote user's audio as the user appears; with
 * "audio-top3" it hears the room's loudest three remote audio streams
 * without subscribing. Either way it prints each audio statistics report
 * of the remote users. With "video" it joins with audio and video: it
 * publishes its camera and microphone (the devices chosen through the
 * engines' DODADA_VIDEO_* and DODADA_AUDIO_* settings), subscribes to every
 * remote user's audio, and with --watch USER watches USER's main video
 * once USER is in the room: in a small window of its own (320x180, named
 * after USER) when DISPLAY names an X display it can open, the engine's
 * renderer drawing into it; off-screen otherwise (headless, the default).
 * With --share CLIP (a video call) it also shares its screen once it is in
 * the room: the pictures of the Y4M clip CLIP (4:2:0) go to the library's
 * auxiliary external capture at --share-fps N a second (1 to 30, 15 by
 * default; the share encodes for smoothness at that rate), and with
 * --share-times each pushed picture's time goes to FILE ("capture N NS",
 * the monotonic clock). With --watch-share USER it watches USER's screen
 * share once the share is available (off-screen).
 * --no-srtp switches the room's media encryption off before the join (its
 * offer asks for clear media). --report-memory prints the process's
 * resident memory and heap in use with each video statistics report
 * ("memory: rss N kB at T us, heap H kB", T on the monotonic clock).
 * It prints each video statistics report, local and remote. --no-camera keeps
 * its camera off (a user who only watches). --no-remote-audio keeps a video
 * call from subscribing to any remote user's audio (it hears nobody, so no
 * peer receives its audio reports). Its one layer is 640x360 at 30
 * frames/s unless --video-size gives 320x180 or 160x90 (the size the
 * signalling server asks for must be the same).
 * With --proxy the program hands the library a network proxy before it
 * starts the service (VL_RTC_SetNetProxy, switched on): the signalling
 * links go through that HTTP proxy, with Basic proxy authorisation as USER
 * and the password of the DODADA_DEMO_PROXY_PASSWORD environment variable
 * (kept off the command line), and the media go to the media server's
 * private address. A wss server's certificate is checked against the
 * system's trusted certificates (SSL_CERT_FILE names a test CA).
 * Without a server the library cannot reach one, so the join must end in
 * its failure notify.
 * With --volume-reports it asks for the volume reports every MS (100 to
 * 10000) and prints each one. After the service stopped it prints the
 * threads and the open descriptors left (as many as before it started).
 * Exit status 0 when every call gave the result the sequence expects and the
 * join's expected notify came within its wait; 1 otherwise; 2 for a bad
 * argument (named on standard error). --help prints the usage (DEMO_USAGE). */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "demo_share.h"
#include "dodada/rtc_x11_view.h"
#include "dodada/vl_rtc_api.h"

#define DEMO_ROOM_ID "demo-room"
#define DEMO_USER_ID "demo-user"
#define DEMO_JOIN_WAIT_MS 3000
#define DEMO_SERVER_WAIT_MS 10000
#define DEMO_ROUTE_JOIN_TRIES 30
#define DEMO_ROUTE_RETRY_MS 500
#define DEMO_WINDOW_WIDTH 320
#define DEMO_WINDOW_HEIGHT 180
#define DEMO_SHARE_SETTLE_MS 500

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed; /* waits on the monotonic clock */
static uint32_t g_joinOutcome; /* 0 until the join succeeded or failed */
static uint32_t g_left;        /* 1 once the leave notify came */
static const char *g_watchUser; /* the user whose video to watch, or NULL */
static uint32_t g_watchUserHere; /* 1 once that user is in the room */
static const char *g_watchShareUser; /* the user whose screen share to watch, or NULL */
static uint32_t g_shareAvailable;   /* 1 once that user's share is available */
static int g_reportMemory;          /* print the resident memory with each video report */
static uint32_t g_shareAsked;       /* 1 once the own share's start was asked for */
static uint32_t g_shareStarted;     /* 1 once the own share started, 2 when it failed */
static int g_failures;

static const char *NotifyName(uint32_t id)
{
#define DEMO_NAME(id) \
    case id:          \
        return #id;
    switch (id) {
        DEMO_NAME(RTC_NOTIFY_WARNING)
        DEMO_NAME(RTC_NOTIFY_ERROR)
        DEMO_NAME(RTC_NOTIFY_JOIN_ROOM_SUCCESS)
        DEMO_NAME(RTC_NOTIFY_LEAVE_ROOM)
        DEMO_NAME(RTC_NOTIFY_USER_JOINED)
        DEMO_NAME(RTC_NOTIFY_USER_OFFLINE)
        DEMO_NAME(RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED)
        DEMO_NAME(RTC_NOTIFY_CONN_STATE_CHANGE)
        DEMO_NAME(RTC_NOTIFY_DEVICE_CHANGE)
        DEMO_NAME(RTC_NOTIFY_AUDIO_VOLUME_CHANGE)
        DEMO_NAME(RTC_NOTIFY_LOG_UPLOAD_RESULT)
        DEMO_NAME(RTC_NOTIFY_LOG_UPLOAD_PROGRESS)
        DEMO_NAME(RTC_NOTIFY_AGREED_STREAM_AVAILABLE)
        DEMO_NAME(RTC_NOTIFY_USER_ROLE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY)
        DEMO_NAME(RTC_NOTIFY_MOBILE_ROUTE)
        DEMO_NAME(RTC_NOTIFY_VIDEO_STATS)
        DEMO_NAME(RTC_NOTIFY_JOIN_ROOM_FAILURE)
        DEMO_NAME(RTC_NOTIFY_AUDIO_STATS)
        DEMO_NAME(RTC_NOTIFY_SCREENSHARE_STARTED)
        DEMO_NAME(RTC_NOTIFY_SCREENSHARE_STOPED)
        DEMO_NAME(RTC_NOTIFY_SUBSTREAM_AVAILABLE)
        DEMO_NAME(RTC_NOTIFY_SUBSTREAM_STATS)
        DEMO_NAME(RTC_NOTIFY_SIGNATURE_EXPIRED)
        DEMO_NAME(RTC_NOTIFY_USERS_STATE_REPORT)
        DEMO_NAME(RTC_NOTIFY_CONNECT_OTHER_ROOM)
        DEMO_NAME(RTC_NOTIFY_DISCONNECT_OTHER_ROOM)
        DEMO_NAME(RTC_NOTIFY_USER_ROLE_CHANGED_WITH_ROOMID)
        DEMO_NAME(RTC_NOTIFY_REJOIN_ROOM_SUCCESS)
        DEMO_NAME(RTC_NOTIFY_USERS_VOLUME_REPORT)
        DEMO_NAME(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_VOICE_ACTIVATED_USERID_CHANGED)
        DEMO_NAME(RTC_NOTIFY_NETWORK_TEST_RESULT)
        DEMO_NAME(RTC_NOTIFY_NETWORK_TEST_QUALITY)
        DEMO_NAME(RTC_NOTIFY_HOWL_UP_FLAG)
        DEMO_NAME(RTC_NOTIFY_HOWL_DOWN_FLAG)
        DEMO_NAME(RTC_NOTIFY_NETWORK_QUALITY_NOTIFY)
        DEMO_NAME(RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT)
        DEMO_NAME(RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT)
        DEMO_NAME(RTC_NOTIFY_RENDER_SUCCESS)
        DEMO_NAME(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME)
        DEMO_NAME(RTC_NOTIFY_UPDATE_REMOTE_USER_NAME)
        DEMO_NAME(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE)
        DEMO_NAME(RTC_NOTIFY_FIRST_REMOTE_SUBSTREAM_DECODED)
        DEMO_NAME(RTC_NOTIFY_LOCAL_VOLUME_CHANGE)
        DEMO_NAME(RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED)
        DEMO_NAME(RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME)
        DEMO_NAME(RTC_NOTIFY_FIRST_LOCAL_VIDEO_FRAME)
        DEMO_NAME(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE)
        DEMO_NAME(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_AUDIO_CLIP_FINISHED)
        DEMO_NAME(RTC_NOTIFY_WATCH_RESULT)
        DEMO_NAME(RTC_NOTIFY_ON_STATS)
        DEMO_NAME(RTC_NOTIFY_CONNECTION_INTERRUPTED)
        DEMO_NAME(RTC_NOTIFY_CONNECTION_LOST)
        DEMO_NAME(RTC_NOTIFY_LOCAL_VIDEO_STATS)
        DEMO_NAME(RTC_NOTIFY_LOCAL_AUDIO_STATS)
        DEMO_NAME(RTC_NOTIFY_VIDEO_SIZE_CHANGED)
        DEMO_NAME(RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT)
        DEMO_NAME(RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT)
        DEMO_NAME(RTC_NOTIFY_SEISENDMSGSUCCESS)
        DEMO_NAME(RTC_NOTIFY_SEIRECVMSG)
        default:
            return "RTC_NOTIFY_<unnamed>";
    }
#undef DEMO_NAME
}

/* One line per remote user of an audio statistics report. */
static void PrintRemoteAudioStats(const RtcNotifyAudioStatsInfo *stats)
{
    uint32_t count = stats->remoteStats.counts;
    if (count > RTC_MAX_REMOTE_AUDIO_STATS) {
        count = RTC_MAX_REMOTE_AUDIO_STATS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const RtcRemoteAudioStatsInfo *r = &stats->remoteStats.statsInfo[i];
        printf("remote audio stats %.*s: bit rate %u, packet loss %u, delay %u, jitter %u, bytes %llu, "
               "sample rate %u, channels %u, level %u\n",
               (int)strnlen(r->userId, sizeof(r->userId)), r->userId, r->bitRate, r->packetLoss, r->delay, r->jitter,
               (unsigned long long)r->bytes, r->sampleRate, r->channels, r->recvVEL);
    }
}

/* One line per stream of a video statistics report: what the local user
 * sends and what it receives of each remote user. */
static void PrintVideoStats(const RtcNotifyVideoStatsInfo *stats)
{
    uint32_t local = stats->localStats.counts;
    if (local > RTC_MAX_LOCAL_VIDEO_STATS) {
        local = RTC_MAX_LOCAL_VIDEO_STATS;
    }
    for (uint32_t i = 0; i < local; ++i) {
        const RtcLocalVideoStatsInfo *l = &stats->localStats.statsInfo[i];
        printf("local video stats: %ux%u, frame rate %u, bit rate %u, send bit rate %u, estimate %u, "
               "packet loss %u, ssrc %u\n",
               l->width, l->height, l->sendFrameRate, l->bitRate, l->sendBitRate, l->estimateBitRate, l->packetLoss,
               l->ssrc);
    }
    uint32_t remote = stats->remoteStats.counts;
    if (remote > RTC_MAX_REMOTE_VIDEO_STATS) {
        remote = RTC_MAX_REMOTE_VIDEO_STATS;
    }
    for (uint32_t i = 0; i < remote; ++i) {
        const RtcRemoteVideoStatsInfo *r = &stats->remoteStats.statsInfo[i];
        printf("remote video stats %.*s: %ux%u, frame rate %u, bit rate %u, packet loss %u, delay %u, frozen %u ms\n",
               (int)strnlen(r->userId, sizeof(r->userId)), r->userId, r->width, r->height, r->frameRate, r->bitRate,
               r->packetLoss, r->delay, r->totalFrozenTime);
    }
}

/* The sanitizers' count of the heap bytes in use, where the program runs
 * under them (their allocator keeps freed blocks a while, so the resident
 * memory alone overstates what is held). */
extern size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

/* The resident memory (VmRSS of /proc/self/status) and the heap in use
 * (the allocator's count) with the monotonic time, for a caller that
 * follows them over a call. */
static void PrintMemory(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    unsigned long rssKb = 0;
    char line[128];
    while (status != NULL && fgets(line, (int)sizeof(line), status) != NULL) {
        if (sscanf(line, "VmRSS: %lu kB", &rssKb) == 1) {
            break;
        }
    }
    if (status != NULL) {
        fclose(status);
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const size_t heap = __sanitizer_get_current_allocated_bytes != NULL ? __sanitizer_get_current_allocated_bytes()
                                                                         : mallinfo2().uordblks;
    printf("memory: rss %lu kB at %llu us, heap %zu kB\n", rssKb,
           (unsigned long long)now.tv_sec * 1000000ULL + (unsigned long long)now.tv_nsec / 1000ULL, heap / 1024U);
}

/* One line per volume report: the total and each user's volume. */
static void PrintUsersVolume(const RtcNotifyUsersVolumeReportInfo *report)
{
    uint32_t count = report->userNumber;
    if (count > RTC_MAX_VOLUME_USERS) {
        count = RTC_MAX_VOLUME_USERS;
    }
    printf("users volume: total %u", report->totalVolume);
    for (uint32_t i = 0; i < count; ++i) {
        const RtcUserVolumeInfo *u = &report->userVolumeInfo[i];
        printf(", %.*s %u", (int)strnlen(u->userId, sizeof(u->userId)), u->userId, u->volume);
    }
    printf("\n");
}

/* Runs on the service's notify thread, one notify at a time. */
static long OnNotify(uint32_t notifyId, int32_t infoCode, int32_t handle, void *body)
{
    printf("notify %s (%u): info %d, connection %d", NotifyName(notifyId), notifyId, infoCode, handle);
    if ((notifyId == RTC_NOTIFY_ERROR || notifyId == RTC_NOTIFY_JOIN_ROOM_FAILURE) && body != NULL) {
        const RtcErrorCodeInfo *error = (const RtcErrorCodeInfo *)body;
        printf(": %u \"%.*s\"", error->code, (int)sizeof(error->msg), error->msg);
    }
    printf("\n");
    if (notifyId == RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE && body != NULL) {
        const RtcNotifyMediaConnStateChangeInfo *media = (const RtcNotifyMediaConnStateChangeInfo *)body;
        printf("media connection: state %u, reason %u \"%.*s\"\n", media->state, media->reason,
               (int)strnlen(media->desc, sizeof(media->desc)), media->desc);
    }
    if (notifyId == RTC_NOTIFY_AUDIO_STATS && body != NULL) {
        PrintRemoteAudioStats((const RtcNotifyAudioStatsInfo *)body);
    }
    if (notifyId == RTC_NOTIFY_VIDEO_STATS && body != NULL) {
        PrintVideoStats((const RtcNotifyVideoStatsInfo *)body);
        if (g_reportMemory) {
            PrintMemory();
        }
    }
    if (notifyId == RTC_NOTIFY_USERS_VOLUME_REPORT && body != NULL) {
        PrintUsersVolume((const RtcNotifyUsersVolumeReportInfo *)body);
    }
    if (notifyId == RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED && body != NULL) {
        const RtcNotifyFirstRemoteVideoDecodedInfo *first = (const RtcNotifyFirstRemoteVideoDecodedInfo *)body;
        printf("first remote video of %.*s: %ux%u after %u ms\n", (int)strnlen(first->userId, sizeof(first->userId)),
               first->userId, first->width, first->height, first->elapsed);
    }
    fflush(stdout);
    if (notifyId == RTC_NOTIFY_USER_JOINED && body != NULL && g_watchUser != NULL) {
        const RtcNotifyUserJoinedInfo *joined = (const RtcNotifyUserJoinedInfo *)body;
        if (strncmp(joined->userId, g_watchUser, sizeof(joined->userId)) == 0) {
            pthread_mutex_lock(&g_lock);
            g_watchUserHere = 1;
            pthread_cond_broadcast(&g_changed);
            pthread_mutex_unlock(&g_lock);
        }
    }
    if (notifyId == RTC_NOTIFY_SUBSTREAM_AVAILABLE && body != NULL) {
        const RtcNotifySubstreamAvailableInfo *share = (const RtcNotifySubstreamAvailableInfo *)body;
        printf("screen share of %.*s: %s\n", (int)strnlen(share->userId, sizeof(share->userId)), share->userId,
               share->available != 0 ? "available" : "ended");
        fflush(stdout);
        if (g_watchShareUser != NULL && share->available != 0 &&
            strncmp(share->userId, g_watchShareUser, sizeof(share->userId)) == 0) {
            pthread_mutex_lock(&g_lock);
            g_shareAvailable = 1;
            pthread_cond_broadcast(&g_changed);
            pthread_mutex_unlock(&g_lock);
        }
    }
    if (notifyId == RTC_NOTIFY_SCREENSHARE_STARTED || notifyId == RTC_NOTIFY_ERROR) {
        /* An error notify while the share's start waits is its failure. */
        pthread_mutex_lock(&g_lock);
        if (g_shareAsked != 0 && g_shareStarted == 0) {
            g_shareStarted = notifyId == RTC_NOTIFY_SCREENSHARE_STARTED ? 1U : 2U;
        }
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
    }
    if (notifyId == RTC_NOTIFY_JOIN_ROOM_SUCCESS || notifyId == RTC_NOTIFY_JOIN_ROOM_FAILURE) {
        pthread_mutex_lock(&g_lock);
        g_joinOutcome = notifyId;
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
    }
    if (notifyId == RTC_NOTIFY_LEAVE_ROOM) {
        pthread_mutex_lock(&g_lock);
        g_left = 1;
        pthread_cond_broadcast(&g_changed);
        pthread_mutex_unlock(&g_lock);
    }
    return 0;
}

/* Prints a call's result and counts it as a failure when it is not the
 * expected one. */
static void Report(const char *call, long long result, long long expected)
{
    printf("%-28s -> %lld%s\n", call, result, result == expected ? "" : "  (unexpected)");
    fflush(stdout);
    if (result != expected) {
        ++g_failures;
    }
}

static struct timespec Deadline(uint32_t waitMs)
{
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += (time_t)(waitMs / 1000U);
    deadline.tv_nsec += (long)(waitMs % 1000U) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

/* Waits until *flag is not 0 (bounded by waitMs); its value. */
static uint32_t WaitFlag(const uint32_t *flag, uint32_t waitMs)
{
    const struct timespec deadline = Deadline(waitMs);
    pthread_mutex_lock(&g_lock);
    while (*flag == 0) {
        if (pthread_cond_timedwait(&g_changed, &g_lock, &deadline) != 0) {
            break;
        }
    }
    const uint32_t value = *flag;
    pthread_mutex_unlock(&g_lock);
    return value;
}

static uint32_t WaitJoinOutcome(uint32_t waitMs)
{
    return WaitFlag(&g_joinOutcome, waitMs);
}

/* Waits for the leave notify; 1 when it came. */
static uint32_t WaitLeft(uint32_t waitMs)
{
    return WaitFlag(&g_left, waitMs);
}

/* Waits until the user to watch is in the room; 1 when it is. */
static uint32_t WaitWatchUser(uint32_t waitMs)
{
    return WaitFlag(&g_watchUserHere, waitMs);
}

static uint64_t NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000U + (uint64_t)now.tv_nsec / 1000000U;
}

/* Stays in the room: sleeps the whole time (the notifies keep coming on
 * the notify thread). */
static void Stay(uint32_t ms)
{
    struct timespec rest;
    rest.tv_sec = (time_t)(ms / 1000U);
    rest.tv_nsec = (long)(ms % 1000U) * 1000000L;
    while (nanosleep(&rest, &rest) != 0) {
    }
}

/* Stays ms, or less once leaveFile (when given) exists. */
#define DEMO_LEAVE_POLL_MS 20U
static void StayUnless(uint32_t ms, const char *leaveFile)
{
    if (leaveFile == NULL) {
        Stay(ms);
        return;
    }
    const uint64_t until = NowMs() + ms;
    for (uint64_t now = NowMs(); now < until; now = NowMs()) {
        if (access(leaveFile, F_OK) == 0) {
            printf("leave file found: leaving\n");
            fflush(stdout);
            return;
        }
        Stay(until - now < DEMO_LEAVE_POLL_MS ? (uint32_t)(until - now) : DEMO_LEAVE_POLL_MS);
    }
}

/* Entries of a folder of /proc/self, the listing's own descriptor left
 * out; -1 when it cannot be listed. */
static int EntryCount(const char *folder)
{
    DIR *dir = opendir(folder);
    if (dir == NULL) {
        return -1;
    }
    const int own = dirfd(dir);
    int count = 0;
    const struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != own) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

/* Threads of this process now (the entries of /proc/self/task). */
static int ThreadCount(void)
{
    return EntryCount("/proc/self/task");
}

/* Threads left once the library's have ended. A joined thread can still be
 * listed for a moment while the kernel finishes its exit (on a loaded
 * machine, seen once beside two busy neighbours on the same cores), so the
 * count is read again for up to DEMO_THREADS_END_MS; a thread the library
 * left running stays listed, and its name is printed. */
#define DEMO_THREADS_END_MS 2000U
#define DEMO_THREADS_POLL_MS 10U
static int ThreadsLeft(void)
{
    int threads = ThreadCount();
    for (uint32_t waited = 0; threads > 1 && waited < DEMO_THREADS_END_MS; waited += DEMO_THREADS_POLL_MS) {
        Stay(DEMO_THREADS_POLL_MS);
        threads = ThreadCount();
    }
    if (threads > 1) {
        DIR *dir = opendir("/proc/self/task");
        const struct dirent *entry;
        while (dir != NULL && (entry = readdir(dir)) != NULL) {
            if (entry->d_name[0] == '.' || atoi(entry->d_name) == (int)getpid()) {
                continue;
            }
            /* Room for the longest entry name readdir gives. */
            char path[sizeof("/proc/self/task//comm") + sizeof(entry->d_name)];
            char name[32] = "?";
            (void)snprintf(path, sizeof(path), "/proc/self/task/%s/comm", entry->d_name);
            FILE *comm = fopen(path, "r");
            if (comm != NULL) {
                if (fgets(name, (int)sizeof(name), comm) != NULL) {
                    name[strcspn(name, "\n")] = '\0';
                }
                fclose(comm);
            }
            printf("thread still running: %s (%s)\n", entry->d_name, name);
        }
        if (dir != NULL) {
            closedir(dir);
        }
    }
    return threads;
}

/* Open descriptors of this process now (the entries of /proc/self/fd). */
static int DescriptorCount(void)
{
    return EntryCount("/proc/self/fd");
}

/* The stream type of a 16:9 layer size the demo sends, or -1. */
static int VideoStreamType(unsigned width, unsigned height)
{
    if (width == 640 && height == 360) {
        return 2;
    }
    if (width == 320 && height == 180) {
        return 1;
    }
    return width == 160 && height == 90 ? 0 : -1;
}

/* The window the watched video is shown in, while it is open. */
static Display *g_display;
static Window g_window;
static RtcX11View g_windowView;

/* Keeps Mesa's software driver loaded until the process ends. The library
 * ends its EGL display for the window when the view goes, and Mesa then
 * unloads the driver, whose start-up blocks are left in no module the
 * leak checker of a sanitized build can name; held here they stay
 * reachable, as in a program that keeps drawing. Nothing happens where no
 * such driver is installed. */
static void HoldGlDriver(void)
{
    static const char *const dirs[] = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                                       "/usr/lib64/dri", "/usr/lib/dri"};
    for (size_t i = 0; i < sizeof(dirs) / sizeof(dirs[0]); ++i) {
        char path[128];
        snprintf(path, sizeof(path), "%s/swrast_dri.so", dirs[i]);
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE) != NULL) {
            return;
        }
    }
}

/* Opens a small window for the watched user's video on $DISPLAY: the view
 * to watch in, or NULL when DISPLAY is unset or its display cannot be
 * opened (the video is then drawn off-screen). */
static void *OpenWatchWindow(const char *user)
{
    const char *name = getenv("DISPLAY");
    if (name == NULL || name[0] == '\0') {
        return NULL;
    }
    g_display = XOpenDisplay(NULL);
    if (g_display == NULL) {
        printf("cannot open the display %s: watching off-screen\n", name);
        return NULL;
    }
    const int screen = DefaultScreen(g_display);
    g_window = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 0, 0, DEMO_WINDOW_WIDTH,
                                   DEMO_WINDOW_HEIGHT, 0, BlackPixel(g_display, screen), BlackPixel(g_display, screen));
    char title[160];
    snprintf(title, sizeof(title), "dodadadirev-demo: %s", user);
    XStoreName(g_display, g_window, title);
    XMapWindow(g_display, g_window);
    XSync(g_display, False);
    memset(&g_windowView, 0, sizeof(g_windowView));
    g_windowView.kind = RTC_VIEW_KIND_X11;
    g_windowView.display = NULL; /* $DISPLAY, the one opened here */
    g_windowView.window = (uint64_t)g_window;
    HoldGlDriver();
    printf("watching in window 0x%lx on %s\n", (unsigned long)g_window, name);
    return &g_windowView;
}

/* Once the view is unbound (the room left). */
static void CloseWatchWindow(void)
{
    if (g_display == NULL) {
        return;
    }
    XDestroyWindow(g_display, g_window);
    XCloseDisplay(g_display);
    g_display = NULL;
}

static void CopyText(char *dest, size_t size, const char *text)
{
    snprintf(dest, size, "%s", text);
}

/* Hands the library the network proxy HOST:PORT (switched on, for the
 * signalling links and the media), with USER and the password of the
 * environment when a user is given. 0, or 1 when refused. */
static int SetProxy(const char *hostPort, const char *user)
{
    RtcNetProxyConfig config;
    memset(&config, 0, sizeof(config));
    const char *colon = strrchr(hostPort, ':');
    if (colon == NULL || colon == hostPort || (size_t)(colon - hostPort) >= sizeof(config.addr)) {
        printf("--proxy takes HOST:PORT\n");
        return 1;
    }
    memcpy(config.addr, hostPort, (size_t)(colon - hostPort));
    config.port = (uint32_t)strtoul(colon + 1, NULL, 10);
    config.type = 1;
    if (user != NULL) {
        const char *password = getenv("DODADA_DEMO_PROXY_PASSWORD");
        CopyText(config.name, sizeof(config.name), user);
        CopyText(config.pwd, sizeof(config.pwd), password != NULL ? password : "");
    }
    const uint32_t result = VL_RTC_SetNetProxy(1, &config);
    memset(&config, 0, sizeof(config));
    Report("VL_RTC_SetNetProxy", result, 0);
    return result == 0 ? 0 : 1;
}

/* The usage (--help); %s is the program. */
#define DEMO_USAGE \
    "usage: %s [OPTION]... [log-folder [server-url user-id stay-ms [mode]]]\n" \
    "Drives the library through its flat functions: starts the service, joins the room\n" \
    "\"demo-room\", leaves it and stops, printing each call's result and each notify.\n" \
    "Without a server-url the join is meant to fail (no server to reach): the failure\n" \
    "notify is the expected outcome. With a server-url (a signalling server, such as\n" \
    "dodadadirev-signal-server's \"listening on ws://127.0.0.1:PORT\") the join must\n" \
    "succeed; the demo stays stay-ms ms as user-id, then leaves.\n" \
    "  log-folder           the library's log folder (/tmp/dodadadirev-demo-logs)\n" \
    "  mode                 audio, audio-top3 (the loudest three) or video (audio and video)\n" \
    "  --no-camera          with video: keep the camera off (only watch)\n" \
    "  --no-remote-audio    with video: subscribe to no remote user's audio\n" \
    "  --watch USER         with video: watch USER's video (a window when DISPLAY is set)\n" \
    "  --video-size WxH     the layer sent: 640x360 (default), 320x180 or 160x90\n" \
    "  --volume-reports MS  print the volume reports every MS ms (100 to 10000)\n" \
    "  --linger MS          wait MS ms after the leave before stopping the service\n" \
    "  --leave-when FILE    leave before stay-ms is over once FILE exists\n" \
    "  --route-folder DIR   find the server through the route service (DIR holds krs-user;\n" \
    "                       server-url is then the environment, such as dev)\n" \
    "  --analytics-url URL  send the tracking records to the collector at URL\n" \
    "  --proxy HOST:PORT    reach the servers through an HTTP proxy\n" \
    "  --video-transport T  the video transport asked for: vrtp (the RTP stack, default)\n" \
    "                       or netate (the network adaptation)\n" \
    "  --proxy-user USER    the proxy's user (password from DODADA_DEMO_PROXY_PASSWORD)\n" \
    "  --share CLIP         share the pictures of the Y4M clip CLIP as the screen (video mode)\n" \
    "  --share-times FILE   write each shared picture's time to FILE\n" \
    "  --share-fps N        shared pictures a second (1 to 30, default 15)\n" \
    "  --watch-share USER   watch USER's screen share once it is available\n" \
    "  --no-srtp            switch the room's media encryption off (clear media)\n" \
    "  --report-memory      print the resident memory with each video statistics report\n" \
    "  --help               print this text and exit\n" \
    "Exit status 0 when every call gave the expected result, 1 otherwise, 2 for a bad\n" \
    "argument.\n"

/* The longest --linger and stay-ms (one day, in ms). */
#define DEMO_MAX_WAIT_MS 86400000U

/* 1 for the options that take a value. */
static int OptionTakesValue(const char *option)
{
    static const char *const withValue[] = {"--route-folder", "--analytics-url", "--linger", "--leave-when",
                                            "--proxy",        "--proxy-user",    "--volume-reports",
                                            "--watch",        "--video-size",    "--video-transport",
                                            "--share",        "--share-times",   "--share-fps",
                                            "--watch-share"};
    for (size_t i = 0; i < sizeof(withValue) / sizeof(withValue[0]); i++) {
        if (strcmp(option, withValue[i]) == 0) {
            return 1;
        }
    }
    return 0;
}

/* A whole decimal number from min to max (digits only) into *out; 1 when
 * it is one. */
static int ParseWhole(const char *text, uint32_t min, uint32_t max, uint32_t *out)
{
    if (text[0] < '0' || text[0] > '9') {
        return 0;
    }
    char *end = NULL;
    errno = 0;
    const unsigned long long value = strtoull(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value < min || value > max) {
        return 0;
    }
    *out = (uint32_t)value;
    return 1;
}

/* Names the bad argument on standard error; exit status 2. */
__attribute__((format(printf, 2, 3))) static int BadArgument(const char *program, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", program);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, " (--help lists the options)\n");
    return 2;
}

int main(int argc, char **argv)
{
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_changed, &condAttr);
    pthread_condattr_destroy(&condAttr);

    const char *routeFolder = NULL;
    uint32_t lingerMs = 0;
    const char *leaveFile = NULL;
    uint32_t volumeReportMs = 0;
    int noCamera = 0;
    int noRemoteAudio = 0;
    int noSrtp = 0;
    unsigned videoWidth = 640;
    unsigned videoHeight = 360;
    const char *proxy = NULL;
    const char *proxyUser = NULL;
    const char *videoTransport = NULL;
    const char *shareClip = NULL;
    const char *shareTimes = NULL;
    uint32_t shareFps = 15;
    const char *program = argv[0];
    while (argc > 1 && strncmp(argv[1], "-", 1) == 0) {
        const char *option = argv[1];
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
            printf(DEMO_USAGE, program);
            return 0;
        }
        if (strcmp(option, "--") == 0) {
            argv += 1;
            argc -= 1;
            break;
        }
        if (strcmp(option, "--no-camera") == 0 || strcmp(option, "--no-srtp") == 0 ||
            strcmp(option, "--report-memory") == 0 || strcmp(option, "--no-remote-audio") == 0) {
            /* A switch without a value. */
            if (strcmp(option, "--no-camera") == 0) {
                noCamera = 1;
            } else if (strcmp(option, "--no-remote-audio") == 0) {
                noRemoteAudio = 1;
            } else if (strcmp(option, "--no-srtp") == 0) {
                noSrtp = 1;
            } else {
                g_reportMemory = 1;
            }
            argv += 1;
            argc -= 1;
            continue;
        }
        if (!OptionTakesValue(option)) {
            return BadArgument(program, "unknown option %s", option);
        }
        if (argc < 3) {
            return BadArgument(program, "%s needs a value", option);
        }
        const char *value = argv[2];
        if (strcmp(option, "--route-folder") == 0) {
            routeFolder = value;
        } else if (strcmp(option, "--analytics-url") == 0) {
            /* Before the service starts: it reads the setting when it
             * builds its analytics instance. */
            if (setenv("DODADA_KS_DEFAULT_URL", value, 1) != 0) {
                printf("cannot set the analytics URL\n");
                return 1;
            }
        } else if (strcmp(option, "--linger") == 0) {
            if (!ParseWhole(value, 0, DEMO_MAX_WAIT_MS, &lingerMs)) {
                return BadArgument(program, "--linger %s: not a whole number of ms (0 to %u)", value,
                                   DEMO_MAX_WAIT_MS);
            }
        } else if (strcmp(option, "--leave-when") == 0) {
            leaveFile = value;
        } else if (strcmp(option, "--proxy") == 0) {
            proxy = value;
        } else if (strcmp(option, "--proxy-user") == 0) {
            proxyUser = value;
        } else if (strcmp(option, "--volume-reports") == 0) {
            if (!ParseWhole(value, 100, 10000, &volumeReportMs)) {
                return BadArgument(program, "--volume-reports %s: not a whole number of ms (100 to 10000)", value);
            }
        } else if (strcmp(option, "--watch") == 0) {
            g_watchUser = value;
        } else if (strcmp(option, "--share") == 0) {
            shareClip = value;
        } else if (strcmp(option, "--share-times") == 0) {
            shareTimes = value;
        } else if (strcmp(option, "--share-fps") == 0) {
            if (!ParseWhole(value, 1, 30, &shareFps)) {
                return BadArgument(program, "--share-fps %s: not a whole number from 1 to 30", value);
            }
        } else if (strcmp(option, "--watch-share") == 0) {
            g_watchShareUser = value;
        } else if (strcmp(option, "--video-transport") == 0) {
            if (strcmp(value, "vrtp") != 0 && strcmp(value, "netate") != 0) {
                return BadArgument(program, "--video-transport %s: takes vrtp or netate", value);
            }
            videoTransport = value;
        } else {
            /* --video-size */
            uint32_t width = 0;
            uint32_t height = 0;
            const char *x = strchr(value, 'x');
            char side[16];
            if (x == NULL || (size_t)(x - value) >= sizeof(side)) {
                return BadArgument(program, "--video-size %s: takes 640x360, 320x180 or 160x90", value);
            }
            memcpy(side, value, (size_t)(x - value));
            side[x - value] = '\0';
            if (!ParseWhole(side, 1, 4096, &width) || !ParseWhole(x + 1, 1, 4096, &height) ||
                VideoStreamType(width, height) < 0) {
                return BadArgument(program, "--video-size %s: takes 640x360, 320x180 or 160x90", value);
            }
            videoWidth = width;
            videoHeight = height;
        }
        argv += 2;
        argc -= 2;
    }
    /* None, the log folder alone, or the log folder with the server's
     * four or five. */
    if (argc == 3 || argc == 4 || argc > 6) {
        return BadArgument(program, "%d arguments after the options: takes log-folder [server-url user-id stay-ms [mode]]",
                           argc - 1);
    }
    if (argc > 4) {
        uint32_t stay = 0;
        if (!ParseWhole(argv[4], 0, DEMO_MAX_WAIT_MS, &stay)) {
            return BadArgument(program, "stay-ms %s: not a whole number of ms (0 to %u)", argv[4], DEMO_MAX_WAIT_MS);
        }
        if (argc > 5 && strcmp(argv[5], "audio") != 0 && strcmp(argv[5], "audio-top3") != 0 &&
            strcmp(argv[5], "video") != 0) {
            return BadArgument(program, "mode %s: takes audio, audio-top3 or video", argv[5]);
        }
    }

    if (shareTimes != NULL && shareClip == NULL) {
        return BadArgument(program, "--share-times needs --share");
    }

    printf("library version %s\n", VL_RTC_GetVersion());

    RtcLogParam logParam;
    memset(&logParam, 0, sizeof(logParam));
    logParam.level = 2;
    CopyText(logParam.path, sizeof(logParam.path), argc > 1 ? argv[1] : "/tmp/dodadadirev-demo-logs");
    Report("VL_RTC_SetLogParam", VL_RTC_SetLogParam(1, &logParam), 0);

    /* With a server: its URL, the user, and the time to stay in the room. */
    const char *serverUrl = argc > 4 ? argv[2] : NULL;
    const char *userId = serverUrl != NULL ? argv[3] : DEMO_USER_ID;
    const uint32_t stayMs = serverUrl != NULL ? (uint32_t)strtoul(argv[4], NULL, 10) : 0U;
    const int topThree = serverUrl != NULL && argc > 5 && strcmp(argv[5], "audio-top3") == 0;
    const int audioOnly = topThree || (serverUrl != NULL && argc > 5 && strcmp(argv[5], "audio") == 0);
    const int videoCall = serverUrl != NULL && argc > 5 && strcmp(argv[5], "video") == 0;
    const int sharing = videoCall && shareClip != NULL;

    /* Every descriptor the library opens is closed by VL_RTC_UnInit. */
    const int descriptorsBefore = DescriptorCount();
    /* The clip and its times file are open from here to the end. */
    if (shareClip != NULL && (!sharing || DemoShareOpen(shareClip, shareTimes) != 0)) {
        printf("the screen share needs a video call and a clip it can read\n");
        return 1;
    }
    if (proxy != NULL && SetProxy(proxy, proxyUser) != 0) {
        return 1;
    }

    RtcInitConfig config;
    memset(&config, 0, sizeof(config));
    config.domain = serverUrl != NULL ? serverUrl : "demo.example.invalid";
    config.appId = "dodadadirev-demo";
    config.cachePath = routeFolder;
    const uint32_t init = VL_RTC_InitWithConfig(&config, OnNotify);
    Report("VL_RTC_InitWithConfig", init, 0);
    if (init != 0) {
        printf("the service did not start\n");
        return 1;
    }
    printf("device id %s\n", VL_RTC_GetDeviceId());
    if (videoTransport != NULL) {
        /* Applied by the room at the server's NOTIFY_CONFIG, before the
         * join's streams open. */
        char parameters[64];
        snprintf(parameters, sizeof(parameters), "{\"video.transport\": \"%s\"}", videoTransport);
        Report("VL_RTC_SetParameters", VL_RTC_SetParameters(parameters), 0);
    }
    if (volumeReportMs > 0) {
        /* The room's loudest speakers (off unless asked). */
        Report("VL_RTC_SetVolumeNotifyInterval", VL_RTC_SetVolumeNotifyInterval((int32_t)volumeReportMs), 0);
    }

    const RtcRoomHandle handle = VL_RTC_CreateConnection(NULL, NULL);
    printf("%-28s -> %d\n", "VL_RTC_CreateConnection", handle);
    if (handle == RTC_ROOM_HANDLE_NONE) {
        ++g_failures;
    } else {
        Report("VL_RTC_ConnectionBindRoomId", VL_RTC_ConnectionBindRoomId(handle, DEMO_ROOM_ID), 0);
        if (noSrtp) {
            Report("VL_RTC_EnableSrtp(0)", VL_RTC_EnableSrtp(handle, 0), 0);
        }

        static RtcJoinRoomInfo join; /* 3512 bytes: not on the stack */
        memset(&join, 0, sizeof(join));
        CopyText(join.roomId, sizeof(join.roomId), DEMO_ROOM_ID);
        CopyText(join.userInfo.userId, sizeof(join.userInfo.userId), userId);
        CopyText(join.userInfo.userName, sizeof(join.userInfo.userName), "Demo");
        join.userInfo.ctime = (uint64_t)time(NULL) + 3600U;
        join.mediaType = audioOnly ? 0U : 1U; /* 0 audio only, 1 with video */
        /* Scenario 0 subscribes remote audio user by user (here every user
         * as it appears); any other hears the loudest three. */
        join.userInfo.scenario = topThree ? 1 : 0;
        join.autoSubscribeAudio = (audioOnly && !topThree) || (videoCall && !noRemoteAudio) ? 1U : 0U;
        if (videoCall && !noCamera) {
            /* The one layer this client sends at 30 frames/s (the size the
             * signalling server asks every publisher for). */
            RtcVideoEncParam layer;
            memset(&layer, 0, sizeof(layer));
            layer.streamType = (uint32_t)VideoStreamType(videoWidth, videoHeight);
            layer.width = (int32_t)videoWidth;
            layer.height = (int32_t)videoHeight;
            layer.frameRate = 30;
            layer.minFrameRate = 15;
            layer.bitrate = 1200;
            layer.minBitrate = 200;
            Report("VL_RTC_SetVideoEncParam", VL_RTC_SetVideoEncParam(1200, &layer, 1), 0);
        }
        if (sharing) {
            /* The share's pictures come from this program; encoded for
             * smoothness (the clip's motion at the rate pushed) instead of
             * a few sharp pictures a second. The encoder lowers the share's
             * frame rate with its bit rate below this most: 200 kbit/s is
             * about what a receiver grants a share before it has measured
             * the path (300 less its protection), so the share keeps the
             * rate pushed from the start. */
            RtcSubStreamEncParam share;
            memset(&share, 0, sizeof(share));
            share.frameRate = shareFps;
            share.bitrate = 200;
            Report("VL_RTC_SetAuxExternalVideoCapture", VL_RTC_SetAuxExternalVideoCapture(1, 0), 0);
            Report("VL_RTC_SetAuxiliaryVideoEncodeSmooth", VL_RTC_SetAuxiliaryVideoEncodeSmooth(1), 0);
            Report("VL_RTC_SetSubStreamEncParam", VL_RTC_SetSubStreamEncParam(&share), 0);
        }
        if (audioOnly || noCamera) {
            /* An audio-only client keeps its camera off: the service turns
             * local video on for every join unless told otherwise. */
            printf("%-28s -> %u\n", "VL_RTC_EnableLocalVideo(0)", VL_RTC_EnableLocalVideo(0));
        }
        if (serverUrl == NULL) {
            printf("no server-url: this join is meant to fail (the library has no server to reach), so its "
                   "failure notify and the library's failure log line below are the expected outcome\n");
        }
        Report("VL_RTC_JoinRoom", VL_RTC_JoinRoom(handle, &join), 0);
        uint32_t outcome = WaitJoinOutcome(serverUrl != NULL ? DEMO_SERVER_WAIT_MS : DEMO_JOIN_WAIT_MS);
        for (int tries = 1; routeFolder != NULL && outcome == RTC_NOTIFY_JOIN_ROOM_FAILURE &&
                            tries < DEMO_ROUTE_JOIN_TRIES;
             tries++) {
            printf("the signalling server is not found yet: joining again\n");
            Stay(DEMO_ROUTE_RETRY_MS);
            pthread_mutex_lock(&g_lock);
            g_joinOutcome = 0;
            pthread_mutex_unlock(&g_lock);
            Report("VL_RTC_JoinRoom", VL_RTC_JoinRoom(handle, &join), 0);
            outcome = WaitJoinOutcome(DEMO_SERVER_WAIT_MS);
        }
        printf("join outcome: %s\n", outcome == 0 ? "no notify yet" : NotifyName(outcome));
        if (serverUrl == NULL) {
            Report("join refused without a server", outcome == RTC_NOTIFY_JOIN_ROOM_FAILURE, 1);
            if (outcome == RTC_NOTIFY_JOIN_ROOM_FAILURE) {
                printf("the join failed, as intended without a server\n");
            }
        } else {
            Report("join succeeded", outcome == RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1);
            if (outcome == RTC_NOTIFY_JOIN_ROOM_SUCCESS) {
                printf("staying in the room for %u ms\n", stayMs);
                fflush(stdout);
                const uint64_t joinedMs = NowMs();
                if (videoCall && g_watchUser != NULL) {
                    /* The watch goes out once the user is known: from the
                     * join answer, or when the user arrives later. */
                    static int viewTarget; /* the renderer draws off-screen for this view */
                    if (WaitWatchUser(stayMs) == 1) {
                        void *window = OpenWatchWindow(g_watchUser);
                        RtcRemoteViewInfo view;
                        memset(&view, 0, sizeof(view));
                        view.view = window != NULL ? window : &viewTarget;
                        view.streamType = 0;
                        CopyText(view.userId, sizeof(view.userId), g_watchUser);
                        Report("VL_RTC_StartRemoteStreamView", VL_RTC_StartRemoteStreamView(handle, &view), 0);
                    } else {
                        Report("the user to watch came", 0, 1);
                    }
                }
                if (sharing) {
                    pthread_mutex_lock(&g_lock);
                    g_shareAsked = 1;
                    pthread_mutex_unlock(&g_lock);
                    /* The shared "screen" is the clip's size: the share
                     * is encoded at it instead of at 1280x720. */
                    static RtcScreenShareTarget target; /* 552 bytes: not on the stack */
                    memset(&target, 0, sizeof(target));
                    uint32_t width = 0;
                    uint32_t height = 0;
                    DemoShareSize(&width, &height);
                    target.rect.right = (int32_t)width;
                    target.rect.bottom = (int32_t)height;
                    Report("VL_RTC_SelectScreenShareTarget", VL_RTC_SelectScreenShareTarget(&target), 0);
                    Report("VL_RTC_StartScreenShare", VL_RTC_StartScreenShare(), 0);
                    const uint32_t started = WaitFlag(&g_shareStarted, DEMO_SERVER_WAIT_MS);
                    Report("the screen share started", started == 1, 1);
                    if (started == 1) {
                        /* The library opens the share's capture on its media
                         * thread after the start notify: a picture pushed
                         * before that is refused (with an error line). */
                        Stay(DEMO_SHARE_SETTLE_MS);
                        Report("the share's pictures flow", DemoShareStart(shareFps), 0);
                    }
                }
                if (videoCall && g_watchShareUser != NULL) {
                    static int shareTarget; /* the renderer draws off-screen for this view */
                    const uint64_t waited = NowMs() - joinedMs;
                    if (WaitFlag(&g_shareAvailable, waited < stayMs ? stayMs - (uint32_t)waited : 0U) == 1) {
                        RtcRemoteViewInfo view;
                        memset(&view, 0, sizeof(view));
                        view.view = &shareTarget;
                        CopyText(view.userId, sizeof(view.userId), g_watchShareUser);
                        Report("VL_RTC_StartRemoteAuxiliaryStreamView",
                               VL_RTC_StartRemoteAuxiliaryStreamView(handle, &view), 0);
                    } else {
                        Report("the screen share to watch came", 0, 1);
                    }
                }
                const uint64_t spent = NowMs() - joinedMs;
                StayUnless(spent < stayMs ? stayMs - (uint32_t)spent : 0U, leaveFile);
                if (sharing) {
                    printf("shared pictures the library took: %llu\n", (unsigned long long)DemoShareStop());
                    Report("VL_RTC_StopScreenShare", VL_RTC_StopScreenShare(), 0);
                }
            }
        }

        Report("VL_RTC_LeaveRoom", VL_RTC_LeaveRoom(handle), 0);
        if (serverUrl != NULL && outcome == RTC_NOTIFY_JOIN_ROOM_SUCCESS) {
            Report("left the room", WaitLeft(DEMO_SERVER_WAIT_MS), 1);
        }
        if (lingerMs > 0) {
            printf("lingering for %u ms\n", lingerMs);
            fflush(stdout);
            Stay(lingerMs);
        }
        VL_RTC_DestroyConnection(handle);
        printf("%-28s -> (no result)\n", "VL_RTC_DestroyConnection");
    }

    (void)DemoShareStop(); /* closes the clip when the share never started */
    Report("VL_RTC_UnInit", VL_RTC_UnInit(), 0);
    CloseWatchWindow();
    /* Every thread of the library ends with the service: only this one is
     * left (a call checks it). */
    const int threads = ThreadsLeft();
    printf("threads left after the service stopped: %d\n", threads);
    if (audioOnly || videoCall) {
        Report("only the main thread left", threads == 1, 1);
    }
    const int descriptorsAfter = DescriptorCount();
    printf("descriptors open: %d before the service started, %d after it stopped\n", descriptorsBefore,
           descriptorsAfter);
    Report("as many descriptors open as before", descriptorsAfter == descriptorsBefore, 1);
    printf("%s\n", g_failures == 0 ? "demo finished" : "demo finished with unexpected results");
    return g_failures == 0 ? 0 : 1;
}
