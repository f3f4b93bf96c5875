// The coding module's codec registry.
#include "video_engine/coding/codec_database.h"

#include <string.h>

#include <atomic>

#include "support/securec.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_encoder.h"
#include "video_engine/common/hardware_encoder_probe.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Holds the default settings per list index and manages the two coders a session has at a time:
// one encoder and one decoder, each a generic wrapper around a built-in or application-supplied
// coder. Registration calls store settings; SetEncoder and SetDecoder then build, keep or replace
// the wrapper and initialise it. The current-type and external flags decide whether a coder can be
// kept and whether it is deleted with its wrapper, so they change after the old coder has gone,
// not before. The list defaults and encoder probe answers are process-wide and need no database
// object; the members carry no lock.
int32_t TraceId(int32_t id)
{
    // Shifting as unsigned keeps a negative id well defined. The id lands in the upper 16 bits
    // with the lower 16 zero: id 3 gives 0x30000.
    return static_cast<int32_t>(static_cast<uint32_t>(id) << 16);
}

// Answers of the platform encoder probe, per kind; kProbeUnknown until the
// first call. Atomic: the static queries may run on any thread.
constexpr uint32_t kProbeUnknown = 0xFFFFFFFF;
std::atomic<uint32_t> g_hardProbe[2] = {kProbeUnknown, kProbeUnknown};
// Written by the H.265 probe in IsSupportHardCodec and read by the list defaults; 0 until that
// probe has run.
std::atomic<uint32_t> g_h265LayerCount{0};
// Process-wide, so a replacement affects every database, but only for encoders created afterwards.
std::atomic<HardwareEncoderMaker> g_hardwareEncoderMaker{&MakeHardwareEncoderChannel};

// Where a list entry gets its layerNum: kLayerH265IfSupported takes the probed count only when the
// cached answer is "supported", while kLayerH265Stored copies the count whatever the answer was.
enum LayerSource { kLayerNone, kLayerH265IfSupported, kLayerH265Stored };

// One row of defaults. Codec copies it field by field into a cleared VideoCodec, so a setting
// without a column here stays 0 unless Codec sets it itself.
struct CodecListEntry {
    VideoCodecType type;
    const char *name;
    uint8_t plType;
    uint16_t width;
    uint16_t height;
    uint32_t startBitrate;
    uint32_t minBitrate;
    uint16_t maxWidth;
    uint16_t maxHeight;
    // Set when Codec should also fill the H.264 tuning fields; those fields stay 0 otherwise.
    bool h264Defaults;
    LayerSource layers;
};

// Shared by every entry. Rows that start at 36495 therefore start at their maximum, while those
// that start at 512 have room to rise.
constexpr uint32_t kDefaultMaxBitrate = 36495;
constexpr CodecListEntry kH264Soft{kVideoCodecH264, "H264", 122, 352, 288, 512, 30, 1920, 1088, true, kLayerNone};
constexpr CodecListEntry kH264Hard{
    kVideoCodecH264Hard, "H264_INTEL", 122, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone};
constexpr CodecListEntry kH264HardDec{
    kVideoCodecH264HardDec, "H264_INTEL", 122, 352, 288, 512, 30, 1920, 1088, true, kLayerNone};
constexpr CodecListEntry kH265Hard{kVideoCodecH265Hard, "H265", 123, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone};

// The list; entries whose type is kVideoCodecUnknown are unused indexes.
constexpr CodecListEntry kUnused{kVideoCodecUnknown, "", 0, 0, 0, 0, 0, 0, 0, false, kLayerNone};
// The position in the array is the list id callers pass, so rows must not be moved or removed; an
// index that falls out of use becomes kUnused instead. The size follows kCodecListLastIndex, which
// is also the bound Codec checks: 33 rows for ids 0 to 32.
constexpr CodecListEntry kCodecList[kCodecListLastIndex + 1] = {
    kH264Soft,                                                                                           // 0
    kH264Hard, kH264Hard, kH264Hard,                                                                     // 1-3
    kUnused,                                                                                             // 4
    {kVideoCodecSvc, "H264", 122, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone},                   // 5
    kUnused,                                                                                             // 6
    kH264Hard,                                                                                           // 7
    {kVideoCodecH264Dec, "H264", 122, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone},               // 8
    kH264HardDec, kH264HardDec, kH264HardDec,                                                            // 9-11
    kUnused,                                                                                             // 12
    {kVideoCodecSvcDec, "H264", 122, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone},                // 13
    kH264HardDec,                                                                                        // 14
    kH264Hard,                                                                                           // 15
    kH264HardDec,                                                                                        // 16
    {kVideoCodecH264HardDec3, "H264_INTEL", 122, 352, 288, 512, 30, 1920, 1088, true, kLayerNone},       // 17
    {kVideoCodecH264HardDec2, "H264_INTEL", 122, 352, 288, 512, 30, 1920, 1088, true, kLayerNone},       // 18
    kH265Hard,                                                                                           // 19
    {kVideoCodecH265HardDec, "H265", 123, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone},           // 20
    {kVideoCodecH265HardDec2, "H265", 123, 352, 288, 36495, 30, 1920, 1088, false, kLayerNone},          // 21
    kH264Hard,                                                                                           // 22
    {kVideoCodecH265Scc, "H265", 123, 1920, 1080, 36495, 192, 4096, 2176, false, kLayerNone},            // 23
    {kVideoCodecH265Dec, "H265", 123, 1920, 1080, 36495, 192, 4096, 2176, false, kLayerNone},            // 24
    kUnused,                                                                                             // 25
    kH265Hard,                                                                                           // 26
    kH264Hard,                                                                                           // 27
    kH264HardDec,                                                                                        // 28
    {kVideoCodecH265Hard, "H265", 123, 1920, 1080, 36495, 192, 4096, 2176, false, kLayerH265IfSupported},  // 29
    {kVideoCodecH265HardDec, "H265", 123, 352, 288, 36495, 30, 4096, 2176, false, kLayerNone},           // 30
    {kVideoCodecH265Auto, "H265_AUTO", 123, 1920, 1080, 36495, 192, 4096, 2176, false, kLayerH265Stored},  // 31
    kUnused,                                                                                             // 32
};

