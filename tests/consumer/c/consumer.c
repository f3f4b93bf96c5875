/* An application built outside the project against an installed
 * DODADAdirev, with `pkg-config --cflags --libs dodadadirev`: it starts the
 * service, checks the library's version, joins a room on the signalling
 * server, leaves it and stops the service, through the flat functions.
 *
 * Usage: consumer-c SERVER-URL ROOM VERSION LOG-FOLDER
 * VERSION is the package's version (pkg-config --modversion); the library's
 * version text must start with it. Exit status 0 when every step gave its
 * expected result and the join and leave notifies came within their waits. */
#define _POSIX_C_SOURCE 200809L /* the monotonic clock for condition waits */

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dodada/vl_rtc_api.h>

#define CONSUMER_WAIT_MS 15000U

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_changed; /* waits on the monotonic clock */
static uint32_t g_joinOutcome;   /* 0 until the join succeeded or failed */
static uint32_t g_left;          /* 1 once the leave notify came */

static long OnNotify(uint32_t notifyId, int32_t infoCode, int32_t handle, void *body)
{
    (void)body;
    pthread_mutex_lock(&g_lock);
    if (notifyId == RTC_NOTIFY_JOIN_ROOM_SUCCESS || notifyId == RTC_NOTIFY_JOIN_ROOM_FAILURE) {
        printf("join notify %u: info %d, connection %d\n", notifyId, infoCode, handle);
        g_joinOutcome = notifyId;
    } else if (notifyId == RTC_NOTIFY_LEAVE_ROOM) {
        printf("leave notify: info %d, connection %d\n", infoCode, handle);
        g_left = 1;
    }
    fflush(stdout);
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
    return 0;
}

/* Waits until *flag is not 0 or CONSUMER_WAIT_MS have passed; its value. */
static uint32_t WaitFor(const uint32_t *flag)
{
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += CONSUMER_WAIT_MS / 1000U;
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

static int g_failures;

static void Expect(const char *step, long long result, long long expected)
{
    printf("%-32s -> %lld%s\n", step, result, result == expected ? "" : "  (unexpected)");
    fflush(stdout);
    if (result != expected) {
        ++g_failures;
    }
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s SERVER-URL ROOM VERSION LOG-FOLDER\n", argv[0]);
        return 2;
    }
    const char *serverUrl = argv[1];
    const char *room = argv[2];
    const char *version = argv[3];

    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_changed, &attr);
    pthread_condattr_destroy(&attr);

    const char *libraryVersion = VL_RTC_GetVersion();
    printf("library version %s, package version %s\n", libraryVersion != NULL ? libraryVersion : "(none)", version);
    Expect("version matches the package", libraryVersion != NULL &&
                                              strncmp(libraryVersion, version, strlen(version)) == 0 &&
                                              (libraryVersion[strlen(version)] == '\0' ||
                                               libraryVersion[strlen(version)] == '.'),
           1);

    RtcLogParam logParam;
    memset(&logParam, 0, sizeof(logParam));
    logParam.level = 2;
    snprintf(logParam.path, sizeof(logParam.path), "%s", argv[4]);
    Expect("VL_RTC_SetLogParam", VL_RTC_SetLogParam(1, &logParam), 0);

    RtcInitConfig config;
    memset(&config, 0, sizeof(config));
    config.domain = serverUrl;
    config.appId = "dodadadirev-consumer-c";
    const uint32_t init = VL_RTC_InitWithConfig(&config, OnNotify);
    Expect("VL_RTC_InitWithConfig", init, 0);
    if (init != 0) {
        return 1;
    }

    const RtcRoomHandle handle = VL_RTC_CreateConnection(NULL, NULL);
    Expect("VL_RTC_CreateConnection", handle != RTC_ROOM_HANDLE_NONE, 1);
    if (handle != RTC_ROOM_HANDLE_NONE) {
        Expect("VL_RTC_ConnectionBindRoomId", VL_RTC_ConnectionBindRoomId(handle, room), 0);
        static RtcJoinRoomInfo join; /* a few kilobytes: not on the stack */
        snprintf(join.roomId, sizeof(join.roomId), "%s", room);
        snprintf(join.userInfo.userId, sizeof(join.userInfo.userId), "%s", "consumer-c");
        snprintf(join.userInfo.userName, sizeof(join.userInfo.userName), "%s", "Consumer");
        join.userInfo.ctime = (uint64_t)time(NULL) + 3600U;
        join.mediaType = 1;
        Expect("VL_RTC_JoinRoom", VL_RTC_JoinRoom(handle, &join), 0);
        const uint32_t outcome = WaitFor(&g_joinOutcome);
        Expect("joined", outcome == RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1);
        Expect("VL_RTC_LeaveRoom", VL_RTC_LeaveRoom(handle), 0);
        if (outcome == RTC_NOTIFY_JOIN_ROOM_SUCCESS) {
            Expect("left", WaitFor(&g_left), 1);
        }
        VL_RTC_DestroyConnection(handle);
    }
    Expect("VL_RTC_UnInit", VL_RTC_UnInit(), 0);
    pthread_cond_destroy(&g_changed);
    printf("%s\n", g_failures == 0 ? "consumer finished" : "consumer finished with unexpected results");
    return g_failures == 0 ? 0 : 1;
}
