// The parameters JSON and its voice-quality switches.
#include "service/rtc_service_params.h"

#include <strings.h>

#include <cstring>
#include <iterator>

#include "service/rtc_config.h"
#include "service/rtc_service_ops.h"
#include "support/rtc_log.h"

namespace {

constexpr int32_t kBoolInvalid = 0xFFFF;

const RtcVqeKeyEntry g_audioUpVqeMap[] = {
    {"experimental.audio.publish.vqe.enable", 0, &RtcConfgAudioUpVqeEnableProc},
    {"experimental.audio.publish.vqe.aec", 1, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.anr", 2, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.tnr", 3, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.aivad", 4, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.agc", 5, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.avc", 6, &RtcConfgSetAudioUpVqeParamProc},
    {"experimental.audio.publish.vqe.dereverb", 7, &RtcConfgSetAudioUpVqeParamProc},
};

const RtcVqeKeyEntry g_audioDownVqeMap[] = {
    {"experimental.audio.subscribe.vqe.enable", 0, &RtcConfgAudioDownVqeEnableProc},
    {"experimental.audio.subscribe.vqe.anr", 1, &RtcConfgSetAudioDownVqeParamProc},
    {"experimental.audio.subscribe.vqe.agc", 2, &RtcConfgSetAudioDownVqeParamProc},
};

// A switch table with the name its failures are logged under.
struct RtcVqeMap {
    const char *name;
    const RtcVqeKeyEntry *entries;
    size_t count;
};

const RtcVqeMap g_audioVqeMaps[] = {
    {"g_audioUpVqeMap", g_audioUpVqeMap, std::size(g_audioUpVqeMap)},
    {"g_audioDownVqeMap", g_audioDownVqeMap, std::size(g_audioDownVqeMap)},
};

// The boolean member named key: 0 or 1, or kBoolInvalid when it is missing
// or not a boolean.
int32_t ReadBool(const RtcJson *root, const char *key)
{
    return RtcJsonGetBoolValue(root, key);
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetParameters(const char *text)
{
    const uint32_t ret = RtcAdapterParseParameters(text);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterParseParameters fail, Ret:%d", static_cast<int>(ret));
    }
    return ret;
}

uint32_t RtcAdapterParseParameters(const char *text)
{
    if (text == nullptr) {
        RTC_LOG_ERR("body is null");
        return 0;
    }
    RtcJson *root = RtcJsonParse(text);
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        return 0;
    }
    const uint32_t ret = RtcServiceHandleConfigParameters(root);
    RtcJsonFree(root);
    return ret;
}

uint32_t RtcServiceHandleConfigParameters(const RtcJson *root)
{
    char keys[RTC_PARAMS_MAX_KEYS][RTC_JSON_KEY_SLOT_LEN] = {};
    const uint32_t count = RtcJsonGetKeyList(root, keys, RTC_PARAMS_MAX_KEYS);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char *key = keys[i];
        if (std::strstr(key, "experimental") != nullptr) {
            sum += RtcConfgExperimentalProc(root, key);
        } else if (strcasecmp(key, "video.decode.max_frame") == 0) {
            const int32_t maxFrame = RtcJsonGetNumberValue(root, key);
            sum += RTC_OPS(MediaCtrlSetMaxDecodeFrame)(maxFrame);
            if (sum != 0) {
                RTC_LOG_ERR("RtcServiceSetWatchMaxFrame fail, Ret:%d", static_cast<int>(sum));
            }
        } else if (strcasecmp(key, "video.transport") == 0) {
            // The client's choice of video transport: "vrtp" (the RTP
            // stack, the default) or "netate" (the network adaptation),
            // applied at the next room's NOTIFY_CONFIG.
            const uint32_t ret = RTC_OPS(RtcAdapterSetVideoTransport)(RtcJsonGetStringValue(root, key));
            if (ret != 0) {
                RTC_LOG_ERR("RtcAdapterSetVideoTransport fail, Ret:%d", static_cast<int>(ret));
            }
            sum += ret;
        } else if (strcasecmp(key, "proxy.type") == 0) {
            const int32_t proxyType = RtcJsonGetNumberValue(root, key);
            RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
            if (cfg == nullptr) {
                RTC_LOG_ERR("g_rtcServiceGlobalCfg null");
                continue;
            }
            cfg->proxyType = static_cast<uint32_t>(proxyType);
            RTC_LOG_DBG("enable proxy type: %d", proxyType);
            RTC_OPS(RTC_HTTPTRANS_SetGlobalProxyInfo)(&cfg->proxyType);
        }
    }
    return sum;
}

