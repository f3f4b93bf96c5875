// The outgoing end of a video channel: its "SendingThread" drains the
// network adaptation send context's RTCP and RTP queues, protects packets
// with SRTP (MKI between packet and tag), and sends them through the
// channel's transport (with nothing to send it waits on the context until
// work is handed in or the context's next due time); the RTP-stack channel
// pushes finished packets through SendPackets instead.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_SENDER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_SENDER_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/channel/srtp_direction.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

constexpr uint32_t kSenderPacketBufferSize = 1500;
constexpr uint32_t kSenderWorkBufferSize = 2000;
constexpr uint32_t kSenderMaxByteRate = 15000000;

class ViESender : public Transport, public SrtpSetters<ViESender> {
public:
    ViESender(int32_t engineId, int32_t channelId);
    // Stops the sending thread, waiting for it as long as it takes.
    ~ViESender() override;
    ViESender(const ViESender &) = delete;
    ViESender &operator=(const ViESender &) = delete;

    // Transport: only SendRTCPPacket (channel, buffer, 0) is used, by the
    // sending thread; the others do nothing.
    int SendPacket(int channel, const void *data, int length) override;
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int channel, const void *data, int length) override;
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }

    // Each RTP packet, before protection, goes to the send-data hook (which
    // may change it and its length within the packet buffer) and then to the
    // pre-record object. A setter returns once no packet uses what it
    // replaced.
    void RegisterSendDataHook(DataHook *hook);
    void DeregisterSendDataHook();
    void SetSendPreRecord(DataHook *writer);

    // The transport is called outside the sender lock (the application's
    // send function behind it may hand the packet straight back to the
    // engine, whose API calls take the sender lock under their own locks).
    // The deregistration returns once no call uses the transport it took
    // away, unless it is made from inside such a call on the same thread.
    int32_t RegisterSendTransport(Transport *transport);
    int32_t DeregisterSendTransport();

    // Sessions, under the sender lock like the key settings (SrtpSetters):
    // once a setter returned no packet is protected with what it replaced.
    void RegisterSrtpSession(srtp_t session);
    void DeregisterSrtpSession();
    void RegisterSrtcpSession(srtp_t session);

    int32_t SendPackets(const uint8_t *packet, int32_t length, bool isRtcp);

    int32_t StartSendThread(int32_t clearPackets);
    // 0 when the thread ended (or -1 without one); -1 when it did not end in
    // the thread wrapper's wait, in which case the thread is kept (a later
    // call or the destructor waits for it again).
    int32_t StopSendThread();
    bool SendProcess();
    bool SendThreadRunning();

    void SetSendNetATE(void *context, CriticalSectionWrapper *lock);
    void SetBandWidthParams(uint32_t byteRate, int32_t enable);
    void SetTargetByterate(uint32_t byteRate, uint32_t first, uint32_t second);
    int32_t SetNackStatus() { return 0; }

    uint64_t GetSentPacketCount() const { return sentPackets_.load(); }
    uint64_t GetSendGapCount() const { return sendGaps_.load(); }
    uint32_t GetSendFrameRate() const { return sendFrameRate_.load(); }
    uint32_t GetBytesLeft(int32_t) const { return 0; }
    uint32_t TargetByteRateForTest() const { return targetByterate_; }
    uint32_t BandwidthByteRateForTest() const { return bandwidthByterate_; }

private:
    friend class SrtpSetters<ViESender>;

    static bool Run(void *object);
    // Protects packet (length bytes) into work_ and inserts the MKI; -1 on a
    // protection failure (traced).
    int32_t Protect(const SrtpDirection &direction, bool rtcp, const uint8_t *packet, int32_t length,
                    int32_t &outLength);
    // Hands the packet buffer to a hook; the length the hook leaves.
    uint32_t CallHook(DataHook *hook, int32_t length);
    void UpdateGapStatistics();
    int32_t SendQueuedRtp();
    // Under the sender lock: the transport for one call outside it (null
    // when none is registered); EndTransportCall after the call.
    Transport *BeginTransportCall();
    void EndTransportCall();
    // Sends packet (length bytes) through a transport taken with
    // BeginTransportCall, then ends the call: the sender lock is not held.
    int32_t CallTransport(Transport *transport, const uint8_t *packet, int32_t length, bool rtcp);

    const int32_t channelId_;
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> sendCrit_;
    std::unique_ptr<CriticalSectionWrapper> threadCrit_;
    Transport *transport_ = nullptr;
    // Calls into transport_ under way (each taken under the sender lock).
    std::atomic<int32_t> transportCalls_{0};
    SrtpSettings srtp_{sendCrit_.get()};
    DataHook *sendHook_ = nullptr;
    DataHook *preRecord_ = nullptr;
    ThreadWrapper *thread_ = nullptr;
    void *sendNetATE_ = nullptr;
    CriticalSectionWrapper *sendNetATELock_ = nullptr;
    // sendNetATE_ for the stop's wake-up, which may not take the sender lock.
    std::atomic<void *> wakeContext_{nullptr};

    uint8_t packet_[kSenderPacketBufferSize] = {};
    uint8_t rtcpPacket_[kSenderPacketBufferSize] = {};
    uint8_t work_[kSenderWorkBufferSize] = {};

    std::atomic<uint64_t> sentPackets_{0};
    std::atomic<uint64_t> sendGaps_{0};
    int64_t lastRtpSendUs_ = 0;
    bool rtpSent_ = false;
    uint32_t lastTimestampLogged_ = 0;
    uint32_t largestTimestamp_ = 0;
    uint16_t windowFrames_ = 0;
    int64_t windowStartUs_ = 0;
    std::atomic<uint32_t> sendFrameRate_{0};

    int32_t bandwidthEnabled_ = 0;
    uint32_t bandwidthByterate_ = 0;
    uint32_t targetByterate_ = 0;
    uint32_t clearByterate_ = 0;
    uint32_t deltaByterate_ = 0;
};

}  // namespace vme_engine

#endif
