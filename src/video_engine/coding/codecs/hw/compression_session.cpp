// The session codes on the caller's thread (libx264/libx265 with no
// reordering and no look-ahead return each frame's packet at once) and
// hands every result to its platform thread, which calls the output
// handler, as the platform does.
extern "C" {
#include <libavutil/error.h>
}

#include "video_engine/coding/codecs/hw/compression_session.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "support/rtc_av_library.h"
#include "video_engine/coding/codecs/h264/h264_parse.h"

namespace vme_engine {
namespace {

constexpr int kDefaultFrameRate = 30;
constexpr int kH264Slices = 2;

// NAL unit type of the unit whose header starts at nal.
int NalType(bool hevc, const uint8_t *nal)
{
    // H.265 keeps the type in bits 1 to 6 of the first header byte, H.264 in the low five bits:
    // 0x40 gives 32 for H.265, 0x67 gives 7 for H.264.
    return hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
}

bool IsParameterSet(bool hevc, int type)
{
    return hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
}

// Units the platform does not put in samples: supplemental information
// (the encoder library's version notes) and access-unit delimiters.
bool IsDropped(bool hevc, int type)
{
    return hevc ? (type == 35 || type == 39 || type == 40) : (type == 6 || type == 9);
}

constexpr int kHevcIdrWithLeading = 19;  // IDR_W_RADL
constexpr int kHevcIdrNoLeading = 20;    // IDR_N_LP

// The platform encoder labels every IDR picture IDR_W_RADL, and receivers
// take only that label as a key picture; x265 without B-frames writes
// IDR_N_LP. Both carry the same slice syntax, so the label is changed in
// place (the forbidden bit and the layer id bit are kept).
void RelabelIdr(bool hevc, uint8_t *nal)
{
    if (hevc && NalType(hevc, nal) == kHevcIdrNoLeading) {
        // Type 20 with the low layer bit clear is 0x28; 0x28 & 0x81 leaves 0, and 19 << 1 makes
        // the byte 0x26. The unit's length does not change, so a length prefix written before it
        // stays right.
        nal[0] = static_cast<uint8_t>((nal[0] & 0x81U) | (kHevcIdrWithLeading << 1));
    }
}

}  // namespace

HwCompressionSession::HwCompressionSession(uint32_t width, uint32_t height, bool hevc,
                                           HwCompressionOutputHandler handler, void *handlerRef)
    : width_(width), height_(height), hevc_(hevc), serial_(NextHwSessionSerial()), handler_(handler),
      handlerRef_(handlerRef),
      platform_(hevc ? "hvc1 compression" : "avc1 compression")
{
}

int32_t HwCompressionSession::Create(uint32_t width, uint32_t height, const char *codec,
                                     HwCompressionOutputHandler handler, void *handlerRef,
                                     std::unique_ptr<HwCompressionSession> &session)
{
    NoteHwAttempt(&HwFaults::createAttempts);
    // An old session held by the caller is destroyed here, which flushes its frames to its own
    // handler, even if the arguments below are then refused. On failure the caller is left with
    // null.
    session.reset();
    if (codec == nullptr || width == 0 || height == 0 || handler == nullptr) {
        return kHwStatusParameterError;
    }
    const bool hevc = std::strcmp(codec, "hvc1") == 0;
    if (!hevc && std::strcmp(codec, "avc1") != 0) {
        return kHwStatusParameterError;
    }
    if (TakeHwFault(&HwFaults::sessionCreations)) {
        return kHwStatusCouldNotCreate;
    }
    const RtcAvLibrary *av = RtcAvLibraryGet();
    if (av == nullptr || av->avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264") == nullptr) {
        return kHwStatusCouldNotCreate;
    }
    session.reset(new HwCompressionSession(width, height, hevc, handler, handlerRef));
    return kHwStatusOk;
}

HwCompressionSession::~HwCompressionSession()
{
    Invalidate();
}

int32_t HwCompressionSession::SetProperty(HwCompressionProperty property, int64_t value, int64_t value2)
{
    if (property == kHwBaseLayerFrameRate && (!hevc_ || HwFaultSwitches().baseLayerUnsupported)) {
        return kHwStatusParameterError;
    }
    if (TakeHwFault(&HwFaults::properties)) {
        return kHwStatusParameterError;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (invalid_) {
        return kHwStatusInvalidSession;
    }
    // Stored whether or not the encoder is open. Once it is open, the two rate properties are
    // passed on; other values are recorded for GetProperty, but the running encoder keeps what
    // OpenEncoder read.
    properties_[property] = {value, value2};
    if (context_ != nullptr && (property == kHwAverageBitRate || property == kHwDataRateLimits)) {
        ApplyRates();
    }
    return kHwStatusOk;
}

bool HwCompressionSession::GetProperty(HwCompressionProperty property, int64_t &value, int64_t *value2) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = properties_.find(property);
    if (found == properties_.end()) {
        return false;
    }
    value = found->second.first;
    if (value2 != nullptr) {
        *value2 = found->second.second;
    }
    return true;
}

int32_t HwCompressionSession::CopySupportedProperties(std::vector<HwCompressionProperty> &properties) const
{
    properties = {kHwMaxKeyFrameInterval, kHwExpectedFrameRate, kHwAllowFrameReordering, kHwAverageBitRate,
                  kHwDataRateLimits,      kHwRealTime,          kHwProfileLevel};
    if (!hevc_) {
        properties.push_back(kHwEntropyMode);
    } else if (!HwFaultSwitches().baseLayerUnsupported) {
        properties.push_back(kHwBaseLayerFrameRate);
    }
    return kHwStatusOk;
}

int32_t HwCompressionSession::PrepareToEncodeFrames()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (invalid_) {
        return kHwStatusInvalidSession;
    }
    return context_ != nullptr ? kHwStatusOk : OpenEncoder();
}

