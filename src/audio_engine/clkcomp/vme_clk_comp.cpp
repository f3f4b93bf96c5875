// Clock compensation: circular echo-reference buffer, calibration from the
// device latencies, monitoring and statistics.
#include "audio_engine/clkcomp/vme_clk_comp.h"

#include <atomic>
#include <cstddef>

#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_guard.h"

#define CLK_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

namespace {

constexpr uint32_t kEmptyLogEvery = 500;
// Device delay estimates below this are handled with a fixed 10 ms, both in the monitor's target
// and in the calibration.
constexpr uint32_t kLowLatencyMs = 40;
constexpr int32_t kAdjustLogLevel = 10;

// Atomic because the audio threads may read the hooks while they are being replaced. A null hook
// selects the device's own function.
std::atomic<VME_ClkLatencyFn> g_playout {nullptr};
std::atomic<VME_ClkLatencyFn> g_capture {nullptr};
std::atomic<VME_ClkDelayEstimateFn> g_estimate {nullptr};

uint32_t PlayoutLatency(int32_t *samples)
{
    // Loaded once into a local, so the null check and the call see the same pointer even if the
    // hook changes in between.
    VME_ClkLatencyFn fn = g_playout.load();
    return fn != nullptr ? fn(samples) : VME_AudDev_GetRenderDelay(samples);
}

uint32_t CaptureLatency(int32_t *samples)
{
    VME_ClkLatencyFn fn = g_capture.load();
    return fn != nullptr ? fn(samples) : VME_AudDev_GetCaptureDelay(samples);
}

int32_t DelayEstimate()
{
    VME_ClkDelayEstimateFn fn = g_estimate.load();
    return fn != nullptr ? fn() : VME_LinuxDev_GetDeviceDelay();
}

// Copies count samples into the ring at *at, wrapping at the end.
void RingPut(VME_CLK_CIRCBUF_STRU *buf, int16_t **at, const int16_t *samples, uint32_t count)
{
    // A copy that ended exactly at the end leaves the pointer on psEnd, one past the last sample.
    // The wrap is made here, on the next use.
    if (*at >= buf->psEnd) {
        *at = buf->psStart;
    }
    // The copy is split where the ring ends. In a ring of 8000 samples, writing 160 at offset 7900
    // puts 100 at the end and 60 at the start, and the pointer ends at offset 60. The caller holds
    // the buffer's lock and has checked that count fits.
    uint32_t first = static_cast<uint32_t>(buf->psEnd - *at);
    first = first < count ? first : count;
    (void)VME_memcpy(*at, first * sizeof(int16_t), samples, first * sizeof(int16_t));
    (void)VME_memcpy(buf->psStart, (count - first) * sizeof(int16_t), samples + first, (count - first) * sizeof(int16_t));
    *at = first == count ? *at + count : buf->psStart + (count - first);
}

// Mirror of RingPut with the same split and late wrap. The caller has checked that count samples
// are there and lowers uiFill itself.
void RingGet(VME_CLK_CIRCBUF_STRU *buf, int16_t **at, int16_t *samples, uint32_t count)
{
    if (*at >= buf->psEnd) {
        *at = buf->psStart;
    }
    uint32_t first = static_cast<uint32_t>(buf->psEnd - *at);
    first = first < count ? first : count;
    (void)VME_memcpy(samples, first * sizeof(int16_t), *at, first * sizeof(int16_t));
    (void)VME_memcpy(samples + first, (count - first) * sizeof(int16_t), buf->psStart, (count - first) * sizeof(int16_t));
    *at = first == count ? *at + count : buf->psStart + (count - first);
}

void Zero(int16_t *samples, uint32_t count)
{
    (void)VME_mmset(samples, count * sizeof(int16_t), 0, count * sizeof(int16_t));
}

// Accepts null. The lock is deleted here, so no other thread may still be using the buffer.
void FreeBuffer(VME_CLK_CIRCBUF_STRU *buf)
{
    if (buf == nullptr) {
        return;
    }
    VME_free(buf->psStart);
    if (buf->hLock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(buf->hLock);
    }
    VME_free(buf);
}

void FreeMonitor(VME_CLK_MONITOR_STRU *monitor)
{
    if (monitor == nullptr) {
        return;
    }
    if (monitor->hLock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(monitor->hLock);
    }
    VME_free(monitor);
}

// The producer side. An overflow is not reported to the caller: the new samples are dropped, the
// whole ring is emptied and calibration starts again.
void Write(VME_CLK_COMP_STRU *comp, const int16_t *samples, uint32_t count)
{
    VME_CLK_MONITOR_STRU *monitor = comp->psClkMonitor;
    VME_CLK_CIRCBUF_STRU *buf = comp->pstBuf;
    int32_t full = 0;
    if (monitor != nullptr) {
        VmeLockGuard guard(monitor->hLock);
        monitor->iWriteCount++;
        full = monitor->iFullRefCount + 1;
    }
    (void)VME_OS_CriticalSection_Lock(buf->hLock);
    // With a capacity of 8000, a fill of 7900 and 160 new samples make 8060, which does not fit.
    // The buffer's lock is released before the reset, because the reset takes the monitor's lock
    // and Monitor takes the two in the order monitor, buffer. Holding the buffer here could
    // deadlock with the reader.
    if (buf->uiFill + count > buf->uiCapacity) {
        (void)VME_OS_CriticalSection_Unlock(buf->hLock);
        CLK_LOG(VME_LOG_INFO, "AEC Ref is full\n");
        // The reset clears the monitor; the overflow stays counted.
        VME_ClkComp_Reset(comp);
        if (monitor != nullptr) {
            VmeLockGuard guard(monitor->hLock);
            monitor->iFullRefCount = full;
        }
        return;
    }
    RingPut(buf, &buf->psWrite, samples, count);
    buf->uiFill += count;
    (void)VME_OS_CriticalSection_Unlock(buf->hLock);
}

// The buffer's fill as the writer last left it.
uint32_t Fill(VME_CLK_CIRCBUF_STRU *buf)
{
    VmeLockGuard guard(buf->hLock);
    return buf->uiFill;
}

int32_t FillMs(const VME_CLK_COMP_STRU *comp, uint32_t fill)
{
    // Widened to 64 bits because fill * 1000 overflows 32 bits above 4294967 samples. At 16000 Hz,
    // 1600 samples give 100 ms. The rate must not be zero, which VME_CLK_Monitor_Init ensures.
    return static_cast<int32_t>(static_cast<uint64_t>(fill) * 1000U / comp->uiProcRate);
}

void AdjustByAverage(VME_CLK_COMP_STRU *comp, VME_CLK_MONITOR_STRU *m, uint32_t fill)
{
    m->iSumLenMs += FillMs(comp, fill);
    m->iWindowCount++;
    int32_t d = 0;
    if (m->iWindowCount == m->iWindowLen) {
        int32_t average = m->iSumLenMs / m->iWindowCount;
        m->iLastAvgMs = average;
        m->iWindowCount = 0;
        m->iSumLenMs = 0;
        if (average >= m->iHighThresholdMs) {
            CLK_LOG(VME_LOG_KEY_ERROR, "VME_CLK_Monitor_BufferLen is In Warn! avgBufferLen is %d(ms)", average);
            d = average - m->iTargetMs;
        } else if (average <= m->iLowThresholdMs) {
            CLK_LOG(VME_LOG_KEY_ERROR, "VME_CLK_Monitor_BufferLen is Less In Warn! BufferLen is %d(ms)", average);
            d = average - m->iTargetMs;
        }
    }
    if (d == 0) {
        return;
    }
    m->iAdjustCount++;
    m->iSumAdjust += d;
    // Zero means that no adjustment has been recorded, so the first d sets both the maximum and
    // the minimum, whatever its sign.
    if (d > m->iMaxAdjust || m->iMaxAdjust == 0) {
        m->iMaxAdjust = d;
    }
    if (d < m->iMinAdjust || m->iMinAdjust == 0) {
        m->iMinAdjust = d;
    }
    CLK_LOG(kAdjustLogLevel, ". VME_ClkComp_Process, Unexcepted Buffer Adjust size = %d at pos[%d]", d, 0);
    m->iAdjustLogCount++;
    // The sign is turned round: a positive d means too much is buffered, and a negative count
    // makes VME_ClkComp_AdjustCircularBuf skip samples. A d of 20 ms at 16000 Hz gives -320.
    int32_t samples = -(d * static_cast<int32_t>(comp->uiProcRate)) / 1000;
    CLK_LOG(kAdjustLogLevel, "Before AdjustCircularBuf ulBufLen = %d ms ,sample = %d, adjust = %d", FillMs(comp, fill),
            static_cast<int>(fill), samples);
    int32_t ret = VME_ClkComp_AdjustCircularBuf(comp->pstBuf, samples);
    // Read again under the lock, since the writer may have added samples since fill was taken.
    const uint32_t after = Fill(comp->pstBuf);
    CLK_LOG(kAdjustLogLevel, "After  AdjustCircularBuf ulBufLen = %d ms ,sample = %d\n", FillMs(comp, after),
            static_cast<int>(after));
    if (ret != 0) {
        CLK_LOG(VME_LOG_KEY_ERROR, "VME_ClkComp_AdjustCircularBuf failed!");
    }
}

// Runs under the monitor's lock: the statistics copy and the writer's reset
// take it too (the buffer's lock, taken inside, comes after it).
void Monitor(VME_CLK_COMP_STRU *comp)
{
    VME_CLK_MONITOR_STRU *m = comp->psClkMonitor;
    VmeLockGuard guard(m->hLock);
    int32_t e = comp->iDelayEstimateMs;
    // An estimate of 65 ms gives a high threshold of 65 and a target of 65 - 5 - 20 = 40 ms. At 80
    // ms or more neither branch runs, and the threshold and target keep the values they had.
    if (e < static_cast<int32_t>(kLowLatencyMs)) {
        m->iHighThresholdMs = e;
        m->iTargetMs = 10;
    } else if (e < 80) {
        m->iHighThresholdMs = e;
        m->iTargetMs = e - (e % 10) - 20;
    }
    AdjustByAverage(comp, m, Fill(comp->pstBuf));
    if (comp->uiProcRate == 0) {
        return;
    }
    // VME_ClkComp_GetStats sets this flag. Clearing the maxima on the next pass makes them peaks
    // since the last time the statistics were fetched.
    if (m->iStatsRead != 0) {
        m->iStatsRead = 0;
        m->iMaxLenMs = 0;
        m->iMaxDevValueA = 0;
    }
    m->iCurLenMs = FillMs(comp, Fill(comp->pstBuf));
    // These two fields change meaning: here they hold the target in ms and zero, while
    // VME_ClkComp_CalculateBufSize stores the playout and capture latencies in device samples.
    m->iDevValueA = m->iTargetMs;
    m->iDevValueB = 0;
    m->iMaxLenMs = m->iCurLenMs > m->iMaxLenMs ? m->iCurLenMs : m->iMaxLenMs;
    m->iMaxDevValueA = m->iDevValueA > m->iMaxDevValueA ? m->iDevValueA : m->iMaxDevValueA;
}

// The calibration state: the reader calibrates, the writer's reset on an
// overflow starts it again, both under the buffer's lock.
bool Calibrated(VME_CLK_COMP_STRU *comp)
{
    VmeLockGuard guard(comp->pstBuf->hLock);
    return comp->ucCalibrated != 0;
}

// The consumer side, which fills samples in every case, with silence when there is nothing to
// give.
void Read(VME_CLK_COMP_STRU *comp, int16_t *samples, uint32_t count)
{
    VME_CLK_MONITOR_STRU *monitor = comp->psClkMonitor;
    VME_CLK_CIRCBUF_STRU *buf = comp->pstBuf;
    // Until calibration succeeds, each read makes one attempt and returns silence, including the
    // read whose attempt succeeds. Nothing is taken from the ring meanwhile, which lets the fill
    // climb to the levels the calibration waits for.
    if (!Calibrated(comp)) {
        VME_ClkComp_CalculateBufSize(comp);
        Zero(samples, count);
        return;
    }
    if (monitor != nullptr) {
        // Called before the buffer's lock is taken, because Monitor takes its own lock first and
        // the buffer's inside it.
        Monitor(comp);
    }
    (void)VME_OS_CriticalSection_Lock(buf->hLock);
    // A partial frame is not handed out: with 100 samples buffered and 160 wanted, the output is
    // silence and the 100 stay for the next read.
    if (buf->uiFill < count) {
        (void)VME_OS_CriticalSection_Unlock(buf->hLock);
        int32_t empty = 0;
        if (monitor != nullptr) {
            VmeLockGuard guard(monitor->hLock);
            empty = ++monitor->iEmptyRefCount;
        }
        // Without a monitor empty stays 0, and the first test keeps that from being logged.
        if (empty != 0 && empty % kEmptyLogEvery == 0) {
            CLK_LOG(VME_LOG_INFO, "AEC Ref is empty emptyRefCnt:%d", empty);
        }
        Zero(samples, count);
    } else {
        RingGet(buf, &buf->psRead, samples, count);
        buf->uiFill -= count;
        (void)VME_OS_CriticalSection_Unlock(buf->hLock);
    }
    if (monitor != nullptr) {
        VmeLockGuard guard(monitor->hLock);
        monitor->iReadCount++;
    } else {
        CLK_LOG(VME_LOG_INFO, "VME_ClkComp_Apply pClkComp->psClkMonitor is NULL!");
    }
}

}  // namespace

