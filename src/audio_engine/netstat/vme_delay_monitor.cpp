// The delay monitor's state is read and written by the threads of the
// stages and by the application's thread that switches it: one lock keeps
// it whole (uncontended, a few times per frame while it is on).
#include "audio_engine/netstat/vme_delay_monitor.h"

#include <atomic>
#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Follows one marked sample position through the numbered stages and measures the time between
// them. Stage 0 chooses the mark: every so many calls its timestamp, converted to the second rate,
// becomes the reference. The later stages must then report it in rising order, and each match
// stores the time since the one before, until the last stage logs the whole row. Init sets the
// rates and must come first; without a first rate no reference is chosen.
constexpr uint32_t kReferenceEvery = 101;

VME_DELAY_MONITOR_STRU g_monitor{};
uint32_t g_matches[VME_DELAY_STAGES + 1] = {0};
// The last stage the marked frame passed: a stage only matches after the
// one before it, so a frame that no packet starts with (the second frame
// of a longer packet) is not half followed.
uint32_t g_lastStage = 0;
// Atomic because SetClock changes it without taking the lock.
std::atomic<uint32_t (*)(void)> g_clock{nullptr};
std::mutex g_lock;

uint32_t Now()
{
    uint32_t (*clock)(void) = g_clock.load();
    return clock != nullptr ? clock() : VME_OS_GetTickCount();
}

// The caller must hold g_lock, which can't be locked twice by one thread. Position 96000 at rates
// 48000 and 16000 gives 32000; fractions are cut off.
uint32_t ToSecondRateLocked(uint32_t position)
{
    const VME_DELAY_MONITOR_STRU &m = g_monitor;
    if (m.uiFirstRate == 0) {
        return 0;
    }
    // In double precision, as the hub converts sample positions.
    return static_cast<uint32_t>(static_cast<double>(position) / m.uiFirstRate * m.uiSecondRate);
}

int32_t IsMarkedLocked(uint32_t stage, uint32_t timestamp)
{
    const VME_DELAY_MONITOR_STRU &m = g_monitor;
    if (m.uiSwitch == 0 || m.uiReference == 0 || stage == 0 || stage > VME_DELAY_STAGES) {
        return 0;
    }
    // Stages 1 and 2 still carry the reference itself; from stage 3 on the timestamps are shifted
    // by the offset.
    return timestamp == (stage <= 2 ? m.uiReference : m.uiReferenceOffset) ? 1 : 0;
}

}  // namespace

// Clears the switch as well, so the monitor has to be turned on afterwards. The clock stays.
void VME_DelayMonitor_Init(uint32_t firstRate, uint32_t secondRate)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_monitor = VME_DELAY_MONITOR_STRU{};
    g_lastStage = 0;
    for (uint32_t &count : g_matches) {
        count = 0;
    }
    g_monitor.uiFirstRate = firstRate;
    g_monitor.uiSecondRate = secondRate;
}

void VME_DelayMonitor_SetStatus(uint32_t on)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_monitor.uiSwitch = on;
}

uint32_t VME_DelayMonitor_GetStatus(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_monitor.uiSwitch;
}

void VME_DelayMonitor_SetRate(uint32_t secondRate)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_monitor.uiSecondRate = secondRate;
}

void VME_DelayMonitor_SetNetDelay(uint32_t ms)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_monitor.uiNetDelay = ms;
}

void VME_DelayMonitor_SetOffset(uint32_t offset)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_monitor.uiOffset = offset;
    // Kept equal to the reference plus the offset, so a new offset also applies to the frame being
    // followed.
    g_monitor.uiReferenceOffset = g_monitor.uiReference + offset;
}

void VME_DelayMonitor_Process(uint32_t stage, uint32_t timestamp)
{
    (void)VME_DelayMonitor_ProcessStage(stage, timestamp);
}

int32_t VME_DelayMonitor_ProcessStage(uint32_t stage, uint32_t timestamp)
{
    std::lock_guard<std::mutex> guard(g_lock);
    VME_DELAY_MONITOR_STRU &m = g_monitor;
    // The stage indexes g_matches, so larger values must stop here.
    if (m.uiSwitch == 0 || stage > VME_DELAY_STAGES) {
        return 0;
    }
    const uint32_t now = Now();
    if (stage == 0) {
        // Counts from zero, so the 101st call sets the mark.
        if (++m.uiCalls >= kReferenceEvery && m.uiFirstRate != 0) {
            m.uiReference = ToSecondRateLocked(timestamp);
            m.uiCalls = 0;
            m.uiLastMatch = now;
            m.uiReferenceOffset = m.uiReference + m.uiOffset;
            // Starts again from the first stage, giving up a frame that hasn't arrived.
            g_lastStage = 0;
        }
        return 0;
    }
    if (m.uiReference == 0) {
        return 0;
    }
    // After stage 4 only stage 5 counts; a repeat of 4 or a jump to 6 is ignored.
    if (stage != g_lastStage + 1 || IsMarkedLocked(stage, timestamp) == 0) {
        return 0;
    }
    g_lastStage = stage;
    ++g_matches[stage];
    m.auiStage[stage - 1] = now - m.uiLastMatch;
    m.uiLastMatch = now;
    // After the last stage nothing matches until stage 0 sets a new reference.
    if (stage != VME_DELAY_STAGES) {
        return 1;
    }
    m.auiStage[stage - 1] += m.uiNetDelay;
    const uint32_t *d = m.auiStage;
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO,
            "......VME_DelayMonitor_Process vqeup:%u, confUp:%u, encAndPack:%u, NetatePack:%u, srtpEnc:%u, Net:%u", d[0],
            d[1], d[2], d[3], d[4], d[5]);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "......srtpDec:%u, netateParse:%u, jbPm:%u, jbDec:%u, confDown:%u, vqeDown:%u",
            d[6], d[7], d[8], d[9], d[10], d[11]);
    return 1;
}

uint32_t VME_DelayMonitor_ToSecondRate(uint32_t position)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return ToSecondRateLocked(position);
}

int32_t VME_DelayMonitor_IsMarked(uint32_t stage, uint32_t timestamp)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return IsMarkedLocked(stage, timestamp);
}

// Gives a run of samples the marked position as its stamp when it contains it, so that the later
// test for equality can succeed.
uint32_t VME_DelayMonitor_StampOf(uint32_t first, uint32_t count)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const VME_DELAY_MONITOR_STRU &m = g_monitor;
    if (m.uiSwitch == 0 || m.uiReference == 0) {
        return first;
    }
    // One unsigned comparison checks both ends. With first 1000 and count 320, mark 1200 gives 200
    // and is returned; mark 900 wraps to a huge value, so first is returned.
    return m.uiReferenceOffset - first < count ? m.uiReferenceOffset : first;
}

// Entry 0 stays zero, since stage 0 sets marks and never matches.
void VME_DelayMonitor_GetMatches(uint32_t counts[VME_DELAY_STAGES + 1])
{
    if (counts == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    for (uint32_t i = 0; i <= VME_DELAY_STAGES; ++i) {
        counts[i] = g_matches[i];
    }
}

void VME_DelayMonitor_Get(VME_DELAY_MONITOR_STRU *out)
{
    if (out != nullptr) {
        // Copying under the lock gives the caller values that belong together.
        std::lock_guard<std::mutex> guard(g_lock);
        *out = g_monitor;
    }
}

// Null brings back the system tick count.
void VME_DelayMonitor_SetClock(uint32_t (*clock)(void))
{
    g_clock.store(clock);
}