// Goes by the codec family in the type table, so the individual H.265 variants need no listing
// here. A type the table does not know counts as not H.265.
bool IsH265Type(VideoCodecType type)
{
    const VideoCodecTypeInfo *info = FindVideoCodecType(type);
    return info != nullptr && info->family == kVideoCodecFamilyH265;
}

}  // namespace

// The caller owns the result. Null stands both for a type with no hardware channel and for a
// failed allocation, and CreateEncoder treats the two alike.
VideoEncoder *MakeHardwareEncoderChannel(VideoCodecType type)
{
    switch (type) {
        case kVideoCodecH264Hard:
            return new (std::nothrow) H264HardEncoderChannel();
        case kVideoCodecH265Hard:
            return new (std::nothrow) H265HardEncoderChannel();
        default:
            return nullptr;
    }
}

VCMCodecDatabase::VCMCodecDatabase(int32_t id) : _id(id) {}

// Releases both coders through Reset. A wrapper around an external coder still points at it here,
// so the application must keep that coder alive until the database is gone or the coder is
// deregistered.
VCMCodecDatabase::~VCMCodecDatabase()
{
    Reset();
}

// Works from the constant list and the probe atomics alone. It does not start a probe: for entries
// 29 and 31 to report H.265 layers, IsSupportHardCodec(kHardEncoderH265) must have run earlier.
int32_t VCMCodecDatabase::Codec(uint32_t listId, VideoCodec *settings)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "listId: %d settings: 0x%x", static_cast<int>(listId),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(settings)));
    // Checked before the first write, so a rejected index leaves the caller's record untouched.
    if (settings == nullptr || listId > kCodecListLastIndex) {
        return VCM_PARAMETER_ERROR;
    }
    (void)memset_s(settings, sizeof(*settings), 0, sizeof(*settings));
    // Base values for every entry; index 0 overrides both further down.
    settings->extSetting4 = 1;
    settings->layerNum = 0;
    const CodecListEntry &entry = kCodecList[listId];
    // The record is already cleared by now, so after this error it no longer holds what the caller
    // put in it.
    if (entry.type == kVideoCodecUnknown) {
        VME_TRACE(kTraceModule, kTraceError, -1, "failed");
        return VCM_PARAMETER_ERROR;
    }
    // Index 26 yields the same defaults as index 19; only this trace line differs.
    if (listId == 26) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "Enter get VCM_H265_IDX_JAVA_ENCODE listId: %d settings: 0x%x",
                  static_cast<int>(listId), static_cast<unsigned>(reinterpret_cast<uintptr_t>(settings)));
    }
    settings->codecType = entry.type;
    (void)strcpy_s(settings->plName, sizeof(settings->plName), entry.name);
    settings->plType = entry.plType;
    settings->width = entry.width;
    settings->height = entry.height;
    settings->startBitrate = entry.startBitrate;
    settings->maxBitrate = kDefaultMaxBitrate;
    settings->minBitrate = entry.minBitrate;
    settings->maxFramerate = 30;
    // The size limits live in a different codecSpecific member per family. SetEncoder later reads
    // the H264 pair to clamp the picture size, so limits written to the wrong member would be
    // missed there.
    if (IsH265Type(entry.type)) {
        settings->codecSpecific.H265.usMaxWidth = entry.maxWidth;
        settings->codecSpecific.H265.usMaxHeight = entry.maxHeight;
    } else {
        settings->codecSpecific.H264.usMaxWidth = entry.maxWidth;
        settings->codecSpecific.H264.usMaxHeight = entry.maxHeight;
    }
    if (entry.h264Defaults) {
        H264Settings &h = settings->codecSpecific.H264;
        h.profile = 66;
        h.keyFrameInterval = 300;
        h.sliceBytes = 0;
        h.quality = 2;
        h.fmo = 0;
        h.peakRatio = 3.0F;
        h.skipThreshold = 3.0F;
        h.reservedTail[0] = 2;
    }
    // Index 0 is the one entry with a fixed layer count. For example, index 1 keeps extSetting4 at
    // 1 and layerNum at 0.
    if (listId == 0) {
        settings->extSetting4 = 4;
        settings->layerNum = 3;
    }
    // Before the probe the cached answer is kProbeUnknown, so entry 29 keeps layerNum 0 even on a
    // platform that supports the encoder.
    if (entry.layers == kLayerH265IfSupported && g_hardProbe[kHardEncoderH265].load() == kHardEncoderSupported) {
        settings->layerNum = static_cast<int32_t>(g_h265LayerCount.load());
    } else if (entry.layers == kLayerH265Stored) {
        settings->layerNum = static_cast<int32_t>(g_h265LayerCount.load());
    }
    return VCM_OK;
}

