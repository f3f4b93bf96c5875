// The audio capability report (see media_audio_caps_report.h).
#include "media_layer/audio_settings/media_audio_caps_report.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/common/media_log.h"
#include "support/securec.h"

namespace {

// Bounds every strnlen over an engine id or name here: at most 256 bytes are looked at, so an id
// of 300 characters counts as 256 before the copy.
constexpr uint32_t kDeviceNameCopy = 256;
// The most devices a list holds (its count is one byte), and the engine's
// directions.
constexpr uint32_t kMaxDevices = 64;
constexpr int32_t kEngineCapture = 1;
constexpr int32_t kEngineRender = 2;
// Longest codec name the report accepts. A name of 29 characters is copied; one of 30 is left out,
// though its payload type is still reported.
constexpr uint32_t kCodecNameMax = 29;
// These four limits are fixed here and written into the report as they stand; the engine is not
// asked for them.
constexpr uint8_t kMinVolume = 0;
constexpr uint8_t kMaxVolume = 100;
constexpr int8_t kMinPitch = -10;
constexpr int8_t kMaxPitch = 10;

// Set-up counts as done as soon as one bit of the flags is set; which bit it is makes no
// difference here.
bool AudioInitialised()
{
    return RTCAudioInitFlags() != 0;
}

// The engine's devices of a report's device type (the default first); none
// when the engine cannot list them.
std::vector<VME_AUDIO_DEVICE_INFO_STRU> EngineDevices(uint32_t deviceType)
{
    // Only the microphone bit is tested, so 0x1 gives capture, while 0x1000, or another value
    // without that bit, gives render.
    const int32_t direction = (deviceType & AUDIO_DEVICE_MICROPHONE) != 0 ? kEngineCapture : kEngineRender;
    // The vector is sized before the call because the engine writes straight into its storage. The
    // count carries the room available into the call and the number of devices found out of it.
    std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices(kMaxDevices);
    uint32_t count = kMaxDevices;
    const int32_t ret = MediaVme()->VME_GetAudioDevices(direction, devices.data(), &count);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetAudioDevices");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_GetAudioDevices error! ret(%d)", ret);
        // A failed call may have left the count at 64, which would pass blank records off as
        // devices; zero makes the resize below empty the list.
        count = 0;
    }
    // Shrinks the list to what the engine filled. The clamp keeps resize from growing it with
    // blank records: a count of 70 gives 64 entries, a count of 3 gives 3. It also lets callers
    // narrow the size to one byte without loss.
    devices.resize(count < kMaxDevices ? count : kMaxDevices);
    return devices;
}

}  // namespace

// The devices are listed afresh on each call and only their number is kept. An engine failure does
// not show in the result: EngineDevices returns an empty list, so the count is 0 and the call
// still returns 0.
uint32_t RTCAudioGetNumOfDevices(uint32_t deviceType, uint32_t *count)
{
    if (!AudioInitialised()) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "rtc audio is uninit!");
        return AUDIO_CAPS_UNINIT;
    }
    if (count == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "puiNumOfDevices is null!");
        return 0;
    }
    *count = static_cast<uint32_t>(EngineDevices(deviceType).size());
    return 0;
}

// Looks the device up by its position in a freshly fetched list, so an index holds only as long as
// the engine's list stays the same. The text handed out is the device's id (acId), not its
// readable name (acName).
uint32_t RTCAudioGetDeviceName(uint32_t deviceType, uint32_t index, char *name, uint32_t size)
{
    if (!AudioInitialised()) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "rtc audio is uninit!");
        return AUDIO_CAPS_UNINIT;
    }
    if (name == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstDeviceName is null!");
        return AUDIO_CAPS_NULL_NAME;
    }
    const std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices = EngineDevices(deviceType);
    // An index at or past the end is not an error: the caller gets an empty string and the result
    // 0.
    const char *text = index < devices.size() ? devices[index].acId : "";
    const size_t length = strnlen(text, kDeviceNameCopy);
    // With a size of 0 there is no room even for a terminator, so the copy is skipped. Otherwise
    // the buffer needs one byte more than the text: an id of 10 characters needs a size of at
    // least 11. An id that does not fit is logged and the result stays 0.
    if (size != 0 && strncpy_s(name, size, text, length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "device name does not fit");
    }
    if ((deviceType & AUDIO_DEVICE_MICROPHONE) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "mic index[%u],name:%s", index, text);
    } else {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "spk index[%u],name:%s", index, text);
    }
    return 0;
}