// Needs mutex_ held and context_ set, as it is on both paths here, from SetProperty and from
// OpenEncoder. Missing or non-positive values leave the context's fields as they are.
void HwCompressionSession::ApplyRates()
{
    const auto average = properties_.find(kHwAverageBitRate);
    if (average != properties_.end() && average->second.first > 0) {
        context_->bit_rate = average->second.first;
    }
    const auto limits = properties_.find(kHwDataRateLimits);
    if (limits != properties_.end() && limits->second.first > 0 && limits->second.second > 0) {
        // The limit is bytes per window of seconds. 250000 bytes over 2 seconds give a peak rate
        // of 1000000 bits per second and a buffer of 2000000 bits, the whole window. The check
        // above also keeps the divisor from being zero.
        context_->rc_max_rate = limits->second.first * 8 / limits->second.second;
        context_->rc_buffer_size = static_cast<int>(limits->second.first * 8);
    }
}

// Runs with mutex_ held by PrepareToEncodeFrames or EncodeFrame. The new context stays local until
// the codec is open and the packet allocated, so a failure leaves the session without an encoder
// and a later call can try again.
int32_t HwCompressionSession::OpenEncoder()
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    const AVCodec *codec = av != nullptr ? av->avcodec_find_encoder_by_name(hevc_ ? "libx265" : "libx264") : nullptr;
    if (codec == nullptr) {
        return kHwStatusCouldNotCreate;
    }
    AVCodecContext *context = av->avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return kHwStatusCouldNotCreate;
    }
    const auto property = [this](HwCompressionProperty key, int64_t fallback) {
        const auto found = properties_.find(key);
        return found != properties_.end() ? found->second.first : fallback;
    };
    const int64_t frameRate = property(kHwExpectedFrameRate, kDefaultFrameRate);
    context->width = static_cast<int>(width_);
    context->height = static_cast<int>(height_);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Presentation times are in microseconds.
    context->time_base = AVRational{1, 1000000};
    context->framerate = AVRational{static_cast<int>(frameRate > 0 ? frameRate : kDefaultFrameRate), 1};
    context->max_b_frames = 0;
    context->thread_count = 1;
    const int64_t keyInterval = property(kHwMaxKeyFrameInterval, 0);
    // With no interval set the group length is 1073741823 frames, so in practice no periodic key
    // frame comes and the caller forces the ones it needs.
    context->gop_size = keyInterval > 0 ? static_cast<int>(keyInterval) : 0x7FFFFFFF / 2;
    // ApplyRates writes through context_, so the unopened context is lent to it for this one call.
    // Clearing it again matters: the failure returns below would otherwise leave a pointer that
    // other methods take for an open encoder.
    context_ = context;
    ApplyRates();
    context_ = nullptr;

    AVDictionary *options = nullptr;
    (void)av->av_dict_set(&options, "tune", "zerolatency", 0);
    (void)av->av_dict_set(&options, "forced-idr", "1", 0);
    std::string params;
    if (!hevc_) {
        const int64_t profile = property(kHwProfileLevel, kHwH264MainAuto);
        const bool cabac = property(kHwEntropyMode, kHwEntropyCavlc) == kHwEntropyCabac;
        (void)av->av_dict_set(&options, "preset", "veryfast", 0);
        (void)av->av_dict_set(&options, "profile",
                              profile == kHwH264BaselineAuto ? "baseline" : profile == kHwH264HighAuto ? "high" : "main", 0);
        params = "log=-1:bframes=0:rc-lookahead=0:sync-lookahead=0:slices=" + std::to_string(kH264Slices) +
                 ":cabac=" + std::string(cabac ? "1" : "0");
        (void)av->av_dict_set(&options, "x264-params", params.c_str(), 0);
    } else {
        (void)av->av_dict_set(&options, "preset", "ultrafast", 0);
        (void)av->av_dict_set(&options, "profile", "main", 0);
        // A base-layer rate asks for temporal scalability: x265's two-layer
        // structure.
        // Closed GOPs: every key frame is an IDR picture, as the platform
        // encoder makes them; x265's default open GOP starts periodic key
        // frames with a CRA picture that receivers do not take as a key frame.
        params = "log-level=error:bframes=0:rc-lookahead=0:open-gop=0";
        // The mere presence of the property switches the layers on; its value is not passed to
        // x265.
        if (properties_.count(kHwBaseLayerFrameRate) != 0) {
            params += ":temporal-layers=1";
        }
        (void)av->av_dict_set(&options, "x265-params", params.c_str(), 0);
    }
    const int opened = av->avcodec_open2(context, codec, &options);
    av->av_dict_free(&options);
    if (opened < 0) {
        av->avcodec_free_context(&context);
        return kHwStatusCouldNotCreate;
    }
    packet_ = av->av_packet_alloc();
    if (packet_ == nullptr) {
        av->avcodec_free_context(&context);
        return kHwStatusCouldNotCreate;
    }
    context_ = context;
    return kHwStatusOk;
}

