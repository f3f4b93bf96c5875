// The platform's decompression session over libavcodec's h264 and hevc
// decoders.
extern "C" {
#include <libavutil/error.h>
}

#include "video_engine/coding/codecs/hw/decompression_session.h"

#include <libyuv/planar_functions.h>

#include <cstring>

#include "support/rtc_av_library.h"

namespace vme_engine {
namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendUnit(std::vector<uint8_t> &out, const uint8_t *nal, size_t length)
{
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), nal, nal + length);
}

}  // namespace

HwDecompressionSession::HwDecompressionSession(const std::shared_ptr<HwFormatDescription> &format,
                                               HwDecompressionOutputHandler handler, void *handlerRef)
    : format_(format), serial_(NextHwSessionSerial()), handler_(handler), handlerRef_(handlerRef)
{
}

int32_t HwDecompressionSession::Create(const std::shared_ptr<HwFormatDescription> &format,
                                       HwDecompressionOutputHandler handler, void *handlerRef,
                                       std::unique_ptr<HwDecompressionSession> &session)
{
    NoteHwAttempt(&HwFaults::createAttempts);
    session.reset();
    // H.265 needs VPS, SPS and PPS, H.264 needs SPS and PPS. A null format gets 2 here and is
    // refused on the next line; the count is checked, not the types.
    const size_t sets = format && format->hevc ? 3 : 2;
    if (!format || format->parameterSets.size() < sets || handler == nullptr) {
        return kHwStatusParameterError;
    }
    for (const auto &set : format->parameterSets) {
        if (set.empty()) {
            return kHwStatusParameterError;
        }
    }
    if (TakeHwFault(&HwFaults::sessionCreations)) {
        return kHwStatusCouldNotCreate;
    }
    // Open may stop halfway; made then destroys the session, and Invalidate frees whatever was
    // allocated. The caller's pointer is filled in only on success.
    std::unique_ptr<HwDecompressionSession> made(new HwDecompressionSession(format, handler, handlerRef));
    const int32_t opened = made->Open();
    if (opened != kHwStatusOk) {
        return opened;
    }
    session = std::move(made);
    return kHwStatusOk;
}

int32_t HwDecompressionSession::Open()
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    const AVCodec *codec = av != nullptr ? av->avcodec_find_decoder(format_->hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264)
                                         : nullptr;
    if (codec == nullptr) {
        return kHwStatusCouldNotCreate;
    }
    context_ = av->avcodec_alloc_context3(codec);
    packet_ = av->av_packet_alloc();
    frame_ = av->av_frame_alloc();
    if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
        return kHwStatusCouldNotCreate;
    }
    // One thread and low delay keep a picture from being held for later packets, so DecodeFrame
    // can pair it with the frame reference it was called with.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context_->max_pixels = kHwDecodedMaxPixels;
    if (av->avcodec_open2(context_, codec, nullptr) < 0) {
        return kHwStatusCouldNotCreate;
    }
    // The parameter sets go first, alone: the decoder keeps them (and
    // answers that the packet had no picture, which is expected).
    std::vector<uint8_t> sets;
    for (const auto &set : format_->parameterSets) {
        AppendUnit(sets, set.data(), set.size());
    }
    // The packet borrows the vector's bytes; libavcodec copies data that is not reference-counted,
    // so sets need not outlive the send.
    packet_->data = sets.data();
    packet_->size = static_cast<int>(sets.size());
    (void)av->avcodec_send_packet(context_, packet_);
    return kHwStatusOk;
}

HwDecompressionSession::~HwDecompressionSession()
{
    Invalidate();
}

void HwDecompressionSession::Invalidate()
{
    invalid_ = true;
    const RtcAvLibrary *av = RtcAvLibraryGet();
    // Without the library Open cannot have allocated anything. The free calls below null their
    // pointers, so a repeated Invalidate is harmless.
    if (av == nullptr) {
        return;
    }
    av->av_frame_free(&frame_);
    av->av_packet_free(&packet_);
    av->avcodec_free_context(&context_);
}

