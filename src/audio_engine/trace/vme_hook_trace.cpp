// Hook trace: data-hook table, trace switches, real-time and pre-store
// trace files with their pools, and the writer thread.
#include "audio_engine/trace/vme_hook_trace.h"

#include <atomic>
#include <cstdio>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"

namespace {

constexpr int32_t kRows = VME_HOOK_CHANNELS;
constexpr int32_t kPoints = VME_HOOK_POINTS + 1;
constexpr uint32_t kEntryBytes = 960;
constexpr int32_t kEntriesPerTurn = 9;
constexpr uint32_t kWriterSleepMs = 5;
constexpr uint32_t kSlowHookMs = 30;
constexpr size_t kDirLen = 260;
constexpr size_t kCodecLen = 16;
constexpr const char *kCodedHeader = "#!Velora Media Engine Codec TraceFile v1.0 \n";
constexpr const char *kPrefix[VME_HOOK_TRACED_POINTS + 1] = {
    "",
    "VME_Trace_MicIn_",
    "VME_Trace_SpeakerOut_",
    "VME_Trace_AecRef_",
    "VME_Trace_AecIn_",
    "VME_Trace_AecOut_",
    "VME_Trace_EncodeIn_",
    "VME_Trace_DecodeOut_",
    "VME_Trace_ChannelOut_",
    "VME_Trace_EncodeOut_",
    "VME_Trace_DecodeIn_",
};

#define HOOK_LOG(level, ...) VME_LOG(VME_LOG_SLOT_ENGINE, level, __VA_ARGS__)

struct HookEntry {
    int32_t point = 0;
    std::atomic<VME_AudioDataHookCallback> callback {nullptr};
    void *user = nullptr;
};

struct TraceFile {
    FILE *file = nullptr;
    VME_PCMPOOL_STRU *pool = nullptr;
    int32_t rate = 0;
};

struct HookState {
    HookEntry hooks[kRows][kPoints];
    VME_SAMPLE_TRACE_POINT_STRU points {};
    std::atomic<int32_t> status {0};
    char dir[kDirLen] = {0};
    bool pathUnset = true;
    bool pathCheck = false;
    TraceFile realtime[kRows][VME_HOOK_TRACED_POINTS + 1];
    TraceFile prestore[kRows][VME_HOOK_TRACED_POINTS + 1];
    char codec[kRows][2][kCodecLen + 1] = {};
    int32_t codecValue[kRows][2] = {};
    std::atomic<int32_t> writeRequest[kRows] = {};
    std::atomic<int32_t> busy {0};
    std::atomic<int32_t> keepRunning {1};
    VME_OS_THREAD thread {};
    std::atomic<bool> running {false};
    bool threadStarted = false;
    VME_OS_EVENT event = nullptr;
    VME_OS_LOCK traceLock = nullptr;
    VME_OS_LOCK hookLock = nullptr;
};

HookState g_hook;

int32_t Row(int32_t channel, int32_t point)
{
    return point <= VME_HOOK_ENGINE_POINTS ? 0 : channel;
}

bool SwitchOn(int32_t channel, int32_t point)
{
    if (point >= 1 && point <= VME_HOOK_ENGINE_POINTS) {
        return g_hook.points.aiEngine[point - 1] != 0;
    }
    if (point > VME_HOOK_ENGINE_POINTS && point <= VME_HOOK_TRACED_POINTS && channel >= 0 && channel < kRows) {
        return g_hook.points.aiChannel[point - VME_HOOK_ENGINE_POINTS - 1][channel] != 0;
    }
    return false;
}

void CloseTrace(TraceFile &t)
{
    if (t.file != nullptr) {
        (void)VME_OS_FileClose(t.file);
        t.file = nullptr;
    }
    VME_PCMPool_Destroy(t.pool);
    t.pool = nullptr;
    t.rate = 0;
}

// Moves up to limit queued entries (all when limit < 0) into the file.
void Drain(TraceFile &t, int32_t limit)
{
    if (t.file == nullptr || t.pool == nullptr) {
        return;
    }
    int32_t n = 0;
    for (; limit < 0 || n < limit; ++n) {
        VME_PCM_NODE_STRU *node = nullptr;
        if (VME_PCMPool_Read(t.pool, &node) != 0 || node == nullptr) {
            break;
        }
        (void)VME_OS_FileWrite(node->pucData, 1, static_cast<size_t>(node->iLength), t.file);
        VME_PCMPool_FreeNode(node);
    }
    if (n > 0) {
        (void)VME_OS_FileFlush(t.file);  // readable as it is written
    }
}

void ResolveDir()
{
    if (g_hook.pathCheck && (g_hook.pathUnset || VME_OS_PathAccessible(g_hook.dir) != 1)) {
        VME_ADHook_GetDefaultPath();
    }
    g_hook.pathCheck = false;
    g_hook.pathUnset = false;
}

bool Queue(VME_PCMPOOL_STRU *pool, const void *data, int32_t bytes)
{
    VME_AUDIO_FRAME_STRU frame {};
    frame.pData = const_cast<void *>(data);
    frame.iBytes = bytes;
    return VME_PCMPool_Write(pool, &frame) == 0;
}

void Put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

bool QueueCodec(TraceFile &t, int32_t channel, int32_t point)
{
    const char *name = g_hook.codec[channel][point - VME_HOOK_POINT_ENCODE_OUT];
    uint32_t len = static_cast<uint32_t>(VME_OS_StrLen(name));
    uint8_t record[4 + kCodecLen];
    Put32(record, (len << 24) | ((static_cast<uint32_t>(g_hook.codecValue[channel][point - VME_HOOK_POINT_ENCODE_OUT]) &
                                  0xFFFFFU)
                                 << 4));
    (void)VME_memcpy(record + 4, kCodecLen, name, len);
    return Queue(t.pool, record, static_cast<int32_t>(4 + len));
}

// Opens the point's file (and pool) unless open at this rate: false when
// it cannot be opened now (tried again with the next frame).
bool OpenTrace(int32_t channel, int32_t point, int32_t rate, bool pre)
{
    TraceFile &t = (pre ? g_hook.prestore : g_hook.realtime)[Row(channel, point)][point];
    bool coded = point >= VME_HOOK_POINT_ENCODE_OUT;
    if (t.file != nullptr && !coded && t.rate != rate) {
        Drain(t, -1);
        CloseTrace(t);
    }
    if (t.file != nullptr) {
        return true;
    }
    ResolveDir();
    char name[kDirLen + 64];
    const char *slash = g_hook.dir[0] != '\0' && g_hook.dir[VME_OS_StrLen(g_hook.dir) - 1] == '/' ? "" : "/";
    int n = 0;
    if (coded) {
        n = snprintf(name, sizeof(name), "%s%s%s%d%s", g_hook.dir, slash, kPrefix[point], channel,
                     pre ? "_pre.dat" : ".dat");
    } else if (point > VME_HOOK_ENGINE_POINTS) {
        n = snprintf(name, sizeof(name), "%s%s%s%d_%d%s", g_hook.dir, slash, kPrefix[point], channel, rate,
                     pre ? "_pre.pcm" : ".pcm");
    } else {
        n = snprintf(name, sizeof(name), "%s%s%s%d%s", g_hook.dir, slash, kPrefix[point], rate,
                     pre ? "_pre.pcm" : ".pcm");
    }
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(name)) {
        return false;
    }
    t.file = VME_OS_FileOpen(name, "wb");
    if (t.file == nullptr) {
        return false;
    }
    uint32_t entries = pre ? VME_HOOK_PRESTORE_ENTRIES : VME_HOOK_REALTIME_ENTRIES;
    if (VME_PCMPool_Create(&t.pool, entries, kEntryBytes) != 0) {
        CloseTrace(t);
        return false;
    }
    t.rate = rate;
    if (coded) {
        size_t len = VME_OS_StrLen(kCodedHeader);
        (void)VME_OS_FileWrite(kCodedHeader, 1, len, t.file);
        (void)QueueCodec(t, channel, point);
    }
    return true;
}

