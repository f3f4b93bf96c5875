// The encoder's frame entries besides raw I420 frames: GPU texture frames,
// pixel-buffer frames and frames that arrive already encoded. Each passes
// the frame gate and the pause; texture and pixel-buffer frames go through
// the processing module first, coded frames go to the coding module as an
// owned copy.
#include <stdint.h>

#include <vector>

#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_capture_frames.h"

namespace vme_engine {

namespace {

// Data types of a send codec: what the encoder is fed.
constexpr int32_t kEncoderDataTexture = 1;
constexpr int32_t kEncoderDataCoded = 2;

uint32_t RtpTimeOf(int64_t renderTimeMs)
{
    return static_cast<uint32_t>(90U * static_cast<uint32_t>(renderTimeMs));
}

}  // namespace

bool ViEEncoder::AcceptFrame(bool count)
{
    CriticalSectionScope scope(dataLock_);
    if (paused_) {
        return false;
    }
    if (count) {
        ++frameCount_;
    }
    return true;
}

int32_t ViEEncoder::SendDataType()
{
    VideoCodec codec{};
    if (vcm_ == nullptr || vcm_->SendCodec(codec) != 0) {
        return -1;
    }
    return static_cast<int32_t>(codec.dataType);
}

void ViEEncoder::DeliverTextureFrame(int, ViETextureFrame *frame, int numCSRCs, const uint32_t *, int *)
{
    if (needToEncode_.load() != 1) {
        return;
    }
    if (SendDataType() != kEncoderDataTexture) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "codec.dataType != kVideoCodecDataTexture");
        return;
    }
    if (!AcceptFrame(true)) {
        return;
    }
    StoreCsrcCount(numCSRCs);
    if (frame == nullptr || vpm_ == nullptr) {
        return;
    }
    // The capture record: the texture handle, the texture count, the size
    // and the time stamp.
    const VideoCaptureTextureRecord &record = frame->record;
    VideoTextureFrame in;
    in.texture = reinterpret_cast<void *>(static_cast<uintptr_t>(record.handle));
    in.textureIndex = record.values[0] > 0 ? 0 : -1;
    in.width = static_cast<uint32_t>(record.values[2]);
    in.height = static_cast<uint32_t>(record.values[3]);
    in.timeStampMs = record.timeStampMs;
    // A failed pre-processing leaves the frame as it came.
    VideoTextureFrame out = in;
    if (vpm_->PreprocessTextureFrame(&in, &out) == 1) {
        return;
    }
    TextureFrame coded;
    coded.textureId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out.texture));
    coded.width = out.width;
    coded.height = out.height;
    coded.timeStamp = NextRtpTimeStamp(record.timeStampMs);
    if (vcm_->AddVideoTextureFrame(coded, vpm_->GetContentMetrics()) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error encoding frame");
    }
}

void ViEEncoder::DeliverPixelBufferFrame(int, ViEPixelBufferFrame *frame, int numCSRCs, const uint32_t *, int *)
{
    if (needToEncode_.load() != 1) {
        return;
    }
    if (!AcceptFrame(true)) {
        return;
    }
    StoreCsrcCount(numCSRCs);
    if (frame == nullptr || frame->frame == nullptr || vpm_ == nullptr || vcm_ == nullptr) {
        return;
    }
    // The copy refers to the producer's pixel buffer, which outlives this
    // call, and owns nothing.
    PixelBufferFrame copy(*frame->frame);
    const uint32_t timeStamp = RtpTimeOf(frame->frame->captureTime);
    if (vpm_->PreprocessPixelBufferFrame(frame->frame, &copy) != 0) {
        return;
    }
    if (frame->frame->captureTime != 0) {
        const int64_t now = ChannelNowMs();
        captureToEncodeMs_ = static_cast<int32_t>(now - frame->frame->captureTime);
        copy.captureTime = now;
    } else {
        copy.captureTime = 0;
    }
    if (vcm_->AddPixelBufferVideoFrame(copy, nullptr) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error encoding frame %u", timeStamp);
    }
}

void ViEEncoder::DeliverCodedFrame(int, ViECodedFrame *frame, int numCSRCs, const uint32_t *)
{
    if (needToEncode_.load() != 1) {
        return;
    }
    if (SendDataType() != kEncoderDataCoded) {
        return;
    }
    // Held while the coding module takes the frame; a SendData it makes on
    // this thread takes the data lock again, then the hook lock.
    CriticalSectionScope scope(dataLock_);
    if (paused_) {
        return;
    }
    StoreCsrcCount(numCSRCs);
    if (frame == nullptr || vcm_ == nullptr) {
        return;
    }
    const VideoCaptureCodedFrame &record = frame->record;
    // An owned copy: the producer's bytes are valid for its call only.
    std::vector<uint8_t> data;
    if (record.data != nullptr && record.length != 0) {
        data.assign(record.data, record.data + record.length);
    }
    CodedFrame coded;
    coded.width = record.width;
    coded.height = record.height;
    coded.timeStamp = NextRtpTimeStamp(record.timeStampMs);
    coded.data = data.empty() ? nullptr : data.data();
    coded.length = static_cast<uint32_t>(data.size());
    if (vcm_->AddVideoCodedFrame(coded) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, traceId_, "Error encoding frame");
    }
}

}  // namespace vme_engine
