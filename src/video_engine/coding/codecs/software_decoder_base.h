// State and operations the software H.264 and H.265 decoder wrappers share:
// the decoded picture, callback, settings copy, damage and rotation state,
// decode-time statistics, the checks at the start of Decode, release and
// re-initialisation.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_SOFTWARE_DECODER_BASE_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_SOFTWARE_DECODER_BASE_H

#include <stdint.h>

#include "video_engine/coding/codecs/codec_time_stats.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class SoftwareDecoderBase : public VideoDecoder {
public:
    ~SoftwareDecoderBase() override;
    SoftwareDecoderBase(const SoftwareDecoderBase &) = delete;
    SoftwareDecoderBase &operator=(const SoftwareDecoderBase &) = delete;

    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) override;
    // Frees the picture, deletes the codec instance (-3 when the codec
    // refuses; the rest stays), frees the settings copy.
    int32_t Release() override;
    int32_t Reset() override;
    // The fifth field carries the count of slow decodes.
    int32_t GetStatistics(DecoderStatistics &statistics) override;
    int32_t SetDecodeTimeThreshold(const uint32_t *threshold) override;
    RawImage *GetDecodedImage() override;

    uint32_t LastTimestamp() const { return _lastTimestamp; }
    uint64_t TimedDecodes() const { return static_cast<uint64_t>(_stats.totalCount); }

protected:
    // className and codecName name the wrapper and its codec in trace lines
    // ("H264Decoder", "IH264DEC"); destroy deletes a codec instance.
    SoftwareDecoderBase(const char *className, const char *codecName, uint32_t (*destroy)(void *handle));
    // Deletes the codec instance when there is one: 0, or a codec code.
    uint32_t DeleteCodec();
    // Traces the codec library's version record.
    template <typename Version>
    static void TraceVersion(Version &version)
    {
        version.acCodecVersion[sizeof(version.acCodecVersion) - 1] = '\0';
        version.acReleaseTime[sizeof(version.acReleaseTime) - 1] = '\0';
        TraceVersionText(version.acCodecVersion, version.acReleaseTime, version.uiCompileVersion);
    }
    static void TraceVersionText(const char *codecVersion, const char *releaseTime, uint32_t compileVersion);
    // Keeps the settings and core count, marks the wrapper initialised.
    int32_t FinishInit(const VideoCodec &settings, int32_t numberOfCores, const char *createdText);
    // The checks and per-frame state at the start of Decode: 0 or a result
    // to return; rotation is the one to use.
    int32_t BeginDecode(const EncodedImage &image, int64_t renderTimeMs, uint16_t &rotation);
    // Fills the decoded picture's record and the output information.
    void FillPicture(const EncodedImage &image, uint32_t width, uint32_t height, uint16_t rotation,
                     DecoderOutputInfo &info);
    void EndDecode();

    const char *_className;
    const char *_codecName;
    uint32_t (*_destroyCodec)(void *handle);
    void *_decoderHandle = nullptr;
    RawImage _decodedImage;
    DecodedImageCallback *_decodeCompleteCallback = nullptr;
    bool _inited = false;
    VideoCodec *_codecSettings = nullptr;
    int32_t _numberOfCores = 0;
    uint32_t _lastTimestamp = 0;
    uint32_t _damageState = 0;
    uint32_t _lastDamageState = 0;
    uint16_t _lastRotation = 0;
    CodecTimeStats _stats;
    uint32_t _slowThresholdMs = 0;
};

}  // namespace vme_engine

#endif