// The caller's record doubles as scratch space: each Codec call clears and refills it, and on a
// match it is left holding that entry. kVideoCodecH264 matches at index 0, kVideoCodecH264Hard at
// index 1.
int32_t VCMCodecDatabase::Codec(VideoCodecType codecType, VideoCodec *settings)
{
    for (uint32_t listId = 0; listId < 6; ++listId) {
        const int32_t result = Codec(listId, settings);
        if (result != VCM_OK) {
            return result;
        }
        if (settings->codecType == codecType) {
            return VCM_OK;
        }
    }
    return VCM_PARAMETER_ERROR;
}

// Returns the cached answer, or runs the platform probe and stores it. There is no lock: threads
// that meet kProbeUnknown together each run the probe and store their own answer.
uint32_t VCMCodecDatabase::IsSupportHardCodec(int32_t kind)
{
    // Also guards the array index below, since g_hardProbe has two slots.
    if (kind != kHardEncoderH264 && kind != kHardEncoderH265) {
        return 0;
    }
    std::atomic<uint32_t> &cached = g_hardProbe[kind];
    uint32_t answer = cached.load();
    if (answer == kProbeUnknown) {
        uint32_t layers = 0;
        answer = IsSupportHardEncoder(kind, layers);
        // The layer count is stored before the answer. A thread that reads "supported" in Codec
        // then also sees the count that belongs to it; the other order could pair a supported
        // answer with 0 layers.
        if (kind == kHardEncoderH265) {
            g_h265LayerCount.store(layers);
        }
        cached.store(answer);
    }
    return answer;
}

// The layer count goes back to 0 with the answers, so list entries 29 and 31 report no layers
// until the next H.265 probe.
void VCMCodecDatabase::ResetHardCodecProbeForTest()
{
    g_hardProbe[0].store(kProbeUnknown);
    g_hardProbe[1].store(kProbeUnknown);
    g_h265LayerCount.store(0);
}

// Encoders that already exist stay as they are; CreateEncoder reads the maker each time it needs a
// hardware channel.
void VCMCodecDatabase::SetHardwareEncoderMakerForTest(HardwareEncoderMaker maker)
{
    g_hardwareEncoderMaker.store(maker);
}

// Checks and stores the send settings without creating an encoder; SetEncoder does that later and
// takes the core count and payload size from here. Every check comes before the first store, so a
// refused call leaves the earlier registration intact.
int32_t VCMCodecDatabase::RegisterSendCodec(const VideoCodec *settings, uint32_t numberOfCores,
                                            uint32_t maxPayloadSize)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "sendCodec: 0x%x numberOfCores: %d maxPayloadSize: %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(settings)), static_cast<int>(numberOfCores),
              static_cast<int>(maxPayloadSize));
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "sendCodec == NULL");
        return VCM_UNINITIALIZED;
    }
    // 0 asks for the default of 1440 bytes rather than being an error.
    if (maxPayloadSize == 0) {
        maxPayloadSize = kDefaultMaxPayloadSize;
    }
    // 32 passes and 33 fails; 0 passes as well and is handed on to InitEncode unchanged.
    if (numberOfCores > kMaxNumberOfCores) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "numberOfCores(%d) > 32", static_cast<int>(numberOfCores));
        return VCM_PARAMETER_ERROR;
    }
    // Payload type 0 serves as "none" elsewhere in this class, for the external encoder slot and
    // in SetDecoder, so it cannot name a codec.
    if (settings->plType == 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "plType(%d) <= 0", static_cast<int>(settings->plType));
        return VCM_PARAMETER_ERROR;
    }
    // The limit itself is allowed: 1000000 passes, 1000001 does not.
    if (settings->startBitrate > kMaxStartBitrate) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "startBitrate(%d) > 1000000",
                  static_cast<int>(settings->startBitrate));
        return VCM_PARAMETER_ERROR;
    }
    if (settings->codecType == kVideoCodecUnknown) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "codecType(%d) == kVideoCodecUnknown",
                  static_cast<int>(settings->codecType));
        return VCM_PARAMETER_ERROR;
    }
    _numberOfCores = numberOfCores;
    _maxPayloadSize = maxPayloadSize;
    _sendCodec = *settings;
    // A maximum of 0 means "derive it": width * height * frame rate / 1000, but at least the start
    // bitrate. 352x288 at 30 gives 3041280 / 1000 = 3041, so a start of 512 yields 3041 and a
    // start of 36495 yields 36495. Only the stored copy changes, not the caller's record.
    if (_sendCodec.maxBitrate == 0) {
        // The cast makes the product unsigned, and dividing last keeps the precision that dividing
        // an early factor would lose.
        const uint32_t derived = static_cast<uint32_t>(_sendCodec.width) * _sendCodec.height *
                                 _sendCodec.maxFramerate / 1000u;
        _sendCodec.maxBitrate = derived > _sendCodec.startBitrate ? derived : _sendCodec.startBitrate;
    }
    return VCM_OK;
}

