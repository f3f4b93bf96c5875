// The media message threads.
#include "media_layer/common/media_msg.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "media_layer/session/media_audio_member.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_video_member.h"
#include "support/kavo_msg.h"
#include "support/kavo_thread.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kQueueBytes = 0xFFFF;
constexpr uint32_t kQueueMessages = 1024;
constexpr uint32_t kStartPolls = 500;  // 10 ms each
constexpr uint32_t kRecvWait = 0;      // waits without limit
constexpr uint32_t kRecvRetry = 0xFFFFFFFFU;
constexpr uint32_t kExitPolls = 5000;  // 2 ms each

enum ThreadState : int32_t { kNotStarted = 0, kStarting = 1, kRunning = 2, kEnded = 3 };

// One message thread's state.
struct MsgThread {
    MsgThread(const char *name, const char *application, uint32_t module)
        : threadName(name), app(application), mid(module)
    {
    }
    const char *threadName;
    const char *app;
    uint32_t mid;
    pthread_t handle{};
    std::atomic<bool> created{false};
    std::atomic<int32_t> state{kNotStarted};
    std::atomic<bool> stopRequested{false};
    std::atomic<pthread_t> threadId{};
    // Drain markers: the last one sent and the last one reached.
    std::mutex drainMutex;
    std::condition_variable drainCv;
    uint32_t drainSent = 0;
    uint32_t drainReached = 0;
};

MsgThread g_audio{"RTCA-Process", MEDIA_MSG_APP_AUDIO, MEDIA_MSG_MID_AUDIO};
MsgThread g_video{"RTCV-Process", MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO};

// The video side's handler, unless a test installed its own.
void VideoSideMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    MediaVideo()->ProcessMsg(header, payload, request);
}

std::atomic<MediaVideoMsgFunc> g_videoHandler{&VideoSideMsg};

// Common part of both handlers: checks the delivered body, answers the
// thread's own messages and passes the rest on.
void Deliver(MsgThread &thread, void *recv, void (*pass)(const MediaMsgHeader *, const uint8_t *, void *))
{
    if (recv == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "ProcessKAVOMsg input para error!");
        return;
    }
    const auto *delivered = static_cast<const KAVO_MSG_Recv *>(recv);
    if (delivered->totalLen < sizeof(MediaMsgHeader)) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "media message of %u bytes is shorter than its header", delivered->totalLen);
        return;
    }
    MediaMsgHeader header{};
    const uint8_t *body = KAVO_MSG_BODY(recv);
    (void)memcpy_s(&header, sizeof(header), body, sizeof(header));
    if (header.ulPayloadLen != delivered->totalLen - sizeof(MediaMsgHeader)) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "media message %u: payload %u does not match the %u bytes delivered",
                   header.ulMsgID, header.ulPayloadLen, delivered->totalLen);
        return;
    }
    if (header.ulMsgID == MEDIA_MSG_EXIT_MEDIAMSG) {
        return;  // the loop sees its cleared state
    }
    if (header.ulMsgID == MEDIA_MSG_DRAIN_MARK) {
        std::lock_guard<std::mutex> lock(thread.drainMutex);
        thread.drainReached = header.ulParam0;
        thread.drainCv.notify_all();
        return;
    }
    pass(&header, body + sizeof(MediaMsgHeader), recv);
}

uint32_t AudioProcessKAVOMsg(void *recv)
{
    Deliver(g_audio, recv, MediaAudio()->ProcessMsg);
    return 0;
}

void PassVideo(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    g_videoHandler.load()(header, payload, request);
}

uint32_t VideoProcessKAVOMsg(void *recv)
{
    Deliver(g_video, recv, &PassVideo);
    return 0;
}