uint32_t RtcConfgExperimentalProc(const RtcJson *root, const char *key)
{
    // Publish switches are looked up first; the first entry whose key
    // matches runs and its result is the key's.
    for (const RtcVqeMap &map : g_audioVqeMaps) {
        for (size_t i = 0; i < map.count; ++i) {
            const RtcVqeKeyEntry &entry = map.entries[i];
            if (strcasecmp(key, entry.key) == 0) {
                const uint32_t ret = entry.proc(root, entry.paramIndex, entry.key);
                if (ret != 0) {
                    RTC_LOG_ERR("%s[%d] %s func fail, Ret = %d", map.name, static_cast<int>(i), entry.key,
                                static_cast<int>(ret));
                }
                return ret;
            }
        }
    }
    return 0;
}

uint32_t RtcConfgAudioUpVqeEnableProc(const RtcJson *root, uint32_t paramIndex, const char *key)
{
    const int32_t enable = ReadBool(root, key);
    if (enable == kBoolInvalid) {
        RTC_LOG_ERR("RtcJsonGetBoolValue fail, keyName:%s, audioUpVqeEnable:%d, paramIndex:%u", key, enable,
                    paramIndex);
        return RTC_PARAMS_BAD_BOOL;
    }
    RTC_LOG_INF("keyName:%s, audioUpVqeEnable:%d, paramIndex:%u", key, enable, paramIndex);
    const uint32_t ret = RTC_OPS(MediaCtrlAudioUpVqeEnable)(enable);
    if (ret != 0) {
        RTC_LOG_ERR("SetAudioUpVqeFlag fail, keyName:%s, Ret:%d", key, static_cast<int>(ret));
    }
    return ret;
}

uint32_t RtcConfgSetAudioUpVqeParamProc(const RtcJson *root, uint32_t paramIndex, const char *key)
{
    const int32_t value = RtcJsonGetNumberValue(root, key);
    RTC_LOG_INF("keyName:%s, upVqeParam:%d, paramIndex:%u", key, value, paramIndex);
    const uint32_t ret = RTC_OPS(MediaCtrlSetAudioUpVqeParam)(paramIndex, value);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetAudioUpVqeParam fail, keyName:%s, Ret:%d", key, static_cast<int>(ret));
    }
    return ret;
}

uint32_t RtcConfgAudioDownVqeEnableProc(const RtcJson *root, uint32_t paramIndex, const char *key)
{
    const int32_t enable = ReadBool(root, key);
    if (enable == kBoolInvalid) {
        RTC_LOG_ERR("RtcJsonGetBoolValue fail, keyName:%s, audioDownVqeEnable:%d, paramIndex:%u", key, enable,
                    paramIndex);
        return RTC_PARAMS_BAD_BOOL;
    }
    RTC_LOG_INF("keyName:%s, audioDownVqeEnable:%d, paramIndex:%u", key, enable, paramIndex);
    const uint32_t ret = RTC_OPS(MediaCtrlAudioDownVqeEnable)(enable);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlAudioDownVqeEnable fail, keyName:%s, Ret:%d", key, static_cast<int>(ret));
    }
    return ret;
}

uint32_t RtcConfgSetAudioDownVqeParamProc(const RtcJson *root, uint32_t paramIndex, const char *key)
{
    const int32_t value = RtcJsonGetNumberValue(root, key);
    RTC_LOG_INF("keyName:%s, downVqeParam:%d, paramIndex:%u", key, value, paramIndex);
    const uint32_t ret = RTC_OPS(MediaCtrlSetAudioDownVqeParam)(paramIndex, value);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetAudioDownVqeParam fail, keyName:%s, Ret:%d", key, static_cast<int>(ret));
    }
    return ret;
}

}  // extern "C"