// The latency hooks are looked up at each calibration attempt, so a change takes effect at once.
// The estimate is read once, in VME_CLK_Monitor_Init, so its hook must be set before that call.
void VME_ClkComp_SetDeviceHooks(VME_ClkLatencyFn playout, VME_ClkLatencyFn capture, VME_ClkDelayEstimateFn estimate)
{
    g_playout.store(playout);
    g_capture.store(capture);
    g_estimate.store(estimate);
}

int32_t VME_CLK_Monitor_Init(VME_CLK_COMP_STRU **out, uint32_t devRate, uint32_t procRate, uint32_t frames)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    // Below 1000 Hz procRate / 1000 would be 0, and so would both calibration levels.
    if (devRate == 0 || procRate < 1000 || frames == 0) {
        return -1;
    }
    auto *comp = static_cast<VME_CLK_COMP_STRU *>(VME_malloc(sizeof(VME_CLK_COMP_STRU)));
    auto *buf = static_cast<VME_CLK_CIRCBUF_STRU *>(VME_malloc(sizeof(VME_CLK_CIRCBUF_STRU)));
    // frames counts blocks of 10 ms: 16000 Hz and 50 frames give 160 * 50 = 8000 samples.
    uint32_t capacity = procRate / 100 * frames;
    auto *samples = static_cast<int16_t *>(VME_malloc(capacity * sizeof(int16_t)));
    VME_OS_LOCK bufLock = VME_OS_CriticalSection_Create();
    // One check covers all four allocations, and whichever succeeded are released.
    if (comp == nullptr || buf == nullptr || samples == nullptr || bufLock == nullptr) {
        VME_free(comp);
        VME_free(buf);
        VME_free(samples);
        if (bufLock != nullptr) {
            (void)VME_OS_CriticalSection_Delete(bufLock);
        }
        return -1;
    }
    (void)VME_mmset(comp, sizeof(*comp), 0, sizeof(*comp));
    (void)VME_mmset(buf, sizeof(*buf), 0, sizeof(*buf));
    buf->psStart = samples;
    buf->psEnd = samples + capacity;
    buf->uiCapacity = capacity;
    buf->psRead = samples;
    buf->psWrite = samples;
    buf->hLock = bufLock;
    comp->pstBuf = buf;
    auto *monitor = static_cast<VME_CLK_MONITOR_STRU *>(VME_malloc(sizeof(VME_CLK_MONITOR_STRU)));
    // The monitor is optional. If it or its lock cannot be created, compensation still works
    // without statistics, so users of psClkMonitor must check it for null.
    if (monitor != nullptr) {
        (void)VME_mmset(monitor, sizeof(*monitor), 0, sizeof(*monitor));
        monitor->hLock = VME_OS_CriticalSection_Create();
        if (monitor->hLock == nullptr) {
            VME_free(monitor);
            monitor = nullptr;
        }
    }
    if (monitor == nullptr) {
        CLK_LOG(VME_LOG_KEY_ERROR, "VME_CLK_Monitor_Init err");
    }
    comp->psClkMonitor = monitor;
    comp->fRatio = static_cast<float>(devRate) / static_cast<float>(procRate);
    comp->uiSamples10Ms = procRate / 100;
    comp->ucEnabled = 1;
    comp->uiDevRate = devRate;
    comp->uiProcRate = procRate;
    comp->iDelayEstimateMs = DelayEstimate();
    // Fills at which calibration starts measuring and at which it sets the buffer: 3200 and 4800
    // samples at 16000 Hz. At that rate a ring of fewer than 30 frames cannot reach the second
    // level, and reads would stay silent.
    comp->ul200MsLevel = procRate / 1000 * 200;
    comp->ul300MsLevel = procRate / 1000 * 300;
    *out = comp;
    return 0;
}

