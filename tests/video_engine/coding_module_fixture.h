// Test helpers of the coding module: a recording send channel (its
// packetisation callback, optionally over a real network adaptation send
// context), a recording external encoder, receive-channel callbacks and
// observers, and I420 frames of a generated clip.
#ifndef DODADA_TESTS_VIDEO_ENGINE_CODING_MODULE_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_CODING_MODULE_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "video_engine/coding/video_coding_impl.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/netate/netate_adapter_api.h"

namespace vme_test {

// Polls cond every millisecond for up to 20 s (a loaded machine may stall
// an encoder thread for seconds).
template <typename Cond>
bool WaitFor(Cond cond)
{
    for (int i = 0; i < 20000; ++i) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// The send channel's packetisation callback: records every encoded frame,
// answers the drop questions from its script (or from the send context when
// it has one) and hands frames to the send context as the channel does.
class RecordingSendChannel : public vme_engine::VCMPacketizationCallback {
public:
    struct Sent {
        vme_engine::FrameType type;
        uint32_t timeStamp;
        std::vector<uint8_t> bytes;
        uint32_t width;
        uint32_t height;
    };

    int32_t UpdateQmStatistics(uint32_t) override { return 0; }
    int32_t WhetherDropNextFrame(int32_t &dropNext) override
    {
        ++dropQuestions;
        if (send != nullptr) {
            (void)vme_v_netate::VME_V_NetATE_WhetherDropNextFrame(send, &dropNext);
        }
        if (dropNextAnswers > 0) {
            --dropNextAnswers;
            dropNext = 1;
        }
        return 0;
    }
    int32_t DropFramebyBitRateDataConf(int64_t nowMs, int64_t intervalMs) override
    {
        dataConfIntervals.push_back(intervalMs);
        if (send != nullptr) {
            return vme_v_netate::VME_V_NetATE_DropFramebyBitRateDataConf(send, static_cast<uint32_t>(nowMs),
                                                                         static_cast<uint32_t>(intervalMs));
        }
        return dataConfDrop ? 1 : 0;
    }
    int32_t SendData(vme_engine::FrameType frameType, uint8_t, uint32_t timeStamp, uint32_t, uint32_t, uint32_t,
                     const uint8_t *payload, uint16_t rotation, uint8_t extFlag1, uint8_t extFlag2,
                     uint32_t payloadLength, uint32_t, const void *, int32_t *dropNext, uint32_t,
                     uint32_t encodedWidth, uint32_t encodedHeight) override
    {
        if (send != nullptr) {
            vme_v_netate::VME_V_NETATE_FRAME_INFO_STRU info{};
            info.frameType = vme_v_netate::NetATE_FrameInfoType(frameType);
            info.timeStamp = timeStamp;
            info.width = encodedWidth;
            info.height = encodedHeight;
            info.rotation = rotation;
            info.extFlag1 = extFlag1;
            info.extFlag2 = extFlag2;
            putResults.push_back(
                vme_v_netate::VME_V_NetATE_Send_PutFrame(send, payload, payloadLength, &info, 0, dropNext));
        }
        std::lock_guard<std::mutex> guard(mutex);
        sent.push_back({frameType, timeStamp, std::vector<uint8_t>(payload, payload + payloadLength), encodedWidth,
                        encodedHeight});
        count.store(sent.size());
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }

    std::vector<Sent> Frames()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return sent;
    }

    vme_v_netate::NetATESendContext *send = nullptr;
    int dropNextAnswers = 0;  // the next answers that advise a drop
    bool dataConfDrop = false;
    int dropQuestions = 0;
    std::vector<int64_t> dataConfIntervals;
    std::vector<int32_t> putResults;
    std::atomic<size_t> count{0};

private:
    std::mutex mutex;
    std::vector<Sent> sent;
};

// An external encoder that answers every frame at once with a small
// Annex B unit of the requested type; its results are scripted.
class RecordingEncoder : public vme_engine::VideoEncoder {
public:
    int32_t InitEncode(const vme_engine::VideoCodec &, int32_t, uint32_t, uint32_t) override
    {
        ++inits;
        return initResult;
    }
    int32_t Encode(const vme_engine::RawImage &image, const void *, vme_engine::VideoFrameType &type,
                   uint32_t) override
    {
        requested.push_back(type);
        if (!results.empty()) {
            const int32_t result = results.front();
            results.erase(results.begin());
            if (result < 0) {
                return result;
            }
        }
        Emit(type, image._timeStamp, image._width, image._height);
        return 0;
    }
    int32_t EncodePixelBuffer(const vme_engine::PixelBufferFrame &frame, const void *,
                              vme_engine::VideoFrameType &type, uint32_t) override
    {
        requested.push_back(type);
        Emit(type, static_cast<uint32_t>(frame.captureTime), frame.width, frame.height);
        return 0;
    }
    int32_t EncodeTexture(const vme_engine::TextureFrame &frame, const void *, vme_engine::VideoFrameType &type,
                          uint32_t) override
    {
        requested.push_back(type);
        Emit(type, frame.timeStamp, frame.width, frame.height);
        return 0;
    }
    int32_t EncodeCoded(const vme_engine::CodedFrame &frame, const void *, vme_engine::VideoFrameType &type) override
    {
        requested.push_back(type);
        Emit(type, frame.timeStamp, frame.width, frame.height);
        return 0;
    }
    int32_t RegisterEncodeCompleteCallback(vme_engine::EncodedImageCallback *callback) override
    {
        callback_ = callback;
        return 0;
    }
    int32_t GetStatistics(vme_engine::VideoEncoderStatistics &) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    int32_t SetRates(uint32_t kbit, uint32_t frameRate) override
    {
        rates.emplace_back(kbit, frameRate);
        return 0;
    }