// Fails until SetEncoder has made an encoder, even if settings are registered; GetSendCodec has no
// such condition. The copy is what RegisterSendCodec stored, without the size limits SetEncoder
// applies to its own argument.
int32_t VCMCodecDatabase::SendCodec(VideoCodec *out) const
{
    if (_ptrEncoder == nullptr || out == nullptr) {
        return VCM_UNINITIALIZED;
    }
    *out = _sendCodec;
    return VCM_OK;
}

// Reports the registered type, and only while an encoder exists.
VideoCodecType VCMCodecDatabase::SendCodec() const
{
    return _ptrEncoder == nullptr ? kVideoCodecUnknown : _sendCodec.codecType;
}

// There is one slot, so a second registration replaces the first. The encoder is not owned and is
// not used yet: the next SetEncoder whose settings carry this payload type wraps it. Registering
// payload type 0 leaves the slot inactive, because SetEncoder takes 0 as "none".
int32_t VCMCodecDatabase::RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                                  uint32_t internalSource)
{
    _externalEncoder = encoder;
    _externalPayloadType = payloadType;
    _internalSource = internalSource;
    return VCM_OK;
}

// wasSendCodec tells the caller that the send codec went too, so that it can drop its own
// reference to the encoder and register a send codec again.
int32_t VCMCodecDatabase::DeRegisterExternalEncoder(uint8_t payloadType, bool &wasSendCodec)
{
    wasSendCodec = false;
    if (payloadType != _externalPayloadType) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "_externalPayloadType(%d) != payloadType(%d)",
                  static_cast<int>(_externalPayloadType), static_cast<int>(payloadType));
        return VCM_PARAMETER_ERROR;
    }
    // The wrapper may still point at the application's encoder, so it is destroyed before the
    // pointer is dropped.
    if (payloadType == _sendCodec.plType) {
        DeleteEncoder();
        (void)memset_s(&_sendCodec, sizeof(_sendCodec), 0, sizeof(_sendCodec));
        // Cleared only after DeleteEncoder, which reads this flag; clearing it first would make
        // DeleteEncoder delete the application's encoder.
        _currentEncIsExternal = false;
        wasSendCodec = true;
    }
    _externalPayloadType = 0;
    _externalEncoder = nullptr;
    _internalSource = 0;
    return VCM_OK;
}

// Decides whether an H264Hard or Svc encoder can be kept. The comparison is with the settings that
// last replaced the encoder, not with _sendCodec. Bitrates and codecSpecific are left out, so a
// change in those alone still counts as the same encoder and reaches it through InitEncode.
bool VCMCodecDatabase::CompareEncoderCode(const VideoCodec *settings) const
{
    if (settings == nullptr) {
        return false;
    }
    const VideoCodec &a = *settings;
    const VideoCodec &b = _lastEncoderSettings;
    const bool same = a.codecType == b.codecType && a.dataType == b.dataType &&
                      strncmp(a.plName, b.plName, kPayloadNameSize) == 0 && a.plType == b.plType &&
                      a.keyInterval == b.keyInterval && a.width == b.width && a.height == b.height &&
                      a.maxFramerate == b.maxFramerate && a.effectPriority == b.effectPriority &&
                      a.extSetting1 == b.extSetting1 && a.hardwareDecode == b.hardwareDecode &&
                      a.extSetting2 == b.extSetting2 && a.bUsing360p == b.bUsing360p &&
                      a.extSetting3 == b.extSetting3 && a.encoderMode == b.encoderMode &&
                      a.extSetting4 == b.extSetting4 && a.layerNum == b.layerNum && a.bMirrorY == b.bMirrorY;
    VME_TRACE(kTraceModule, same ? kTraceWarning : kTraceInfo, TraceId(_id), same ? "same encoder" : "not same encoder");
    return same;
}