// Direction 0 writes, any other value reads. The answer 0 means the arguments were accepted: an
// overflow on writing or silence on reading also gives 0.
int32_t VME_ClkComp_Apply(VME_CLK_COMP_STRU *comp, int32_t direction, int16_t *samples, uint32_t count)
{
    if (comp == nullptr || samples == nullptr) {
        return -1;
    }
    if (direction == 0) {
        Write(comp, samples, count);
        return 0;
    }
    if (count > VME_CLK_MAX_READ) {
        return -1;
    }
    Read(comp, samples, count);
    return 0;
}

// Moves the read position and leaves the writer alone. A positive count steps back over samples
// already passed and raises the fill, a negative one skips ahead and lowers it. On -1 nothing has
// changed. CalibrateLocked calls this with the buffer's lock already held, so that lock must allow
// its owner to take it again.
int32_t VME_ClkComp_AdjustCircularBuf(VME_CLK_CIRCBUF_STRU *buf, int32_t count)
{
    if (buf == nullptr) {
        return -1;
    }
    VmeLockGuard guard(buf->hLock);
    if (count == 0) {
        return 0;
    }
    int64_t capacity = buf->uiCapacity;
    int64_t readAt = buf->psRead - buf->psStart;
    if (count > 0) {
        // Stepping back further than the free space would carry the reader past the writer, into
        // samples still waiting to be read.
        if (static_cast<uint32_t>(count) > buf->uiCapacity - buf->uiFill) {
            return -1;
        }
        readAt -= count;
        // With a capacity of 8000, a reader at offset 100 moved back by 480 lands on -380, which
        // becomes 7620.
        if (readAt < 0) {
            readAt += capacity;
        }
        buf->uiFill += static_cast<uint32_t>(count);
    } else {
        // Negated in 64 bits, because the lowest int32_t has no positive counterpart in 32 bits.
        uint32_t n = static_cast<uint32_t>(-static_cast<int64_t>(count));
        if (buf->uiFill < n) {
            return -1;
        }
        readAt += n;
        // An offset equal to the capacity is left as it is: it puts psRead on psEnd, which RingGet
        // wraps on its next call.
        if (readAt > capacity) {
            readAt -= capacity;
        }
        buf->uiFill -= n;
    }
    buf->psRead = buf->psStart + readAt;
    return 0;
}