void *ThreadBody(MsgThread &thread, KAVO_MSG_ProcFunc handler)
{
    if (KAVO_PthreadSetName(thread.threadName) != 0) {
        MEDIA_LOGW(MEDIA_MODULE_COMMON, "KAVO_PthreadSetName %s fail !", thread.threadName);
    }
    KAVO_MSG_ERR ret = KAVO_MSG_Init(thread.app, kQueueBytes, kQueueMessages);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "KAVO_MSG_Init err. ret(%u)", ret);
        thread.state.store(kEnded);
        return nullptr;
    }
    ret = KAVO_MSG_RegisterMIDByName(thread.app, thread.mid, handler);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "RegisterMsgProc err. ret(%u)", ret);
        (void)KAVO_MSG_UnInit(thread.app);
        thread.state.store(kEnded);
        return nullptr;
    }
    thread.threadId.store(KAVO_PthreadSelf());
    thread.state.store(kRunning);
    // A stop asked for while the thread was still registering ends it here.
    while (!thread.stopRequested.load()) {
        ret = KAVO_MSG_GetAndDispatchByName(thread.app, kRecvWait);
        if (ret == KAVO_MSG_OK || ret == KAVO_MSG_ERR_NO_MSG) {
            continue;
        }
        char text[64] = {};
        const int err = errno;
        const char *reason = strerror_r(err, text, sizeof(text));
        if (reason != text) {
            (void)strncpy_s(text, sizeof(text), reason, sizeof(text) - 1);
        }
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "KAVO_MSG_GetAndDispatchByName failed! ret(0x%x), Error code=%d, Error str = %s",
                   ret, err, text);
        if (ret != kRecvRetry) {
            break;
        }
    }
    // Messages posted before the stop still hold references (the objects
    // they work on, the views they carry) that only their handlers give
    // back: they are handled, not dropped with the queue.
    for (uint32_t left = 0; left < kQueueMessages; ++left) {
        if (KAVO_MSG_GetAndDispatchByName(thread.app, KAVO_MSG_RECV_NOWAIT) != KAVO_MSG_OK) {
            break;
        }
    }
    ret = KAVO_MSG_UnRegMIDByName(thread.app, thread.mid);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "KAVO_MSG_UnRegMIDByName err(%s) ret(%u)", thread.app, ret);
    }
    (void)KAVO_MSG_UnInit(thread.app);
    thread.state.store(kEnded);
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Leave %s", thread.threadName);
    return nullptr;
}

void *MediaMainAudioProcess(void *)
{
    return ThreadBody(g_audio, &AudioProcessKAVOMsg);
}

void *MediaMainVideoProcess(void *)
{
    return ThreadBody(g_video, &VideoProcessKAVOMsg);
}

int32_t StartThread(MsgThread &thread, KAVO_ThreadEntry body)
{
    thread.stopRequested.store(false);
    thread.state.store(kStarting);
    const int32_t ret = KAVO_PthreadCreate(&thread.handle, nullptr, body, nullptr);
    if (ret != 0) {
        thread.state.store(kNotStarted);
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "create %s thread failed, ret=%d", thread.threadName, ret);
        return ret;
    }
    thread.created.store(true);
    return 0;
}

int32_t StopThread(MsgThread &thread)
{
    if (!thread.created.load()) {
        return 0;
    }
    thread.stopRequested.store(true);
    if (thread.state.load() == kRunning) {
        const auto postExit = [&thread] {
            return CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_EXIT_MEDIAMSG, 0, 0, 0, 0, nullptr, 0, thread.app, thread.mid,
                                               thread.app, thread.mid, MEDIA_MSG_SEND_MODE);
        };
        uint32_t ret = postExit();
        // A refused exit message: either the thread woke for another message,
        // saw the stop and is taking its queue down, or its queue is full and
        // it sees the stop after the message it is handling. Either way it
        // ends by itself; wait for that (posting again while it runs), as
        // giving up here would leave the thread running and unjoined.
        for (uint32_t poll = 0; ret != 0 && thread.state.load() != kEnded && poll < kExitPolls; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (thread.state.load() != kEnded) {
                ret = postExit();
            }
        }
        // Unless the thread is ending by itself, a lost exit message would
        // leave the join waiting for ever.
        if (ret != 0 && thread.state.load() != kEnded) {
            MEDIA_LOGE(MEDIA_MODULE_COMMON, "MediaMsgAsynSend MEDIA_MSG_EXIT_MEDIAMSG failed. ret(%u)", ret);
            return static_cast<int32_t>(ret);
        }
    }
    const int32_t joined = KAVO_PthreadJoin(thread.handle, nullptr);
    if (joined != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "KAVO_PthreadJoin %s failed. ret(0x%x)", thread.threadName, joined);
    }
    thread.created.store(false);
    thread.state.store(kNotStarted);
    thread.threadId.store(pthread_t{});
    return 0;
}

