// The voice-quality monitor: counters under one lock, figures under a
// second, and the "VME_VQM" thread that wakes every second and inspects the
// counters every fifth time.
#include "audio_engine/vqm/vme_vqm.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/signal/vqm_level.h"

namespace {

// Tells why a call has no voice and keeps a channel's statistics. Components feed
// VME_VQM_ReportEvent and VME_VQM_ChannelStatusChangeReport; the thread calls VME_VQM_Inspect,
// which compares the counters with limits, sends a notification for what it finds and starts the
// counts afresh. The statistics go another way: the update functions add to Figures, and
// VME_VQM_GetChannelStats turns the sums into averages. Slot 0 serves channel 0 and also holds the
// counters of the audio device, so it lives as long as the module. VME_VQM_CreateModule must come
// first, as the other calls do nothing without a module.
constexpr uint32_t kQuietMs = 5000;
constexpr uint32_t kWakeMs = 1000;
// Five wakes of 1000 ms put about 5000 ms between two inspections.
constexpr int32_t kWakesPerInspection = 5;
// Shortest time between two playout calls with consecutive frame numbers that counts as a stall.
constexpr uint32_t kStallMs = 200;

#define VQM_LOG(level, ...) VME_LOG(VME_LOG_SLOT_ENGINE, level, __VA_ARGS__)

// Mixes counts that ClearCounters zeroes with states that outlive an inspection, such as sending,
// listening and playing. The interruption and route flags and the two frame counts are used in
// slot 0 alone, since they concern the device and not a channel.
struct Diag {
    int32_t interrupted;
    int32_t routeChanged;
    int32_t sending;
    int32_t listening;
    int32_t playing;
    int32_t captureFrames;
    int32_t playoutFrames;
    int32_t received;
    int32_t stream;
    int32_t srtp;
    int32_t ssrc;
    int32_t pt;
    int32_t decode;
    int32_t parse;
    int32_t jbLoss;
    int32_t captureExceptions;
    int32_t playoutExceptions;
    // 1 once the channel got its first RTP packet; the inspections do not
    // clear it.
    int32_t gotRtp;
};

// Running sums and their counts stay beside the record handed out, so that an average is worked
// out at query time and not on every update.
struct Figures {
    VME_VQM_CHANNEL_STATS_STRU out;
    int64_t sumA;
    int32_t countA;
    int64_t sumMore[3];
    uint32_t countMore;
    int64_t sumLast;
    uint32_t countLast;
    uint32_t lastPlayCall;
    uint32_t lastFrame;
    uint32_t streamId;
    int32_t playSeen;
};

// Null pointers mark a channel that was not created. Creation and deletion hold both locks, so
// holding lockA keeps diag alive and holding lockB keeps the other three records alive.
struct Slot {
    Diag *diag;
    Figures *figures;
    VME_VQM_LEVEL_STRU *in;
    VME_VQM_LEVEL_STRU *out;
    uint8_t noVoice[2];  // state, second flag
    uint8_t firstFlag;
};

// Where both locks are needed, lockA is taken before lockB; the reverse order could deadlock
// against VME_VQM_ReportEvent. eventLock belongs to the thread's sleep and to stopping it.
struct Module {
    std::mutex lockA;
    std::mutex lockB;
    std::mutex eventLock;
    std::condition_variable event;
    std::thread thread;
    std::atomic<bool> running{false};
    int32_t wakes = 0;
    Slot slots[VME_MAX_CHANNELS] = {};
    VME_VQM_LEVEL_STRU up{};
    VME_VQM_LEVEL_STRU down{};
    // These times are millisecond ticks that may wrap, so they are compared by unsigned
    // subtraction and never by size.
    uint32_t sendStart = 0;
    uint32_t playStart = 0;
    uint32_t lastCheck = 0;
    uint32_t interruptionEnd = 0;
    uint32_t routeChange = 0;
    std::atomic<int32_t> expected{0};
    // A playout failure waits here for one inspection before it is reported; a new play start or a
    // route change can still cancel it.
    int32_t pending = 0;
    int32_t pendingCode = 0;
    // Compared with reportedBefore after an inspection, to tell listeners once that the trouble is
    // over.
    std::atomic<int32_t> reportedNow{0};
    int32_t reportedBefore = 0;
    int32_t channels = 0;
};

Module *g_vqm = nullptr;
std::mutex g_create;
std::atomic<uint32_t (*)(void)> g_clock{nullptr};
std::atomic<int32_t> g_threadEnabled{1};

uint32_t Now()
{
    uint32_t (*clock)(void) = g_clock.load();
    return clock != nullptr ? clock() : VME_OS_GetTickCount();
}

// Fills in just the records that are still null, so creating a channel twice keeps its counters
// and figures but restarts its levels and no-voice state. On failure the records made so far stay
// in the slot: VME_VQM_CreateModule frees them, and for other channels the users test each pointer
// for null.
bool AllocSlot(Slot &s, int32_t channel)
{
    if (s.diag == nullptr) {
        s.diag = new (std::nothrow) Diag{};
        if (s.diag == nullptr) {
            VQM_LOG(VME_LOG_ERROR, "VQM: malloc DiagMetrics err %d", static_cast<int>(channel));
            return false;
        }
    }
    if (s.figures == nullptr) {
        s.figures = new (std::nothrow) Figures{};
        if (s.figures == nullptr) {
            VQM_LOG(VME_LOG_ERROR, "VQM: malloc staticInfo err %d", static_cast<int>(channel));
            return false;
        }
    }
    if (s.in == nullptr) {
        s.in = new (std::nothrow) VME_VQM_LEVEL_STRU{};
        if (s.in == nullptr) {
            VQM_LOG(VME_LOG_ERROR, "VQM: malloc AudioLevelChannelIn err %d", static_cast<int>(channel));
            return false;
        }
    }
    if (s.out == nullptr) {
        s.out = new (std::nothrow) VME_VQM_LEVEL_STRU{};
        if (s.out == nullptr) {
            VQM_LOG(VME_LOG_ERROR, "VQM: malloc AudioLevelChannelOut err %d", static_cast<int>(channel));
            return false;
        }
    }
    (void)VME_VQMPCMLevel_Init(s.in);
    (void)VME_VQMPCMLevel_Init(s.out);
    s.noVoice[0] = 0;
    s.noVoice[1] = 0;
    s.firstFlag = 0;
    return true;
}

void FreeSlot(Slot &s)
{
    delete s.diag;
    delete s.figures;
    delete s.in;
    delete s.out;
    // Back to null pointers, so that the slot reads as not created and a second call deletes
    // nothing.
    s = Slot{};
}

void Notify(int32_t channel, int32_t state, int32_t code)
{
    VME_VQM_NOTIFY_STRU data{channel, state, code};
    VME_Notify_SendEvent(VME_VQM_DIAGNOSES_REPORT_NOTIFY, &data);
}

// Runs with lockA held by the inspection. The mutex is not recursive, so nothing called from here
// on this thread may take lockA again. The level affects the log line only; the notification goes
// out either way.
void Report(Module &m, int32_t channel, int32_t code, uint32_t level = VME_LOG_ERROR)
{
    static const struct {
        int32_t code;
        const char *text;
    } kLines[] = {
        {VME_VQM_CAPTURE_NOT_RUNNING, "Capture NoRunning caused NoVoice!"},
        {VME_VQM_PLAYOUT_NOT_RUNNING, "Play_Exception caused NoVoice!"},
        {VME_VQM_NO_PACKETS, "neverRecv NetPacket!"},
        {VME_VQM_JB_LOSS, "JBOutLossRate Over 50 percent "},
        {VME_VQM_SRTP, "Srtp Unpack Error!"},
        {VME_VQM_SSRC, "too many SSRC!"},
        {VME_VQM_PT, "Codec Pt NotSupport!"},
        {VME_VQM_DECODE, "Decode Error!"},
        {VME_VQM_PARSE, "Rtp Packet parse Err!"},
    };
    for (const auto &line : kLines) {
        if (line.code == code) {
            VQM_LOG(level, ".VME_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),%s", static_cast<int>(channel),
                    line.text);
        }
    }
    Notify(channel, 1, code);
    // Keeps VME_VQM_Inspect from announcing that the trouble has ended.
    m.reportedNow.store(1);
}

// The first cause of missing voice among a channel's counters, 0 for none.
int32_t ChannelCode(const Diag &d, bool &noStream)
{
    noStream = false;
    // The tests run in the order a packet travels, so an early failure is named before the ones it
    // brings about further on.
    if (d.received == 0) {
        return VME_VQM_NO_PACKETS;
    }
    // More than a quarter failed: with 100 received, 26 failures give 104 and are reported, 25
    // give exactly 100 and are not.
    if (d.srtp * 4 > d.received) {
        return VME_VQM_SRTP;
    }
    // Packets arrived but none was counted as stream. The code is the same as for no packets, so
    // noStream lets the caller log the difference. Past this point stream is above zero and serves
    // as the base of the ratios.
    if (d.stream == 0) {
        noStream = true;
        return VME_VQM_NO_PACKETS;
    }
    if (d.ssrc * 4 > d.stream) {
        return VME_VQM_SSRC;
    }
    // This limit is a half, not a quarter: of 100 packets, 51 must have failed.
    if (d.pt * 2 > d.stream) {
        return VME_VQM_PT;
    }
    if (d.parse * 4 > d.stream) {
        return VME_VQM_PARSE;
    }
    // Eleven failures are enough however many packets came. Below that the quarter rule decides: 6
    // failures in 20 packets give 24 and are reported, 5 give 20 and are not.
    if (d.decode > 10 || d.decode * 4 > d.stream) {
        return VME_VQM_DECODE;
    }
    // One loss event suffices, but it is named only when none of the causes above applies.
    return d.jbLoss > 0 ? VME_VQM_JB_LOSS : 0;
}

// The caller holds lockA. States such as playing and gotRtp are left alone, as are the exception
// totals. Slot 0 is used without a null test because VME_VQM_CreateModule fills it and deleting
// channel 0 resets it in place.
void ClearCounters(Module &m)
{
    Diag &zero = *m.slots[0].diag;
    zero.captureFrames = 0;
    zero.playoutFrames = 0;
    for (int32_t ch = 0; ch < VME_MAX_CHANNELS; ++ch) {
        Diag *d = m.slots[ch].diag;
        if (d == nullptr) {
            continue;
        }
        // Logged before the counts are lost, also when the inspection was suppressed and reported
        // nothing.
        if (d->srtp != 0 || d->ssrc != 0 || d->pt != 0 || d->decode != 0 || d->jbLoss != 0 || d->parse != 0) {
            VQM_LOG(VME_LOG_INFO,
                    "VME_VQM_DiagnosesClearException,SrtpCnt = %d,SSRCCnt = %d,PtCnt = %d,DecodeCnt = %d,JBDiscardCnt "
                    "= %d,PacketParseErrCnt = %d",
                    d->srtp, d->ssrc, d->pt, d->decode, d->jbLoss, d->parse);
        }
        d->received = 0;
        d->stream = 0;
        d->srtp = 0;
        d->ssrc = 0;
        d->pt = 0;
        d->decode = 0;
        d->parse = 0;
        d->jbLoss = 0;
    }
}

// Works from the device to the channels: a playout or capture failure ends the search, because it
// would explain silence on all channels. Without one, a separate report goes out for each channel
// that has a cause.
void InspectLocked(Module &m, uint32_t now)
{
    m.reportedNow.store(0);
    // Unsigned subtraction stays right across a tick wrap: from 4294967196 to 100 gives 200.
    const uint32_t elapsed = now - m.lastCheck;
    // Asks for 75 frames a second where 10 ms frames would make 100, so a quarter may be missing.
    // After 5000 ms that is 375. The product is formed in 64 bits because in 32 it would overflow
    // once elapsed passes 57266230 ms. Under 14 ms the result is 0, and no device failure can be
    // found.
    m.expected.store(static_cast<int32_t>(static_cast<uint64_t>(elapsed) * 75 / 1000));
    m.lastCheck = now;
    const int32_t expected = m.expected.load();
    Diag &zero = *m.slots[0].diag;
    // Nothing is judged during an interruption or in the 5000 ms after it, while the frame counts
    // are still low for that reason.
    bool check = zero.interrupted == 0 && now - m.interruptionEnd >= kQuietMs;
    if (check && zero.routeChanged != 0) {
        // With a route change at 10000, an inspection at 14000 is skipped. One at 15000 clears the
        // flag, drops a playout failure noted before the change and goes on to check.
        if (now - m.routeChange < kQuietMs) {
            check = false;
        } else {
            zero.routeChanged = 0;
            m.pending = 0;
        }
    }
    bool anyPlaying = false;
    bool anySending = false;
    // The device counters are shared by the channels, so one playing or sending channel is enough
    // to expect frames.
    for (const Slot &s : m.slots) {
        anyPlaying = anyPlaying || (s.diag != nullptr && s.diag->playing != 0);
        anySending = anySending || (s.diag != nullptr && s.diag->sending != 0);
    }
    if (check) {
        // The playout failure noted by an earlier inspection. A lasting failure is therefore first
        // notified one inspection late, then noted again below for the next one.
        if (m.pending != 0) {
            Report(m, 0, m.pendingCode);
            m.pending = 0;
        }
        bool ended = false;
        if (now - m.playStart >= kQuietMs && anyPlaying && zero.playoutFrames < expected) {
            m.pending = 1;
            m.pendingCode = VME_VQM_PLAYOUT_NOT_RUNNING;
            ++zero.playoutExceptions;
            ended = true;
        }
        // Unlike playout, a capture failure is reported at once. The quiet time after a send start
        // keeps a device that is still starting from being blamed.
        if (!ended && now - m.sendStart >= kQuietMs && anySending && zero.captureFrames < expected) {
            Report(m, 0, VME_VQM_CAPTURE_NOT_RUNNING);
            ++zero.captureExceptions;
            ended = true;
        }
        // The play start may have been another channel's, as playStart is shared; it holds back
        // the checks of all channels.
        for (int32_t ch = 0; !ended && ch < VME_MAX_CHANNELS && now - m.playStart >= kQuietMs; ++ch) {
            const Diag *d = m.slots[ch].diag;
            // A channel that does not both play and listen is not expected to receive, so its
            // empty counters mean nothing.
            if (d == nullptr || d->playing == 0 || d->listening == 0) {
                continue;
            }
            bool noStream = false;
            const int32_t code = ChannelCode(*d, noStream);
            if (code == 0) {
                continue;
            }
            if (code == VME_VQM_NO_PACKETS && noStream) {
                VQM_LOG(VME_LOG_ERROR, ".VME_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),No NetAteOut RtpPacket!",
                        static_cast<int>(ch));
            }
            // A sending channel listens for the reports about what it sends
            // while the peer's RTP comes on a channel of its own: until RTP
            // came on it, its having none is no fault, and the line says so
            // below error level. The exception is reported all the same.
            const bool expected = code != VME_VQM_NO_PACKETS || d->sending == 0 || d->gotRtp != 0;
            Report(m, ch, code, expected ? VME_LOG_ERROR : VME_LOG_INFO);
        }
    }
    // Done even when the checks were skipped, so that the low counts of an interruption do not
    // enter the next inspection.
    ClearCounters(m);
}

void Thread(Module *m)
{
    (void)pthread_setname_np(pthread_self(), "VME_VQM");
    VQM_LOG(VME_LOG_INFO, "Enter VQM Process Thread");
    while (m->running.load()) {
        {
            std::unique_lock<std::mutex> guard(m->eventLock);
            // The predicate ends the sleep as soon as VME_VQM_Stop clears running and sends a
            // spurious wake-up back to sleep, so that wakes counts whole seconds.
            m->event.wait_for(guard, std::chrono::milliseconds(kWakeMs), [m] { return !m->running.load(); });
        }
        // Tells a stop from a timeout, so no inspection starts once a stop was seen.
        if (!m->running.load()) {
            break;
        }
        // Counted before the test, so the first inspection comes at wake 5 and not right after the
        // start. It runs outside eventLock, which leaves VME_VQM_Stop free to set its flag
        // meanwhile.
        if (++m->wakes % kWakesPerInspection == 0) {
            VME_VQM_Inspect();
        }
    }
    VQM_LOG(VME_LOG_INFO, "Leave VQM Process Thread");
}

// Flips the sign, so a level of -26 is handed out as 26. With a null level the old figures stay.
void CopyLevels(const VME_VQM_LEVEL_STRU *level, double out[2])
{
    if (level != nullptr) {
        out[0] = -level->longSpeechLevel;
        out[1] = -level->longNoiseLevel;
    }
}

// first makes the value both extremes. Without it the zero of a fresh record would remain as the
// minimum: 30 then 20 must give 30 and 20, not 30 and 0.
void MinMax(int32_t value, int32_t &current, int32_t &max, int32_t &min, bool first)
{
    current = value;
    max = first ? value : std::max(max, value);
    min = first ? value : std::min(min, value);
}

}  // namespace