    std::vector<vme_engine::VideoFrameType> requested;
    std::vector<std::pair<uint32_t, uint32_t>> rates;  // per SetRates call: kbit/s, frame rate
    std::vector<int32_t> results;  // per Encode call, then 0
    int32_t initResult = 0;
    int inits = 0;

private:
    void Emit(vme_engine::VideoFrameType type, uint32_t timeStamp, uint32_t width, uint32_t height)
    {
        if (callback_ == nullptr) {
            return;
        }
        uint8_t unit[] = {0, 0, 0, 1, static_cast<uint8_t>(type == vme_engine::kKeyFrame ? 0x65 : 0x41), 0x88, 0x80};
        vme_engine::EncodedImage image;
        image._buffer = unit;
        image._length = sizeof(unit);
        image._size = sizeof(unit);
        image._frameType = type;
        image._timeStamp = timeStamp;
        image._encodedWidth = width;
        image._encodedHeight = height;
        image._codecType = vme_engine::kVideoCodecH264;
        (void)callback_->Encoded(image, nullptr, nullptr);
    }
    vme_engine::EncodedImageCallback *callback_ = nullptr;
};

// The receive channel's picture sink: a copy of every delivered picture.
class PictureSink : public vme_engine::VCMReceiveCallback {
public:
    struct Picture {
        uint32_t timeStamp;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> bytes;
    };
    int32_t FrameToRender(vme_engine::VideoFrame &frame) override
    {
        pictures.push_back({frame.TimeStamp(), frame.Width(), frame.Height(),
                            std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
        return 0;
    }
    std::vector<Picture> pictures;
};

class KeyFrameRequests : public vme_engine::VCMFrameTypeCallback {
public:
    int32_t FrameTypeRequest(vme_engine::FrameType type) override
    {
        types.push_back(type);
        return 0;
    }
    std::vector<vme_engine::FrameType> types;
};

class FreezeObserver : public vme_engine::ViEDecoderFreezeObserver {
public:
    void OnDecoderFreeze(uint32_t freezeMs) override { freezes.push_back(freezeMs); }
    std::vector<uint32_t> freezes;
};

// Default H.264 send settings of the given size.
inline vme_engine::VideoCodec H264SendSettings(uint16_t width, uint16_t height, uint32_t keyInterval)
{
    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;
    s.plType = 122;
    s.width = width;
    s.height = height;
    s.startBitrate = 600;
    s.maxBitrate = 1200;
    s.minBitrate = 100;
    s.maxFramerate = 15;
    s.keyInterval = keyInterval;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    s.codecSpecific.H264.usMaxWidth = width;
    s.codecSpecific.H264.usMaxHeight = height;
    return s;
}

// Frame index of an I420 clip as a video frame with the given timestamp.
inline void LoadFrame(vme_engine::VideoFrame &frame, const std::vector<uint8_t> &clip, uint32_t width,
                      uint32_t height, size_t index, uint32_t timeStamp)
{
    const uint32_t bytes = width * height * 3 / 2;
    ASSERT_EQ(frame.VerifyAndAllocate(bytes), 0);
    frame.CopyBuffer(clip.data() + static_cast<size_t>(bytes) * index, bytes);
    frame.SetWidth(width);
    frame.SetHeight(height);
    frame.SetTimeStamp(timeStamp);
}

// PSNR (dB) of one I420 picture against another of the same size over all
// three planes; 99 for equal pictures.
inline double PicturePsnr(const uint8_t *a, const uint8_t *b, size_t bytes)
{
    double sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(bytes) / sum);
}

// The lowest per-picture PSNR of two equally long I420 sequences; 0 when
// their lengths differ.
inline double MinimumPsnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, uint32_t width,
                          uint32_t height)
{
    const size_t frameBytes = size_t{width} * height * 3 / 2;
    if (a.size() != b.size() || a.empty() || a.size() % frameBytes != 0) {
        return 0;
    }
    double lowest = 99.0;
    for (size_t offset = 0; offset < a.size(); offset += frameBytes) {
        lowest = std::min(lowest, PicturePsnr(a.data() + offset, b.data() + offset, frameBytes));
    }
    return lowest;
}

}  // namespace vme_test

#endif
