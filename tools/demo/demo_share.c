/* The demo's screen share source: a Y4M clip pushed as the auxiliary
 * external capture from a thread of its own. */
#include "demo_share.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dodada/vl_rtc_api.h"

/* The largest picture side the demo shares. */
#define SHARE_MAX_SIDE 4096U
/* The external capture's I420 format. */
#define SHARE_FORMAT_I420 0U

static FILE *g_clip;
static FILE *g_times;
static long g_firstFrame; /* offset of the first "FRAME" line */
static uint32_t g_width;
static uint32_t g_height;
/* Allocated by DemoShareOpen, refilled by the pushing thread for each picture and freed by
   CloseAll, so it must outlive that thread. */
static uint8_t *g_picture;
static size_t g_pictureBytes;
static uint32_t g_fps;
static pthread_t g_thread;
static int g_running;
/* Guards g_stop alone; the other shared state is set before the thread starts or read after it is
   joined. */
static pthread_mutex_t g_stopLock = PTHREAD_MUTEX_INITIALIZER;
static int g_stop;
/* Counts accepted pushes only. Starting again does not reset it, and a second DemoShareStop
   returns the same total. */
static uint64_t g_taken;

static uint64_t MonotonicNs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ULL + (uint64_t)now.tv_nsec;
}

/* Reads one line (up to its '\n') into line; 0 when a whole line fitted. */
static int ReadLine(FILE *file, char *line, size_t size)
{
    if (fgets(line, (int)size, file) == NULL) {
        return -1;
    }
    return strchr(line, '\n') != NULL ? 0 : -1;
}

/* Clears each pointer after releasing it, so it can run on a half-finished open and again on a
   later stop. */
static void CloseAll(void)
{
    if (g_clip != NULL) {
        fclose(g_clip);
        g_clip = NULL;
    }
    if (g_times != NULL) {
        fclose(g_times);
        g_times = NULL;
    }
    free(g_picture);
    g_picture = NULL;
}

int DemoShareOpen(const char *clipPath, const char *timesPath)
{
    g_clip = fopen(clipPath, "rb");
    if (g_clip == NULL) {
        printf("share clip %s: cannot be read\n", clipPath);
        return -1;
    }
    char header[256];
    unsigned width = 0;
    unsigned height = 0;
    if (ReadLine(g_clip, header, sizeof(header)) != 0 || strncmp(header, "YUV4MPEG2 ", 10) != 0) {
        printf("share clip %s: not a Y4M file\n", clipPath);
        CloseAll();
        return -1;
    }
    /* The header's fields: W and H are needed, C (when given) must be a
     * 4:2:0 one; the others are not used. */
    for (char *field = strtok(header + 10, " \n"); field != NULL; field = strtok(NULL, " \n")) {
        if (field[0] == 'W') {
            width = (unsigned)strtoul(field + 1, NULL, 10);
        } else if (field[0] == 'H') {
            height = (unsigned)strtoul(field + 1, NULL, 10);
        } else if (field[0] == 'C' && strncmp(field + 1, "420", 3) != 0) {
            printf("share clip %s: colour space %s is not 4:2:0\n", clipPath, field + 1);
            CloseAll();
            return -1;
        }
    }
    /* Even sides are required because I420 stores chroma at half the width and half the height. */
    if (width == 0 || height == 0 || width > SHARE_MAX_SIDE || height > SHARE_MAX_SIDE || width % 2 != 0 ||
        height % 2 != 0) {
        printf("share clip %s: picture size %ux%u not shared\n", clipPath, width, height);
        CloseAll();
        return -1;
    }
    g_width = width;
    g_height = height;
    /* A full-size luma plane plus two quarter-size chroma planes: 640x360 gives 345600 bytes. The
       side limit keeps the result within the 32-bit dataLen. */
    g_pictureBytes = (size_t)width * height * 3U / 2U;
    g_picture = malloc(g_pictureBytes);
    /* The header line has just been consumed, so this is where each replay of the clip begins. */
    g_firstFrame = ftell(g_clip);
    g_times = timesPath != NULL ? fopen(timesPath, "w") : NULL;
    if (g_picture == NULL || g_firstFrame < 0 || (timesPath != NULL && g_times == NULL)) {
        printf("share clip %s: cannot be prepared (times file %s)\n", clipPath, timesPath != NULL ? timesPath : "-");
        CloseAll();
        return -1;
    }
    printf("share clip %s: %ux%u\n", clipPath, width, height);
    return 0;
}

