// The H.264 encoder over the platform's hardware compression session
// (hard_encoder_driver.h holds what both hardware encoders share).
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"

#include <cstring>
#include <vector>

#include "video_engine/common/vme_v_net_adapt_mode.h"
#include "video_engine/coding/codecs/pixel_buffer_i420.h"
#include "video_engine/common/codec_utility.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Supplies the H.264 side of the shared hardware encoder: which settings matter, how they become
// session properties, and how output is completed. Settings are first stored in members and reach
// the session through ApplyProperties, or through ApplyRates while it is running. A change the
// live session cannot take sets needReset_. CPU pixel buffers enter through EncodePixelBuffer,
// which converts them to I420 and passes them to Submit. On the output side WriteParameterSets
// puts SPS and PPS into the image and FinishImage measures the delay and marks the layer.
constexpr HardEncoderCodecTraits kH264Codec = {
    "264", "264 encode callback queue", "avc1", kVideoCodecH264Hard,
    /*refusesEmptyFrames=*/true, /*keepsUnmatchedOutput=*/false, /*ratesNeedSession=*/false};

}  // namespace

H264HardEncoderDriver::H264HardEncoderDriver() : HardEncoderDriver(kH264Codec) {}

H264HardEncoderDriver::~H264HardEncoderDriver()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~H264HardEncoderDriver");
    // Called here while this class's overrides and members still exist; from the base destructor a
    // virtual call would no longer reach them.
    Shutdown();
}

// Compares the new settings with the stored ones, so it has to be asked before TakeSettings
// overwrites cabac_. A changed profile or key frame interval does not count as a reason to give up
// the session.
bool H264HardEncoderDriver::KeepsSession(const VideoCodec &settings) const
{
    return settings.codecSpecific.H264.cabac == cabac_;
}

void H264HardEncoderDriver::TakeSettings(const VideoCodec &settings)
{
    keyFrameInterval_ = settings.codecSpecific.H264.keyFrameInterval;
    profile_ = settings.codecSpecific.H264.profile;
    cabac_ = settings.codecSpecific.H264.cabac;
}

// A property the session refuses is traced and left; the session stays.
int32_t H264HardEncoderDriver::ApplyProperties()
{
    // Having no session is not an error: the values stay in the members for the next time this
    // runs.
    if (!session_) {
        return 0;
    }
    HwCompressionSession &session = *session_;
    int32_t status = session.SetProperty(kHwMaxKeyFrameInterval, static_cast<int32_t>(keyFrameInterval_));
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d",
                  status);
    }
    status = session.SetProperty(kHwExpectedFrameRate, frameRate_);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d",
                  status);
    }
    // Without reordering no frame has to wait for a later one, so pictures come out in the order
    // they went in.
    status = session.SetProperty(kHwAllowFrameReordering, 0);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AllowFrameReordering error %d", status);
    }
    status = session.SetProperty(kHwAverageBitRate, bitRate_);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AverageBitRate error %d,averagebitRate %u", status,
                  bitRate_);
    }
    // At most 1.5 times the average rate within any second.
    status = session.SetProperty(kHwDataRateLimits, static_cast<int64_t>(bitRate_) * 3 / 16, 1);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u", status,
                  bitRate_);
    }
    status = session.SetProperty(kHwRealTime, 1);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_RealTime error %d",
                  status);
    }
    // 66 selects Baseline and 100 High; every other value, including the initial 0, selects Main.
    const HwProfileLevel level = profile_ == 66 ? kHwH264BaselineAuto : profile_ == 100 ? kHwH264HighAuto : kHwH264MainAuto;
    status = session.SetProperty(kHwProfileLevel, level);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_ProfileLevel error %d",
                  status);
    }
    status = session.SetProperty(kHwEntropyMode, cabac_ != 0 ? kHwEntropyCabac : kHwEntropyCavlc);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  cabac_ != 0 ? "VTSessionSetProperty CABAC kVTCompressionPropertyKey_H264EntropyMode error %d"
                              : "VTSessionSetProperty CAVLC kVTCompressionPropertyKey_H264EntropyMode error %d",
                  status);
    }
    (void)session.PrepareToEncodeFrames();
    return 0;
}

// The step is in microseconds and kept as a double so that the fraction is not lost: at 30 frames
// a second it is 33333.33, whereas whole steps of 33333 would fall 10 microseconds behind each
// second.
double H264HardEncoderDriver::PresentationStep()
{
    return 1000000.0 / frameRate_;
}

int32_t H264HardEncoderDriver::GetStatistics(VideoEncoderStatistics &statistics)
{
    // The delay is atomic, so it can be read without taking lock_.
    statistics.encoderCaptureToEncodeMs = encodeDelayMs_.load();
    return 0;
}

