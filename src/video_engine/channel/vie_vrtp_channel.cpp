// The video channel of net-adapt mode 1: a ViEChannel whose media runs over the
// engine's RTP stack.
#include "video_engine/channel/vie_vrtp_channel.h"

#include <string.h>

#include <new>

#include "support/securec.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

std::atomic<void (*)(uint32_t)> g_probeSleep{nullptr};

void ProbeSleep(uint32_t ms)
{
    void (*sleep)(uint32_t) = g_probeSleep.load();
    if (sleep != nullptr) {
        sleep(ms);
    } else {
        SleepMS(static_cast<int>(ms));
    }
}

// The stream's frame type for the encoder's: 1 key frame.
uint32_t VrtpFrameTypeOf(FrameType frameType)
{
    switch (static_cast<uint32_t>(frameType)) {
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 3;
        default:
            return 0;
    }
}

// The coding module's frame type for the stream's: 0 key frame.
int32_t CodingFrameTypeOf(uint32_t frameType)
{
    switch (frameType) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 3;
        default:
            return 4;
    }
}

constexpr uint32_t kHookCodec = 23;

}  // namespace

void SetVrtpProbeSleepForTest(void (*sleepMs)(uint32_t ms))
{
    g_probeSleep.store(sleepMs);
}

ViEVrtpChannel::ViEVrtpChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores,
                               ProcessThread &moduleProcessThread, int32_t channelType, int32_t dataType)
    : ViEChannel(channelId, engineId, numberOfCores, moduleProcessThread, channelType, dataType),
      sendCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      encryptHookCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      decryptHookCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      rateWindowStartUs_(ChannelNowUs())
{
    codecParams_.codecType = VRTP_CODEC_H264;
}

int32_t ViEVrtpChannel::Init()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "%s", "");
    if (ViEChannel::Init() != 0) {
        return -1;
    }
    eventCallback_.reset(new (std::nothrow) StreamNotifyImpl(TraceId()));
    if (eventCallback_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "new StreamNotifyImpl fail");
        return -1;
    }
    (void)RegisterPaddingDataChangeNotifyCallback(2, this);
    (void)RegisterPaddingDataChangeNotifyCallback(1, this);
    return 0;
}

ViEVrtpChannel::~ViEVrtpChannel()
{
    // The decoding thread runs this class's step and the delivering thread
    // calls the channel's virtual functions: both end before any member.
    StopDeliverThread();
    (void)StopDecodeThread();
    (void)StopSend();
    ResetVrtpStream();
    if (eventCallback_ != nullptr) {
        // A connection's thread may still hold it: it must reach nothing.
        eventCallback_->SetEncoder(nullptr);
        eventCallback_->SetIDRRequestRec(nullptr);
    }
    if (CodingModule() != nullptr) {
        CodingModule()->RegisterDecodeFrameChangedCallback(nullptr);
    }
    (void)DeRegisterPaddingDataChangeNotifyCallback(2);
    (void)DeRegisterPaddingDataChangeNotifyCallback(1);
}

// ---- Joining a stream ----

bool ViEVrtpChannel::HooksRegistered()
{
    bool any = false;
    {
        CriticalSectionScope scope(encryptHookCrit_.get());
        any = encryptHook_ != nullptr;
    }
    CriticalSectionScope scope(decryptHookCrit_.get());
    return any || decryptHook_ != nullptr;
}

int32_t ViEVrtpChannel::RegisterVrtpStream(VrtpStream *stream)
{
    const bool e2ee = HooksRegistered();
    {
        std::unique_lock<std::shared_mutex> hold(streamLock_);
        vrtpStream_ = stream;
        streamReleasing_.store(false);
    }
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "arqTimeoutThreshold: %d enableArq : %d fecType : %d",
                  static_cast<int>(ecParams_.arqTimeoutThres), static_cast<int>(ecParams_.enableArq),
                  static_cast<int>(ecParams_.fecType));
        codecParams_.enableE2EE = e2ee ? 1 : 0;
        rtpParams_.enableRef = e2ee ? 1 : 0;
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "config VRTP params: enableE2EE:%d enableReferenceExt:%d",
                  e2ee ? 1 : 0, e2ee ? 1 : 0);
    }
    {
        std::shared_lock<std::shared_mutex> hold(streamLock_);
        if (vrtpStream_ == nullptr) {
            return -1;
        }
        ApplyRtpParams(vrtpStream_);
        ApplyCodecParams(vrtpStream_);
        ApplyErrorCorrectionParams(vrtpStream_);
        ApplyJitterBufferParams(vrtpStream_);
        VrtpSsrc local{};
        {
            std::lock_guard<std::mutex> guard(paramsLock_);
            local = localSsrc_;
        }
        if (local.rtpSsrc != 0xffff || local.rtcpSsrc != 0xffff) {
            VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "localSsrc: %x %x", local.rtpSsrc, local.rtcpSsrc);
            (void)vrtpStream_->SetSendSsrc(local);
        }
        ApplyAttr(vrtpStream_);
    }
    uint32_t bandwidth = 0;
    {
        CriticalSectionScope scope(sendCrit_.get());
        bandwidth = bandwidth_;
    }
    SetSendBandwidth(bandwidth);
    return 0;
}