// Builds the coder for the type and wraps it; the caller owns both. Types without a case, such as
// kVideoCodecH265Auto, give null here and so need an external encoder registered for their payload
// type.
VCMGenericEncoder *VCMCodecDatabase::CreateEncoder(const VideoCodec &settings) const
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "settings->codecType:%d settings->dataType:%d",
              static_cast<int>(settings.codecType), static_cast<int>(settings.dataType));
    VideoEncoder *encoder = nullptr;
    switch (settings.codecType) {
        case kVideoCodecH264:
        case kVideoCodecSvc:
            encoder = new (std::nothrow) H264Encoder();
            break;
        case kVideoCodecH265Hard:
            // The platform codes H.265 in hardware from release 11 on.
            if (PlatformMajorVersion() < kHardH265PlatformVersion) {
                return nullptr;
            }
            // Only H.265 has the release check; from here both hardware types go through the same
            // maker.
            [[fallthrough]];
        case kVideoCodecH264Hard: {
            const HardwareEncoderMaker maker = g_hardwareEncoderMaker.load();
            encoder = maker != nullptr ? maker(settings.codecType) : nullptr;
            break;
        }
        default:
            return nullptr;
    }
    if (encoder == nullptr) {
        return nullptr;
    }
    auto *generic = new (std::nothrow) VCMGenericEncoder(encoder, _id, 0);
    // The wrapper would have carried the coder to DeleteEncoder. Without one nobody else holds the
    // coder, so it is deleted here.
    if (generic == nullptr) {
        delete encoder;
    }
    return generic;
}

// The order matters: Release runs while the coder exists, the coder is fetched from the wrapper
// and deleted if it is ours, and the wrapper goes last. _currentEncIsExternal must still describe
// this encoder on entry. A second call finds null and does nothing.
void VCMCodecDatabase::DeleteEncoder()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    if (_ptrEncoder == nullptr) {
        return;
    }
    _ptrEncoder->Release();
    if (!_currentEncIsExternal) {
        delete _ptrEncoder->Encoder();
    }
    delete _ptrEncoder;
    _ptrEncoder = nullptr;
}

// Unlike DeleteEncoder, this keeps the wrapper and its coder, so CurrentEncoder still returns it
// and a later SetEncoder may keep it and initialise it again.
void VCMCodecDatabase::ReleaseEncoder()
{
    if (_ptrEncoder != nullptr) {
        _ptrEncoder->Release();
    }
}