// A second call succeeds and keeps the existing module.
uint32_t VME_VQM_CreateModule(void)
{
    std::lock_guard<std::mutex> guard(g_create);
    if (g_vqm != nullptr) {
        return 0;
    }
    Module *m = new (std::nothrow) Module();
    // Slot 0 is filled before any channel exists because the inspection reads its device counters
    // without a null test.
    if (m == nullptr || !AllocSlot(m->slots[0], 0)) {
        if (m != nullptr) {
            FreeSlot(m->slots[0]);
        }
        delete m;
        return VME_VQM_ERR_MEMORY;
    }
    if (VME_VQMPCMLevel_Init(&m->up) != 0 || VME_VQMPCMLevel_Init(&m->down) != 0) {
        VQM_LOG(VME_LOG_ERROR, ". VME_VQMPCMLevel_Init err1 %d", 1);
    }
    // Starts the first elapsed time at creation; counted from tick 0 it would demand far too many
    // frames.
    m->lastCheck = Now();
    // Published last, when slot 0 and the global levels are ready for use.
    g_vqm = m;
    return 0;
}

// The thread must end before the module goes: it uses the locks and slots, and destroying a
// joinable std::thread terminates the process. Callers must have finished their own calls as well,
// since those read g_vqm without g_create.
void VME_VQM_DestroyModule(void)
{
    VME_VQM_Stop();
    std::lock_guard<std::mutex> guard(g_create);
    if (g_vqm == nullptr) {
        return;
    }
    for (Slot &s : g_vqm->slots) {
        FreeSlot(s);
    }
    delete g_vqm;
    g_vqm = nullptr;
}

