// The outgoing end of a video channel.
#include "video_engine/channel/vie_sender.h"

#include <string.h>

#include <thread>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/channel_thread.h"
#include "video_engine/channel/netate_adapter.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Sends one channel's RTP and RTCP: a thread repeats SendProcess, which fetches packets from the
// network adaptation context, shows RTP to the hooks, protects them when a session is set and
// passes them to the transport. sendCrit_ guards the bindings and is released before the transport
// sends. A count of calls in progress therefore lets DeregisterSendTransport wait until the
// transport is no longer used. threadCrit_ guards only the thread's start and stop. SendPackets is
// a separate way out for ready packets, with no hook and no protection.
constexpr int64_t kSendGapUs = 101000;
// A fetch is reported from 301 ms on, which in whole milliseconds is more than 300.
constexpr int64_t kFetchBlockMs = 301;
constexpr int kIdleSleepMs = 5;
// The longest rest of a step that sent nothing: the context wakes the
// thread when work is handed in and gives its own due times (RTCP, pacing),
// and the context's per-second send figures are taken at the steps.
constexpr uint32_t kIdleWaitMaxMs = 1000;
constexpr int32_t kMinRtpLength = 12;

// These packets go out without SRTCP. Their first byte has version bits 0, so no RTCP version 2
// packet matches.
bool IsArqRtcp(const uint8_t *packet, uint32_t length)
{
    return length >= 4 && packet[0] == 0x01 && packet[1] == 'A' && packet[2] == 'R' && packet[3] == 'Q';
}

uint32_t ReadU32(const uint8_t *p)
{
    // Widened before the shifts, so a first byte of 0x80 or more does not reach the sign bit of an
    // int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Transport calls the current thread is making (a deregistration made from
// inside one does not wait for itself).
thread_local int32_t t_transportCallDepth = 0;

}  // namespace

ViESender::ViESender(int32_t engineId, int32_t channelId)
    : channelId_(channelId),
      traceId_(ViEId(engineId, channelId)),
      sendCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      threadCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      windowStartUs_(ChannelNowUs())
{
}

ViESender::~ViESender()
{
    {
        CriticalSectionScope scope(sendCrit_.get());
        srtp_.Of(false).session = nullptr;
        srtp_.Of(true).session = nullptr;
    }
    // Nothing of this object may go while its thread still runs: wait for it
    // however many of the thread wrapper's waits that takes.
    while (thread_ != nullptr && StopSendThread() != 0) {
    }
}

// Sends nothing: RTP leaves through SendProcess or SendPackets.
int ViESender::SendPacket(int, const void *, int)
{
    return -1;
}

void ViESender::RegisterSendDataHook(DataHook *hook)
{
    CriticalSectionScope scope(sendCrit_.get());
    sendHook_ = hook;
}

void ViESender::DeregisterSendDataHook()
{
    RegisterSendDataHook(nullptr);
}

void ViESender::SetSendPreRecord(DataHook *writer)
{
    CriticalSectionScope scope(sendCrit_.get());
    preRecord_ = writer;
}

// A transport in place is not replaced. The caller has to deregister it first, and that call waits
// until the old one is out of use.
int32_t ViESender::RegisterSendTransport(Transport *transport)
{
    CriticalSectionScope scope(sendCrit_.get());
    if (transport_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "_ptrTransport != NULL");
        return -1;
    }
    transport_ = transport;
    return 0;
}

int32_t ViESender::DeregisterSendTransport()
{
    {
        CriticalSectionScope scope(sendCrit_.get());
        if (transport_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "_ptrTransport == NULL");
            return -1;
        }
        // Cleared under the lock, so BeginTransportCall can hand out no further pointer and the
        // count below can only fall.
        transport_ = nullptr;
    }
    // The caller may free the transport now: wait for the calls that took
    // it before (never for one this thread is inside).
    while (transportCalls_.load(std::memory_order_acquire) > t_transportCallDepth) {
        std::this_thread::yield();
    }
    return 0;
}