// Builds one of the record's two lists, input or output, from a fresh engine listing. The caller
// passes a valid record and exactly one of the two device types, because the type is compared for
// equality here but tested as a bit in EngineDevices; for 0x1 and 0x1000 both ways agree.
void RTCAudioGetDeviceCapsByType(uint32_t deviceType, MediaAudioCapsInfo *capsInfo)
{
    if (!AudioInitialised()) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "Get audio device number failed");
        return;
    }
    const bool input = deviceType == AUDIO_DEVICE_MICROPHONE;
    const std::vector<VME_AUDIO_DEVICE_INFO_STRU> devices = EngineDevices(deviceType);
    MediaAudioDeviceList &lists = capsInfo->stAudioDevice;
    if (devices.empty()) {
        // No list to free: the caller's pointer and count say none.
        (input ? lists.pstInputDevice : lists.pstOutPutDevice) = nullptr;
        (input ? lists.uiInputNum : lists.uiOutputNum) = 0;
        return;
    }
    // The zeroed memory matters: an entry whose copy fails below still holds terminated, empty
    // text.
    auto *list = static_cast<MediaAudioDeviceName *>(std::calloc(devices.size(), sizeof(MediaAudioDeviceName)));
    if (list == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, input ? "pstInputDevice is null." : "pstOutPutDevice is null.");
        return;
    }
    // Pointer and count are stored as a pair once the allocation has succeeded. The narrowing cast
    // keeps the value, as EngineDevices returns at most 64 entries.
    if (input) {
        lists.pstInputDevice = list;
        lists.uiInputNum = static_cast<uint8_t>(devices.size());
    } else {
        lists.pstOutPutDevice = list;
        lists.uiOutputNum = static_cast<uint8_t>(devices.size());
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const VME_AUDIO_DEVICE_INFO_STRU &d = devices[i];
        // The id goes to strName and the readable name to strDesc. The id is copied first, and
        // when it does not fit the name is not tried.
        if (strncpy_s(list[i].strName, sizeof(list[i].strName), d.acId, strnlen(d.acId, kDeviceNameCopy)) != 0 ||
            strncpy_s(list[i].strDesc, sizeof(list[i].strDesc), d.acName, strnlen(d.acName, kDeviceNameCopy)) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "Get audio device name failed");
            // The entry keeps its place instead of being dropped, so position i in the report is
            // still device i of the engine's list and the stored count stays right.
            continue;
        }
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, input ? "mic Index[%u], Device Name:%s" : "spk Index[%u], Device Name:%s",
                   static_cast<uint32_t>(i), list[i].strName);
    }
}

// On a failure the caller's count is not written. RTCAudioGetCodecsCaps relies on this: it starts
// from 0, ignores the result and then sees no codecs.
int32_t RTCAudioGetNumCodecs(uint32_t *count)
{
    if (!AudioInitialised()) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "mma is uninit!");
        return static_cast<int32_t>(AUDIO_CAPS_UNINIT);
    }
    if (count == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "puiNumCodecs is null!");
        return -1;
    }
    // The engine counts in a signed number. A value below zero is reported as 0, since a plain
    // cast would turn -1 into 4294967295.
    int32_t number = 0;
    const int32_t ret = MediaVme()->VME_GetNofCodecs(&number);
    if (ret != 0) {
        // A report lists no codecs then; the engine keeps running for the
        // calls in progress.
        VMEApiCallError(ret, "VME_GetNofCodecs");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_GetNofCodecs error! ret(%d)", ret);
        return -1;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_GetNofCodecs success,codec num(%d)", number);
    *count = number > 0 ? static_cast<uint32_t>(number) : 0U;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "codec num(%u)", *count);
    return 0;
}

// Reads one codec by its engine index, counted from 0. Set-up is not checked here;
// RTCAudioGetCodecsCaps gets this far only with a count above 0, which RTCAudioGetNumCodecs gives
// only after its own check.
int32_t RTCAudioGetCodecCapsInfo(int32_t index, VME_CODEC_PARAMS_STRU *codec)
{
    if (codec == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstCodecCaps is null!");
        return -1;
    }
    // The engine call needs this second record, but only its two options are used, and only for
    // the log line; the caller never receives it.
    VME_ENC_MODE_STRU mode{};
    const int32_t ret = MediaVme()->VME_GetCodecInfor(index, codec, &mode);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetCodecInfor");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_GetCodecInfor error");
        return -1;
    }
    // The codec name is printed with the array's size as precision, so a name that fills the array
    // without a terminator is not read past its end.
    MEDIA_LOGI(MEDIA_MODULE_AUDIO,
               "cCodecName:%.*s iPayloadType:%d iSampleFreq:%d iChannels:%d iRate:%d iPacketSize:%d eComplexity:%d "
               "cFecFlag:%d cLossPercent:%d iVadFlag:%d iHpfFlag:%d",
               static_cast<int>(sizeof(codec->cCodecName)), codec->cCodecName, codec->iPayloadType,
               codec->iSampleFreq, codec->iChannels, codec->iRate, codec->iPacketSize, codec->iComplexity, codec->ucFec,
               codec->ucLossPercent, mode.iOption[0], mode.iOption[1]);
    // The report shows this one codec under the plain name "opus". The comparison covers the whole
    // name and minds the case, so "OPUS48K" or "opus16k" would pass through unchanged. The rename
    // is done in the caller's record, after the engine's own name has been logged.
    if (strncmp(codec->cCodecName, "OPUS16K", sizeof(codec->cCodecName)) == 0) {
        (void)strcpy_s(codec->cCodecName, sizeof(codec->cCodecName), "opus");
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "index:%-2d, payload:%-3d, name:%.*s", index, codec->iPayloadType,
               static_cast<int>(sizeof(codec->cCodecName)), codec->cCodecName);
    return 0;
}

