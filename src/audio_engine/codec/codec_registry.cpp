/*
 * Keeps one global table of codec modules and turns a codec name and sample rate into the
 * description or settings the engine asks for. Registration asks a module for its default
 * description and, for Opus, for one description per supported rate. The lookups go through
 * VME_Codec_Mgr_FindInfo, and the other calls fill a parameter record from its result, check a
 * record against it or merge the two. The lists inside a description are pointers taken over from
 * the module, so copies share them. Create must run before registration, because it empties the
 * table.
 */
#include "audio_engine/codec/codec_registry.h"

#include <cstring>
#include <new>

#include "audio_engine/codec/opus_plugin.h"
#include "audio_engine/log/vme_log.h"

namespace {

// One registered module. Nothing here sets instanceSeed after the entry is zeroed, so new holders
// start with a null instance.
struct CodecEntry {
    uint64_t reserved;
    void *instanceSeed;
    const VME_CODEC_OPS_STRU *ops;
    VME_CODEC_INFO_STRU info;
};

struct CodecRegistry {
    int32_t count;
    CodecEntry entries[kVmeCodecMgrMaxCodecs];
    // The Opus module's defaults at 16000, 24000 and 48000 Hz.
    VME_CODEC_INFO_STRU opusByRate[3];
};

CodecRegistry g_registry;

constexpr char kOpusName[] = "opus";

// Compares the terminator too, within 30 characters, so "opus2" and "Opus" do not match.
bool IsOpus(const char *name)
{
    return std::strncmp(name, kOpusName, kVmeCodecNameLength) == 0;
}

bool SameName(const char *a, const char *b)
{
    return std::strncmp(a, b, kVmeCodecNameLength) == 0;
}

const VME_CODEC_INFO_STRU &OpusForRate(int32_t sampleRate)
{
    // Any rate other than 24000 and 48000 gets the 16000 Hz description. A request for 8000 is
    // therefore answered with 16000, and a caller that needs the exact rate must compare it
    // afterwards.
    if (sampleRate == 24000) {
        return g_registry.opusByRate[1];
    }
    return sampleRate == 48000 ? g_registry.opusByRate[2] : g_registry.opusByRate[0];
}

// Takes the last entry of each list as the default, so both lists must be non-empty; callers make
// sure of that through HasLists.
void FillParams(const VME_CODEC_INFO_STRU &info, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    std::memset(codec->cCodecName, 0, sizeof(codec->cCodecName));
    std::strncpy(codec->cCodecName, info.name, kVmeCodecNameLength);
    // A 30-character name has no terminator in info.name and strncpy adds none, so this byte ends
    // the string.
    codec->cCodecName[kVmeCodecNameLength] = '\0';
    codec->iPayloadType = info.payloadType;
    codec->iSampleFreq = info.sampleRate;
    codec->iChannels = static_cast<int32_t>(info.channels);
    codec->iRate = info.bitRates[info.bitRateCount - 1];
    codec->iPacketSize = info.frameLengths[info.frameLengthCount - 1];
    codec->iComplexity = static_cast<int32_t>(info.complexity);
    codec->ucFec = info.fec;
    codec->ucLossPercent = info.lossPercent;
    if (options != nullptr) {
        // The cast makes the "not set" value 255 into -1; the cast back to uint8_t in
        // VME_Codec_Mgr_GetCodecInfo gives 255 again.
        options->iOption[0] = static_cast<int8_t>(info.dtx);
        options->iOption[1] = static_cast<int8_t>(info.secondSwitch);
    }
}

bool HasLists(const VME_CODEC_INFO_STRU &info)
{
    return info.frameLengths != nullptr && info.frameLengthCount > 0 && info.bitRates != nullptr &&
           info.bitRateCount > 0;
}

}  // namespace

uint32_t VME_Codec_Mgr_Create(const char * /*text*/)
{
    g_registry = CodecRegistry{};
    return 0;
}

uint32_t VME_Codec_Mgr_Delete()
{
    g_registry = CodecRegistry{};
    return 0;
}