// Pre-store queueing: the oldest entry goes when the pool is full.
void PreQueue(TraceFile &t, const void *data, int32_t bytes, int32_t channel, int32_t point, const char *where)
{
    int32_t count = 0;
    VME_PCMPool_GetCount(t.pool, &count);
    if (count >= static_cast<int32_t>(VME_HOOK_PRESTORE_ENTRIES)) {
        VME_PCM_NODE_STRU *old = nullptr;
        if (VME_PCMPool_Read(t.pool, &old) != 0 || old == nullptr) {
            HOOK_LOG(VME_LOG_ERROR, "In %s, VME_PCMPool_Read failed! iChannel = %d,enHookId = %d", where, channel,
                     point);
        } else {
            VME_PCMPool_FreeNode(old);
        }
    }
    if (!Queue(t.pool, data, bytes)) {
        HOOK_LOG(VME_LOG_ERROR, "<-- VME_PCMPool_PreWrite failed,Lost PCM Data! iChannel = %d,enHookId = %d", channel,
                 point);
    }
}

void CallHook(int32_t channel, int32_t point, VME_HOOK_DATA_STRU *data)
{
    HookEntry &entry = g_hook.hooks[Row(channel, point)][point];
    if (entry.callback.load() == nullptr) {
        return;
    }
    // The entry's fields change only under the hook lock: a hook being
    // cleared on another thread is either called whole or not at all.
    VmeLockGuard guard(g_hook.hookLock);
    VME_AudioDataHookCallback callback = entry.callback.load();
    if (entry.point == 0 || callback == nullptr) {
        return;
    }
    data->pUser = entry.user;
    uint32_t begin = VME_OS_GetTickCount();
    (void)callback(data);
    uint32_t used = VME_OS_GetTickCount() - begin;
    if (used > kSlowHookMs) {
        HOOK_LOG(VME_LOG_INFO, "[WARNING]VME_ADHook_Trace Hook process enHookId %d cost time exceed %dms: %d(ms) used",
                 point, static_cast<int>(kSlowHookMs), static_cast<int>(used));
    }
}