void ViEVrtpChannel::SetVrtpStream(VrtpStream *stream)
{
    std::unique_lock<std::shared_mutex> hold(streamLock_);
    vrtpStream_ = stream;
    streamReleasing_.store(false);
}

void ViEVrtpChannel::ResetVrtpStream()
{
    // A bandwidth probe holds the stream until it sees this.
    streamReleasing_.store(true);
    std::unique_lock<std::shared_mutex> hold(streamLock_);
    vrtpStream_ = nullptr;
    if (eventCallback_ != nullptr) {
        eventCallback_->SetStream(nullptr);
    }
}

VrtpStream *ViEVrtpChannel::GetVrtpStream()
{
    std::shared_lock<std::shared_mutex> hold(streamLock_);
    return vrtpStream_;
}

int32_t ViEVrtpChannel::RegisterrEventCallback()
{
    std::shared_lock<std::shared_mutex> hold(streamLock_);
    if (vrtpStream_ == nullptr || eventCallback_ == nullptr) {
        return 0;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "RegisterEventCallback");
    StreamEventEnabled enabled{1, 1, 0, 1, 0};
    vrtpStream_->RegisterEventCallback(enabled, eventCallback_.get());
    eventCallback_->SetStream(vrtpStream_);
    return 0;
}

int32_t ViEVrtpChannel::DeregisterEventCallback()
{
    std::shared_lock<std::shared_mutex> hold(streamLock_);
    if (vrtpStream_ == nullptr || eventCallback_ == nullptr) {
        return 0;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "DeregisterEventCallback");
    StreamEventEnabled none{0, 0, 0, 0, 0};
    vrtpStream_->RegisterEventCallback(none, nullptr);
    return 0;
}

// ---- Sending ----

int32_t ViEVrtpChannel::FrameTypeRequest(int32_t frameType)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "(frameType: %d)", frameType);
    std::shared_lock<std::shared_mutex> hold(streamLock_);
    if (vrtpStream_ != nullptr) {
        vrtpStream_->SendFir();
    }
    return 0;
}

int32_t ViEVrtpChannel::ForceIdrRequest()
{
    {
        std::shared_lock<std::shared_mutex> hold(streamLock_);
        if (vrtpStream_ != nullptr) {
            vrtpStream_->SendFir();
        }
    }
    return CodingModule()->ForceIdrRequest();
}

int32_t ViEVrtpChannel::StartSend(int32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "StartSend");
    CriticalSectionScope scope(sendCrit_.get());
    sending_ = true;
    sendingFlag_.store(1);
    return 0;
}

int32_t ViEVrtpChannel::StopSend()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "StopSend");
    // Ends a running bandwidth probe, which holds sendCrit_.
    enableBandwidthDetect_.store(false);
    sendingFlag_.store(0);
    CriticalSectionScope scope(sendCrit_.get());
    sending_ = false;
    return 0;
}

bool ViEVrtpChannel::Sending()
{
    CriticalSectionScope scope(sendCrit_.get());
    return sending_;
}

int32_t ViEVrtpChannel::SetSendCodec(const VideoCodec &codec, int32_t unused, int32_t bandwidth)
{
    (void)unused;
    const int32_t type = static_cast<int32_t>(codec.codecType);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "codecType: %d", type);
    if (type == 21 || type == 22) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "codecType: %d is not a valid send codec.", type);
        return -1;
    }
    VrtpCodecParams params{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        params = codecParams_;
    }
    params.codecType = (type == 6 || type == 7 || type == 8) ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
    params.bitRate = codec.startBitrate;
    (void)SetCodecParams(params);
    SetSendBandwidth(codec.startBitrate);
    const uint32_t rate = codec.startBitrate * 1000;
    if (bandwidth != 0) {
        Sender()->SetBandWidthParams(rate / 2, bandwidth);
    }
    Sender()->SetTargetByterate(rate / 8, 0, 0);
    return 0;
}

