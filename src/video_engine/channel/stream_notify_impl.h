// The notifications of one RTP-stack stream as the channel pair's decoder
// channel receives them: remote key-frame requests become key frames of the
// linked encoder at most once per response interval, and not while the
// pacer still holds more than half a second of the stream (up to 2 s);
// long-term-reference feedback and the stream's assigned bit rate go to the
// encoder. Runs on the thread that drives the stream's connection.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_STREAM_NOTIFY_IMPL_H
#define DODADA_VIDEO_ENGINE_CHANNEL_STREAM_NOTIFY_IMPL_H

#include <stdint.h>

#include <memory>
#include <mutex>

#include "video_engine/channel/vie_channel_encoder.h"
#include "video_engine/channel/vie_channel_notify.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vme_engine {

constexpr uint32_t kDefaultIdrResponseIntervalMs = 1000;
// A key-frame request waits while the pacer holds more than this of the
// stream at its pacing rate, and at most kIdrHoldMaxMs.
constexpr uint32_t kIdrHoldBacklogMs = 500;
constexpr int64_t kIdrHoldMaxMs = 2000;

class StreamNotifyImpl : public StreamNotifyCallback {
public:
    explicit StreamNotifyImpl(int32_t traceId);
    ~StreamNotifyImpl() override = default;

    void NotifyIdrRequest(VrtpPacketId &id) override;
    void NotifyLtrEvent(VrtpPacketId &id, VrtpLtrEvent &event) override;
    void NotifyReserved(VrtpPacketId &) override {}
    // Kept for ApplyPendingBitrate: the stack reports the rate while it
    // holds the lock its statistics need.
    void NotifyBitrate(VrtpPacketId &id, uint32_t mediaBitrate, uint32_t fecBitrate, uint32_t arqBitrate) override;
    // The last reported rate (if any came since) to the encoder, with the
    // stream's packet rate; its chosen frame rate to the stream. Runs on the
    // thread that drives the connection, outside the stack's calls.
    void ApplyPendingBitrate();
    // Switched off: the service stream id travels in the padding data.
    void NotifyServiceStreamIdChanged(uint64_t &) override {}

    // Each setter returns once no notification uses what it replaced.
    void SetEncoder(ViEChannelEncoder *encoder);
    void SetStream(VrtpStream *stream);
    void SetIDRRequestRec(IDRRequestReceiveImpl *receiver);
    void SetResponseInterval(uint32_t intervalMs);
    uint32_t ResponseInterval() const;
    // The pacer's backlog of the stream: bytes waiting and the rate
    // (kbit/s) they leave at, from each pacing status. A key frame asked
    // for behind a long backlog would queue behind it (on a narrow link
    // often behind the key frame the peer is waiting for, which reaches it
    // first): the request is held, and answered (AnswerHeldRequest) once
    // the backlog is down to half a second, or after 2 s whatever it is.
    // Runs on the pacer's thread under the connection's lock: it only
    // records the backlog.
    void NotePacerBacklog(uint32_t cachedBytes, uint32_t kbps);
    // A held request's key frame when it is due; on the connection's
    // thread outside the stack's calls and the connection's lock (the
    // coding module's lock is taken under the encoder's while it sends).
    void AnswerHeldRequest();

private:
    const int32_t traceId_;
    std::unique_ptr<CriticalSectionWrapper> encoderCrit_;
    ViEChannelEncoder *encoder_ = nullptr;
    std::unique_ptr<CriticalSectionWrapper> streamCrit_;
    VrtpStream *stream_ = nullptr;
    uint32_t responseInterval_ = kDefaultIdrResponseIntervalMs;  // under encoderCrit_
    int64_t lastKeyFrameMs_;                                    // under encoderCrit_
    int64_t lastRequestMs_ = 0;                                 // under encoderCrit_
    bool backlogged_ = false;                                   // under encoderCrit_
    bool held_ = false;                                         // under encoderCrit_
    int64_t heldSinceMs_ = 0;                                   // under encoderCrit_
    VrtpPacketId heldId_{};                                     // under encoderCrit_
    // A key frame for the request of id at nowMs. Caller holds encoderCrit_.
    void AnswerRequest(const VrtpPacketId &id, int64_t nowMs);
    std::unique_ptr<CriticalSectionWrapper> idrCrit_;
    IDRRequestReceiveImpl *idrReceiver_ = nullptr;
    std::unique_ptr<CriticalSectionWrapper> observerCrit_;
    std::mutex pendingLock_;
    bool pending_ = false;
    VrtpPacketId pendingId_{};
    uint32_t pendingRates_[3] = {};
};

}  // namespace vme_engine

#endif