void DemoShareSize(uint32_t *width, uint32_t *height)
{
    *width = g_width;
    *height = g_height;
}

/* The clip's next picture into g_picture, from its start again after its
 * last; 0 when one was read. */
static int NextPicture(void)
{
    /* The first attempt fails at the clip's end and rewinds; the second reads the first picture.
       Stopping at two keeps a clip without one complete picture from looping forever. A picture
       cut short at the end is skipped the same way. */
    for (int attempt = 0; attempt < 2; ++attempt) {
        char line[128];
        if (ReadLine(g_clip, line, sizeof(line)) == 0 && strncmp(line, "FRAME", 5) == 0 &&
            fread(g_picture, 1, g_pictureBytes, g_clip) == g_pictureBytes) {
            return 0;
        }
        if (fseek(g_clip, g_firstFrame, SEEK_SET) != 0) {
            return -1;
        }
    }
    return -1;
}

static int Stopped(void)
{
    pthread_mutex_lock(&g_stopLock);
    const int stop = g_stop;
    pthread_mutex_unlock(&g_stopLock);
    return stop;
}

static void *PushPictures(void *unused)
{
    (void)unused;
    /* DemoShareStart refuses a rate of 0, which would divide by zero here. At 30 pictures a second
       the period is 33333333 ns. */
    const uint64_t periodNs = 1000000000ULL / g_fps;
    uint64_t next = MonotonicNs();
    for (uint64_t n = 0; !Stopped(); ++n) {
        if (NextPicture() != 0) {
            printf("share clip: no picture to read\n");
            fflush(stdout);
            break;
        }
        RtcVideoFrame frame;
        memset(&frame, 0, sizeof(frame));
        frame.format = SHARE_FORMAT_I420;
        frame.width = g_width;
        frame.height = g_height;
        frame.originWidth = g_width;
        frame.originHeight = g_height;
        frame.data = g_picture;
        frame.dataLen = (uint32_t)g_pictureBytes;
        /* Taken before the push, so the logged time leaves out however long the library call
           lasts. */
        const uint64_t at = MonotonicNs();
        if (VL_RTC_PushAuxExternalVideoFrame(&frame) == 0) {
            ++g_taken;
        }
        /* Written whether or not the push was accepted, so the line count can exceed g_taken. */
        if (g_times != NULL) {
            fprintf(g_times, "capture %llu %llu\n", (unsigned long long)n, (unsigned long long)at);
            fflush(g_times);
        }
        /* Advances from the planned time, not from the wake-up, so small sleep overruns do not add
           up. */
        next += periodNs;
        const uint64_t now = MonotonicNs();
        if (next > now) {
            const uint64_t wait = next - now;
            struct timespec rest = {(time_t)(wait / 1000000000ULL), (long)(wait % 1000000000ULL)};
            /* A signal ends the sleep early and leaves the remaining time in rest, which the next
               call then sleeps. */
            while (nanosleep(&rest, &rest) != 0) {
            }
        } else {
            next = now; /* late: no burst to catch up */
        }
    }
    return NULL;
}

int DemoShareStart(uint32_t fps)
{
    if (g_clip == NULL || fps == 0 || g_running) {
        return -1;
    }
    /* The rate and the cleared stop flag must be in place before the thread is created, as it
       reads both at once. */
    g_fps = fps;
    g_stop = 0;
    if (pthread_create(&g_thread, NULL, PushPictures, NULL) != 0) {
        return -1;
    }
    g_running = 1;
    return 0;
}

uint64_t DemoShareStop(void)
{
    /* g_running stays 1 even when the thread ended by itself on a read failure, so it is still
       joined here. The flag is checked once per picture, so the join can take about one period. */
    if (g_running) {
        pthread_mutex_lock(&g_stopLock);
        g_stop = 1;
        pthread_mutex_unlock(&g_stopLock);
        pthread_join(g_thread, NULL);
        g_running = 0;
    }
    /* Must follow the join, because the thread uses both files and the picture buffer until it
       returns. It also runs when no thread was started, which closes a clip that was only opened. */
    CloseAll();
    return g_taken;
}