int32_t HookRate(int32_t rate)
{
    return rate == 8000 || rate == 11025 || rate == 16000 || rate == 24000 || rate == 44100 || rate == 48000 ? rate : 0;
}

void CloseChannel(int32_t row, bool pre)
{
    for (TraceFile &t : (pre ? g_hook.prestore : g_hook.realtime)[row]) {
        if (pre) {
            Drain(t, -1);
        }
        CloseTrace(t);
    }
}

void PreStorePass()
{
    for (int32_t ch = 0; ch < kRows; ++ch) {
        if (g_hook.writeRequest[ch].load() == 0) {
            continue;
        }
        VmeLockGuard guard(g_hook.traceLock);
        for (int32_t p = VME_HOOK_ENGINE_POINTS + 1; p <= VME_HOOK_TRACED_POINTS; ++p) {
            Drain(g_hook.prestore[ch][p], -1);
            CloseTrace(g_hook.prestore[ch][p]);
        }
        g_hook.writeRequest[ch].store(0);
    }
    if (g_hook.keepRunning.load() == 0 || g_hook.status.load() == VME_TRACE_OFF) {
        VmeLockGuard guard(g_hook.traceLock);
        for (int32_t p = 1; p <= VME_HOOK_ENGINE_POINTS; ++p) {
            Drain(g_hook.prestore[0][p], -1);
            CloseTrace(g_hook.prestore[0][p]);
        }
        g_hook.busy.store(0);
    }
    int32_t marked = 0;
    for (const std::atomic<int32_t> &request : g_hook.writeRequest) {
        marked |= request.load();
    }
    if (marked != 0) {
        g_hook.busy.store(1);
    }
}

void WriterThread()
{
    (void)VME_OS_SetThreadName(VME_OS_GetCurrentThreadId(), "VME_HookTrace");
    HOOK_LOG(VME_LOG_INFO, "Enter Thread VME_ADHookTrace_Write");
    while (g_hook.running.load()) {
        if (g_hook.status.load() != VME_TRACE_REALTIME && g_hook.busy.load() == 0) {
            HOOK_LOG(VME_LOG_DEBUG, "wait HookTrace_Thread ");
            uint32_t state = 0;
            (void)VME_OS_Event_TimedWait(g_hook.event, &state, 0, 1000);
            HOOK_LOG(VME_LOG_DEBUG, "release HookTrace_Thread %d", static_cast<int>(state));
            continue;
        }
        VME_ADHook_WriterPass();
        VME_OS_Sleep(kWriterSleepMs);
    }
    HOOK_LOG(VME_LOG_INFO, "Leave Thread VME_ADHookTrace_Write");
}

