/* The media layer's two message threads on the support runtime's message
 * bus: "RTCA-Process" (bus application "rtc_m_a", MID 1) runs the audio
 * objects' work, "RTCV-Process" ("rtc_m_v", MID 2) the video and data
 * objects' work. A media message is a 60-byte header followed by its
 * payload, 10240 bytes at most in all. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_MSG_H
#define DODADA_MEDIA_LAYER_MEDIA_MSG_H

#include <stdint.h>

#define MEDIA_MSG_APP_AUDIO "rtc_m_a"
#define MEDIA_MSG_APP_VIDEO "rtc_m_v"
#define MEDIA_MSG_MID_AUDIO 1U
#define MEDIA_MSG_MID_VIDEO 2U
#define MEDIA_MSG_MAX_LEN 10240U
#define MEDIA_MSG_SEND_MODE 3U
/* Ends a thread's receive loop. */
#define MEDIA_MSG_EXIT_MEDIAMSG 113U
/* A marker a thread answers when it reaches it (MediaMsgDrain). */
#define MEDIA_MSG_DRAIN_MARK 114U
/* Message ids up to this one are the main video object's, higher ones the
 * data object's. */
#define MEDIA_MSG_LAST_VIDEO_ID 90U

typedef struct MediaMsgHeader {
    uint32_t ulMsgID;
    uint32_t ulReserved1;
    uint32_t ulReserved2;
    uint32_t ulParam0;
    uint32_t ulTag1, ulLen1, ulParam1;
    uint32_t ulTag2, ulLen2, ulParam2;
    uint32_t ulTag3, ulLen3, ulParam3;
    uint32_t ulTag4, ulPayloadLen;
} MediaMsgHeader;
static_assert(sizeof(MediaMsgHeader) == 60, "media message header is 60 bytes");

/* Thread selectors of MediaMsgDrain. */
enum MediaMsgThread : uint32_t { MEDIA_MSG_THREAD_AUDIO = 0, MEDIA_MSG_THREAD_VIDEO = 1 };

/* The handler of the video thread's messages: the video side's (the main
 * video object for ids up to 90, the data object above). Tests replace it;
 * null restores the video side's. request is the delivered bus message,
 * for MediaMsgSendResp. */
typedef void (*MediaVideoMsgFunc)(const MediaMsgHeader *header, const uint8_t *payload, void *request);
void MediaMsgSetVideoHandler(MediaVideoMsgFunc func);

class CMediaMsg {
public:
    virtual ~CMediaMsg() = default;

    /* Starts both threads (nothing when the audio thread exists) and waits
     * up to 5 s until both run. Returns the video thread's creation
     * result. */
    static int32_t Init();
    /* Ends and joins the audio thread, then the video thread. 0, or the
     * failing exit send's code. */
    static int32_t Finish();
    /* 0, -1 (60 + length above 10240), 1 (no memory) or the bus's code. */
    static uint32_t MediaMsgAsynSend(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2,
                                     uint32_t param3, const void *payload, uint32_t length, const char *srcApp,
                                     uint32_t srcMid, const char *dstApp, uint32_t dstMid, uint32_t mode);
    /* Sends and waits (waitMs 0: without limit) for the answer, which is
     * handed out in *response (null when none came) and released with
     * MediaMsgFreeResp. 0, -1 (too large), 1 (no answer) or the bus's
     * code. */
    static uint32_t MediaMsgSynSend(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2,
                                    uint32_t param3, const void *payload, uint32_t length, const char *srcApp,
                                    uint32_t srcMid, const char *dstApp, uint32_t dstMid, uint32_t waitMs,
                                    void **response);
    /* Answers the request being handled with a media message. 0, -1 (too
     * large) or the bus's code. */
    static uint32_t MediaMsgSendResp(void *request, uint32_t msgId, uint32_t param0, uint32_t param1,
                                     uint32_t param2, uint32_t param3, const void *payload, uint32_t length);
    static void MediaMsgFreeResp(void *response);
    static int32_t IsMainAudioThread();
    static int32_t IsMainVideoThread();
};

CMediaMsg *GetMediaMsgInstance();

/* Posts a marker to the thread and waits (at most timeoutMs) until the
 * thread has handled every message before it. 0, or -1 when the marker was
 * not sent or not reached in time. */
int32_t MediaMsgDrain(MediaMsgThread thread, uint32_t timeoutMs);

#endif