// Runs in stages: decide whether the current encoder can stay, replace it if not, limit the
// picture size, then initialise. A kept encoder goes through InitEncode as well, which is how new
// settings reach it. The database owns the result, and the pointer is good until the encoder is
// next replaced or deleted.
VCMGenericEncoder *VCMCodecDatabase::SetEncoder(VideoCodec *settings, VCMEncodedFrameCallback *encodedFrameCallback)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "%s", "");
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "codecSetting is null");
        return nullptr;
    }
    const VideoCodecType type = settings->codecType;
    bool keep = false;
    // The types named here are kept whatever else changed; the others must also match the last
    // settings. Going from 640x360 to 1280x720 re-initialises a kVideoCodecH264 encoder in place
    // but replaces a kVideoCodecH264Hard one.
    if (_ptrEncoder != nullptr && type == _currentEncCodecType) {
        keep = type == kVideoCodecH264 || type == kVideoCodecH265Scc || type == kVideoCodecH265Hard ||
               type == kVideoCodecH265Auto || CompareEncoderCode(settings);
    }
    if (!keep) {
        // Remembered before the size is limited below, so later comparisons are against the size
        // that was asked for. If 2560 was asked for and cut to 1920, passing the changed record
        // back compares as different.
        _lastEncoderSettings = *settings;
        DeleteEncoder();
    }
    // An external encoder gets a new wrapper on every call, even when keep is true, so a newly
    // registered pointer or internal source takes effect. DeleteEncoder must run before the flag
    // is set, as it still has to judge the old encoder.
    if (_externalPayloadType != 0 && settings->plType == _externalPayloadType) {
        DeleteEncoder();
        _ptrEncoder = new (std::nothrow) VCMGenericEncoder(_externalEncoder, _id, _internalSource);
        _currentEncIsExternal = true;
    } else {
        if (!keep) {
            // A kept external encoder stays marked external, so that it is
            // never destroyed here.
            _ptrEncoder = CreateEncoder(*settings);
            _currentEncIsExternal = false;
        }
    }
    // Done before the null check, so the callback has the new payload type even when no encoder
    // could be made.
    if (encodedFrameCallback != nullptr) {
        encodedFrameCallback->SetPayloadType(settings->plType);
    }
    if (_ptrEncoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "_ptrEncoder == NULL");
        // Recording the type after a failure does not cause a wrong keep next time, because
        // keeping also requires a non-null _ptrEncoder.
        _currentEncCodecType = type;
        return nullptr;
    }
    _currentEncCodecType = type;
    // Limits the size to the smaller of the record's own maximum and 1920x1088, and writes the
    // results back to the caller's record. Width and height are cut independently: 2560x1080
    // becomes 1920x1080. The maxima must be filled in beforehand, as Codec does, since a maximum
    // of 0 brings the size down to 0.
    if (type == kVideoCodecH264 || type == kVideoCodecH264Hard || type == kVideoCodecSvc) {
        H264Settings &h = settings->codecSpecific.H264;
        const uint16_t limitWidth = h.usMaxWidth < 1920 ? h.usMaxWidth : 1920;
        const uint16_t limitHeight = h.usMaxHeight < 1088 ? h.usMaxHeight : 1088;
        if (settings->width > limitWidth) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "change inst->width:%d to usMaxWidth:%d",
                      static_cast<int>(settings->width), static_cast<int>(limitWidth));
            settings->width = limitWidth;
        }
        if (settings->height > limitHeight) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "change inst->height:%d to usMaxHeight:%d",
                      static_cast<int>(settings->height), static_cast<int>(limitHeight));
            settings->height = limitHeight;
        }
        h.usMaxWidth = limitWidth;
        h.usMaxHeight = limitHeight;
    } else if (type != kVideoCodecH265Scc && type != kVideoCodecH265Hard && type != kVideoCodecH265Auto) {
        // CreateEncoder makes nothing for these types, so this is reached with an external encoder
        // whose settings carry a codec type not handled here.
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "err codecType:%d", static_cast<int>(type));
        DeleteEncoder();
        return nullptr;
    }
    // Set on every call, because a kept encoder may be given a different callback from last time.
    _ptrEncoder->RegisterEncodeCallback(encodedFrameCallback);
    if (_ptrEncoder->InitEncode(*settings, static_cast<int32_t>(_numberOfCores), _maxPayloadSize, 0) < 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id),
                  "_ptrEncoder->InitEncode fail. _numberOfCores: %d _maxPayloadSize: %d",
                  static_cast<int>(_numberOfCores), static_cast<int>(_maxPayloadSize));
        // Deleting after a failed start makes the next SetEncoder build a new encoder instead of
        // keeping one that did not initialise.
        DeleteEncoder();
        return nullptr;
    }
    return _ptrEncoder;
}

// Drops the encoder but keeps the registered send settings and the external encoder slot, so
// SetEncoder can be called again without registering anew. The flag is cleared second because
// DeleteEncoder reads it.
int32_t VCMCodecDatabase::ResetSender()
{
    DeleteEncoder();
    _currentEncIsExternal = false;
    return VCM_OK;
}

// Any earlier registration of the payload type is removed first, and stays removed if the new
// settings are then refused for an unknown codec type. If that type was the current one, the
// removal also clears _receiveCodec, so the next SetDecoder builds a decoder from the new settings
// instead of returning the old one.
int32_t VCMCodecDatabase::RegisterReceiveCodec(const VideoCodec *settings, int32_t numberOfCores,
                                               uint32_t requireKeyFrame)
{
    if (settings == nullptr) {
        return VCM_PARAMETER_ERROR;
    }
    (void)DeRegisterReceiveCodec(settings->plType);
    if (settings->codecType == kVideoCodecUnknown) {
        return VCM_PARAMETER_ERROR;
    }
    auto item = std::make_unique<VCMDecoderMapItem>();
    item->settings = *settings;
    item->numberOfCores = numberOfCores;
    item->requireKeyFrame = requireKeyFrame;
    _decMap[settings->plType] = std::move(item);
    return VCM_OK;
}

int32_t VCMCodecDatabase::DeRegisterReceiveCodec(uint8_t payloadType)
{
    auto found = _decMap.find(payloadType);
    if (found == _decMap.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "item == NULL");
        return VCM_PARAMETER_ERROR;
    }
    _decMap.erase(found);
    // Clearing the record makes SetDecoder stop treating this type as current. The decoder object
    // itself stays until the next SetDecoder that replaces it, or a reset.
    if (payloadType == _receiveCodec.plType) {
        (void)memset_s(&_receiveCodec, sizeof(_receiveCodec), 0, sizeof(_receiveCodec));
        _currentDecIsExternal = 0;
    }
    return VCM_OK;
}

VideoCodecType VCMCodecDatabase::ReceiveCodec() const
{
    return _ptrDecoder == nullptr ? kVideoCodecUnknown : _receiveCodec.codecType;
}