void StopWriter()
{
    g_hook.running.store(false);
    if (g_hook.event != nullptr) {
        (void)VME_OS_Event_Set(g_hook.event, 1);
    }
    if (g_hook.threadStarted) {
        (void)VME_OS_JoinThread(g_hook.thread);
        g_hook.threadStarted = false;
    }
    if (g_hook.event != nullptr) {
        (void)VME_OS_Event_Delete(g_hook.event);
        g_hook.event = nullptr;
    }
}

void ClearHooks(int32_t row, int32_t from, int32_t to)
{
    for (int32_t p = from; p <= to; ++p) {
        VME_ADHook_ClearCallback(row, p);
    }
}

}  // namespace

uint32_t VME_ADHook_Init(const char *traceDir)
{
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t p = 0; p < kPoints; ++p) {
            g_hook.hooks[r][p].point = 0;
            g_hook.hooks[r][p].callback.store(nullptr);
            g_hook.hooks[r][p].user = nullptr;
        }
        g_hook.writeRequest[r].store(0);
    }
    g_hook.points = {};
    g_hook.status.store(VME_TRACE_OFF);
    g_hook.busy.store(0);
    g_hook.keepRunning.store(1);
    g_hook.pathCheck = false;
    uint32_t ret = 0;
    size_t len = traceDir != nullptr ? VME_OS_StrLen(traceDir) : 0;
    if (traceDir != nullptr && len >= 1 && len <= VME_HOOK_DIR_MAX) {
        (void)VME_OS_StrCpy(g_hook.dir, sizeof(g_hook.dir), traceDir);
        g_hook.pathUnset = false;
    } else {
        g_hook.dir[0] = '\0';
        g_hook.pathUnset = true;
        ret = traceDir == nullptr ? 0U : 1U;
    }
    if (g_hook.traceLock == nullptr) {
        g_hook.traceLock = VME_OS_CriticalSection_Create();
    }
    if (g_hook.hookLock == nullptr) {
        g_hook.hookLock = VME_OS_CriticalSection_Create();
    }
    if (g_hook.traceLock == nullptr || g_hook.hookLock == nullptr) {
        VME_ADHook_UnInit();
        return 2;
    }
    return ret;
}

void VME_ADHook_UnInit(void)
{
    StopWriter();
    // Nothing traced stays open or allocated past the shutdown.
    for (int32_t r = 0; r < kRows; ++r) {
        CloseChannel(r, false);
        CloseChannel(r, true);
    }
    g_hook.busy.store(0);
    g_hook.pathCheck = false;
    for (VME_OS_LOCK *lock : {&g_hook.traceLock, &g_hook.hookLock}) {
        if (*lock != nullptr) {
            (void)VME_OS_CriticalSection_Delete(*lock);
            *lock = nullptr;
        }
    }
}

uint32_t VME_ADHook_SetCallback(int32_t channel, int32_t point, void *callback, void *user)
{
    if (point <= 0 || point > VME_HOOK_POINTS || callback == nullptr || channel < 0 || channel >= kRows) {
        return 1;
    }
    HookEntry &entry = g_hook.hooks[Row(channel, point)][point];
    VmeLockGuard guard(g_hook.hookLock);
    entry.point = point;
    entry.user = user;
    entry.callback.store(reinterpret_cast<VME_AudioDataHookCallback>(callback));
    return 0;
}

void VME_ADHook_ClearCallback(int32_t channel, int32_t point)
{
    if (point <= 0 || point > VME_HOOK_POINTS || channel < 0 || channel >= kRows) {
        return;
    }
    HookEntry &entry = g_hook.hooks[Row(channel, point)][point];
    VmeLockGuard guard(g_hook.hookLock);
    entry.point = 0;
    entry.callback.store(nullptr);
    entry.user = nullptr;
}