int32_t ViEVrtpChannel::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t,
                                 uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation,
                                 uint8_t extFlag1, uint8_t sendFlag, uint32_t payloadLength, uint32_t, const void *,
                                 int32_t *, uint32_t, uint32_t encodedWidth, uint32_t encodedHeight)
{
    if (sendingFlag_.load() == 0) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "Paused, don't send this packet");
        return 0;
    }
    VrtpFrameInfo frame{};
    frame.data = const_cast<uint8_t *>(payload);
    frame.bufSize = payloadLength;
    frame.length = payloadLength;
    frame.timestamp = timeStamp;
    frame.refFrameTs = 0;
    frame.rotation = rotation;
    frame.auxByte = extFlag1;
    (void)sendFlag;
    frame.payloadType = payloadType;
    frame.nri = 0;
    frame.frameType = VrtpFrameTypeOf(frameType);
    frame.width = encodedWidth;
    frame.height = encodedHeight;
    frame.isQuickOut = 0;
    frame.isLtrfStream = isMarkLtr != 0 ? 1 : 0;
    frame.isMarkLtrf = useLtrf != 0 ? 1 : 0;

    VrtpRtpParams rtp{};
    VrtpCodecParams codec{};
    uint32_t analysisCodec = 0;
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        rtp = rtpParams_;
        codec = codecParams_;
        analysisCodec = netATESendParams_.codecFamily;
    }
    if (frameAnalysis_ == nullptr) {
        frameAnalysis_.reset(
            VrtpFrameAnalysis::Create(analysisCodec == 2 ? VRTP_CODEC_H265 : VRTP_CODEC_H264));
        if (frameAnalysis_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "new VrtpFrameAnalysis failed");
            return 0;
        }
    }
    if (rtp.enableRef == 1 || codec.enableLtrf != 0) {
        VrtpFrameAnalysisResult result{};
        const int32_t analysed = frameAnalysis_->Analysis(frame, result);
        if (analysed < 0) {
            CriticalSectionScope scope(EncoderLock());
            if (LinkedEncoder() != nullptr) {
                (void)LinkedEncoder()->SendKeyFrame();
                VME_TRACE(kTraceModule, kTraceError, TraceId(),
                          "vrtp analysis frame failed:%d. Request to encode keyframe", analysed);
                return -1;
            }
        } else {
            frame.nri = static_cast<uint8_t>(result.layerId);
            frame.refFrameTs = result.refTs;
            VME_TRACE(kTraceModule, kTraceDebug, TraceId(), "enter vrtp SendData, before dividing, ts:%u, refts:%u",
                      frame.timestamp, frame.refFrameTs);
        }
    }
    {
        CriticalSectionScope scope(encryptHookCrit_.get());
        if (encryptHook_ != nullptr) {
            const uint64_t needed64 = static_cast<uint64_t>(encodedWidth) * encodedHeight * 3 / 2;
            const uint32_t needed = needed64 > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(needed64);
            if (encryptBuf_.size() < needed) {
                encryptBuf_.assign(needed, 0);
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "_uiEncryptAfterEncoderBufLen:%u _pEncryptAfterEncoderBuf:%p",
                          needed, static_cast<void *>(encryptBuf_.data()));
            }
            const uint32_t capacity = static_cast<uint32_t>(encryptBuf_.size());
            if (payloadLength > capacity ||
                (payloadLength != 0 && memcpy_s(encryptBuf_.data(), capacity, payload, payloadLength) != 0)) {
                // The frame is not sent unprotected.
                VME_TRACE(kTraceModule, kTraceError, TraceId(), "memcpy_s error");
                return -1;
            }
            DataHookFrame record{0, kHookCodec, encodedWidth, encodedHeight, encryptBuf_.data(), capacity,
                                 payloadLength, 0, 0};
            (void)encryptHook_->OutputHookData(record);
            if (record.length > capacity) {
                // A length beyond the buffer would send bytes the hook never
                // wrote (or read past the buffer): the frame is dropped.
                VME_TRACE(kTraceModule, kTraceError, TraceId(),
                          "encrypt hook returned length %u above the buffer's %u bytes, frame dropped", record.length,
                          capacity);
                return -1;
            }
            frame.data = encryptBuf_.data();
            frame.bufSize = record.length;
            frame.length = record.length;
        }
    }
    VME_TRACE(kTraceModule, kTraceDebug, TraceId(),
              "InputFrame:streamId[%d] RTP_SSRC[%u] bufSize[%u] length[%u] timestamp[%u] refFrameTs[%u] frameType[%d] "
              "width[%u] height[%u] nri[%d]",
              static_cast<int>(GetStreamId()), 0u, frame.bufSize, frame.length, frame.timestamp, frame.refFrameTs,
              static_cast<int>(frame.frameType), frame.width, frame.height, static_cast<int>(frame.nri));
    return InputFrameToVrtp(frame);
}