std::shared_ptr<HwPixelBuffer> HwDecompressionSession::Picture()
{
    const uint32_t width = static_cast<uint32_t>(frame_->width);
    const uint32_t height = static_cast<uint32_t>(frame_->height);
    // As the platform's buffer pool does: the last picture's buffer again
    // when nobody else holds it and the size is the same.
    std::shared_ptr<HwPixelBuffer> picture = lastPicture_;
    // The two owners are lastPicture_ and the local picture. A third means a receiver still holds
    // the buffer, and writing into it would change a picture already handed out.
    if (!picture || picture.use_count() != 2 || picture->width() != width || picture->height() != height) {
        picture = HwPixelBuffer::Create(HwPixelBuffer::kNv12, width, height, kHwDecodedRowPadding);
        if (!picture) {
            return picture;
        }
        lastPicture_ = picture;
    }
    // Odd sizes round up: a width of 641 gives 321 chroma pairs per row.
    const int chromaWidth = static_cast<int>((width + 1) / 2);
    const int chromaRows = static_cast<int>((height + 1) / 2);
    libyuv::CopyPlane(frame_->data[0], frame_->linesize[0], picture->Plane(0), static_cast<int>(picture->BytesPerRow(0)),
                      static_cast<int>(width), static_cast<int>(height));
    libyuv::MergeUVPlane(frame_->data[1], frame_->linesize[1], frame_->data[2], frame_->linesize[2], picture->Plane(1),
                         static_cast<int>(picture->BytesPerRow(1)), chromaWidth, chromaRows);
    // Armed faults paint the picture as a failing hardware decoder does.
    const bool green = TakeHwFault(&HwFaults::greenPictures);
    // A green fault leaves the grey one armed for a later picture.
    const bool grey = !green && TakeHwFault(&HwFaults::greyPictures);
    if (green || grey) {
        for (uint32_t plane = 0; plane < 2; ++plane) {
            const size_t bytes = static_cast<size_t>(picture->BytesPerRow(plane)) * picture->PlaneRows(plane);
            // Zero in both planes shows as green; luma 130 with neutral chroma 128 shows as grey.
            // The fill includes the row padding.
            std::memset(picture->Plane(plane), green ? 0 : (plane == 0 ? 130 : 128), bytes);
        }
    }
    return picture;
}

// Runs the handler on the calling thread before returning. A failure status means the handler was
// not called; after kHwStatusOk it has been called at least once with this frameRef.
int32_t HwDecompressionSession::DecodeFrame(const uint8_t *sample, uint32_t length, void *frameRef)
{
    NoteHwAttempt(&HwFaults::submitAttempts);
    if (invalid_ || context_ == nullptr) {
        return kHwStatusInvalidSession;
    }
    if (TakeHwFault(&HwFaults::invalidSession)) {
        Invalidate();
        return kHwStatusInvalidSession;
    }
    if (submitted_.size() < kRecordedSamples) {
        submitted_.emplace_back(sample, sample + length);
    }
    if (TakeHwFault(&HwFaults::badData)) {
        return kHwStatusBadData;
    }
    // Length-prefixed units back to Annex B for the decoder; lengths that
    // run past the sample are bad data.
    std::vector<uint8_t> annexB;
    uint32_t offset = 0;
    // The whole sample is converted before the decoder sees it, so one bad length means that none
    // of it is decoded.
    while (offset < length) {
        if (length - offset < 4) {
            return kHwStatusBadData;
        }
        const uint32_t unit = (static_cast<uint32_t>(sample[offset]) << 24) |
                              (static_cast<uint32_t>(sample[offset + 1]) << 16) |
                              (static_cast<uint32_t>(sample[offset + 2]) << 8) | sample[offset + 3];
        // Subtracting instead of adding offset and unit avoids 32-bit wrap-around, and the test
        // for 4 bytes keeps the difference from going below zero. With 20 bytes and offset 10, a
        // unit of 6 fits and one of 7 is refused.
        if (unit == 0 || unit > length - offset - 4) {
            return kHwStatusBadData;
        }
        AppendUnit(annexB, sample + offset + 4, unit);
        offset += unit + 4;
    }
    // Happens with a length of 0, where the loop never runs. An empty packet would tell libavcodec
    // that the stream has ended.
    if (annexB.empty()) {
        return kHwStatusBadData;
    }
    const RtcAvLibrary *av = RtcAvLibraryGet();
    packet_->data = annexB.data();
    packet_->size = static_cast<int>(annexB.size());
    if (av->avcodec_send_packet(context_, packet_) < 0) {
        return kHwStatusBadData;
    }
    bool produced = false;
    // If several pictures come out of one sample, the handler gets the same frameRef with each.
    // Picture copies the planes, so frame_ can be released straight after.
    while (av->avcodec_receive_frame(context_, frame_) == 0) {
        const std::shared_ptr<HwPixelBuffer> picture = Picture();
        handler_(handlerRef_, frameRef, kHwStatusOk, 0, picture);
        produced = true;
        av->av_frame_unref(frame_);
    }
    if (!produced) {
        // The platform answers for every frame it was given.
        handler_(handlerRef_, frameRef, kHwStatusBadData, 0, nullptr);
    }
    return kHwStatusOk;
}

}  // namespace vme_engine