// Takes the transport for one call and counts it. The caller must hold sendCrit_, so that reading
// the pointer and counting cannot be split by a deregistration, and must follow a non-null result
// with CallTransport.
Transport *ViESender::BeginTransportCall()
{
    if (transport_ == nullptr) {
        return nullptr;
    }
    transportCalls_.fetch_add(1, std::memory_order_acq_rel);
    return transport_;
}

void ViESender::EndTransportCall()
{
    transportCalls_.fetch_sub(1, std::memory_order_acq_rel);
}

// Runs without sendCrit_, so a slow transport does not hold up the setters. The depth tells a
// deregistration made inside this call to discount it: with this call and one on another thread
// the count is 2 against a depth of 1, so it waits for the other only.
int32_t ViESender::CallTransport(Transport *transport, const uint8_t *packet, int32_t length, bool rtcp)
{
    ++t_transportCallDepth;
    const int32_t sent =
        rtcp ? transport->SendRTCPPacket(channelId_, packet, length) : transport->SendPacket(channelId_, packet, length);
    --t_transportCallDepth;
    // The last step, because the transport may be freed as soon as the count drops.
    EndTransportCall();
    return sent;
}

// The flag picks the direction: false is RTP, true is RTCP.
void ViESender::RegisterSrtpSession(srtp_t session)
{
    srtp_.SetSession(false, session);
}

void ViESender::DeregisterSrtpSession()
{
    srtp_.SetSession(false, nullptr);
}

void ViESender::RegisterSrtcpSession(srtp_t session)
{
    srtp_.SetSession(true, session);
}

void ViESender::SetSendNetATE(void *context, CriticalSectionWrapper *lock)
{
    CriticalSectionScope scope(sendCrit_.get());
    sendNetATE_ = context;
    sendNetATELock_ = lock;
    // An atomic copy for StopSendThread, which wakes the context without taking sendCrit_.
    wakeContext_.store(context);
}

// Protects a copy in work_, because the library encrypts in place and appends its tag; the
// caller's packet stays plain. Runs under sendCrit_ and leaves outLength alone on failure. work_
// holds one packet, which must be sent before the next is protected.
int32_t ViESender::Protect(const SrtpDirection &direction, bool rtcp, const uint8_t *packet, int32_t length,
                           int32_t &outLength)
{
    memcpy(work_, packet, static_cast<size_t>(length));
    int srtpLength = length;
    const srtp_err_status_t status = rtcp ? srtp_protect_rtcp(direction.session, work_, &srtpLength)
                                          : srtp_protect(direction.session, work_, &srtpLength);
    if (status != srtp_err_status_ok) {
        VME_TRACE(kTraceModule, kTraceError, traceId_,
                  rtcp ? "%s %s srtcp_protect failed with error code:%d!" : "%s %s srtp_protect failed with error code:%d!",
                  "Dfx_1_Bs_Srtp", "Dfx_1_Jam_Rend", static_cast<int>(status));
        return -1;
    }
    outLength = srtpLength;
    // Added after protection, since the MKI is not part of what the tag covers.
    direction.InsertMki(work_, outLength);
    return 0;
}

// Counts pauses of 101 ms or more between RTP sends; the caller holds sendCrit_. Sends at 0, 50
// and 160 ms give one gap, the last 110 ms. The first send only sets the starting point.
void ViESender::UpdateGapStatistics()
{
    const int64_t now = ChannelNowUs();
    if (rtpSent_ && now - lastRtpSendUs_ >= kSendGapUs) {
        sendGaps_.fetch_add(1);
    }
    rtpSent_ = true;
    lastRtpSendUs_ = now;
}

int32_t ViESender::SendPackets(const uint8_t *packet, int32_t length, bool isRtcp)
{
    Transport *transport = nullptr;
    {
        CriticalSectionScope scope(sendCrit_.get());
        transport = BeginTransportCall();
        if (transport == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "SendPackets failed. Transport is null");
            // A missing transport gives 0 here, where SendRTCPPacket gives -1.
            return 0;
        }
        if (!isRtcp && length != 0) {
            UpdateGapStatistics();
        }
    }
    return CallTransport(transport, packet, length, isRtcp);
}