uint32_t VME_ADHook_SetTracePoint(const VME_SAMPLE_TRACE_POINT_STRU *points)
{
    if (points != nullptr) {
        g_hook.points = *points;
    }
    return 0;
}

uint32_t VME_ADHook_GetTracePoint(VME_SAMPLE_TRACE_POINT_STRU *points)
{
    if (points != nullptr) {
        *points = g_hook.points;
    }
    return 0;
}

int32_t VME_ADHook_GetTracePointStatus(int32_t channel, int32_t point)
{
    return SwitchOn(channel, point) ? 1 : 0;
}

uint32_t VME_ADHook_SetAutoTraceStatus(int32_t status)
{
    int32_t current = g_hook.status.load();
    if (current != VME_TRACE_OFF && status != VME_TRACE_OFF && current != status) {
        HOOK_LOG(VME_LOG_ERROR, " VME_ADHook_SetAutoTraceStatus Err !!! not allow to change status between "
                                "VME_TRACE_REALTIME and VME_TRACE_PRESTORE!");
        return VME_HOOK_ERR_STATUS;
    }
    if (status != VME_TRACE_OFF && g_hook.busy.load() != 0) {
        HOOK_LOG(VME_LOG_ERROR, " VME_ADHook_SetAutoTraceStatus Err !!! not allow to change status when writing pcm "
                                "to file!");
        return VME_HOOK_ERR_STATUS;
    }
    if (status == VME_TRACE_OFF && current == VME_TRACE_PRESTORE) {
        for (std::atomic<int32_t> &request : g_hook.writeRequest) {
            request.store(1);
        }
        g_hook.busy.store(1);
    }
    if (status != VME_TRACE_OFF) {
        g_hook.pathCheck = true;
        if (!g_hook.threadStarted) {
            if (g_hook.event == nullptr) {
                g_hook.event = VME_OS_Event_Create(0);
            }
            if (g_hook.event == nullptr) {
                HOOK_LOG(VME_LOG_ERROR, "create hookThreadCond failed!");
            } else {
                g_hook.running.store(true);
                g_hook.threadStarted = VME_OS_CreateThread(WriterThread, nullptr, 49, &g_hook.thread) == 1;
                if (!g_hook.threadStarted) {
                    g_hook.running.store(false);
                }
            }
        }
    }
    g_hook.status.store(status);
    if (g_hook.event != nullptr) {
        (void)VME_OS_Event_Set(g_hook.event, 1);
    }
    return 0;
}

uint32_t VME_ADHook_GetTraceStatus(int32_t *status)
{
    if (status != nullptr) {
        *status = g_hook.status.load();
    }
    return 0;
}

void VME_ADHook_SetTraceFlag(uint8_t value)
{
    g_hook.pathCheck = value != 0;
}

void VME_ADHook_Trace(int32_t channel, int32_t point, int16_t *pcm, int32_t rate, int32_t stereo, int32_t samples)
{
    if (channel < 0 || channel >= kRows || point < 1 || point > VME_HOOK_POINTS || pcm == nullptr || samples <= 0) {
        return;
    }
    int32_t bytes = samples * 2 * (stereo != 0 ? 2 : 1);
    int32_t row = Row(channel, point);
    int32_t status = g_hook.status.load();
    if (point <= 8 && g_hook.traceLock != nullptr) {
        VmeLockGuard guard(g_hook.traceLock);
        TraceFile &rt = g_hook.realtime[row][point];
        if (status == VME_TRACE_REALTIME && SwitchOn(channel, point)) {
            if (OpenTrace(channel, point, rate, false) && !Queue(rt.pool, pcm, bytes)) {
                HOOK_LOG(VME_LOG_ERROR, "<-- VME_PCMPool_Write failed,Lost PCM Data! iChannel = %d,enHookId = %d",
                         channel, point);
            }
        } else if (rt.file != nullptr) {
            CloseTrace(rt);
        }
        bool engineBusy = point <= VME_HOOK_ENGINE_POINTS && g_hook.busy.load() != 0;
        if (status == VME_TRACE_PRESTORE && !engineBusy && SwitchOn(channel, point) &&
            OpenTrace(channel, point, rate, true)) {
            TraceFile &pre = g_hook.prestore[row][point];
            if (point == 7) {
                int32_t piece = rate / 100;  // 10 ms pieces
                for (int32_t at = 0; piece > 0 && at + piece <= samples; at += piece) {
                    PreQueue(pre, pcm + at, piece * 2, channel, point, "VME_ADHook_PreAutoTracing");
                }
            } else {
                PreQueue(pre, pcm, bytes, channel, point, "VME_ADHook_PreAutoTracing");
            }
        }
    }
    VME_HOOK_DATA_STRU data {point, nullptr, HookRate(rate), stereo, samples, pcm, bytes, bytes};
    CallHook(channel, point, &data);
}