// Empties the ring and discards the calibration, so reads return silence until the fill has built
// up again. The two locks are taken one after the other, not nested. Monitor fields declared
// before hLock are cleared, so one that has to survive a reset must be declared after it.
void VME_ClkComp_Reset(VME_CLK_COMP_STRU *comp)
{
    if (comp == nullptr) {
        return;
    }
    VME_CLK_MONITOR_STRU *m = comp->psClkMonitor;
    if (m != nullptr && m->hLock != nullptr) {
        // Everything before the lock word, which the other threads read to
        // take the lock.
        VmeLockGuard guard(m->hLock);
        (void)VME_mmset(m, offsetof(VME_CLK_MONITOR_STRU, hLock), 0, offsetof(VME_CLK_MONITOR_STRU, hLock));
    }
    VME_CLK_CIRCBUF_STRU *buf = comp->pstBuf;
    {
        VmeLockGuard guard(buf->hLock);
        buf->psRead = buf->psStart;
        buf->psWrite = buf->psStart;
        buf->uiFill = 0;
        comp->ucEnabled = 1;
        comp->ucCalibrated = 0;
        (void)VME_mmset(comp->aiStats, sizeof(comp->aiStats), 0, sizeof(comp->aiStats));
        comp->ulDevLenStat = 0;
        comp->ulDevLenCandidate = 0;
    }
}