// Fetches one RTCP packet from the context and sends it; the arguments are not used. A result of
// -1, also given when nothing is waiting, is what ends the loop in SendProcess.
int ViESender::SendRTCPPacket(int channel, const void *data, int length)
{
    (void)channel;  // the sending thread asks for its own channel
    (void)data;
    (void)length;
    void *context = nullptr;
    {
        CriticalSectionScope scope(sendCrit_.get());
        context = sendNetATE_;
    }
    if (context == nullptr || NetATE().SendIsActive(context) != 1) {
        return -1;
    }
    uint32_t rtcpLength = 0;
    const int64_t before = ChannelNowMs();
    (void)NetATE().Send_GetRTCP(context, rtcpPacket_, sizeof(rtcpPacket_), rtcpLength);
    const int64_t took = ChannelNowMs() - before;
    if (took >= kFetchBlockMs) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "GetRtcpToSnd block >%d ms", static_cast<int>(took));
    }
    if (rtcpLength == 0 || rtcpLength > sizeof(rtcpPacket_)) {
        return -1;
    }
    Transport *transport = nullptr;
    const uint8_t *out = rtcpPacket_;
    int32_t outLength = static_cast<int32_t>(rtcpLength);
    {
        CriticalSectionScope scope(sendCrit_.get());
        // Type 200 is a sender report, whose RTP timestamp is in bytes 16 to 19, hence the least
        // length of 20. It is replaced by the timestamp of the RTP stream last seen in
        // SendProcess, before protection, since afterwards the tag would no longer match.
        if (rtcpLength >= 20 && rtcpPacket_[1] == 200) {
            const uint32_t ts = lastTimestampLogged_;
            rtcpPacket_[16] = static_cast<uint8_t>(ts >> 24);
            rtcpPacket_[17] = static_cast<uint8_t>(ts >> 16);
            rtcpPacket_[18] = static_cast<uint8_t>(ts >> 8);
            rtcpPacket_[19] = static_cast<uint8_t>(ts);
        }
        // Tested before Protect, so no packet is protected without a transport to take it. The
        // lock is held through to BeginTransportCall, which therefore cannot return null here.
        if (transport_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "_ptrTransport == NULL");
            return -1;
        }
        if (srtp_.Of(true).session != nullptr && !IsArqRtcp(rtcpPacket_, rtcpLength)) {
            if (Protect(srtp_.Of(true), true, rtcpPacket_, static_cast<int32_t>(rtcpLength), outLength) != 0) {
                return -1;
            }
            out = work_;
        }
        transport = BeginTransportCall();
    }
    return CallTransport(transport, out, outLength, true);
}

bool ViESender::Run(void *object)
{
    return static_cast<ViESender *>(object)->SendProcess();
}

// Starting a running thread succeeds and changes nothing. thread_ is set only once the thread has
// started, so a failed start can be tried again.
int32_t ViESender::StartSendThread(int32_t clearPackets)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "clearPkt: %d", clearPackets);
    CriticalSectionScope scope(threadCrit_.get());
    if (thread_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "sending thread has started already!");
        return 0;
    }
    ThreadWrapper *thread = StartChannelThread(Run, this, kRealtimePriority, "SendingThread", traceId_,
                                               "create send thread failed!", "start send thread failed!");
    if (thread == nullptr) {
        return -1;
    }
    thread_ = thread;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "start send thread successful!");
    return 0;
}

// Gives -1 both when no thread exists and when the thread did not end; in the second case thread_
// is kept. The destructor tests thread_ before each try to tell them apart. threadCrit_ is held
// while waiting, so code on the sending thread must not call a method that takes it.
int32_t ViESender::StopSendThread()
{
    VME_TRACE(kTraceModule, kTraceWarning, traceId_, "StopSendThread enter");
    CriticalSectionScope scope(threadCrit_.get());
    if (thread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "sending thread not running!");
        return -1;
    }
    // Must come before the wake, or the thread could wake, see nothing changed and rest again for
    // up to a second.
    thread_->SetNotAlive();
    // Woken out of its rest, the thread sees at once that it is to end. Not
    // under the sender lock, which the thread holds while the transport sends.
    void *context = wakeContext_.load();
    if (context != nullptr) {
        NetATE().Send_Wake(context);
    }
    if (!thread_->Stop()) {
        // Kept: the thread still uses this object, so neither it nor the
        // wrapper may go; the next stop waits for it again.
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "could not stop sending thread!");
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "StopSendThread leave");
        return -1;
    }
    delete thread_;
    thread_ = nullptr;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "stop send thread successful!");
    VME_TRACE(kTraceModule, kTraceWarning, traceId_, "StopSendThread leave");
    return 0;
}