uint32_t VME_VQM_Start(void)
{
    Module *m = g_vqm;
    if (m == nullptr || m->running.load()) {
        return 0;
    }
    VQM_LOG(VME_LOG_INFO, ". VME_VQM_Start begin g_pstVMEVqmHandle->hVqmThread %p", static_cast<void *>(m));
    // Set before the thread exists, because its loop tests the flag first and would leave at once.
    m->running.store(true);
    m->wakes = 0;
    m->thread = std::thread(Thread, m);
    VQM_LOG(VME_LOG_INFO, ". VME_VQM_Start end g_pstVMEVqmHandle->hVqmThread %p", static_cast<void *>(m));
    return 0;
}

// Waits for an inspection in progress, which needs lockA and lockB, so the caller must hold
// neither. It must not be called on the monitor thread, which cannot join itself.
void VME_VQM_Stop(void)
{
    Module *m = g_vqm;
    if (m == nullptr || !m->thread.joinable()) {
        return;
    }
    VQM_LOG(VME_LOG_INFO, ". VME_VQM_Stop begin g_pstVMEVqmHandle->hVqmThread %p", static_cast<void *>(m));
    {
        // Changing the flag under eventLock means the thread cannot test it, miss the notification
        // and then sleep on until its timeout.
        std::lock_guard<std::mutex> guard(m->eventLock);
        m->running.store(false);
    }
    m->event.notify_all();
    m->thread.join();
    VQM_LOG(VME_LOG_INFO, ". VME_VQM_Stop end g_pstVMEVqmHandle->hVqmThread %p", static_cast<void *>(m));
}