void VME_ADHook_Trace2(int32_t channel, int32_t point, uint8_t *data, int32_t *length, uint32_t capacity,
                       int32_t value, uint32_t a, uint32_t b, uint32_t c, int32_t traceFlag)
{
    if (channel < 0 || channel >= kRows || (point != VME_HOOK_POINT_ENCODE_OUT && point != VME_HOOK_POINT_DECODE_IN) ||
        data == nullptr || length == nullptr || *length < 0 || static_cast<uint32_t>(*length) > capacity ||
        g_hook.traceLock == nullptr) {
        return;
    }
    uint32_t direction = point == VME_HOOK_POINT_ENCODE_OUT ? 1U : 2U;
    auto record = [&](uint8_t *out) {
        Put32(out, direction | ((a & 0xFU) << 4) | ((b & 0xFU) << 8) | ((c & 0xFFFFFU) << 12));
        out[4] = static_cast<uint8_t>(*length);
        out[5] = static_cast<uint8_t>(*length >> 8);
        (void)VME_memcpy(out + 6, static_cast<size_t>(*length), data, static_cast<size_t>(*length));
        return 6 + *length;
    };
    int32_t status = g_hook.status.load();
    if (traceFlag != 0) {
        VmeLockGuard guard(g_hook.traceLock);
        TraceFile &rt = g_hook.realtime[channel][point];
        if (status == VME_TRACE_REALTIME && SwitchOn(channel, point)) {
            auto *bytes = static_cast<uint8_t *>(VME_malloc(static_cast<size_t>(*length) + 6));
            if (bytes != nullptr && OpenTrace(channel, point, 0, false) && !Queue(rt.pool, bytes, record(bytes))) {
                HOOK_LOG(VME_LOG_ERROR, "<-- VME_PCMPool_Write failed,Lost PCM Data! iChannel = %d,enHookId = %d",
                         channel, point);
            }
            VME_free(bytes);
        } else if (rt.file != nullptr) {
            CloseTrace(rt);
        }
    }
    VME_HOOK_DATA_STRU hook {point, nullptr, 0, 0, 0, data, *length, value};
    CallHook(channel, point, &hook);
    // The hook may shorten or lengthen the payload, never beyond the
    // buffer it was given.
    if (hook.iLength >= 0 && static_cast<uint32_t>(hook.iLength) <= capacity) {
        *length = hook.iLength;
    } else if (hook.iLength != *length) {
        HOOK_LOG(VME_LOG_ERROR, "data hook of point %d returned length %d beyond the capacity %u, ignored", point,
                 hook.iLength, capacity);
    }
    if (status == VME_TRACE_PRESTORE && g_hook.busy.load() == 0 && SwitchOn(channel, point)) {
        VmeLockGuard guard(g_hook.traceLock);
        auto *bytes = static_cast<uint8_t *>(VME_malloc(static_cast<size_t>(*length) + 6));
        if (bytes != nullptr && OpenTrace(channel, point, 0, true)) {
            PreQueue(g_hook.prestore[channel][point], bytes, record(bytes), channel, point,
                     "VME_ADHook_PreAutoTracing2");
        }
        VME_free(bytes);
    }
}