bool ViESender::SendThreadRunning()
{
    CriticalSectionScope scope(threadCrit_.get());
    return thread_ != nullptr;
}

// Fetches the next RTP packet into packet_ and gives its length, 0 when there is none or when the
// length reported exceeds the buffer.
int32_t ViESender::SendQueuedRtp()
{
    uint32_t length = 0;
    memset(packet_, 0, sizeof(packet_));
    void *context = nullptr;
    {
        CriticalSectionScope scope(sendCrit_.get());
        context = sendNetATE_;
        // Asked under the lock, which keeps the transport registered for the length of this call;
        // it is therefore not counted as a transport call. The context learns how many packets
        // still wait there before it is asked for another.
        if (transport_ != nullptr) {
            (void)NetATE().UpdateSendTransportState(context, transport_->UnsentPacketCount());
        }
    }
    const int64_t before = ChannelNowMs();
    (void)NetATE().Send_GetRTP(context, packet_, sizeof(packet_), length);
    const int64_t took = ChannelNowMs() - before;
    if (took >= kFetchBlockMs) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "GetRtpToSnd block >%d ms", static_cast<int>(took));
    }
    if (length > sizeof(packet_)) {
        length = 0;
    }
    return static_cast<int32_t>(length);
}

// Shows packet_ to a hook and gives back the length the hook left, unchecked; the caller decides
// whether to take it.
uint32_t ViESender::CallHook(DataHook *hook, int32_t length)
{
    DataHookFrame frame{};
    frame.rawType = 99;
    frame.codecType = 23;
    frame.data = packet_;
    frame.bufferSize = sizeof(packet_);
    frame.length = static_cast<uint32_t>(length);
    hook->OutputHookData(frame);
    return frame.length;
}