// Returns 0 even when registration fails; a caller sees the failure in the log or in the count
// from VME_Codec_Mgr_GetSupportNum.
uint32_t VME_Codec_Mgr_CallBackRegCodec(void *codecField)
{
    // The module is the engine's built-in Opus module; the field of the
    // initialisation record is only logged.
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "Get_OPUS_Addr:%p",
            codecField != nullptr ? *static_cast<void **>(codecField) : nullptr);
    const VME_CODEC_OPS_STRU *ops = nullptr;
    VME_Codec_Opus_GetOps(&ops);
    if (g_registry.count >= kVmeCodecMgrMaxCodecs || ops == nullptr) {
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "RegCodec OPUS Failed");
    } else {
        CodecEntry &entry = g_registry.entries[g_registry.count];
        entry = CodecEntry{};
        // The entry is zeroed first, so the module sees a sample rate of 0 here and fills in its
        // general description.
        ops->getDefaults(&entry.info);
        entry.ops = ops;
        ++g_registry.count;
        if (IsOpus(entry.info.name)) {
            VME_CODEC_INFO_STRU info = entry.info;
            static constexpr uint16_t kRates[] = {16000, 24000, 48000};
            for (int i = 0; i < 3; ++i) {
                // The rate is an input to getDefaults: it is set before each call to obtain the
                // description for that rate.
                info.sampleRate = kRates[i];
                ops->getDefaults(&info);
                g_registry.opusByRate[i] = info;
            }
        }
    }
    for (int32_t i = 2; i < g_registry.count; ++i) {
        const CodecEntry &entry = g_registry.entries[i];
        VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "Codec Added %s\n", entry.info.name);
        if (!IsOpus(entry.info.name)) {
            char version[128] = {};
            if (entry.ops->getVersion(version, sizeof(version)) == 0) {
                VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, "%s Version: %s\n", entry.info.name, version);
            }
        }
    }
    return 0;
}

