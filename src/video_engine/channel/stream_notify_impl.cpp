// The notifications of one RTP-stack stream as the channel pair's decoder
// channel receives them.
#include "video_engine/channel/stream_notify_impl.h"

#include "video_engine/channel/channel_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Passes a stream's key-frame requests, reference events and bitrate reports on to the encoder. A
// key-frame request is answered at once, dropped if it follows the last key frame too closely, or
// held while the pacer is backlogged until AnswerHeldRequest releases it. Bitrate reports are only
// stored by NotifyBitrate and take effect when ApplyPendingBitrate is called. The encoder, stream
// and receiver pointers each have their own lock, held during calls through them.
StreamNotifyImpl::StreamNotifyImpl(int32_t traceId)
    : traceId_(traceId),
      encoderCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      streamCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      lastKeyFrameMs_(ChannelNowMs()),
      idrCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      observerCrit_(CriticalSectionWrapper::CreateCriticalSection())
{
}

void StreamNotifyImpl::NotifyIdrRequest(VrtpPacketId &id)
{
    CriticalSectionScope scope(encoderCrit_.get());
    lastRequestMs_ = ChannelNowMs();
    // With an interval of 500 and a last key frame at 1000, a request at 1499 is dropped and one
    // at 1500 goes on. The constructor starts the clock at its own time, so early requests are
    // limited too.
    if (encoder_ == nullptr || lastRequestMs_ < lastKeyFrameMs_ + static_cast<int64_t>(responseInterval_)) {
        return;
    }
    if (backlogged_) {
        // Repeated requests replace the held id but keep the first start time; otherwise a steady
        // run of them would keep pushing back the longest wait.
        if (!held_) {
            held_ = true;
            heldSinceMs_ = lastRequestMs_;
            VME_TRACE(kTraceModule, kTraceInfo, traceId_, "IDR request of stream %d held behind the pacer's backlog",
                      static_cast<int>(id.streamId));
        }
        heldId_ = id;
        return;
    }
    AnswerRequest(id, lastRequestMs_);
}

// The caller holds encoderCrit_ and has checked that encoder_ is set. idrCrit_ is taken inside it,
// so code holding idrCrit_ must not go on to take encoderCrit_.
void StreamNotifyImpl::AnswerRequest(const VrtpPacketId &id, int64_t nowMs)
{
    // A new request can be answered directly once the backlog clears, so this also cancels an
    // older held one and avoids a second key frame for it.
    held_ = false;
    (void)encoder_->SendKeyFrame();
    lastKeyFrameMs_ = nowMs;
    CriticalSectionScope idr(idrCrit_.get());
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "IDRRequestReceive streamId:%d ", static_cast<int>(id.streamId));
    if (idrReceiver_ != nullptr) {
        (void)idrReceiver_->IDRRequestReceive();
    }
}

// Only records the state; a held request still waits for AnswerHeldRequest. A zero rate counts as
// no backlog. For example, 10000 bytes at 400 kbit/s take 200 ms to send, which is compared with
// kIdrHoldBacklogMs. The products are 64-bit so that large values do not wrap.
void StreamNotifyImpl::NotePacerBacklog(uint32_t cachedBytes, uint32_t kbps)
{
    // Bytes times 8 over kbit/s is milliseconds.
    const bool backlogged =
        kbps != 0 && static_cast<uint64_t>(cachedBytes) * 8 > static_cast<uint64_t>(kbps) * kIdrHoldBacklogMs;
    CriticalSectionScope scope(encoderCrit_.get());
    backlogged_ = backlogged;
}

void StreamNotifyImpl::AnswerHeldRequest()
{
    CriticalSectionScope scope(encoderCrit_.get());
    // Without an encoder the request stays held and can be answered after one is set.
    if (!held_ || encoder_ == nullptr) {
        return;
    }
    const int64_t now = ChannelNowMs();
    // The time limit lets a request through even if the backlog never clears. The response
    // interval was checked when the request arrived and is not checked again.
    if (!backlogged_ || now - heldSinceMs_ >= kIdrHoldMaxMs) {
        AnswerRequest(heldId_, now);
    }
}