// Turns one Annex B packet into a sample: walks it start code by start code, moves parameter sets
// into a format description and writes the remaining wanted units with length prefixes. The caller
// holds mutex_, which guards format_.
std::shared_ptr<HwSampleBuffer> HwCompressionSession::MakeSample(const AVPacket &packet)
{
    auto sample = std::make_shared<HwSampleBuffer>();
    sample->presentationUs = packet.pts;
    sample->dependsOnOthers = (packet.flags & AV_PKT_FLAG_KEY) == 0;
    std::shared_ptr<HwFormatDescription> fresh;
    const uint8_t *data = packet.data;
    const int32_t size = packet.size;
    int32_t offset = 0;
    int32_t codeLength = 0;
    const uint8_t *code = FindStartCode(data, size, &offset, &codeLength);
    while (code != nullptr) {
        const int32_t start = offset + codeLength;
        int32_t nextOffset = 0;
        int32_t nextLength = 0;
        // The search begins after the current start code, so nextOffset counts from start. With a
        // 4-byte code at 0 and a 10-byte unit, start is 4, nextOffset 10 and end 14, which is also
        // the next offset.
        const uint8_t *next =
            start < size ? FindStartCode(data + start, size - start, &nextOffset, &nextLength) : nullptr;
        const int32_t end = next != nullptr ? start + nextOffset : size;
        // Two start codes in a row, or one at the very end, enclose no unit; skipping them keeps
        // NalType from reading a header that is not there.
        if (end > start) {
            const int type = NalType(hevc_, data + start);
            const uint32_t length = static_cast<uint32_t>(end - start);
            if (IsParameterSet(hevc_, type)) {
                if (!fresh) {
                    fresh = std::make_shared<HwFormatDescription>();
                    fresh->hevc = hevc_;
                }
                fresh->parameterSets.emplace_back(data + start, data + end);
            } else if (!IsDropped(hevc_, type)) {
                // Big-endian length, not counting the prefix itself: a unit of 300 bytes gets 00
                // 00 01 2C.
                const uint8_t prefix[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
                sample->data.insert(sample->data.end(), prefix, prefix + 4);
                // An index rather than a pointer, since the insert below may move the vector's
                // storage. The relabelling then works on the sample's copy, not on the encoder's
                // packet.
                const size_t at = sample->data.size();
                sample->data.insert(sample->data.end(), data + start, data + end);
                RelabelIdr(hevc_, sample->data.data() + at);
            }
        }
        if (next == nullptr) {
            break;
        }
        offset = start + nextOffset;
        codeLength = nextLength;
        code = next;
    }
    // A packet without parameter sets reuses the last description. New sets replace the object
    // instead of changing it, so samples already delivered keep the description they were coded
    // with.
    if (fresh) {
        format_ = fresh;
    }
    sample->format = format_;
    return sample;
}

void HwCompressionSession::Deliver(void *frameRef, int32_t status, uint32_t flags,
                                   std::shared_ptr<HwSampleBuffer> sample)
{
    // Copies go into the job, so it does not depend on this object, and the captured shared
    // pointer keeps the sample alive until the handler has run.
    HwCompressionOutputHandler handler = handler_;
    void *handlerRef = handlerRef_;
    platform_.Async([handler, handlerRef, frameRef, status, flags, sample] {
        handler(handlerRef, frameRef, status, flags, sample);
    });
}

int32_t HwCompressionSession::EncodeFrame(const std::shared_ptr<HwPixelBuffer> &buffer, int64_t presentationUs,
                                          bool forceKeyFrame, void *frameRef)
{
    NoteHwAttempt(&HwFaults::submitAttempts);
    std::lock_guard<std::mutex> hold(mutex_);
    if (invalid_) {
        return kHwStatusInvalidSession;
    }
    // Just the flag is set; an open encoder stays in context_, and Invalidate still has to flush
    // and free it.
    if (TakeHwFault(&HwFaults::invalidSession)) {
        invalid_ = true;
        return kHwStatusInvalidSession;
    }
    // The fault is asked first, so it is used up even when the buffer is unfit. A frame refused
    // here, or by a later failure return, is not reported to the handler.
    if (TakeHwFault(&HwFaults::submissions) || buffer == nullptr || buffer->format() != HwPixelBuffer::kI420) {
        return kHwStatusParameterError;
    }
    if (context_ == nullptr) {
        const int32_t opened = OpenEncoder();
        if (opened != kHwStatusOk) {
            return opened;
        }
    }
    const RtcAvLibrary *av = RtcAvLibraryGet();
    AVFrame *frame = av->av_frame_alloc();
    if (frame == nullptr) {
        return kHwStatusParameterError;
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = static_cast<int>(width_);
    frame->height = static_cast<int>(height_);
    if (av->av_frame_get_buffer(frame, 0) < 0) {
        av->av_frame_free(&frame);
        return kHwStatusParameterError;
    }
    // The buffer may be smaller or larger than the session: the session
    // codes its own size, copying what overlaps.
    for (uint32_t plane = 0; plane < 3; ++plane) {
        const uint32_t rows = plane == 0 ? height_ : (height_ + 1) / 2;
        const uint32_t columns = plane == 0 ? width_ : (width_ + 1) / 2;
        const uint32_t sourceRows = std::min(rows, buffer->PlaneRows(plane));
        const uint32_t sourceColumns = std::min(columns, buffer->BytesPerRow(plane));
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t *out = frame->data[plane] + static_cast<size_t>(row) * frame->linesize[plane];
            if (row < sourceRows) {
                std::memcpy(out, buffer->Plane(plane) + static_cast<size_t>(row) * buffer->BytesPerRow(plane),
                            sourceColumns);
            } else {
                // Rows the source lacks become black: luma 0 with neutral chroma 128.
                std::memset(out, plane == 0 ? 0 : 128, columns);
            }
        }
    }
    frame->pts = presentationUs;
    frame->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // Filed before the send because Drain looks the reference up by this time. mutex_ is held
    // throughout, so after a failed send the last entry is still this frame's and pop_back removes
    // the right one; the empty list it can leave is why Drain tests for emptiness.
    pending_[presentationUs].push_back(frameRef);
    const int sent = av->avcodec_send_frame(context_, frame);
    av->av_frame_free(&frame);
    if (sent < 0) {
        pending_[presentationUs].pop_back();
        return kHwStatusParameterError;
    }
    if (submitted_.size() < kRecordedTimes) {
        submitted_.push_back(presentationUs);
    }
    Drain();
    return kHwStatusOk;
}

void HwCompressionSession::Drain()
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    // Ends at the first non-zero result: usually the encoder wanting more input, or the end of a
    // flush. Callers hold mutex_ and have made sure that context_ is open.
    while (av->avcodec_receive_packet(context_, packet_) == 0) {
        void *frameRef = nullptr;
        auto waiting = pending_.find(packet_->pts);
        if (waiting != pending_.end() && !waiting->second.empty()) {
            // Frames with equal times are matched in submission order: if A and B were both sent
            // at 40000, the first packet with that time returns A and the second B.
            frameRef = waiting->second.front();
            waiting->second.erase(waiting->second.begin());
            if (waiting->second.empty()) {
                pending_.erase(waiting);
            }
        }
        if (TakeHwFault(&HwFaults::droppedSamples)) {
            Deliver(frameRef, kHwStatusOk, kHwInfoFrameDropped, nullptr);
        } else {
            Deliver(frameRef, kHwStatusOk, 0, MakeSample(*packet_));
        }
        av->av_packet_unref(packet_);
    }
}