bool TooLarge(uint32_t payloadLength)
{
    if (payloadLength > MEDIA_MSG_MAX_LEN - sizeof(MediaMsgHeader)) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "msg size err(%u too large)", payloadLength);
        return true;
    }
    return false;
}

// A media message (header and payload, length already checked) in a new
// buffer; null (logged) without memory. Freed with std::free.
uint8_t *BuildMessage(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2, uint32_t param3,
                      const void *payload, uint32_t length)
{
    const size_t total = sizeof(MediaMsgHeader) + length;
    auto *buffer = static_cast<uint8_t *>(std::calloc(1, total));
    if (buffer == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "mediaNew fail!! size(%zu)", total);
        return nullptr;
    }
    const MediaMsgHeader header{msgId, 0, 0, param0, 1, 4, param1, 2, 4, param2, 3, 4, param3, 4, length};
    (void)memcpy_s(buffer, total, &header, sizeof(header));
    if (length > 0) {
        CheckSafeFuncRet("CMediaMsg::BuildMessage", "memcpy_s",
                         memcpy_s(buffer + sizeof(header), length, payload, length), MEDIA_MODULE_COMMON);
    }
    return buffer;
}

// Checks the size and builds the message: 0 with *buffer (freed with
// std::free) and *total set, or -1 (too large) / 1 (no memory).
uint32_t PrepareMessage(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2, uint32_t param3,
                        const void *payload, uint32_t length, uint8_t **buffer, uint32_t *total)
{
    if (payload == nullptr) {
        length = 0;  // a null payload counts as empty
    }
    if (TooLarge(length)) {
        return 0xFFFFFFFFU;
    }
    *buffer = BuildMessage(msgId, param0, param1, param2, param3, payload, length);
    if (*buffer == nullptr) {
        return 1;
    }
    *total = static_cast<uint32_t>(sizeof(MediaMsgHeader)) + length;
    return 0;
}

bool IsThread(const MsgThread &thread)
{
    return thread.state.load() == kRunning && pthread_equal(thread.threadId.load(), KAVO_PthreadSelf()) != 0;
}

}  // namespace

void MediaMsgSetVideoHandler(MediaVideoMsgFunc func)
{
    g_videoHandler.store(func != nullptr ? func : &VideoSideMsg);
}

int32_t CMediaMsg::Init()
{
    if (g_audio.created.load()) {
        return 0;
    }
    (void)StartThread(g_audio, &MediaMainAudioProcess);
    const int32_t videoRet = StartThread(g_video, &MediaMainVideoProcess);
    uint32_t polls = 0;
    auto settled = [](const MsgThread &t) { return t.state.load() != kStarting; };
    while (!(settled(g_audio) && settled(g_video))) {
        if (polls >= kStartPolls) {
            MEDIA_LOGW(MEDIA_MODULE_COMMON, "media msg thread init extra 5s!");
            return 0;
        }
        (void)KAVO_SleepMs(10);
        ++polls;
    }
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "wait media main msg init finish count: %u", polls);
    return videoRet;
}

int32_t CMediaMsg::Finish()
{
    int32_t ret = StopThread(g_audio);
    if (ret != 0) {
        return ret;
    }
    ret = StopThread(g_video);
    return ret;
}

uint32_t CMediaMsg::MediaMsgAsynSend(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2,
                                     uint32_t param3, const void *payload, uint32_t length, const char *srcApp,
                                     uint32_t srcMid, const char *dstApp, uint32_t dstMid, uint32_t mode)
{
    uint8_t *buffer = nullptr;
    uint32_t total = 0;
    const uint32_t prepared =
        PrepareMessage(msgId, param0, param1, param2, param3, payload, length, &buffer, &total);
    if (prepared != 0) {
        return prepared;
    }
    MEDIA_LOGD(MEDIA_MODULE_COMMON,
               "KAVO_MSG_AsynSend ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] to [%s], from id [%u] to [%u]",
               msgId, msgId, param1, param2, param3, srcApp, dstApp, srcMid, dstMid);
    const KAVO_MSG_ERR ret = KAVO_MSG_AsynSend(buffer, total, srcApp, srcMid, dstApp, dstMid, mode);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "ret(%08x) system errno is %d", ret, errno);
    }
    std::free(buffer);
    return ret;
}

