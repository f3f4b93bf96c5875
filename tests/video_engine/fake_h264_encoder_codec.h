// Test helper: a recording stand-in for the H.264 encoder library behind the
// encoder wrapper's codec table. It records creation, every control record
// and every input record; encode emits one NAL unit through the wrapper's
// stream function (IDR when forced) unless it delegates to the own library,
// in which case it keeps the reconstruction of every frame. Encode can be
// held at its start to fill the wrapper's queue. One instance at a time.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_H264_ENCODER_CODEC_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_H264_ENCODER_CODEC_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "decoded_frames.h"
#include "dodada/vl264_encoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_test {

// Stands in for the encoder library through a table of plain functions that carry no object
// pointer, so they find the live instance through a static pointer set by the constructor. It must
// therefore exist before the wrapper's first call and outlive its last. Create keeps the
// initialisation record, whose stream function Encode later uses to hand its output back to the
// wrapper. From there, images can reach EncodedImageSink, which stores them for the test. One
// mutex guards the counters and records and also serves the hold.
class FakeH264EncoderCodec {
public:
    FakeH264EncoderCodec() { Current() = this; }
    ~FakeH264EncoderCodec() { Current() = nullptr; }
    FakeH264EncoderCodec(const FakeH264EncoderCodec &) = delete;
    FakeH264EncoderCodec &operator=(const FakeH264EncoderCodec &) = delete;

    static const vme_engine::H264EncoderCodecApi &Api()
    {
        // The version entry is the library's own function even when delegate is off.
        static const vme_engine::H264EncoderCodecApi api = {Create, Control, Encode, IVL264E_GetVersion, Delete};
        return api;
    }

    // Settings of the next calls.
    bool delegate = false;  // run the own library
    uint32_t controlResult = 0;
    uint32_t encodeResult = 0;

    // Turning the hold on stops the next encode at its start; turning it off wakes the one that
    // waits.
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = on;
        changed_.notify_all();
    }
    // Waits until an encode call waits at the hold.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time limit turns an encode that never arrives into a false result instead of a
        // hanging test.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ > 0; });
    }

    // The getters below return copies made under the lock, so a test can examine them while
    // encoding goes on.
    template <typename F>
    auto Locked(F f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f();
    }
    int Creates() { return Locked([&] { return creates_; }); }
    int Overlaps() { return Locked([&] { return overlaps_; }); }
    int Deletes() { return Locked([&] { return deletes_; }); }
    std::vector<IVL264E_CTRL_PARAM> Controls() { return Locked([&] { return controls_; }); }
    std::vector<IVL264E_INARGS> Inputs() { return Locked([&] { return inputs_; }); }
    IVL264E_INIT_PARAM Init() { return Locked([&] { return init_; }); }
    std::vector<uint8_t> Reconstruction() { return Locked([&] { return recon_; }); }