int32_t ViEVrtpChannel::InputFrameToVrtp(VrtpFrameInfo &frame)
{
    CriticalSectionScope scope(sendCrit_.get());
    std::shared_lock<std::shared_mutex> hold(streamLock_);
    if (vrtpStream_ == nullptr || !sending_) {
        return -1;
    }
    if (enableBandwidthDetect_.load()) {
        if (frame.frameType == 1) {
            return StartBandwidthDetect(*vrtpStream_, frame);
        }
        return vrtpStream_->InputFrame(frame);
    }
    const int64_t startMs = ChannelNowMs();
    const int32_t result = vrtpStream_->InputFrame(frame);
    const int64_t endMs = ChannelNowMs();
    UpdateSendTiming(startMs, endMs, frame.length);

    ChannelMsgCallback callback = nullptr;
    uint64_t user = 0;
    VrtpSsrc ssrc{};
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        ssrc = localSsrc_;
    }
    {
        std::lock_guard<std::mutex> guard(framesSentLock_);
        if (framesSentCallback_ != nullptr) {
            if (framesSentCounter_ < 5) {
                ++framesSentCounter_;
                VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "no_stream frames sent %d, ssrc:%d",
                          static_cast<int>(framesSentCounter_), static_cast<int>(ssrc.rtpSsrc));
            } else {
                framesSentCounter_ = 0;
                callback = framesSentCallback_;
                user = framesSentUser_;
                framesSentCallback_ = nullptr;
            }
        }
    }
    if (callback != nullptr) {
        callback(user, kMsgFramesSentCallback, &ssrc);
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "VME_V_MSG_FRAMES_SENT_CALLBACK, ssrc:%d",
                  static_cast<int>(ssrc.rtpSsrc));
    }
    return result;
}

int32_t ViEVrtpChannel::StartBandwidthDetect(VrtpStream &stream, const VrtpFrameInfo &frame)
{
    if (!enableBandwidthDetect_.load() || !sending_ || frame.frameType != 1) {
        return -2;
    }
    std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[kBandwidthProbeBytes]);
    if (probe == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "StartBandwidthDetect new fakeFrameInfo data failed");
        return -1;
    }
    if (frame.length > kBandwidthProbeBytes) {
        return -1;
    }
    (void)memset_s(probe.get(), kBandwidthProbeBytes, 0, kBandwidthProbeBytes);
    if (frame.length != 0 && memcpy_s(probe.get(), kBandwidthProbeBytes, frame.data, frame.length) != 0) {
        return -1;
    }
    VrtpFrameInfo fake = frame;
    fake.data = probe.get();
    fake.bufSize = kBandwidthProbeBytes;
    fake.length = kBandwidthProbeBytes;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Start BandwidthDetect");
    while (enableBandwidthDetect_.load() && sendingFlag_.load() != 0 && !streamReleasing_.load()) {
        fake.timestamp += 70000;
        const int32_t result = stream.InputFrame(fake);
        if (result < 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "BandwidthDetect InputFrame err:%d", result);
            break;
        }
        ProbeSleep(kBandwidthProbeIntervalMs);
    }
    (void)stream.SetPacingClear(0, 1);
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "Stop BandwidthDetect.And clear pacing success");
    enableBandwidthDetect_.store(false);
    return -2;
}