int32_t VME_VQM_IsRunning(void)
{
    return g_vqm != nullptr && g_vqm->running.load() ? 1 : 0;
}

// Returns 0 in every case, also for events it drops: bad arguments, or a channel that was not
// created. The value matters for capture and playout only.
uint32_t VME_VQM_ReportEvent(int32_t channel, int32_t type, int32_t value)
{
    Module *m = g_vqm;
    if (m == nullptr || type < 0 || type > VME_VQM_EV_ROUTE || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m->lockA);
    Diag *zero = m->slots[0].diag;
    Diag *d = m->slots[channel].diag;
    if (d == nullptr || zero == nullptr) {
        return 0;
    }
    switch (type) {
        case VME_VQM_EV_CAPTURE:
            // Booked on slot 0 whichever channel reported it. The division turns a value of 20
            // into two frames.
            zero->captureFrames += value / 10;
            break;
        case VME_VQM_EV_PLAYOUT:
            zero->playoutFrames += value / 10;
            break;
        case VME_VQM_EV_RECV:
            ++d->received;
            d->gotRtp = 1;
            break;
        case VME_VQM_EV_STREAM:
            ++d->stream;
            break;
        case VME_VQM_EV_JB_LOSS:
            ++d->jbLoss;
            break;
        case VME_VQM_EV_SRTP:
            ++d->srtp;
            break;
        case VME_VQM_EV_SSRC: {
            ++d->ssrc;
            // The inspection clears its count; the statistics keep theirs.
            std::lock_guard<std::mutex> figures(m->lockB);
            if (m->slots[channel].figures != nullptr) {
                ++m->slots[channel].figures->out.uiSourceChanges;
            }
            break;
        }
        case VME_VQM_EV_PT:
            ++d->pt;
            break;
        case VME_VQM_EV_DECODE:
            ++d->decode;
            break;
        case VME_VQM_EV_PARSE:
            ++d->parse;
            break;
        case VME_VQM_EV_INTERRUPTED:
            zero->interrupted = 1;
            break;
        case VME_VQM_EV_RESUMED:
            // Ends the interruption but starts the 5000 ms during which the inspection still
            // judges nothing.
            zero->interrupted = 0;
            m->interruptionEnd = Now();
            break;
        // Only VME_VQM_EV_ROUTE gets here, as the range test above admits no other type without a
        // case.
        default:
            zero->routeChanged = 1;
            m->routeChange = Now();
            break;
    }
    return 0;
}