int32_t HwCompressionSession::CompleteFrames()
{
    // The encoder holds no frames back (no reordering, no look-ahead): every
    // submitted frame's result is already on the platform thread.
    platform_.Sync([] {});
    return kHwStatusOk;
}

void HwCompressionSession::Invalidate()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // invalid_ alone is not enough to stop: the fault in EncodeFrame can set it with the
        // encoder still open, and that encoder must be flushed and its waiting frames answered.
        if (invalid_ && context_ == nullptr) {
            return;
        }
        invalid_ = true;
        if (context_ != nullptr) {
            const RtcAvLibrary *av = RtcAvLibraryGet();
            if (av->avcodec_send_frame(context_, nullptr) == 0) {
                Drain();
            }
            // Both calls also set the pointers to null, which the test at the top relies on when
            // Invalidate runs again.
            av->av_packet_free(&packet_);
            av->avcodec_free_context(&context_);
        }
        // Frames the encoder never returned reach the handler as dropped.
        for (auto &waiting : pending_) {
            for (void *frameRef : waiting.second) {
                Deliver(frameRef, kHwStatusOk, kHwInfoFrameDropped, nullptr);
            }
        }
        pending_.clear();
    }
    // Waits with mutex_ released, because a queued handler may call a method that locks it and
    // would block for ever. Once this returns, the frames answered above have passed the handler.
    platform_.Sync([] {});
}

std::vector<int64_t> HwCompressionSession::SubmittedTimes() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return submitted_;
}

}  // namespace vme_engine