// Both audio threads must have stopped using comp, since the locks they would take are deleted
// here.
void VME_ClkComp_Destroy(VME_CLK_COMP_STRU *comp)
{
    if (comp == nullptr) {
        return;
    }
    FreeMonitor(comp->psClkMonitor);
    FreeBuffer(comp->pstBuf);
    VME_free(comp);
}

namespace {

// One calibration attempt from the devices' latencies, under the buffer's
// lock (the writer's reset clears the same values). True when the fill was
// high enough to measure: *fillOut is the fill then.
bool CalibrateLocked(VME_CLK_COMP_STRU *comp, int32_t playout, int32_t capture, uint32_t *fillOut)
{
    VmeLockGuard guard(comp->pstBuf->hLock);
    uint32_t h = comp->uiDevRate / 1000;
    // 10 ms worth of device samples, exact at 44.1 kHz (h x 10 would be 440).
    uint32_t tenMs = comp->uiDevRate / 100;
    // With a low estimate the reported latencies are ignored in favour of 10 ms, which is 441
    // samples at 44100 Hz. Otherwise it is the sum of both latencies, in device samples.
    uint32_t measured = comp->iDelayEstimateMs < static_cast<int32_t>(kLowLatencyMs)
                            ? tenMs
                            : static_cast<uint32_t>(capture + playout);
    const uint32_t fill = comp->pstBuf->uiFill;
    // Under 200 ms of fill nothing is measured, and the caller leaves the monitor untouched.
    if (fill < comp->ul200MsLevel) {
        return false;
    }
    *fillOut = fill;
    CLK_LOG(VME_LOG_DEBUG, "PlayBack Devlen %d Recording Devlen %d tCircularBufSize %d", playout, capture,
            static_cast<int>(fill));
    // Keeps the smallest latency seen over the attempts. Zero means none has been measured yet.
    if (comp->ulDevLenStat == 0 || comp->ulDevLenStat >= measured) {
        comp->ulDevLenStat = measured;
    } else {
        uint32_t candidate = comp->ulDevLenStat + tenMs;
        // A larger value counts if it lies within 10 samples of one 10 ms step above the minimum.
        // At 16000 Hz with a minimum of 640 the candidate is 800, accepted for measurements from
        // 790 to 810.
        if (candidate + 10 >= measured && candidate <= measured + 10) {
            comp->ulDevLenCandidate = candidate;
        }
    }
    CLK_LOG(VME_LOG_DEBUG, " (ulRecDevLen+ulPbDevLen) = %d(%dms) ulDevLenStat =  %d(%dms)",
            static_cast<int>(measured), static_cast<int>(measured / (h != 0 ? h : 1)),
            static_cast<int>(comp->ulDevLenStat), static_cast<int>(comp->ulDevLenStat / (h != 0 ? h : 1)));
    // Between the two levels the attempt measures without setting the buffer, so several reads can
    // contribute to the minimum.
    if (fill < comp->ul300MsLevel) {
        return true;
    }
    CLK_LOG(VME_LOG_INFO, ">>>>>> ClkComp_CircularBufSize %d(%dms), start CalculateBufSize->(%d, %d)(%dms,%dms)",
            static_cast<int>(fill), FillMs(comp, fill), playout, capture, playout / static_cast<int32_t>(h ? h : 1),
            capture / static_cast<int32_t>(h ? h : 1));
    uint32_t target = comp->ulDevLenStat;
    if (comp->ulDevLenCandidate != 0) {
        target = comp->ulDevLenCandidate;
        comp->ulDevLenStat = target;
    }
    CLK_LOG(VME_LOG_INFO, " ulDevLenStat = %d (%d ms), other Delay (%d ms)", static_cast<int>(target),
            static_cast<int>(target / (h != 0 ? h : 1)), 0);
    // target / ratio in integers: the float ratio would truncate an exact
    // 441 / 2.75625 to 159.
    auto size = static_cast<int32_t>(static_cast<uint64_t>(target) * comp->uiProcRate / comp->uiDevRate);
    CLK_LOG(VME_LOG_INFO, "after adjust Buf Size: %d (samples in 8k)(%dms)", size,
            FillMs(comp, static_cast<uint32_t>(size)));
    // The fill is normally above the target here, so the count is negative and old samples are
    // skipped. A target of 1920 at 48000 Hz is 640 samples at 16000 Hz; with 4800 buffered the
    // count is -4160 and 640 remain.
    int32_t ret = VME_ClkComp_AdjustCircularBuf(comp->pstBuf, size - static_cast<int32_t>(comp->pstBuf->uiFill));
    // ucCalibrated stays 0, so the next read tries again.
    if (ret != 0) {
        return true;
    }
    CLK_LOG(VME_LOG_INFO, "after adjust Buf Size: %d(%dms)", static_cast<int>(comp->pstBuf->uiFill),
            FillMs(comp, comp->pstBuf->uiFill));
    comp->ucCalibrated = 1;
    return true;
}

}  // namespace