void ViEVrtpChannel::UpdateSendTiming(int64_t startMs, int64_t endMs, uint32_t length)
{
    std::lock_guard<std::mutex> guard(timingLock_);
    ++timing_.frames;
    timing_.bytes += length;
    timing_.lastMs = static_cast<uint32_t>(endMs - startMs);
    if (overLimitMs_ != 0 && timing_.lastMs > overLimitMs_) {
        ++timing_.overLimit;
    }
    if (timing_.frames == 1 || timing_.lastMs > timing_.largestMs) {
        timing_.largestMs = timing_.lastMs;
    }
    if (timing_.frames == 1 || timing_.lastMs < timing_.smallestMs) {
        timing_.smallestMs = timing_.lastMs;
    }
    if (averageWindowStartMs_ < 0) {
        averageWindowStartMs_ = startMs;
    } else if (startMs - averageWindowStartMs_ >= 1001 && windowFrames_ != 0) {
        timing_.averageMs = static_cast<uint32_t>(static_cast<double>(sumMs_) / windowFrames_ + 0.5);
        sumMs_ = 0;
        windowFrames_ = 0;
        averageWindowStartMs_ = startMs;
    }
    sumMs_ += timing_.lastMs;
    ++windowFrames_;
    ++rateWindowFrames_;
    const int64_t nowUs = ChannelNowUs();
    if (nowUs - rateWindowStartUs_ > 999999) {
        const int64_t elapsedMs = (nowUs - rateWindowStartUs_) / 1000;
        timing_.inputFrameRate = static_cast<uint32_t>(rateWindowFrames_ * 1000 / elapsedMs);
        rateWindowFrames_ = 0;
        rateWindowStartUs_ = nowUs;
    }
}

ViEVrtpChannel::SendTiming ViEVrtpChannel::GetSendTiming()
{
    std::lock_guard<std::mutex> guard(timingLock_);
    return timing_;
}

int32_t ViEVrtpChannel::SendPackets(const uint8_t *data, uint32_t length, uint32_t isRtcp, uint32_t flag)
{
    // The caller's own copy: no lock is held while the sender calls the
    // application's send function, and sends of several threads never
    // share a buffer.
    uint8_t sendBuffer[kVrtpSendBufferSize] = {};
    if (data == nullptr || length > kVrtpSendBufferSize ||
        (length != 0 && memcpy_s(sendBuffer, sizeof(sendBuffer), data, length) != 0)) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "memcpy_s failed");
        return -1;
    }
    uint32_t outLength = length;
    if (isRtcp == 0) {
        VrtpRtpParams rtp{};
        {
            std::lock_guard<std::mutex> params(paramsLock_);
            rtp = rtpParams_;
        }
        if (flag == 1 && rtp.enableServiceStreamId == 1) {
            uint8_t id[8];
            for (int i = 0; i < 8; ++i) {
                id[i] = static_cast<uint8_t>(rtp.serviceStreamIdVal >> (56 - 8 * i));
            }
            (void)SetPaddingData(1, id, sizeof(id));
        }
        outLength = AddPaddingData(sendBuffer, length, sizeof(sendBuffer), flag != 0);
    }
    return Sender()->SendPackets(sendBuffer, static_cast<int32_t>(outLength), isRtcp != 0);
}

// ---- Receiving ----

bool ViEVrtpChannel::ChannelDecodeProcess()
{
    ChannelCodingModule *vcm = CodingModule();
    const uint32_t needed = MaxDecodeBytes();
    if (needed == 0) {
        // No receive codec yet: paced like a step without a frame.
        (void)vcm->Decode(2);
        return true;
    }
    if (decodeBuf_.size() < needed) {
        decodeBuf_.clear();
        decodeBuf_.shrink_to_fit();
        try {
            decodeBuf_.resize(needed);
        } catch (const std::bad_alloc &) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "ChannelDecodeProcess new buffer failed");
            return false;
        }
    }
    VrtpFrameInfo frame{};
    frame.data = decodeBuf_.data();
    frame.bufSize = static_cast<uint32_t>(decodeBuf_.size());
    int32_t result = 0;
    {
        std::shared_lock<std::shared_mutex> hold(streamLock_);
        result = vrtpStream_ != nullptr ? vrtpStream_->GetFrame(frame) : 0;
    }
    if (result == 1) {
        bool decode = true;
        {
            CriticalSectionScope scope(decryptHookCrit_.get());
            if (decryptHook_ != nullptr) {
                DataHookFrame record{99, kHookCodec, 0, 0, frame.data, frame.bufSize, frame.length, 0, 0};
                (void)decryptHook_->OutputHookData(record);
                if (record.length > frame.bufSize) {
                    // Nothing past the buffer is ever read as the frame.
                    VME_TRACE(kTraceModule, kTraceError, TraceId(),
                              "decrypt hook returned length %u above the buffer's %u bytes, frame dropped",
                              record.length, frame.bufSize);
                    decode = false;
                } else {
                    frame.length = record.length;
                }
            }
        }
        if (decode) {
            const ChannelEncodedFrame encoded{frame.data,       frame.length,  frame.length,
                                              frame.timestamp,  CodingFrameTypeOf(frame.frameType),
                                              1,                frame.rotation, frame.auxByte,
                                              frame.layerId,    frame.payloadType, kHookCodec};
            (void)vcm->DecodeFrame(encoded);
        } else {
            (void)vcm->Decode(2);
        }
    } else {
        if (result != 0) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "GetFrame error:%d", result);
        }
        // No frame, no stream or an error: the coding module's pause paces
        // the loop.
        (void)vcm->Decode(2);
    }
    if (vcm->KeyFrameNeeded()) {
        std::shared_lock<std::shared_mutex> hold(streamLock_);
        if (vrtpStream_ != nullptr) {
            vrtpStream_->SendFir();
        }
    }
    return true;
}

