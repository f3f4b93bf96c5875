// Test helper: libx264 behind the software H.264 encoder wrapper's codec
// table, so the wrapper runs in real time under the sanitizers (the
// library itself is not instrumented). Control (re)opens x264 for a new
// size and reconfigures the rate and frame rate in place (a high quality
// capped by a VBV of half a second, so the output follows a new rate within
// a few frames); Encode forces an IDR when asked and hands the NAL units to the
// wrapper's stream function. One instance at a time.
#ifndef DODADA_TESTS_VIDEO_ENGINE_X264_ENCODER_CODEC_H
#define DODADA_TESTS_VIDEO_ENGINE_X264_ENCODER_CODEC_H

#include <stdint.h>

#include <x264.h>

#include <cstring>
#include <mutex>

#include "dodada/vl264_encoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"

namespace vme_test {

class X264EncoderCodec {
public:
    X264EncoderCodec() { Current() = this; }
    ~X264EncoderCodec()
    {
        Close();
        Current() = nullptr;
    }
    X264EncoderCodec(const X264EncoderCodec &) = delete;
    X264EncoderCodec &operator=(const X264EncoderCodec &) = delete;

    static const vme_engine::H264EncoderCodecApi &Api()
    {
        static const vme_engine::H264EncoderCodecApi api = {Create, Control, Encode, IVL264E_GetVersion, Delete};
        return api;
    }

    // The rate (kbit/s) and frame rate x264 runs at now.
    int32_t Bitrate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bitrate_;
    }
    float FrameRate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frameRate_;
    }

private:
    static X264EncoderCodec *&Current()
    {
        static X264EncoderCodec *current = nullptr;
        return current;
    }

    void Close()
    {
        if (encoder_ != nullptr) {
            x264_encoder_close(encoder_);
            encoder_ = nullptr;
        }
    }

    // x264 keeps the frame rate it was opened with; a new frame rate is
    // met by scaling the rate so each frame gets bitrate / frameRate.
    void RateInto(x264_param_t *p, int32_t bitrate, float frameRate) const
    {
        // Quality capped by the VBV: a lower rate takes effect within the
        // buffer's half second and is not paid back for past overshoot as an
        // average rate would be.
        p->rc.i_rc_method = X264_RC_CRF;
        p->rc.f_rf_constant = 2;
        const float fps = frameRate < 1.0F ? 1.0F : frameRate;
        const auto scaled = static_cast<int>(static_cast<float>(bitrate) * static_cast<float>(openFps_) / fps);
        p->rc.i_vbv_max_bitrate = scaled;
        p->rc.i_vbv_buffer_size = scaled / 2;
    }

    bool Open(const IVL264E_CTRL_PARAM &c)
    {
        Close();
        x264_param_t p;
        if (x264_param_default_preset(&p, "ultrafast", "zerolatency") != 0) {
            return false;
        }
        p.i_width = c.iImgWidth;
        p.i_height = c.iImgHeight;
        p.i_csp = X264_CSP_I420;
        p.i_threads = 1;
        p.i_keyint_max = X264_KEYINT_MAX_INFINITE;
        p.b_repeat_headers = 1;
        p.b_annexb = 1;
        p.i_log_level = X264_LOG_NONE;
        p.b_vfr_input = 0;  // the rate control counts frames at the frame rate
        openFps_ = c.fFrameRate < 1.0F ? 1 : static_cast<int>(c.fFrameRate + 0.5F);
        p.i_fps_num = static_cast<uint32_t>(openFps_);
        p.i_fps_den = 1;
        RateInto(&p, c.iBitRate, c.fFrameRate);
        if (x264_param_apply_profile(&p, "baseline") != 0) {
            return false;
        }
        encoder_ = x264_encoder_open(&p);
        width_ = c.iImgWidth;
        height_ = c.iImgHeight;
        bitrate_ = c.iBitRate;
        frameRate_ = c.fFrameRate;
        return encoder_ != nullptr;
    }

    static uint32_t Create(IVL264E_HANDLE *handle, const IVL264E_INIT_PARAM *param)
    {
        X264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->init_ = *param;
        *handle = self;
        return 0;
    }

    static uint32_t Control(IVL264E_HANDLE, uint32_t command, IVL264E_CTRL_PARAM *param)
    {
        X264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (command != IVL264E_CTRL_SET) {
            return 0;
        }
        if (self->encoder_ == nullptr || param->iImgWidth != self->width_ || param->iImgHeight != self->height_) {
            return self->Open(*param) ? 0 : 1;
        }
        if (param->iBitRate != self->bitrate_ || param->fFrameRate != self->frameRate_) {
            x264_param_t p;
            x264_encoder_parameters(self->encoder_, &p);
            self->RateInto(&p, param->iBitRate, param->fFrameRate);
            if (x264_encoder_reconfig(self->encoder_, &p) != 0) {
                return 1;
            }
            self->bitrate_ = param->iBitRate;
            self->frameRate_ = param->fFrameRate;
        }
        return 0;
    }

    static uint32_t Encode(IVL264E_HANDLE, const IVL264E_INARGS *in, IVL264E_OUTARGS *out)
    {
        X264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (self->encoder_ == nullptr) {
            return 1;
        }
        x264_picture_t picture;
        x264_picture_init(&picture);
        picture.img.i_csp = X264_CSP_I420;
        picture.img.i_plane = 3;
        picture.img.plane[0] = in->pY;
        picture.img.plane[1] = in->pU;
        picture.img.plane[2] = in->pV;
        picture.img.i_stride[0] = self->width_;
        picture.img.i_stride[1] = self->width_ / 2;
        picture.img.i_stride[2] = self->width_ / 2;
        picture.i_pts = self->pts_++;
        picture.i_type = in->bForceIdr != 0 ? X264_TYPE_IDR : X264_TYPE_AUTO;
        x264_nal_t *nals = nullptr;
        int count = 0;
        x264_picture_t output;
        if (x264_encoder_encode(self->encoder_, &nals, &count, &picture, &output) < 0) {
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            IVL264E_NAL nal{};
            nal.pData = nals[i].p_payload;
            nal.iSize = nals[i].i_payload;
            nal.eNalUnitType = nals[i].i_type;
            nal.eNalRefIdc = nals[i].i_ref_idc;
            nal.bFirstFlag = 1;
            nal.bLastFlag = 1;
            self->init_.StreamFxn(self->init_.pUserData, 0, &nal);
        }
        out->eFrmType = output.b_keyframe != 0 ? 3 : 0;
        out->iFrameSize = 0;
        out->dIntraRatio = 0.0;
        out->dMotion = 0.0;
        return 0;
    }

    static uint32_t Delete(IVL264E_HANDLE)
    {
        X264EncoderCodec *self = Current();
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->Close();
        return 0;
    }

    std::mutex mutex_;
    IVL264E_INIT_PARAM init_{};
    x264_t *encoder_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitrate_ = 0;
    float frameRate_ = 0.0F;
    int openFps_ = 15;
    int64_t pts_ = 0;
};

}  // namespace vme_test

#endif