// Fills the codec list first and then the parameter limits, so the limits are also given when the
// engine reports no codecs. The gains depend on a mask of their own inside the parameter record,
// which the caller sets beforehand.
void RTCAudioGetCodecsCaps(MediaAudioCapsInfo *capsInfo)
{
    MediaAudioCodecList &codecs = capsInfo->stAudioCodec;
    uint32_t count = 0;
    (void)RTCAudioGetNumCodecs(&count);
    // The record's codec count is a single byte. With 300 codecs the report lists the first 255;
    // without the clamp the cast would store 44 beside a list of 300.
    if (count > UINT8_MAX) {
        count = UINT8_MAX;
    }
    if (count > 0) {
        codecs.uiCodecNum = static_cast<uint8_t>(count);
        auto *list = static_cast<MediaAudioCodecInfo *>(std::calloc(count, sizeof(MediaAudioCodecInfo)));
        if (list == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstAudioCodec is null!");
            return;
        }
        codecs.pstAudioCodec = list;
        for (uint32_t i = 0; i < count; ++i) {
            // A fresh record per codec: a failed read leaves its entry empty.
            VME_CODEC_PARAMS_STRU codec{};
            // A refused codec is skipped but keeps its slot, so list position i always stands for
            // engine index i; its name stays empty and its payload type 0.
            if (RTCAudioGetCodecCapsInfo(static_cast<int32_t>(i), &codec) != 0) {
                continue;
            }
            // The array's size bounds the scan, as the engine's name may lack a terminator.
            const size_t length = strnlen(codec.cCodecName, sizeof(codec.cCodecName));
            if (length > kCodecNameMax ||
                strncpy_s(list[i].stCodec.codecName, sizeof(list[i].stCodec.codecName), codec.cCodecName, length) != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "strcpy_s failed");
            }
            // Stored even when the name was rejected. Only the low byte is kept: 111 stays 111,
            // and -1 becomes 255.
            list[i].stCodec.uiPt = static_cast<uint32_t>(codec.iPayloadType) & 0xFFU;
        }
    } else {
        codecs.pstAudioCodec = nullptr;
    }
    MediaAudioParams &limits = codecs.stAudioParams;
    limits.uiMinVolume = kMinVolume;
    limits.uiMaxVolume = kMaxVolume;
    limits.iMinPitch = kMinPitch;
    limits.iMaxPitch = kMaxPitch;
    // The argument picks the direction: 1 asks for the input gain, 0 for the output gain further
    // down. Without its mask bit a gain field keeps what the caller put there.
    if ((limits.uiParamMask & MEDIA_AUDIO_PARAM_IN_GAIN_MASK) != 0) {
        limits.uiInGain = static_cast<uint32_t>(RTCAudioLastChannelScale(1));
    }
    if ((limits.uiParamMask & MEDIA_AUDIO_PARAM_OUT_GAIN_MASK) != 0) {
        limits.uiOutGain = static_cast<uint32_t>(RTCAudioLastChannelScale(0));
    }
}

// Writes the route only when the engine call succeeds, so the caller's value stands otherwise. An
// engine route of 1 is reported as 0, and 3 as 2. The pointer must be valid.
void RTCAudioGetAudioRoute(uint32_t *route)
{
    int32_t current = 0;
    const int32_t ret = MediaVme()->VME_GetAudioRoute(&current);
    if (ret != 0) {
        // A device without routes (a file or a desktop device): no route to report.
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "err>VME_GetAudioRoute, ret(%d)", ret);
        return;
    }
    // The engine counts routes from 1, the media interface from 0.
    *route = static_cast<uint32_t>(current - 1);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio route(%d)", current - 1);
}