// Replaces an earlier entry for the payload type and leaves a running decoder alone; the entry is
// consulted when a decoder is next created. SetDecoder also requires RegisterReceiveCodec for the
// same type, since the settings come from there.
int32_t VCMCodecDatabase::RegisterExternalDecoder(VideoDecoder *decoder, uint8_t payloadType,
                                                  uint32_t internalRenderTiming)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "externalDecoder: 0x%x payloadType: %d internalRenderTiming: %d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(decoder)), static_cast<int>(payloadType),
              static_cast<int>(internalRenderTiming));
    auto item = std::make_unique<VCMExtDecoderMapItem>();
    item->payloadType = payloadType;
    item->externalDecoder = decoder;
    item->internalRenderTiming = internalRenderTiming;
    _decExternalMap[payloadType] = std::move(item);
    return VCM_OK;
}

int32_t VCMCodecDatabase::DeRegisterExternalDecoder(uint8_t payloadType)
{
    auto found = _decExternalMap.find(payloadType);
    if (found == _decExternalMap.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Not found the item in _decExternalMap, payloadType: %d",
                  static_cast<int>(payloadType));
        return VCM_PARAMETER_ERROR;
    }
    // Tested before the receive codec is deregistered, because that call clears _receiveCodec and
    // the match would be lost. The wrapper is released while the application's decoder is still
    // registered. The receive settings go as well, so the type must be registered again before
    // SetDecoder accepts it.
    if (payloadType == _receiveCodec.plType) {
        ReleaseDecoder(_ptrDecoder);
        _ptrDecoder = nullptr;
    }
    (void)DeRegisterReceiveCodec(payloadType);
    _decExternalMap.erase(payloadType);
    return VCM_OK;
}

// The pointer refers to an entry the map owns and is valid until that payload type is registered
// again or removed. Null is the normal answer for a type decoded by a built-in decoder.
const VCMExtDecoderMapItem *VCMCodecDatabase::FindExternalDecoderItem(uint8_t payloadType) const
{
    auto found = _decExternalMap.find(payloadType);
    if (found == _decExternalMap.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id), "Find Item failed.");
        return nullptr;
    }
    return found->second.get();
}

VCMGenericDecoder *VCMCodecDatabase::SetDecoder(uint8_t payloadType, VCMDecodedFrameCallback *decodedFrameCallback,
                                                DecoderPTChangedCallback *ptChangedCallback)
{
    // Nothing to switch to, so the current decoder is returned, which may be null. A payload type
    // with no receive codec therefore leaves the running decoder in place.
    if (payloadType == 0 || payloadType == _receiveCodec.plType || _decMap.count(payloadType) == 0) {
        return _ptrDecoder;
    }
    // Saved now because the release below resets the member to 0, and the change notice at the end
    // needs the old type.
    const int32_t previousType = _currentDecCodecType;
    // The old decoder is released before the new one is created, so the two do not hold resources
    // at the same time.
    if (_ptrDecoder != nullptr) {
        ReleaseDecoder(_ptrDecoder);
        _ptrDecoder = nullptr;
        (void)memset_s(&_receiveCodec, sizeof(_receiveCodec), 0, sizeof(_receiveCodec));
        _currentDecCodecType = 0;
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "payloadType: %d", static_cast<int>(payloadType));
    // _receiveCodec is filled only on success. After a failure the payload type is not taken as
    // current, so the next SetDecoder call for it tries again.
    _ptrDecoder = CreateAndInitDecoder(payloadType, _receiveCodec, _currentDecIsExternal);
    if (_ptrDecoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "_ptrDecoder == NULL");
        _currentDecCodecType = 0;
        return nullptr;
    }
    _currentDecCodecType = _receiveCodec.codecType;
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "payloadType=%d codectype=%d ", static_cast<int>(payloadType),
              static_cast<int>(_currentDecCodecType));
    _ptrDecoder->RegisterDecodeCompleteCallback(decodedFrameCallback);
    // Compares codec types, not payload types: moving between two payload types of the same codec
    // is silent. After a failed switch the previous type is 0.
    if (ptChangedCallback != nullptr && previousType != _currentDecCodecType) {
        ptChangedCallback->notifyDecoderPTChanged(static_cast<uint32_t>(_currentDecCodecType), payloadType);
    }
    return _ptrDecoder;
}