private:
    static FakeH264EncoderCodec *&Current()
    {
        static FakeH264EncoderCodec *current = nullptr;
        return current;
    }

    static uint32_t Create(IVL264E_HANDLE *handle, const IVL264E_INIT_PARAM *param)
    {
        FakeH264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->creates_;
        // Copied because Encode needs the stream function and its user data long after this call
        // has returned.
        self->init_ = *param;
        if (self->delegate) {
            return IVL264E_Create(handle, param);
        }
        *handle = &self->handleTag_[self->creates_ % 2];
        return 0;
    }
    static uint32_t Control(IVL264E_HANDLE handle, uint32_t command, IVL264E_CTRL_PARAM *param)
    {
        FakeH264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        // An encode that is not held passes its wait without giving up the mutex, so held_ is
        // above zero here only while an encode is parked at the hold. Overlaps are thus counted
        // only in tests that use Hold.
        if (self->held_ > 0) {
            ++self->overlaps_;  // a control call while an encode runs
        }
        self->controls_.push_back(*param);
        // A refused record is already stored, but the picture size stays that of the last accepted
        // one.
        if (self->controlResult != 0) {
            return self->controlResult;
        }
        self->width_ = param->iImgWidth;
        self->height_ = param->iImgHeight;
        return self->delegate ? IVL264E_Control(handle, command, param) : 0;
    }
    static uint32_t Encode(IVL264E_HANDLE handle, const IVL264E_INARGS *in, IVL264E_OUTARGS *out)
    {
        FakeH264EncoderCodec *self = Current();
        IVL264E_INIT_PARAM init;
        {
            std::unique_lock<std::mutex> lock(self->mutex_);
            // Recorded before the wait, so a test can examine the input of an encode that is still
            // held.
            self->inputs_.push_back(*in);
            ++self->held_;
            self->changed_.notify_all();
            self->changed_.wait(lock, [&] { return !self->hold_; });
            --self->held_;
            // Read after the hold, so a result set while the call is parked still applies to it. A
            // failing call emits no NAL unit.
            if (self->encodeResult != 0) {
                return self->encodeResult;
            }
            // A local copy lets the mutex go before the stream function or the library runs. Code
            // reached from there may call Control or a getter, which would deadlock on a mutex
            // still held.
            init = self->init_;
        }
        if (self->delegate) {
            const uint32_t result = IVL264E_Encode(handle, in, out);
            if (result == 0) {
                std::lock_guard<std::mutex> lock(self->mutex_);
                // Crops to the size from the last accepted control call, so one has to come before
                // the first delegated encode. Frames are appended one after another to a single
                // buffer.
                dodada_fixture::AppendCroppedI420(&self->recon_, out->pRecY, out->iRecStrideY, out->pRecUV, nullptr,
                                                  out->iRecStrideUV, self->width_, self->height_, true);
            }
            return result;
        }
        const bool idr = in->bForceIdr != 0;
        // A start code, then the NAL header, whose low five bits are the type: 0x65 gives 5, an
        // IDR slice, and 0x41 gives 1, a non-IDR slice.
        uint8_t bytes[] = {0, 0, 0, 1, static_cast<uint8_t>(idr ? 0x65 : 0x41), 0x88, 0x84, 0x21};
        IVL264E_NAL nal{};
        nal.pData = bytes;
        nal.iSize = sizeof(bytes);
        // The bytes and the NAL record live on this stack frame, so the receiver has to copy what
        // it keeps before returning.
        init.StreamFxn(init.pUserData, 0, &nal);
        out->eFrmType = idr ? 3 : 0;
        out->bIsMarkLTR = static_cast<int32_t>(in->bCurFrmMarkLTR);
        // An IDR reports 0 but does not restart the counter: IDR, P, P, IDR, P report 0, 1, 2, 0,
        // 3.
        out->iLongTermIdx = idr ? 0 : ++self->longTermIdx_;
        out->dIntraRatio = 0.25;
        out->dMotion = 2.5;
        return 0;
    }
    static uint32_t Delete(IVL264E_HANDLE handle)
    {
        FakeH264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->deletes_;
        return self->delegate ? IVL264E_Delete(handle) : 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    int held_ = 0;
    int creates_ = 0;
    int overlaps_ = 0;
    int deletes_ = 0;
    int width_ = 0;
    int height_ = 0;
    int32_t longTermIdx_ = 0;
    // Their addresses serve as handles. Picking by creation count modulo 2 gives two successive
    // encoders different, non-null handles: the first gets element 1, the second element 0.
    int handleTag_[2] = {0, 0};
    IVL264E_INIT_PARAM init_{};
    std::vector<IVL264E_CTRL_PARAM> controls_;
    std::vector<IVL264E_INARGS> inputs_;
    std::vector<uint8_t> recon_;
};

// Keeps every encoded image (its record and bytes); answers the key-frame
// query with keyRequest.
class EncodedImageSink : public vme_engine::EncodedImageCallback {
public:
    struct Image {
        vme_engine::EncodedImage record;
        std::vector<uint8_t> bytes;
    };

    int32_t Encoded(vme_engine::EncodedImage &image, const void *, const void *) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The bytes are copied during the callback, so tests should read them from the vector and
        // not depend on how long the encoder's buffer lasts.
        images_.push_back({image, std::vector<uint8_t>(image._buffer, image._buffer + image._length)});
        changed_.notify_all();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++notified_;
        return 0;
    }
    int32_t EncodeFinishedNotify() override { return keyRequest; }

    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Images that arrived before the call count as well, so count is a total since
        // construction, not a number of further images.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return images_.size() >= count; });
    }
    std::vector<Image> Images()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_;
    }
    int Notified()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notified_;
    }

    int32_t keyRequest = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Image> images_;
    int notified_ = 0;
};

}  // namespace vme_test

#endif