void VME_ClkComp_CalculateBufSize(VME_CLK_COMP_STRU *comp)
{
    if (comp == nullptr) {
        return;
    }
    int32_t playout = 0;
    int32_t capture = 0;
    // If either latency is unavailable the attempt ends with nothing changed, and the next read
    // repeats it.
    if (PlayoutLatency(&playout) != 0 || CaptureLatency(&capture) != 0) {
        return;
    }
    uint32_t fill = 0;
    if (!CalibrateLocked(comp, playout, capture, &fill)) {
        return;
    }
    // The monitor's lock comes before the buffer's: taken once that is released.
    VME_CLK_MONITOR_STRU *m = comp->psClkMonitor;
    if (m != nullptr) {
        VmeLockGuard guard(m->hLock);
        // This is the fill before CalibrateLocked adjusted it, so it can be far above what remains
        // in the ring.
        m->iCurLenMs = FillMs(comp, fill);
        m->iDevValueA = playout;
        m->iDevValueB = capture;
    }
}

// Copies under the monitor's lock, so the fields belong together. Answers -1 when there is no
// monitor.
int32_t VME_ClkComp_GetStats(VME_CLK_COMP_STRU *comp, VME_CLK_MONITOR_STRU *out)
{
    if (comp == nullptr || out == nullptr || comp->psClkMonitor == nullptr) {
        return -1;
    }
    VME_CLK_MONITOR_STRU *m = comp->psClkMonitor;
    VmeLockGuard guard(m->hLock);
    *out = *m;
    // The copy must not carry the live lock, which still belongs to comp.
    out->hLock = nullptr;
    m->iStatsRead = 1;
    return 0;
}