// The record's own mask picks the uplink block, the downlink block, both or neither; fields of a
// block not asked for are left alone.
void RTCAudioGetVqeParams(MediaAudioCapsInfo *capsInfo)
{
    MediaAudioVqeParam &vqe = capsInfo->stVqeParam;
    const MediaVmeOps *vme = MediaVme();
    if ((vqe.uiParamMask & MEDIA_AUDIO_VQE_UP_MASK) != 0) {
        // The status result is ignored, so the zeroes set here are what gets reported, everything
        // off, when the engine fails without writing anything.
        int32_t enable = 0;
        MediaVmeUpVqe up{};
        (void)vme->VME_GetUpVqeStatus(&enable, &up);
        vqe.upVqeEnable = static_cast<uint32_t>(enable);
        vqe.aec = static_cast<uint32_t>(up.aec);
        vqe.anr = static_cast<uint32_t>(up.anr);
        vqe.tnr = static_cast<uint32_t>(up.tnr);
        vqe.agc = static_cast<uint32_t>(up.agc);
        vqe.avc = static_cast<uint32_t>(up.avc);
        vqe.aiVad = static_cast<uint32_t>(up.aiVad);
        vqe.dereverb = static_cast<uint32_t>(up.dereverb);
        vqe.hc = static_cast<uint32_t>(up.howling);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO,
                   "get up vqe, upVqeEnable=%u, aec=%u, anr=%u, tnr=%u, agc=%u, avc=%u, aiVad=%u, dereverb=%u, "
                   "howling=%u",
                   vqe.upVqeEnable, vqe.aec, vqe.anr, vqe.tnr, vqe.agc, vqe.avc, vqe.aiVad, vqe.dereverb, vqe.hc);
    }
    // Independent of the uplink block: it has its own zeroed locals, so no uplink value can carry
    // over.
    if ((vqe.uiParamMask & MEDIA_AUDIO_VQE_DOWN_MASK) != 0) {
        int32_t enable = 0;
        MediaVmeDownVqe down{};
        (void)vme->VME_GetdownVqeStatus(&enable, &down);
        vqe.downVqeEnable = static_cast<uint32_t>(enable);
        vqe.downAnr = static_cast<uint32_t>(down.anr);
        vqe.downAgc = static_cast<uint32_t>(down.agc);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "get down vqe, downVqeEnable=%u, anr=%u, agc=%u", vqe.downVqeEnable,
                   vqe.downAnr, vqe.downAgc);
    }
}

// The record is input and output at once: the caller sets the masks before the call and the parts
// are filled in place. A part that fails is logged by its own function and does not stop the later
// ones, so 0 does not mean that each part was obtained.
uint32_t RTCAudioGetAudioCaps(MediaAudioCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    char version[MEDIA_LIB_VERSION_LEN] = {0};
    // Read on every call, whatever the mask says; a failure leaves the caller's version text as it
    // was and the report goes on.
    if (MediaVme()->VME_GetVersion(version, static_cast<int32_t>(sizeof(version))) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_GetVersion err");
    } else {
        // The engine may fill the buffer to its last byte, and both the log and strcpy_s need a
        // terminator.
        version[sizeof(version) - 1] = '\0';
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_GetVersion:%s", version);
        if (strcpy_s(capsInfo->acSupportLibVersion, sizeof(capsInfo->acSupportLibVersion), version) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "strcpy_s failed");
        }
    }
    const uint32_t mask = capsInfo->uiParamMask;
    if ((mask & MEDIA_AUDIO_CAPS_DEVICE_MASK) != 0) {
        // A device list needs two bits: the device bit of the outer mask and the list's own bit in
        // the device record. The outer bit alone fetches nothing.
        if ((capsInfo->stAudioDevice.uiParamMask & MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK) != 0) {
            RTCAudioGetDeviceCapsByType(AUDIO_DEVICE_MICROPHONE, capsInfo);
        }
        if ((capsInfo->stAudioDevice.uiParamMask & MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK) != 0) {
            RTCAudioGetDeviceCapsByType(AUDIO_DEVICE_SPEAKER, capsInfo);
        }
    }
    if ((mask & MEDIA_AUDIO_CAPS_CODEC_MASK) != 0) {
        RTCAudioGetCodecsCaps(capsInfo);
    }
    if ((mask & MEDIA_AUDIO_CAPS_ROUTE_MASK) != 0) {
        RTCAudioGetAudioRoute(&capsInfo->uiAudioRoute);
    }
    if ((mask & MEDIA_AUDIO_CAPS_VQE_MASK) != 0) {
        RTCAudioGetVqeParams(capsInfo);
    }
    return 0;
}