int32_t H264HardEncoderDriver::EncodePixelBuffer(const PixelBufferFrame &frame, const void *, VideoFrameType &frameType,
                                                 uint32_t)
{
    CriticalSectionScope hold(lock_);
    const int32_t refused = CheckFrameCall(frame.pixelBuffer != nullptr);
    if (refused != 0) {
        return refused;
    }
    if (frame.width < 1 || frame.height < 1) {
        return -4;
    }
    // A negative answer is an error and goes straight back to the caller; the value 1 is passed on
    // to Submit as a flag.
    const int32_t prepared = PrepareFrame(frame.width, frame.height, frameType, false);
    if (prepared < 0) {
        return prepared;
    }
    // The session takes I420: the frame's CPU pixel buffer is converted into
    // a buffer of the session's format.
    std::shared_ptr<HwPixelBuffer> buffer = HwPixelBuffer::Create(HwPixelBuffer::kI420, frame.width, frame.height);
    // Tightly packed I420, without row padding: 640 x 480 needs 460800 bytes. The cast makes the
    // product a size_t before it can overflow 32 bits.
    std::vector<uint8_t> planar(static_cast<size_t>(frame.width) * frame.height * 3 / 2);
    if (!buffer || ConvertPixelBufferToI420(frame, planar.data(), static_cast<uint32_t>(planar.size())) != 0) {
        return -4;
    }
    const uint32_t width = frame.width;
    const uint32_t height = frame.height;
    // Copied row by row, because the session buffer's rows may be longer than the picture is wide.
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(buffer->Plane(0) + row * buffer->BytesPerRow(0), planar.data() + row * width, width);
    }
    // The first chroma plane starts after the luma and the second a quarter of the luma size
    // later. For 640 x 480 the offsets are 307200 and 384000, with 76800 bytes in each plane.
    for (uint32_t row = 0; row < height / 2; ++row) {
        std::memcpy(buffer->Plane(1) + row * buffer->BytesPerRow(1),
                    planar.data() + width * height + row * (width / 2), width / 2);
        std::memcpy(buffer->Plane(2) + row * buffer->BytesPerRow(2),
                    planar.data() + width * height * 5 / 4 + row * (width / 2), width / 2);
    }
    const int64_t capture = frame.captureTime;
    // Milliseconds times 90 give a 90 kHz time stamp: 1000 ms becomes 90000. The cast to 32 bits
    // lets it wrap, about every 13 hours.
    return Submit(buffer, prepared == 1, static_cast<uint32_t>(capture * 90), capture, 0, false);
}

void H264HardEncoderDriver::WriteParameterSets(const HwSampleBuffer &sample, uint8_t *out, uint32_t size,
                                               uint32_t &written)
{
    // With no format or fewer than two sets, nothing is written and the count stays as it was.
    if (!sample.format || sample.format->parameterSets.size() < 2) {
        return;
    }
    // SPS is at index 0 and PPS at index 1. The order matters to a decoder, as a PPS refers to an
    // SPS.
    for (size_t i = 0; i < 2; ++i) {
        if (!PutParameterSet(out, size, written, sample.format->parameterSets[i])) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      i == 0 ? "vtCallback error memcpy sps buf failed%d" : "vtCallback error memcpy pps buf failed%d",
                      -1);
        }
    }
}

bool H264HardEncoderDriver::FinishImage(const FrameRecord &record, uint8_t *out)
{
    // A capture time of 0 counts as unknown and leaves the last delay standing. Captured at 1000
    // and finished at 1012 gives 12.
    if (record.captureTimeMs != 0) {
        encodeDelayMs_.store(static_cast<uint32_t>(TickTime::MillisecondTimestamp() - record.captureTimeMs));
    }
    if (VmeVNetAdaptMode().load() == 1) {
        // The layer marking needs to know how long the leading start code is to find the NAL
        // header behind it. An image without one is the only case that returns false.
        const int32_t codeLength = GetStartCodeLength(out, encodedImage_._length);
        if (codeLength < 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "FindNalStartOffset failed. offset:%d", codeLength);
            return false;
        }
        (void)SetHardEncoderLayerIdTo2(out, encodedImage_._length, static_cast<uint32_t>(codeLength));
    }
    return true;
}

int32_t H264HardEncoderDriver::ApplyRates(uint32_t newBitRate, uint32_t frameRate)
{
    int32_t frameStatus = 0;
    int32_t rateStatus = 0;
    // kKeepFrameRate leaves the rate alone, and an unchanged rate costs no session call. The new
    // value is stored before it is tried, so a session set up later through ApplyProperties gets
    // it even if this attempt fails.
    if (frameRate != kKeepFrameRate && frameRate != frameRate_) {
        frameRate_ = frameRate;
        frameStatus = session_ ? session_->SetProperty(kHwExpectedFrameRate, frameRate_) : kHwStatusInvalidSession;
        if (frameStatus != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d,newFrameRate %u",
                      frameStatus, frameRate_);
            needReset_ = true;
        }
    }
    if (newBitRate != bitRate_) {
        bitRate_ = newBitRate;
        if (session_) {
            (void)session_->SetProperty(kHwAverageBitRate, bitRate_);
        }
        VME_TRACE(kTraceModule, kTraceInfo, -1, "set H264 newBitRate %u", bitRate_);
        // The limit is in bytes over one second, hence 3/16: 1.5 times the rate divided by 8. For
        // 1000000 bits a second it is 187500 bytes. The 64-bit cast keeps the product from
        // overflowing. Only this call decides rateStatus; the result of setting the average rate
        // is ignored.
        rateStatus = session_ ? session_->SetProperty(kHwDataRateLimits, static_cast<int64_t>(bitRate_) * 3 / 16, 1)
                              : kHwStatusInvalidSession;
        if (rateStatus != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u",
                      rateStatus, bitRate_);
            needReset_ = true;
        }
    }
    // Zero when both changes were taken or nothing changed. If both fail, the sum is neither of
    // the two statuses.
    return frameStatus + rateStatus;
}

int32_t H264HardEncoderDriver::SetCabac(int32_t cabac)
{
    CriticalSectionScope hold(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, -1, "SetCabac:newCabac:%d m_cabac:%d", cabac, cabac_);
    if (cabac != cabac_) {
        cabac_ = cabac;
        // The flag has to carry the change, because once cabac_ is overwritten KeepsSession sees
        // no difference for the same value.
        needReset_ = true;
    }
    return 0;
}

// The answer is 0 whatever the NAL is. Neither argument is read, so null and a zero length are
// accepted.
int32_t H264HardEncoderDriver::IsReferenceNal(const uint8_t *, uint32_t)
{
    return 0;
}

}  // namespace vme_engine