uint32_t VME_VQM_ChannelStatusChangeReport(int32_t channel, int32_t type)
{
    Module *m = g_vqm;
    if (m == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return 0;
    }
    // Decided under the locks but carried out after their release: VME_VQM_Stop joins a thread
    // that may be waiting for them.
    bool start = false;
    bool stop = false;
    {
        std::lock_guard<std::mutex> guard(m->lockA);
        Slot &s = m->slots[channel];
        if (type == VME_VQM_CH_CREATED) {
            std::lock_guard<std::mutex> figures(m->lockB);
            (void)AllocSlot(s, channel);
            // True for the first channel alone. A repeated creation is counted too, so creations
            // and deletions must come in pairs for the thread to stop with the last channel.
            start = m->channels++ == 0;
        } else if (type == VME_VQM_CH_DELETED) {
            std::lock_guard<std::mutex> figures(m->lockB);
            // Channel 0 is emptied in place and not freed, because the device counters in its slot
            // are needed by the other channels.
            if (channel == 0) {
                *s.diag = Diag{};
                if (s.figures != nullptr) {
                    *s.figures = Figures{};
                }
            } else {
                FreeSlot(s);
            }
            // Surplus deletions leave the count at 0, so the next creation still starts the
            // thread.
            m->channels = std::max(m->channels - 1, 0);
            stop = m->channels == 0;
        } else if (s.diag != nullptr) {
            switch (type) {
                case VME_VQM_CH_SEND_START:
                    s.diag->sending = 1;
                    // One time for all channels: a send start on any of them renews the quiet
                    // period before capture is judged.
                    m->sendStart = Now();
                    break;
                case VME_VQM_CH_SEND_STOP:
                    s.diag->sending = 0;
                    break;
                case VME_VQM_CH_LISTEN_START:
                    s.diag->listening = 1;
                    break;
                case VME_VQM_CH_LISTEN_STOP:
                    s.diag->listening = 0;
                    break;
                case VME_VQM_CH_PLAY_START:
                    s.diag->playing = 1;
                    m->playStart = Now();
                    // Drops a playout failure noted before this start, which would otherwise be
                    // reported against the new playout.
                    m->pending = 0;
                    if (s.figures != nullptr) {
                        s.figures->out.uiPlayStart = m->playStart;
                    }
                    break;
                case VME_VQM_CH_PLAY_STOP:
                    s.diag->playing = 0;
                    break;
                default:
                    break;
            }
        }
    }
    if (start && g_threadEnabled.load() != 0) {
        (void)VME_VQM_Start();
    } else if (stop) {
        VME_VQM_Stop();
    }
    return 0;
}