// ---- Hooks, encoder links, callbacks ----

int32_t ViEVrtpChannel::RegisterEncryptAfterEncoderDataHook(DataHook *hook)
{
    CriticalSectionScope scope(encryptHookCrit_.get());
    encryptHook_ = hook;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "%s",
              hook != nullptr ? "RegisterEncryptAfterEncoderDataHook " : "DeRegisterEncryptAfterEncoderDataHook ");
    return 0;
}

int32_t ViEVrtpChannel::RegisterDecryptBeforeDecoderDataHook(DataHook *hook)
{
    CriticalSectionScope scope(decryptHookCrit_.get());
    decryptHook_ = hook;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "%s",
              hook != nullptr ? "RegisterDecryptBeforeDecoderDataHook " : "DeregisterDecryptBeforeDecoderDataHook ");
    return 0;
}

int32_t ViEVrtpChannel::RegisterSendEncoder(ViEChannelEncoder *encoder)
{
    (void)ViEChannel::RegisterSendEncoder(encoder);
    if (eventCallback_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "m_eventCallback is null");
        return 0;
    }
    eventCallback_->SetEncoder(encoder);
    if (encoder != nullptr) {
        const uint32_t interval = IdrResponseInterval();
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "iResponseInterval %u", interval);
        eventCallback_->SetResponseInterval(interval);
        eventCallback_->SetIDRRequestRec(IDRRequestReceive());
    }
    return 0;
}

int32_t ViEVrtpChannel::RegisterIDRRequestRec(ViEIDRRequestReceive *observer)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "&RequestIDRReceive:0x%p", static_cast<void *>(observer));
    IDRRequestReceive()->SetIDRRequestRec(observer);
    if (eventCallback_ != nullptr) {
        eventCallback_->SetIDRRequestRec(IDRRequestReceive());
    }
    return 0;
}

uint32_t ViEVrtpChannel::IdrResponseInterval()
{
    std::lock_guard<std::mutex> guard(paramsLock_);
    return idrResponseInterval_;
}

int32_t ViEVrtpChannel::SetNetATEFirRespondInterval(uint32_t intervalMs)
{
    {
        std::lock_guard<std::mutex> guard(paramsLock_);
        idrResponseInterval_ = intervalMs;
    }
    if (eventCallback_ != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "SetNetATEFirRespondInterval:%u", intervalMs);
        eventCallback_->SetResponseInterval(intervalMs);
    }
    return 0;
}

int32_t ViEVrtpChannel::GetEncoderFrameRate(uint32_t &frameRate)
{
    frameRate = 0;
    CriticalSectionScope scope(EncoderLock());
    if (LinkedEncoder() != nullptr) {
        (void)LinkedEncoder()->GetEncoderFrameRate(frameRate);
    }
    return 0;
}

int32_t ViEVrtpChannel::DropFrame()
{
    CriticalSectionScope scope(EncoderLock());
    if (LinkedEncoder() != nullptr) {
        LinkedEncoder()->SetNextDropAnswer(1);
    }
    return 0;
}

void ViEVrtpChannel::NotePacerBacklog(uint32_t cachedBytes, uint32_t kbps)
{
    if (eventCallback_ != nullptr) {
        eventCallback_->NotePacerBacklog(cachedBytes, kbps);
    }
}

int32_t ViEVrtpChannel::SetNoStreamFramesSentCB(uint64_t userData, ChannelMsgCallback callback)
{
    std::lock_guard<std::mutex> guard(framesSentLock_);
    framesSentCallback_ = callback;
    framesSentUser_ = userData;
    framesSentCounter_ = 0;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "set _vrtpFramesSentCallBack:0x%p",
              reinterpret_cast<void *>(callback));
    return 0;
}

}  // namespace vme_engine