void StreamNotifyImpl::NotifyLtrEvent(VrtpPacketId &, VrtpLtrEvent &event)
{
    CriticalSectionScope scope(observerCrit_.get());
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "LTRF frameTs: %u, rtt: %u, useLtrf: %d", event.frameTs, event.rtt,
              static_cast<int>(event.useLtrf));
    // Taken inside observerCrit_; this order must be kept wherever both are held.
    CriticalSectionScope encoder(encoderCrit_.get());
    if (encoder_ != nullptr) {
        (void)encoder_->NotifyLtrEvent(event.frameTs, event.rtt, event.useLtrf);
    }
}

void StreamNotifyImpl::NotifyBitrate(VrtpPacketId &id, uint32_t mediaBitrate, uint32_t fecBitrate,
                                     uint32_t arqBitrate)
{
    // A newer report overwrites one not yet applied, and the single lock keeps the id and the
    // three rates from the same report.
    std::lock_guard<std::mutex> guard(pendingLock_);
    pending_ = true;
    pendingId_ = id;
    pendingRates_[0] = mediaBitrate;
    pendingRates_[1] = fecBitrate;
    pendingRates_[2] = arqBitrate;
}

void StreamNotifyImpl::ApplyPendingBitrate()
{
    VrtpPacketId id{};
    uint32_t rates[3] = {};
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        if (!pending_) {
            return;
        }
        // Cleared before the work starts, so a report arriving meanwhile sets it again and is left
        // for the next call. A report taken while no stream or encoder is set is not kept.
        pending_ = false;
        id = pendingId_;
        rates[0] = pendingRates_[0];
        rates[1] = pendingRates_[1];
        rates[2] = pendingRates_[2];
    }
    // The stream is asked with the encoder's lock not held: the stream's
    // receive path holds its own lock while it hands a key-frame request
    // to NotifyIdrRequest, which takes the encoder's, so the two locks
    // taken in both orders could wait on each other.
    VrtpSendStatistic statistics{};
    {
        CriticalSectionScope stream(streamCrit_.get());
        if (stream_ == nullptr) {
            return;
        }
        (void)stream_->GetSendStatistics(statistics);
    }
    int32_t frameRate = 0;
    {
        // Only the media rate reaches the encoder, along with the stream's packet rate; the FEC
        // and ARQ rates are just traced.
        CriticalSectionScope encoder(encoderCrit_.get());
        if (encoder_ == nullptr) {
            return;
        }
        (void)encoder_->SetBitrate(rates[0], statistics.packetRate);
        (void)encoder_->GetTargetFrameRate(frameRate);
    }
    {
        // The stream lock was released in between, so SetStream may have changed or cleared the
        // pointer and it is checked again.
        CriticalSectionScope stream(streamCrit_.get());
        if (stream_ != nullptr) {
            stream_->SetFrameRate(static_cast<uint32_t>(frameRate));
        }
    }
    VME_TRACE(kTraceModule, kTraceInfo, traceId_,
              "id: %u, streamBitrate: %u, fecBitrate: %u, arqBitrate: %u, packetRate: %d, frameRate:%u", id.streamId,
              rates[0], rates[1], rates[2], static_cast<int>(statistics.packetRate), static_cast<uint32_t>(frameRate));
}

void StreamNotifyImpl::SetEncoder(ViEChannelEncoder *encoder)
{
    // Waits for any encoder call in progress, so once a null has been set here the earlier encoder
    // is no longer called.
    CriticalSectionScope scope(encoderCrit_.get());
    encoder_ = encoder;
}

void StreamNotifyImpl::SetStream(VrtpStream *stream)
{
    CriticalSectionScope scope(streamCrit_.get());
    stream_ = stream;
}

void StreamNotifyImpl::SetIDRRequestRec(IDRRequestReceiveImpl *receiver)
{
    CriticalSectionScope scope(idrCrit_.get());
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "RegisterIDRRequestRec:%p", static_cast<void *>(receiver));
    idrReceiver_ = receiver;
}

void StreamNotifyImpl::SetResponseInterval(uint32_t intervalMs)
{
    CriticalSectionScope scope(encoderCrit_.get());
    responseInterval_ = intervalMs;
}

uint32_t StreamNotifyImpl::ResponseInterval() const
{
    CriticalSectionScope scope(encoderCrit_.get());
    return responseInterval_;
}

}  // namespace vme_engine
