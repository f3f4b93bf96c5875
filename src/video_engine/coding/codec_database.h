// The coding module's codec registry: the send settings and the one encoder
// made from them (kept, re-initialised or re-created as the settings
// change), the receive settings per payload type and the one decoder of the
// current payload type, external coders supplied by the application, and
// the default settings the engine API hands out per list index.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODEC_DATABASE_H
#define DODADA_VIDEO_ENGINE_CODING_CODEC_DATABASE_H

#include <stdint.h>

#include <map>
#include <memory>

#include "video_engine/coding/generic_decoder.h"
#include "video_engine/coding/generic_encoder.h"
#include "video_engine/coding/vcm_notify_callbacks.h"
#include "video_engine/common/video_codec.h"

namespace vme_engine {

// Makes the hardware encoder channel of kVideoCodecH264Hard or
// kVideoCodecH265Hard; null when it cannot.
typedef VideoEncoder *(*HardwareEncoderMaker)(VideoCodecType type);

// The database's maker: the encoder channels over the platform's
// compression sessions (H264HardEncoderChannel, H265HardEncoderChannel);
// null for any other type.
VideoEncoder *MakeHardwareEncoderChannel(VideoCodecType type);

constexpr uint32_t kDefaultMaxPayloadSize = 1440;
constexpr uint32_t kMaxNumberOfCores = 32;
constexpr uint32_t kMaxStartBitrate = 1000000;
constexpr uint32_t kCodecListLastIndex = 32;

struct VCMDecoderMapItem {
    VideoCodec settings;
    int32_t numberOfCores;
    uint32_t requireKeyFrame;
};

struct VCMExtDecoderMapItem {
    uint8_t payloadType;
    VideoDecoder *externalDecoder;  // not owned
    uint32_t internalRenderTiming;
};

class VCMCodecDatabase {
public:
    explicit VCMCodecDatabase(int32_t id);
    ~VCMCodecDatabase();
    VCMCodecDatabase(const VCMCodecDatabase &) = delete;
    VCMCodecDatabase &operator=(const VCMCodecDatabase &) = delete;

    // The defaults of list entry listId (0..32); VCM_PARAMETER_ERROR for a
    // null record, an index above 32 or an unused index.
    static int32_t Codec(uint32_t listId, VideoCodec *settings);
    // The first of the list entries 0..5 of the type.
    static int32_t Codec(VideoCodecType codecType, VideoCodec *settings);
    // kHardEncoderSupported when the platform encoder for kind (0 H.264,
    // 1 H.265) opens; probed once per kind.
    static uint32_t IsSupportHardCodec(int32_t kind);
    // Test seam: forget the probe answers.
    static void ResetHardCodecProbeForTest();
    // Test seam: the maker of the hardware encoder channels
    // (MakeHardwareEncoderChannel by default; null: their types make no
    // encoder).
    static void SetHardwareEncoderMakerForTest(HardwareEncoderMaker maker);

    int32_t RegisterSendCodec(const VideoCodec *settings, uint32_t numberOfCores, uint32_t maxPayloadSize);
    int32_t SendCodec(VideoCodec *out) const;
    const VideoCodec *GetSendCodec() const
    {
        return &_sendCodec;
    }
    VideoCodecType SendCodec() const;
    int32_t RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType, uint32_t internalSource);
    int32_t DeRegisterExternalEncoder(uint8_t payloadType, bool &wasSendCodec);
    bool IsExternalPayloadType(uint8_t payloadType) const
    {
        return _externalPayloadType != 0 && payloadType == _externalPayloadType;
    }
    // The generic encoder for the settings, or null. May change the size
    // fields of settings to the encoder's limits.
    VCMGenericEncoder *SetEncoder(VideoCodec *settings, VCMEncodedFrameCallback *encodedFrameCallback);
    int32_t ResetSender();
    // Releases the current encoder's resources, when there is one.
    void ReleaseEncoder();

    int32_t RegisterReceiveCodec(const VideoCodec *settings, int32_t numberOfCores, uint32_t requireKeyFrame);
    int32_t DeRegisterReceiveCodec(uint8_t payloadType);
    VideoCodecType ReceiveCodec() const;
    int32_t RegisterExternalDecoder(VideoDecoder *decoder, uint8_t payloadType, uint32_t internalRenderTiming);
    int32_t DeRegisterExternalDecoder(uint8_t payloadType);
    // ptChangedCallback is told when the current decoder's codec type
    // changes with the payload type.
    VCMGenericDecoder *SetDecoder(uint8_t payloadType, VCMDecodedFrameCallback *decodedFrameCallback,
                                  DecoderPTChangedCallback *ptChangedCallback);
    void ReleaseDecoder(VCMGenericDecoder *decoder) const;
    // True when the engine, not the decoder, times rendering.
    bool RenderTiming() const;
    int32_t ResetReceiver();
    int32_t Reset();

    uint32_t MaxPayloadSize() const
    {
        return _maxPayloadSize;
    }
    uint32_t NumberOfCores() const
    {
        return _numberOfCores;
    }
    VCMGenericEncoder *CurrentEncoder() const
    {
        return _ptrEncoder;
    }
    VCMGenericDecoder *CurrentDecoder() const
    {
        return _ptrDecoder;
    }

private:
    bool CompareEncoderCode(const VideoCodec *settings) const;
    VCMGenericEncoder *CreateEncoder(const VideoCodec &settings) const;
    void DeleteEncoder();
    VCMGenericDecoder *CreateAndInitDecoder(uint8_t payloadType, VideoCodec &receiveCodec, uint32_t &isExternal);
    VCMGenericDecoder *CreateDecoder(const VideoCodec &settings) const;
    const VCMExtDecoderMapItem *FindExternalDecoderItem(uint8_t payloadType) const;

    VCMGenericEncoder *_ptrEncoder = nullptr;
    VCMGenericDecoder *_ptrDecoder = nullptr;
    VideoCodec _sendCodec{};
    int32_t _id;
    uint32_t _numberOfCores = 0;
    uint32_t _maxPayloadSize = kDefaultMaxPayloadSize;
    bool _currentEncIsExternal = false;
    VideoCodec _receiveCodec{};
    int32_t _currentDecCodecType = 0;
    int32_t _currentEncCodecType = 0;
    uint8_t _externalPayloadType = 0;
    VideoEncoder *_externalEncoder = nullptr;
    uint32_t _internalSource = 0;
    uint32_t _currentDecIsExternal = 0;
    std::map<uint8_t, std::unique_ptr<VCMDecoderMapItem>> _decMap;
    std::map<uint8_t, std::unique_ptr<VCMExtDecoderMapItem>> _decExternalMap;
    VideoCodec _lastEncoderSettings{};
};

}  // namespace vme_engine

#endif