// Takes at most two passes: one as registered and, for a built-in decoder that asked for hardware,
// one more with the flag cleared. receiveCodec is written on success only, whereas isExternal is
// written on every pass.
VCMGenericDecoder *VCMCodecDatabase::CreateAndInitDecoder(uint8_t payloadType, VideoCodec &receiveCodec,
                                                          uint32_t &isExternal)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "payloadType: %d", static_cast<int>(payloadType));
    auto found = _decMap.find(payloadType);
    if (found == _decMap.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "Unknown payload type: %u", static_cast<unsigned>(payloadType));
        return nullptr;
    }
    // A reference into the map, so clearing hardwareDecode below is remembered: later decoders for
    // this payload type skip the hardware attempt until it is registered again.
    VCMDecoderMapItem &item = *found->second;
    const VCMExtDecoderMapItem *external = FindExternalDecoderItem(payloadType);
    for (;;) {
        VCMGenericDecoder *decoder = nullptr;
        if (external != nullptr) {
            decoder = new (std::nothrow) VCMGenericDecoder(external->externalDecoder, _id, 1);
            isExternal = 1;
        } else {
            decoder = CreateDecoder(item.settings);
            isExternal = 0;
        }
        // Covers both failures at once: no decoder object, or one whose InitDecode returned a
        // negative value.
        if (decoder != nullptr && decoder->InitDecode(item.settings, item.numberOfCores, item.requireKeyFrame) >= 0) {
            receiveCodec = item.settings;
            return decoder;
        }
        // Accepts null, so it cleans up after either kind of failure.
        ReleaseDecoder(decoder);
        if (external == nullptr && item.settings.hardwareDecode == 1) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(_id),
                      "hardware decoder create failed,now switch to create software decoder!");
            // Clearing the flag is also what ends the loop, as the retry condition above cannot
            // hold a second time.
            item.settings.hardwareDecode = 0;
            continue;
        }
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "external decoder init falied!");
        return nullptr;
    }
}

// Returns a wrapper the caller owns, or null if the decoder cannot be made. Types without a case
// of their own, such as kVideoCodecH264, get the software H.264 decoder.
VCMGenericDecoder *VCMCodecDatabase::CreateDecoder(const VideoCodec &settings) const
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(_id), "codecType %d", static_cast<int>(settings.codecType));
    VideoDecoder *decoder = nullptr;
    switch (settings.codecType) {
        case kVideoCodecH264HardDec:
            decoder = new (std::nothrow) H264HardDecoderChannel();
            break;
        case kVideoCodecH265Dec:
            decoder = new (std::nothrow) H265SoftDecoder();
            break;
        case kVideoCodecH265HardDec:
        case kVideoCodecH265HardDec2:
            // H.265 streams need an H.265 decoder: the hardware channel when
            // asked for and the platform decodes H.265 (release 11 on), else
            // the software one. Without the hardware channel the caller's
            // retry clears the flag and lands on the software decoder.
            if (settings.hardwareDecode == 1) {
                if (PlatformMajorVersion() < kHardH265PlatformVersion) {
                    // Null counts as a failed hardware attempt for CreateAndInitDecoder, which
                    // then comes back with hardwareDecode 0 and takes the software branch.
                    return nullptr;
                }
                decoder = new (std::nothrow) H265HardDecoderChannel();
            } else {
                decoder = new (std::nothrow) H265SoftDecoder();
            }
            break;
        default:
            decoder = new (std::nothrow) H264Decoder();
            break;
    }
    if (decoder == nullptr) {
        return nullptr;
    }
    auto *generic = new (std::nothrow) VCMGenericDecoder(decoder, _id, 0);
    if (generic == nullptr) {
        delete decoder;
    }
    return generic;
}

// Releases and deletes the wrapper, and its decoder too unless External() marks it as the
// application's. The argument is a copy of the pointer, so a caller that passes _ptrDecoder must
// set the member to null itself.
void VCMCodecDatabase::ReleaseDecoder(VCMGenericDecoder *decoder) const
{
    if (decoder == nullptr) {
        return;
    }
    if (decoder->Decoder() != nullptr) {
        decoder->Release();
        if (decoder->External() == 0) {
            delete decoder->Decoder();
        }
    }
    delete decoder;
}

bool VCMCodecDatabase::RenderTiming() const
{
    // A built-in decoder has no entry in the external map, so the answer is given before the
    // lookup.
    if (_currentDecIsExternal == 0) {
        return true;
    }
    auto found = _decExternalMap.find(_receiveCodec.plType);
    if (found == _decExternalMap.end()) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(_id), "pt:%d is not registered!",
                  static_cast<int>(_receiveCodec.plType));
        return false;
    }
    return found->second->internalRenderTiming != 0;
}

// Goes further than ResetSender: both decoder maps are emptied, so receive codecs and external
// decoders must be registered again before SetDecoder can make a decoder. The decoder is released
// before the maps are cleared, while external entries are still registered.
int32_t VCMCodecDatabase::ResetReceiver()
{
    ReleaseDecoder(_ptrDecoder);
    _ptrDecoder = nullptr;
    (void)memset_s(&_receiveCodec, sizeof(_receiveCodec), 0, sizeof(_receiveCodec));
    _decMap.clear();
    _decExternalMap.clear();
    _currentDecIsExternal = 0;
    _currentDecCodecType = 0;
    return VCM_OK;
}

// The registered send settings and the external encoder slot survive, as ResetSender does not
// touch them.
int32_t VCMCodecDatabase::Reset()
{
    ResetReceiver();
    ResetSender();
    return VCM_OK;
}

}  // namespace vme_engine