void VME_ADHook_Trace2_WriteCodecInfo(int32_t channel, int32_t point, const char *codec, int32_t value)
{
    if (channel < 0 || channel >= kRows || (point != VME_HOOK_POINT_ENCODE_OUT && point != VME_HOOK_POINT_DECODE_IN) ||
        codec == nullptr || g_hook.traceLock == nullptr) {
        return;
    }
    VmeLockGuard guard(g_hook.traceLock);
    int32_t slot = point - VME_HOOK_POINT_ENCODE_OUT;
    (void)VME_OS_StrNCpy(g_hook.codec[channel][slot], kCodecLen + 1, codec, kCodecLen);
    g_hook.codecValue[channel][slot] = value;
    int32_t status = g_hook.status.load();
    if (status == VME_TRACE_OFF || !SwitchOn(channel, point)) {
        return;
    }
    bool pre = status == VME_TRACE_PRESTORE;
    TraceFile &t = (pre ? g_hook.prestore : g_hook.realtime)[channel][point];
    if (t.file == nullptr) {
        if (!OpenTrace(channel, point, 0, pre)) {
            HOOK_LOG(VME_LOG_ERROR,
                     "<-- VME_ADHook_Trace2_WriteCodecInfo failed,create file failed! iChannel = %d,enHookId = %d, "
                     "preTraceFlag:%d",
                     channel, point, pre ? 1 : 0);
        }
        return;  // the new file starts with this codec
    }
    (void)QueueCodec(t, channel, point);
}

void VME_ADHook_ChannelRelease(int32_t channel, int32_t value)
{
    if (channel >= 0 && channel < kRows && value != 0) {
        ClearHooks(channel, channel == 0 ? 6 : 1, channel == 0 ? 8 : VME_HOOK_POINTS);
        {
            VmeLockGuard guard(g_hook.traceLock);
            CloseChannel(channel, false);
        }
        if (g_hook.status.load() == VME_TRACE_PRESTORE) {
            g_hook.busy.store(1);
            g_hook.writeRequest[channel].store(1);
            g_hook.keepRunning.store(value);
            if (g_hook.event != nullptr) {
                (void)VME_OS_Event_Set(g_hook.event, 1);
            }
        }
        return;
    }
    for (int32_t r = 0; r < kRows; ++r) {
        ClearHooks(r, 1, VME_HOOK_POINTS);
    }
    if (g_hook.traceLock == nullptr) {
        return;  // after the shutdown: nothing is open any more
    }
    VmeLockGuard guard(g_hook.traceLock);
    for (int32_t r = 0; r < kRows; ++r) {
        CloseChannel(r, false);
        if (channel >= kRows) {
            CloseChannel(r, true);
        }
    }
}

void VME_ADHook_StopTraceWrite(void)
{
    if (g_hook.threadStarted && g_hook.status.load() == VME_TRACE_PRESTORE) {
        g_hook.busy.store(1);
        g_hook.keepRunning.store(0);
        if (g_hook.event != nullptr) {
            (void)VME_OS_Event_Set(g_hook.event, 1);
        }
    }
}

uint32_t VME_ADHook_GetCurrentPath(char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return 1;
    }
    g_hook.pathCheck = true;
    ResolveDir();
    if (VME_OS_StrLen(g_hook.dir) >= size) {
        return 1;
    }
    return VME_OS_StrCpy(buffer, size, g_hook.dir) == 0 ? 0U : 1U;
}

void VME_ADHook_GetDefaultPath(void)
{
    char folder[221] = {0};
    if (VME_OS_GetCurrentModuleFileName(folder, sizeof(folder)) != 0) {
        HOOK_LOG(VME_LOG_ERROR, "Caution, VME_OS_GetCurrentModuleFileName Failed!");
        return;
    }
    (void)snprintf(g_hook.dir, sizeof(g_hook.dir), "%s/", folder);
}

void VME_ADHook_WriterPass(void)
{
    if (g_hook.traceLock == nullptr) {
        return;
    }
    if (g_hook.status.load() == VME_TRACE_REALTIME) {
        VmeLockGuard guard(g_hook.traceLock);
        for (auto &row : g_hook.realtime) {
            for (TraceFile &t : row) {
                Drain(t, kEntriesPerTurn);
            }
        }
        return;
    }
    if (g_hook.busy.load() != 0) {
        PreStorePass();
    }
}
