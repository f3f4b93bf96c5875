// What an encoder uses of its coding module (the send side): sender set-up,
// the encoded-data and statistics callbacks, send codec registration and
// change, resize resolution, frame input and key-frame requests. The coding
// module installs its factory with SetEncoderCodingFactory; without one an
// encoder has no coding module and encodes nothing.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_CODING_H
#define DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_CODING_H

#include <stdint.h>

#include "video_engine/coding/codec_frame_records.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/module.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/process/frame_preprocessor.h"

namespace vme_engine {

class EncoderCodingModule : public Module {
public:
    // Null when no factory is installed or the module cannot be made.
    static EncoderCodingModule *Create(int32_t id);
    static void Destroy(EncoderCodingModule *module);

    virtual int32_t InitializeSender() = 0;
    virtual int32_t RegisterTransportCallback(VCMPacketizationCallback *callback) = 0;
    virtual int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback) = 0;
    virtual int32_t RegisterQMSettingsCallback(VCMQMSettingsCallback *callback) = 0;
    // -7 before a send codec is registered.
    virtual int32_t SendCodec(VideoCodec &codec) = 0;
    virtual int32_t RegisterSendCodec(const VideoCodec &codec, uint32_t numberOfCores, uint32_t maxPayloadLength) = 0;
    // Applies a changed target (bit rate, size, frame rate) to the registered codec.
    virtual int32_t SetSendCodec(const VideoCodec &codec) = 0;
    virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                           uint32_t &outHeight) = 0;
    virtual int32_t SetExternalStreamCtrl(int32_t enable) = 0;
    // Encodes one frame; the encoded data comes back through SendData.
    virtual int32_t AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics) = 0;
    // The software encoder's own motion measures of the last frame.
    virtual int32_t GetMotionMeasures(double &first, double &second) = 0;
    // Encoding of the channel ends (the repetition of a stored frame stopped).
    virtual int32_t StopEncoding() = 0;
    // The next frame is encoded with this type (kVideoFrameKey: a key frame).
    virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
    // The engine's coding-module user (opaque, not owned), handed over when
    // the encoder is made; the module takes it and does nothing with it.
    virtual int32_t SetCodecDatabaseParam(void *user) = 0;

    // Operations a module may lack: by default they answer -1 and leave
    // their outputs alone.
    // A long-term-reference event of the stream (marked frame timestamp,
    // round-trip time, use flag); markInterval: the encoder's marking interval.
    virtual int32_t SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval)
    {
        (void)markedTimeStamp;
        (void)rttMs;
        (void)useLtrf;
        (void)markInterval;
        return -1;
    }
    // The size of the last encoded picture.
    virtual int32_t GetEncodedSize(uint32_t &width, uint32_t &height)
    {
        (void)width;
        (void)height;
        return -1;
    }
    // The encoder's current bit rate (kbit/s).
    virtual int32_t GetTargetBitrate(uint32_t &kbps)
    {
        (void)kbps;
        return -1;
    }
    virtual int32_t GetEncoderStatistics(VideoEncoderStatistics &statistics)
    {
        (void)statistics;
        return -1;
    }
    // Frames and kbit/s sent over the last intervalMs.
    virtual int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps)
    {
        (void)intervalMs;
        (void)fps;
        (void)kbps;
        return -1;
    }
    // Switches and settings the encoder's operations hand on unchanged.
    virtual int32_t ResetEncoder() { return -1; }
    virtual int32_t SetFecType(uint32_t type)
    {
        (void)type;
        return -1;
    }
    virtual int32_t EnableMultiFrameSEC(uint32_t flag)
    {
        (void)flag;
        return -1;
    }
    virtual int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate)
    {
        (void)loss;
        (void)second;
        (void)rate;
        return -1;
    }
    // params: the encode and encode-delay over-time limits (ms).
    virtual int32_t SetChrEncoderParams(const uint32_t params[2])
    {
        (void)params;
        return -1;
    }
    virtual int32_t SetRateCtrlValue(uint32_t value)
    {
        (void)value;
        return -1;
    }
    virtual int32_t SetRawFrameRateFlag(uint32_t flag)
    {
        (void)flag;
        return -1;
    }
    virtual int32_t EnableProtectionType(uint32_t value)
    {
        (void)value;
        return -1;
    }
    virtual int32_t SetAuxValue(uint32_t value)
    {
        (void)value;
        return -1;
    }
    virtual int32_t SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate)
    {
        (void)maxRate;
        (void)minRate;
        return -1;
    }
    virtual int32_t SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                             const uint32_t *minFrameRates, const uint32_t *maxFrameRates)
    {
        (void)count;
        (void)widths;
        (void)heights;
        (void)minFrameRates;
        (void)maxFrameRates;
        return -1;
    }
    virtual int32_t EnableARSCtrlFrameSize(uint32_t flag)
    {
        (void)flag;
        return -1;
    }
    virtual int32_t EnableARSCtrlFrameRate(uint32_t flag)
    {
        (void)flag;
        return -1;
    }
    virtual int32_t EnableComplementVideoARS(uint32_t flag)
    {
        (void)flag;
        return -1;
    }
    virtual int32_t GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs)
    {
        (void)type;
        (void)frames;
        (void)kbps;
        (void)periodMs;
        return -1;
    }
    virtual int32_t LastFrameMarker(uint32_t &marker)
    {
        (void)marker;
        return -1;
    }
    virtual int32_t SetComplexityControlQP(uint32_t value)
    {
        (void)value;
        return -1;
    }
    virtual int32_t SetDataConfMode(uint32_t value)
    {
        (void)value;
        return -1;
    }
    virtual int32_t SetSessionStarting(uint32_t starting)
    {
        (void)starting;
        return -1;
    }
    // callback: the capturer's control callback (opaque here); a module
    // without an encoder to give it to takes it and answers 0.
    virtual int32_t RegisterControlVideoSourceCB(void *callback)
    {
        (void)callback;
        return 0;
    }
    // The frame kinds besides raw I420 frames; the encoded data comes back
    // through SendData.
    virtual int32_t AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics)
    {
        (void)frame;
        (void)metrics;
        return -1;
    }
    virtual int32_t AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics)
    {
        (void)frame;
        (void)metrics;
        return -1;
    }
    virtual int32_t AddVideoCodedFrame(const CodedFrame &frame)
    {
        (void)frame;
        return -1;
    }
};

using EncoderCodingFactory = EncoderCodingModule *(*)(int32_t id);
void SetEncoderCodingFactory(EncoderCodingFactory factory);
// Installs the factory only where none is installed; true when it did.
bool SetEncoderCodingFactoryIfUnset(EncoderCodingFactory factory);

}  // namespace vme_engine

#endif