// Enters the statistics only; the inspection does not look at this count.
void VME_VQM_CountCaptureFault(int32_t channel)
{
    Module *m = g_vqm;
    if (m == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    Figures *f = m->slots[channel].figures;
    if (f != nullptr) {
        ++f->out.uiCaptureFaults;
    }
}

// Each flag in valid switches one group, and the figures of a group that is off keep their last
// values.
void VME_VQM_UpdateSendStat(int32_t channel, const VME_VQM_SEND_VALUES_STRU *values, const uint8_t valid[5])
{
    Module *m = g_vqm;
    if (m == nullptr || values == nullptr || valid == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    Figures *f = m->slots[channel].figures;
    if (f == nullptr) {
        return;
    }
    VME_VQM_CHANNEL_STATS_STRU &o = f->out;
    if (valid[0] != 0) {
        // Has to come before the group that raises countA, as a zero count marks the first sample.
        // With both groups on, 40 then 30 gives first 40 and 40, then a maximum of 40 and a
        // minimum of 30.
        MinMax(values->iFigureA, o.iFigureA, o.iFigureAMax, o.iFigureAMin, f->countA == 0);
    }
    if (valid[1] != 0) {
        MinMax(values->iFigureB, o.iRedLevel, o.iRedLevelMax, o.iRedLevelMin, false);
    }
    if (valid[2] != 0) {
        f->sumA += values->iFigureA;
        ++f->countA;
    }
    // countMore is both the divisor of the three averages and the number of up-link frames handed
    // out by the query.
    if (valid[3] != 0) {
        for (int32_t i = 0; i < 3; ++i) {
            f->sumMore[i] += values->aiMore[i];
            o.aiMoreMax[i] = std::max(o.aiMoreMax[i], values->aiMore[i]);
        }
        ++f->countMore;
    }
    if (valid[4] != 0) {
        f->sumLast += values->iLast;
        ++f->countLast;
        o.iLastMax = std::max(o.iLastMax, values->iLast);
    }
}

void VME_VQM_UpdateRecvStat(int32_t channel, const int32_t values[3], const uint8_t valid[3])
{
    Module *m = g_vqm;
    if (m == nullptr || values == nullptr || valid == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    Figures *f = m->slots[channel].figures;
    if (f == nullptr) {
        return;
    }
    VME_VQM_CHANNEL_STATS_STRU &o = f->out;
    if (valid[0] != 0) {
        // There is no sample count here, so a first sample is known by the sum and both extremes
        // being zero. This must be read before MinMax and the sum change them.
        const bool first = o.llRecvSum == 0 && o.iRecvMax == 0 && o.iRecvMin == 0;
        MinMax(values[0], o.iRecvValue, o.iRecvMax, o.iRecvMin, first);
        o.llRecvSum += values[0];
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (valid[i + 1] != 0) {
            o.aiRecvPlain[i] = values[i + 1];
        }
    }
}

// Returns 1 when there is nothing to measure, otherwise the result of the level routine. lockB is
// held during the measurement so that deleting the channel cannot free the level meanwhile.
uint32_t VME_VQM_GetPCMLevelHandle(const VME_AUDIO_FRAME_STRU *frame, int32_t kind, int32_t channel)
{
    Module *m = g_vqm;
    if (m == nullptr || frame == nullptr || frame->pData == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    VME_VQM_LEVEL_STRU *level = nullptr;
    if (kind == 1) {
        level = &m->up;
    } else if (kind == 4) {
        level = &m->down;
    } else if ((kind == 2 || kind == 3) && channel >= 0 && channel < VME_MAX_CHANNELS) {
        level = kind == 2 ? m->slots[channel].in : m->slots[channel].out;
    }
    // Reached with an unknown kind, a channel out of range or one that was not created. Kinds 1
    // and 4 ignore the channel.
    if (level == nullptr) {
        return 1;
    }
    // The samples are 16 bits wide, so 320 bytes are passed as 160 samples.
    return static_cast<uint32_t>(VME_VQMPCMLevel_Process(level, static_cast<const int16_t *>(frame->pData),
                                                         frame->iBytes / 2, frame->iFrequency));
}

// Completes the stored record, copies it out and only then restarts the maxima, so the caller gets
// the peaks since the previous query. Minima, sums and counts run on.
uint32_t VME_VQM_GetChannelStats(int32_t channel, VME_VQM_CHANNEL_STATS_STRU *stats)
{
    Module *m = g_vqm;
    if (m == nullptr || stats == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return VME_VQM_ERR_NO_CHANNEL;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    Slot &s = m->slots[channel];
    if (s.figures == nullptr) {
        return VME_VQM_ERR_NO_CHANNEL;
    }
    Figures &f = *s.figures;
    VME_VQM_CHANNEL_STATS_STRU &o = f.out;
    CopyLevels(s.in, o.adInLevel);
    CopyLevels(s.out, o.adOutLevel);
    CopyLevels(&m->up, o.adUpLevel);
    CopyLevels(&m->down, o.adDownLevel);
    // A sum of 100 over 3 samples gives 33; -1 tells no samples apart from an average of 0.
    o.iFigureAAverage = f.countA == 0 ? -1 : static_cast<int32_t>(f.sumA / f.countA);
    for (int32_t i = 0; i < 3; ++i) {
        o.aiMoreAverage[i] = f.countMore == 0 ? -1 : static_cast<int32_t>(f.sumMore[i] / f.countMore);
    }
    o.iLastAverage = f.countLast == 0 ? -1 : static_cast<int32_t>(f.sumLast / f.countLast);
    o.ucNoVoiceState = s.noVoice[0];
    o.uiUpFrames = f.countMore;
    // The 64-bit sum is cut to its low 32 bits, so a reader should take differences between two
    // queries and let them wrap.
    o.uiUpPreSendTotal = static_cast<uint32_t>(f.sumMore[0]);
    o.uiUpProcessTotal = static_cast<uint32_t>(f.sumMore[1]);
    o.uiSentPackets = f.countLast;
    o.uiSentDelayTotal = static_cast<uint32_t>(f.sumLast);
    *stats = o;
    // The maxima are per query.
    o.iFigureAMax = o.iFigureA;
    o.iRedLevelMax = o.iRedLevel;
    o.iRecvMax = o.iRecvValue;
    // No current value is kept for this figure, so its maximum restarts at 0 and not at the latest
    // sample.
    o.iLastMax = 0;
    std::fill(std::begin(o.aiMoreMax), std::end(o.aiMoreMax), 0);
    return 0;
}

// Types 1 and 2 set state 6, and the state returns to 0 once types 3 and 4 have both been seen, in
// either order. Types 1 and 2 clear the second flag but not the first: after 1, 3, 4 the state is
// 0, and after another 1 a single 4 brings it back to 0.
int32_t VME_VQM_DiagnosesSetException(int32_t type, int32_t channel)
{
    Module *m = g_vqm;
    if (m == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m->lockA);
    Slot &s = m->slots[channel];
    switch (type) {
        case 1:
            s.noVoice[0] = 6;
            s.noVoice[1] = 0;
            break;
        case 2:
            s.noVoice[0] = 6;
            s.noVoice[1] = 0;
            break;
        case 3:
            s.firstFlag = 1;
            break;
        case 4:
            s.noVoice[1] = 1;
            break;
        case 5:
            // Returns the state itself, 0 or 6, without touching the flags.
            return s.noVoice[0];
        default:
            return -1;
    }
    if (s.firstFlag != 0 && s.noVoice[1] != 0) {
        s.noVoice[0] = 0;
    }
    return 0;
}

// Books the time since the previous call to the total and, where it applies, to gaps or stalls.
// Frame 5 at 1000 ms, 6 at 1020, 9 at 1100 and 10 at 1350 give a total of 350, gaps of 80 and
// stalls of 250.
int32_t VME_VQM_PlayoutTiming(int32_t channel, uint32_t frameNumber, int32_t kind, int32_t reset, uint32_t streamId)
{
    Module *m = g_vqm;
    if (m == nullptr || channel < 0 || channel >= VME_MAX_CHANNELS) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m->lockB);
    Figures *f = m->slots[channel].figures;
    if (f == nullptr) {
        return -1;
    }
    const uint32_t now = Now();
    // After a reset or a change of stream the time since the last call belongs to no playout, so
    // it is not booked. Other kinds never restart.
    const bool restart = kind == 1 && (reset == 1 || streamId != f->streamId);
    if (f->playSeen != 0 && !restart) {
        const uint32_t interval = now - f->lastPlayCall;
        f->out.uiPlayTotal += interval;
        // A skipped or repeated number makes the whole interval a gap, which is then not counted
        // as a stall too. The unsigned sum lets 0 follow 4294967295.
        if (frameNumber != f->lastFrame + 1) {
            f->out.uiPlayGaps += interval;
        } else if (interval >= kStallMs) {
            f->out.uiPlayStalls += interval;
        }
    }
    f->playSeen = 1;
    f->streamId = streamId;
    f->lastPlayCall = now;
    f->lastFrame = frameNumber;
    return 0;
}

void VME_VQM_Inspect(void)
{
    Module *m = g_vqm;
    if (m == nullptr) {
        return;
    }
    const uint32_t now = Now();
    {
        std::lock_guard<std::mutex> guard(m->lockA);
        InspectLocked(*m, now);
    }
    // Sent once, by the first inspection without a report after one that had some; further quiet
    // ones send nothing. lockA is already released here.
    if (m->reportedNow.load() == 0 && m->reportedBefore != 0) {
        Notify(0, 0, 0);
    }
    m->reportedBefore = m->reportedNow.load();
    // Level figures restart with every inspection.
    std::lock_guard<std::mutex> guard(m->lockB);
    for (Slot &s : m->slots) {
        // The output level may still be null after a failed allocation; CopyLevels then leaves the
        // figures as they are.
        if (s.in != nullptr && s.figures != nullptr) {
            CopyLevels(s.in, s.figures->out.adInLevel);
            CopyLevels(s.out, s.figures->out.adOutLevel);
        }
    }
}

// Set this before VME_VQM_CreateModule, which takes its first time from the clock. Times stored
// from one clock mean nothing when subtracted from another's.
void VME_VQM_SetClock(uint32_t (*clock)(void))
{
    g_clock.store(clock);
}

// Looked at when a first channel is created. It neither stops a running thread nor holds back a
// direct VME_VQM_Start.
void VME_VQM_SetThreadEnabled(int32_t enabled)
{
    g_threadEnabled.store(enabled != 0 ? 1 : 0);
}