// One step of the sending thread: all waiting RTCP, then at most one RTP packet. Every path
// returns true, even after a failure, so ending the thread is left to StopSendThread.
bool ViESender::SendProcess()
{
    void *context = nullptr;
    bool bound = false;
    {
        CriticalSectionScope scope(sendCrit_.get());
        context = sendNetATE_;
        bound = sendNetATE_ != nullptr && sendNetATELock_ != nullptr;
    }
    if (!bound || NetATE().SendIsActive(context) != 1) {
        // Without an active context the step rests like an empty one.
        SleepMS(kIdleSleepMs);
        return true;
    }
    const int32_t version = NetATE().GetVersion(context);
    // A version of 1 skips RTCP and 2 skips RTP, leaving length at 0, so such a step ends in the
    // rest below. Other values do both.
    if (version != 1) {
        while (SendRTCPPacket(channelId_, rtcpPacket_, 0) != -1) {
        }
    }
    int32_t length = 0;
    if (version != 2) {
        length = SendQueuedRtp();
    }
    {
        CriticalSectionScope scope(sendCrit_.get());
        if (length >= kMinRtpLength) {
            const uint32_t timestamp = ReadU32(packet_ + 4);
            if (timestamp != lastTimestampLogged_) {
                VME_TRACE(kTraceRateControl, kTraceInfo, traceId_, "id(%x) ssrc(%d) sn(%5d) ts(%u) Make(%d)",
                          static_cast<unsigned>(channelId_), static_cast<int>(ReadU32(packet_ + 8)),
                          (packet_[2] << 8) | packet_[3], timestamp, packet_[1] >> 7);
                // Not only for the trace: SendRTCPPacket writes this value into sender reports, so
                // it has to follow the stream even if the trace line goes.
                lastTimestampLogged_ = timestamp;
            }
        }
    }
    if (length == 0) {
        // Waits without a lock, so the setters stay free and StopSendThread can wake it through
        // the context.
        NetATE().Send_WaitForWork(context, kIdleWaitMaxMs);
        return true;
    }
    Transport *transport = nullptr;
    const uint8_t *out = packet_;
    int32_t outLength = length;
    {
        CriticalSectionScope scope(sendCrit_.get());
        // The hook comes first and may change the packet and its length; the recorder then gets
        // the result. Both run before protection and so see plain data.
        if (sendHook_ != nullptr) {
            const uint32_t hookLength = CallHook(sendHook_, length);
            // Taken back only within the packet buffer.
            if (hookLength >= static_cast<uint32_t>(kMinRtpLength) && hookLength <= sizeof(packet_)) {
                length = static_cast<int32_t>(hookLength);
                outLength = length;
            }
        }
        if (preRecord_ != nullptr) {
            (void)CallHook(preRecord_, length);
        }
        UpdateGapStatistics();
        if (srtp_.Of(false).session != nullptr) {
            if (Protect(srtp_.Of(false), false, packet_, length, outLength) != 0) {
                // The packet is dropped rather than sent plain, and the thread goes on with the
                // next one.
                return true;
            }
            out = work_;
        }
        transport = BeginTransportCall();
        if (transport != nullptr || out == work_) {
            sentPackets_.fetch_add(1);
        }
    }
    if (transport != nullptr) {
        (void)CallTransport(transport, out, outLength, false);
    }
    // Only packets sent without protection reach the frame rate below.
    if (out == work_ || transport == nullptr) {
        return true;
    }
    const uint32_t timestamp = ReadU32(packet_ + 4);
    // The packets of one frame share a timestamp, so only the first of them counts as a new frame.
    if (timestamp > largestTimestamp_) {
        largestTimestamp_ = timestamp;
        ++windowFrames_;
        const int64_t now = ChannelNowUs();
        const int64_t elapsedUs = now - windowStartUs_;
        // The window closes with the first new frame after a full second, so the divisor is at
        // least 1000: 31 frames in 1033000 us give 31000 / 1033 = 30. With no new frame the last
        // rate stays.
        if (elapsedUs > 999999) {
            sendFrameRate_.store(static_cast<uint32_t>(windowFrames_ * 1000 / (elapsedUs / 1000)));
            windowFrames_ = 0;
            windowStartUs_ = now;
        }
    }
    return true;
}

// The rate is capped at kSenderMaxByteRate and kept for SetTargetByterate, which uses it only
// while enable is not 0.
void ViESender::SetBandWidthParams(uint32_t byteRate, int32_t enable)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "byteRate: %d,enableSetBW %d", static_cast<int>(byteRate), enable);
    bandwidthEnabled_ = enable;
    bandwidthByterate_ = byteRate > kSenderMaxByteRate ? kSenderMaxByteRate : byteRate;
}

// With the bandwidth setting enabled, first and second choose the rate: both 0 takes the stored
// one, both set multiplies the given one by 4, so 50000 becomes 200000, and one alone leaves it. A
// rate of 0 changes none of the three results.
void ViESender::SetTargetByterate(uint32_t byteRate, uint32_t first, uint32_t second)
{
    if (bandwidthEnabled_ != 0) {
        if (first == 0 && second == 0) {
            byteRate = bandwidthByterate_;
        } else if (first != 0 && second != 0) {
            byteRate *= 4;
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "byteRate: %d", static_cast<int>(byteRate));
    if (byteRate != 0 && byteRate != targetByterate_) {
        targetByterate_ = 2 * byteRate;
        clearByterate_ = 2 * byteRate;
        // Taken from the rate before doubling: 100000 gives a target of 200000 and a delta of
        // 20000.
        deltaByterate_ = byteRate / 5;
    }
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "byteRate:%d _tagetByterate:%d _clearByterate:%d _deltaByterate:%d!",
              static_cast<int>(byteRate), static_cast<int>(targetByterate_), static_cast<int>(clearByterate_),
              static_cast<int>(deltaByterate_));
}

}  // namespace vme_engine
