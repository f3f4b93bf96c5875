// The packet-notify thread: turns each session's received datagram totals
// into media connection states. Nothing in the system starts it.
#include <atomic>

#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_socket_state.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"

namespace rtc_media {
namespace {

// Turns the growth of each session's received datagram total into connection states for an
// installed hook. About once a second the thread runs one notify step per session: it sums the
// tallies of the pairs in use, stores the sum in a ring kept with the session, and compares it
// with an old sample to tell a stalled flow from a moving one. Flags beside the ring keep a state
// from being repeated at each step. Start and Stop share a plain flag, so their calls must not
// overlap.
constexpr uint32_t kRoundMs = 90;
constexpr uint64_t kRoundsPerStep = 11;
constexpr uint64_t kFullRing = kNotifySamples;

std::atomic<uint32_t> g_notifyRunning{0};
std::atomic<RtcMediaPacketStateHook> g_packetStateHook{nullptr};
pthread_t g_notifyThread{};
bool g_notifyThreadExists = false;

void NotifyPacketState(uint32_t sessionId, uint32_t state, uint64_t packetCount)
{
    const RtcMediaPacketStateHook hook = g_packetStateHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(sessionId, state, packetCount);
    }
}

uint64_t ReceivedSample(SocketSession &session)
{
    uint64_t sample = 0;
    const auto add = [&sample](const SocketInfo &info) {
        for (const Counter32 &c : info.counts.received) {
            sample += c.load(std::memory_order_relaxed);
        }
    };
    if (session.oneSocketActive.load() != 0) {
        add(session.infos[kInfoMixed]);
    } else {
        add(session.infos[kInfoAudio]);
        add(session.infos[kInfoVideo]);
        add(session.infos[kInfoAux]);
    }
    return sample;
}

void *PacketNotifyThread(void *)
{
    (void)KAVO_PthreadSetName("RtcMediaPacketNotifyThread");
    // Runs from 1 to 11 and steps on 11, so a step comes every 11 x 90 = 990 ms plus the time the
    // work takes, and the first one comes after ten sleeps.
    uint64_t round = 1;
    while (g_notifyRunning.load() == 1) {
        if (round % kRoundsPerStep != 0) {
            ++round;
        } else {
            round = 1;
            for (uint32_t i = 0; i < RTC_MEDIA_SOCKET_SESSIONS; ++i) {
                const uint32_t sessionId = SessionIdAt(i);
                if (sessionId != kNoSession) {
                    RtcMediaPacketNotifyProcess(sessionId);
                }
            }
        }
        (void)KAVO_SleepMs(kRoundMs);
    }
    return nullptr;
}

}  // namespace
}  // namespace rtc_media

using namespace rtc_media;

extern "C" {

void RtcMediaPacketNotifyProcess(uint32_t sessionId)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        return;
    }
    PacketNotifyState &state = session->notify;
    const uint64_t sample = ReceivedSample(*session);
    const uint64_t round = state.rounds.load();
    state.samples[round % kFullRing].store(sample);
    state.rounds.store(round + 1U);
    // The first non-zero sample is announced at once, without waiting for a full ring, and the
    // step ends there.
    if (state.firstNotified.load() == 0 && sample != 0) {
        state.firstNotified.store(1);
        NotifyPacketState(sessionId, RTC_MEDIA_PKT_STATE_ARRIVED, sample);
        return;
    }
    // With a ring of N samples the first comparison comes at round N, against slot 1 as written in
    // round 1. Earlier, a slot not yet filled could pass for an old sample.
    if (round + 1U <= kFullRing) {
        return;
    }
    // The next ring position holds the sample of five evaluations ago.
    const uint64_t earlier = state.samples[(round + 1U) % kFullRing].load();
    // Tested for equality, not order, so a total that drops also counts as movement. stalled keeps
    // a long silence from being reported again at each step.
    if (sample == earlier) {
        if (state.stalled.load() == 0) {
            const uint32_t report =
                state.firstNotified.load() != 0 ? RTC_MEDIA_PKT_STATE_STOPPED : RTC_MEDIA_PKT_STATE_NONE;
            NotifyPacketState(sessionId, report, sample);
            state.stalled.store(1);
        }
    } else if (state.stalled.load() != 0) {
        state.stalled.store(0);
        NotifyPacketState(sessionId, RTC_MEDIA_PKT_STATE_RESUMED, sample);
    }
}

void RtcMediaStartPacketNotifyThread(void)
{
    if (g_notifyRunning.load() == 1 || g_notifyThreadExists) {
        return;
    }
    // Set before the thread exists, because its loop ends at once if it reads 0.
    g_notifyRunning.store(1);
    if (KAVO_PthreadCreate(&g_notifyThread, nullptr, &PacketNotifyThread, nullptr) != 0) {
        RTC_LOG_ERR("create Packet Notify thread fail!");
        return;
    }
    g_notifyThreadExists = true;
    RTC_LOG_INF("create Packet Notify thread sucess");
}

void RtcMediaSetPacketStateHook(RtcMediaPacketStateHook hook)
{
    g_packetStateHook.store(hook, std::memory_order_release);
}

void RtcMediaStopPacketNotifyThread(void)
{
    if (!g_notifyThreadExists) {
        return;
    }
    RTC_LOG_INF("try to close packet notify thread");
    g_notifyRunning.store(0);
    // Waits for the round in progress, with its 90 ms sleep and any hook call. Stopping from
    // inside the hook would make the thread join itself.
    const int32_t ret = KAVO_PthreadJoin(g_notifyThread, nullptr);
    RTC_LOG_INF("thread closed! ret:%d", ret);
    g_notifyThreadExists = false;
}

}  // extern "C"