uint32_t VME_Codec_Mgr_GetSupportNum(int32_t *count)
{
    if (count == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    *count = g_registry.count;
    return 0;
}

// The first entry with the name wins. For Opus the requested sample rate then picks the
// description; for other modules the rate is not looked at.
uint32_t VME_Codec_Mgr_FindInfo(const VME_CODEC_PARAMS_STRU *codec, VME_CODEC_INFO_STRU *info)
{
    if (codec == nullptr || info == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    for (int32_t i = 0; i < g_registry.count; ++i) {
        const CodecEntry &entry = g_registry.entries[i];
        if (!SameName(codec->cCodecName, entry.info.name)) {
            continue;
        }
        const VME_CODEC_INFO_STRU &found = IsOpus(entry.info.name) ? OpusForRate(codec->iSampleFreq) : entry.info;
        // A zero rate marks a description that was not filled in.
        if (found.sampleRate == 0) {
            return VME_CODEC_MGR_ERR_NOT_FOUND;
        }
        *info = found;
        // When a list is missing, *info has already been written although the result is an error,
        // so callers must go by the return value.
        return HasLists(found) ? 0 : VME_CODEC_MGR_ERR_NULL;
    }
    return VME_CODEC_MGR_ERR_NOT_FOUND;
}

uint32_t VME_Codec_Mgr_GetDefaultInfo(uint32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    if (codec == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    if (index >= static_cast<uint32_t>(g_registry.count)) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    VME_CODEC_INFO_STRU info = g_registry.entries[index].info;
    if (IsOpus(info.name)) {
        // Only the name is replaced. The caller's iSampleFreq stays and selects the Opus
        // description, so it must be set before the call.
        std::memset(codec->cCodecName, 0, sizeof(codec->cCodecName));
        std::memcpy(codec->cCodecName, kOpusName, sizeof(kOpusName));
        if (VME_Codec_Mgr_FindInfo(codec, &info) != 0) {
            return VME_CODEC_MGR_ERR_INVALID;
        }
    } else if (!HasLists(info)) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    // Starting from the caller's record keeps the fields that FillParams does not set.
    VME_CODEC_PARAMS_STRU out = *codec;
    FillParams(info, &out, options);
    // At 8000 Hz a default of 10 ms or less (80 samples) is raised to 20 ms (160 samples).
    if (out.iSampleFreq == 8000 && out.iPacketSize <= 80) {
        out.iPacketSize = 160;
    }
    *codec = out;
    return 0;
}

// Checks a record against its module's description. It can also change the record: a bit rate
// given as a list index is replaced by the real rate, even if a later check refuses the record.
uint32_t VME_Codec_Mgr_CheckEncParams(VME_CODEC_PARAMS_STRU *codec)
{
    if (codec == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    VME_CODEC_INFO_STRU info{};
    const uint32_t found = VME_Codec_Mgr_FindInfo(codec, &info);
    if (found != 0) {
        return found;
    }
    // With three listed rates, iRate values 0, 1 and 2 are indexes; anything else is taken as
    // bit/s and must appear in the list below.
    if (codec->iRate >= 0 && codec->iRate <= info.bitRateCount - 1) {
        codec->iRate = info.bitRates[codec->iRate];
    }
    const int32_t rate = info.sampleRate;
    // The upper limit is 240 ms, for example 3840 samples at 16000 Hz.
    if (codec->iPacketSize < 1 || codec->iPacketSize > rate / 1000 * 240) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    if (IsOpus(info.name)) {
        // Opus takes packets of 20, 40 or 60 ms: at 24000 Hz the unit is 3, giving 480, 960 or
        // 1440 samples.
        const int32_t unit = rate / 8000;
        if (codec->iPacketSize != 160 * unit && codec->iPacketSize != 320 * unit && codec->iPacketSize != 480 * unit) {
            return VME_CODEC_MGR_ERR_INVALID;
        }
        if (codec->iSampleFreq != 16000 && codec->iSampleFreq != 24000 && codec->iSampleFreq != 48000) {
            return VME_CODEC_MGR_ERR_INVALID;
        }
    }
    // The packet must be a whole number of some listed frame length; entries of zero or less are
    // skipped, which also avoids dividing by zero.
    bool multiple = false;
    for (int32_t i = 0; i < info.frameLengthCount; ++i) {
        if (info.frameLengths[i] > 0 && codec->iPacketSize % info.frameLengths[i] == 0) {
            multiple = true;
        }
    }
    if (!multiple) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    if (SameName(info.name, "SILK16K") && codec->iPacketSize > 320) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    if (codec->iChannels != static_cast<int32_t>(info.channels)) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    // Payload types 96 to 127 are assigned dynamically in RTP, so any of them is accepted; outside
    // that range only the module's own number is.
    if ((codec->iPayloadType < 96 || codec->iPayloadType > 127) && codec->iPayloadType != info.payloadType) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    bool listed = false;
    for (int32_t i = 0; i < info.bitRateCount; ++i) {
        listed = listed || info.bitRates[i] == codec->iRate;
    }
    if (!listed) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    if ((codec->ucFec > 1 && codec->ucFec != kVmeCodecNotSet) ||
        (codec->ucLossPercent > 100 && codec->ucLossPercent != kVmeCodecNotSet)) {
        return VME_CODEC_MGR_ERR_INVALID;
    }
    return codec->iSampleFreq == rate ? 0 : VME_CODEC_MGR_ERR_INVALID;
}

uint32_t VME_Codec_Mgr_GetDefaultParams(VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *options)
{
    VME_CODEC_INFO_STRU info{};
    // FindInfo also refuses a null codec, so FillParams can write to it. The name and rate in the
    // record choose the description and are then overwritten from it.
    const uint32_t found = VME_Codec_Mgr_FindInfo(codec, &info);
    if (found != 0) {
        return found;
    }
    FillParams(info, codec, options);
    return 0;
}

uint32_t VME_Codec_Mgr_GetCodecInfo(const VME_CODEC_PARAMS_STRU *codec, const VME_ENC_MODE_STRU *options,
                                    VME_CODEC_INFO_STRU *info)
{
    if (codec == nullptr || info == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    VME_CODEC_INFO_STRU out{};
    const uint32_t found = VME_Codec_Mgr_FindInfo(codec, &out);
    if (found != 0) {
        return found;
    }
    out.complexity = static_cast<uint32_t>(codec->iComplexity);
    out.encBitRate = codec->iRate;
    out.fec = codec->ucFec;
    out.lossPercent = codec->ucLossPercent;
    // Here the bit rate decides the frame length: the first listed rate goes with the first
    // length, any other rate with the second.
    if (SameName(out.name, "iLBC") && out.frameLengthCount >= 2) {
        out.encFrameLength = static_cast<uint32_t>(codec->iRate == out.bitRates[0] ? out.frameLengths[0]
                                                                                   : out.frameLengths[1]);
    }
    if (options != nullptr) {
        out.dtx = static_cast<uint8_t>(options->iOption[0]);
        out.secondSwitch = static_cast<uint8_t>(options->iOption[1]);
    }
    *info = out;
    return 0;
}

// The caller owns the returned holder and gives it back through VME_Codec_Mgr_Free. Failed
// allocation is reported with the same code as an unknown name.
uint32_t VME_Codec_Mgr_GetCodec(const char *name, VME_CODEC_INST_STRU **codec)
{
    if (name == nullptr || codec == nullptr) {
        return VME_CODEC_MGR_ERR_NULL;
    }
    *codec = nullptr;
    for (int32_t i = 0; i < g_registry.count; ++i) {
        const CodecEntry &entry = g_registry.entries[i];
        if (!SameName(name, entry.info.name)) {
            continue;
        }
        auto *holder = new (std::nothrow) VME_CODEC_INST_STRU{entry.instanceSeed, entry.ops};
        if (holder == nullptr) {
            return VME_CODEC_MGR_ERR_NOT_FOUND;
        }
        *codec = holder;
        return 0;
    }
    return VME_CODEC_MGR_ERR_NOT_FOUND;
}

uint32_t VME_Codec_Mgr_Free(VME_CODEC_INST_STRU *codec)
{
    // Frees the holder alone; an encoder or decoder kept in its instance field is not destroyed
    // here. Null is accepted.
    delete codec;
    return 0;
}