uint32_t CMediaMsg::MediaMsgSynSend(uint32_t msgId, uint32_t param0, uint32_t param1, uint32_t param2,
                                    uint32_t param3, const void *payload, uint32_t length, const char *srcApp,
                                    uint32_t srcMid, const char *dstApp, uint32_t dstMid, uint32_t waitMs,
                                    void **response)
{
    uint8_t *buffer = nullptr;
    uint32_t total = 0;
    const uint32_t prepared =
        PrepareMessage(msgId, param0, param1, param2, param3, payload, length, &buffer, &total);
    if (prepared != 0) {
        return prepared;
    }
    void *answer = nullptr;
    if (response != nullptr) {
        *response = nullptr;
    }
    if (srcApp != nullptr && dstApp != nullptr && std::strcmp(srcApp, dstApp) == 0) {
        MEDIA_LOGW(MEDIA_MODULE_COMMON,
                   "[%s] sends msg to itself using SynSend, this may cause problem, use AsynSend insteed", srcApp);
    }
    const KAVO_MSG_ERR ret = KAVO_MSG_SynSend(buffer, total, srcApp, srcMid, dstApp, dstMid, waitMs, &answer);
    std::free(buffer);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON,
                   "KAVO_MSG_SynSend error:%#x, errno:%d, ulMsgID = 0x%08x[%u], ulParam123 = [%u, %u, %u], from [%s] "
                   "to [%s], from id [%u] to [%u]",
                   ret, errno, msgId, msgId, param1, param2, param3, srcApp, dstApp, srcMid, dstMid);
        return ret;
    }
    if (answer == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "pstRespMsg is NULL.");
        return 1;
    }
    if (response != nullptr) {
        *response = answer;
    } else {
        (void)KAVO_MSG_FreeMsg(answer);
    }
    return 0;
}

uint32_t CMediaMsg::MediaMsgSendResp(void *request, uint32_t msgId, uint32_t param0, uint32_t param1,
                                     uint32_t param2, uint32_t param3, const void *payload, uint32_t length)
{
    uint8_t *buffer = nullptr;
    uint32_t total = 0;
    const uint32_t prepared =
        PrepareMessage(msgId, param0, param1, param2, param3, payload, length, &buffer, &total);
    if (prepared != 0) {
        return prepared;
    }
    const KAVO_MSG_ERR ret = KAVO_MSG_SendResp(request, buffer, total, MEDIA_MSG_SEND_MODE);
    std::free(buffer);
    if (ret != KAVO_MSG_OK) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "KAVO_MSG_SendResp failed, ret(0x%x)", ret);
    }
    return ret;
}

void CMediaMsg::MediaMsgFreeResp(void *response)
{
    if (response != nullptr) {
        (void)KAVO_MSG_FreeMsg(response);
    }
}

int32_t CMediaMsg::IsMainAudioThread()
{
    return IsThread(g_audio) ? 1 : 0;
}

int32_t CMediaMsg::IsMainVideoThread()
{
    return IsThread(g_video) ? 1 : 0;
}

CMediaMsg *GetMediaMsgInstance()
{
    static CMediaMsg instance;
    return &instance;
}

int32_t MediaMsgDrain(MediaMsgThread which, uint32_t timeoutMs)
{
    MsgThread &thread = which == MEDIA_MSG_THREAD_AUDIO ? g_audio : g_video;
    uint32_t mark;
    {
        std::lock_guard<std::mutex> lock(thread.drainMutex);
        mark = ++thread.drainSent;
    }
    if (CMediaMsg::MediaMsgAsynSend(MEDIA_MSG_DRAIN_MARK, mark, 0, 0, 0, nullptr, 0, thread.app, thread.mid,
                                    thread.app, thread.mid, MEDIA_MSG_SEND_MODE) != 0) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(thread.drainMutex);
    const bool reached = thread.drainCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                 [&] { return thread.drainReached >= mark; });
    return reached ? 0 : -1;
}
