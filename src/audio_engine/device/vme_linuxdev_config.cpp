// The Linux device setting: defaults, environment and direct setting.
#include "audio_engine/device/vme_linuxdev_config.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

namespace {

constexpr int32_t kMaxBuffer = 8192;
constexpr int32_t kMaxLatencyMs = 1000;
constexpr int32_t kMaxEchoDelayMs = 1000;
constexpr int32_t kDefaultEchoLevelPct = 50;

// Guards g_haveDirect and g_direct together, so a reader never gets a half-copied setting or a
// flag that does not match it.
std::mutex g_lock;
bool g_haveDirect = false;
VME_LINUXDEV_CONFIG_STRU g_direct {};

// Accepts a whole decimal number from 0 to 1000000 and leaves *out untouched on failure. Tighter
// limits per field are left to VME_LinuxDev_CheckConfig.
bool ParseInt(const char *text, int32_t *out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // A character left after the digits rejects the text, so "48000" passes and "48000Hz" does
    // not. strtol clamps an overflowing number to the limits of long, which the range test also
    // rejects, and the upper bound keeps the cast to int32_t lossless.
    if (*end != '\0' || value < 0 || value > 1000000) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// Reads one integer variable into *field; false when set but invalid.
bool EnvInt(const char *name, int32_t *field)
{
    const char *text = getenv(name);
    // An unset variable counts as success and keeps the default in the field, while one set to an
    // empty string fails in ParseInt.
    if (text == nullptr) {
        return true;
    }
    int32_t value = 0;
    if (!ParseInt(text, &value)) {
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "device setting %s is not a number, ignored", name);
        return false;
    }
    *field = value;
    return true;
}

bool EnvText(const char *name, char *field, size_t size)
{
    const char *text = getenv(name);
    if (text == nullptr) {
        return true;
    }
    // The terminator needs a byte too, so a 260-byte path field takes at most 259 characters. A
    // longer text is dropped whole instead of cut, as a shortened path would name another file.
    if (VME_OS_StrLen(text) >= size) {
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "device setting %s is too long, ignored", name);
        return false;
    }
    return VME_OS_StrCpy(field, size, text) == 0;
}

}  // namespace

void VME_LinuxDev_DefaultConfig(VME_LINUXDEV_CONFIG_STRU *config)
{
    if (config == nullptr) {
        return;
    }
    (void)VME_mmset(config, sizeof(*config), 0, sizeof(*config));
    // The zero fill before this already gives empty file names, buffer size 0 (the backend's
    // default) and echo delay 0 (no echo path), so only the nonzero defaults follow.
    config->iBackend = VME_LINUXDEV_WAV;
    (void)VME_OS_StrCpy(config->szAlsaDevice, sizeof(config->szAlsaDevice), "default");
    config->iRate = 44100;
    config->iRealTime = 1;
    config->iDelayEstimateMs = 80;
    config->iCaptureLatencyMs = 10;
    config->iRenderLatencyMs = 20;
    config->iEchoLevelPct = kDefaultEchoLevelPct;
}

uint32_t VME_LinuxDev_CheckConfig(const VME_LINUXDEV_CONFIG_STRU *config)
{
    if (config == nullptr || config->iBackend < VME_LINUXDEV_WAV || config->iBackend > VME_LINUXDEV_AUTO) {
        return 1;
    }
    bool rateOk = config->iRate == 44100 || config->iRate == 48000;
    bool bufferOk = config->iBufferSamples >= 0 && config->iBufferSamples <= kMaxBuffer;
    // Just these three estimates are valid; a value between them, such as 50, fails the whole
    // setting.
    bool delayOk = config->iDelayEstimateMs == 37 || config->iDelayEstimateMs == 67 || config->iDelayEstimateMs == 80;
    bool latencyOk = config->iCaptureLatencyMs >= 0 && config->iCaptureLatencyMs <= kMaxLatencyMs &&
                     config->iRenderLatencyMs >= 0 && config->iRenderLatencyMs <= kMaxLatencyMs;
    bool echoOk = config->iEchoDelayMs >= 0 && config->iEchoDelayMs <= kMaxEchoDelayMs &&
                  config->iEchoLevelPct >= 0 && config->iEchoLevelPct <= 100;
    // A directly installed struct may hold text that fills its array, so each one must contain a
    // terminator before it can be read as a C string.
    bool textOk = memchr(config->szInput, '\0', sizeof(config->szInput)) != nullptr &&
                  memchr(config->szOutput, '\0', sizeof(config->szOutput)) != nullptr &&
                  memchr(config->szAlsaDevice, '\0', sizeof(config->szAlsaDevice)) != nullptr &&
                  memchr(config->szTimes, '\0', sizeof(config->szTimes)) != nullptr &&
                  memchr(config->szInputCue, '\0', sizeof(config->szInputCue)) != nullptr;
    return rateOk && bufferOk && delayOk && latencyOk && echoOk && textOk ? 0U : 1U;
}

uint32_t VME_LinuxDev_ConfigFromEnv(VME_LINUXDEV_CONFIG_STRU *config)
{
    if (config == nullptr) {
        return 1;
    }
    VME_LinuxDev_DefaultConfig(config);
    bool ok = true;
    const char *backend = getenv("DODADA_AUDIO_DEVICE");
    // Replaces the WAV default of in-process settings, so an absent variable means auto. An
    // unknown name falls back to WAV below; the match is case-sensitive, so "ALSA" counts as
    // unknown.
    config->iBackend = VME_LINUXDEV_AUTO;
    if (backend != nullptr) {
        static const struct {
            const char *name;
            int32_t backend;
        } kBackends[] = {{"wav", VME_LINUXDEV_WAV},     {"alsa", VME_LINUXDEV_ALSA}, {"none", VME_LINUXDEV_NONE},
                         {"pulse", VME_LINUXDEV_PULSE}, {"auto", VME_LINUXDEV_AUTO}};
        bool known = false;
        for (const auto &b : kBackends) {
            if (strcmp(backend, b.name) == 0) {
                config->iBackend = b.backend;
                known = true;
            }
        }
        if (!known) {
            config->iBackend = VME_LINUXDEV_WAV;
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "device setting DODADA_AUDIO_DEVICE unknown, wav used");
            ok = false;
        }
    }
    // The call stands left of "&& ok" so that it still runs after an earlier failure; the other
    // way round, one bad variable would skip the rest.
    ok = EnvText("DODADA_AUDIO_IN", config->szInput, sizeof(config->szInput)) && ok;
    ok = EnvText("DODADA_AUDIO_IN_CUE", config->szInputCue, sizeof(config->szInputCue)) && ok;
    ok = EnvText("DODADA_AUDIO_OUT", config->szOutput, sizeof(config->szOutput)) && ok;
    ok = EnvText("DODADA_AUDIO_ALSA", config->szAlsaDevice, sizeof(config->szAlsaDevice)) && ok;
    ok = EnvText("DODADA_AUDIO_TIMES", config->szTimes, sizeof(config->szTimes)) && ok;
    const char *pace = getenv("DODADA_AUDIO_PACE");
    if (pace != nullptr) {
        // Any text other than "fast" means real time and is not reported as an error.
        config->iRealTime = strcmp(pace, "fast") == 0 ? 0 : 1;
    }
    // The numbers go into a copy so that they are taken or dropped as a group. With rate 48000 and
    // delay 50, the range check fails and the rate stays 44100 as well. With delay "abc", EnvInt
    // keeps 80, the check passes and 48000 is used, yet the result is still 1.
    VME_LINUXDEV_CONFIG_STRU numbers = *config;
    ok = EnvInt("DODADA_AUDIO_RATE", &numbers.iRate) && ok;
    ok = EnvInt("DODADA_AUDIO_BUFFER", &numbers.iBufferSamples) && ok;
    ok = EnvInt("DODADA_AUDIO_DELAY_MS", &numbers.iDelayEstimateMs) && ok;
    ok = EnvInt("DODADA_AUDIO_CAPTURE_MS", &numbers.iCaptureLatencyMs) && ok;
    ok = EnvInt("DODADA_AUDIO_RENDER_MS", &numbers.iRenderLatencyMs) && ok;
    ok = EnvInt("DODADA_AUDIO_ECHO_MS", &numbers.iEchoDelayMs) && ok;
    ok = EnvInt("DODADA_AUDIO_ECHO_LEVEL", &numbers.iEchoLevelPct) && ok;
    if (VME_LinuxDev_CheckConfig(&numbers) == 0) {
        *config = numbers;
    } else {
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "device setting out of range, defaults kept");
        ok = false;
    }
    return ok ? 0U : 1U;
}

uint32_t VME_LinuxDev_SetConfig(const VME_LINUXDEV_CONFIG_STRU *config)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (config == nullptr) {
        g_haveDirect = false;
        return 0;
    }
    // A rejected setting leaves the one installed before in force.
    if (VME_LinuxDev_CheckConfig(config) != 0) {
        return 1;
    }
    g_direct = *config;
    g_haveDirect = true;
    return 0;
}

void VME_LinuxDev_GetConfig(VME_LINUXDEV_CONFIG_STRU *config)
{
    if (config == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Without a direct setting the environment is parsed again on each call, outside the lock,
        // and invalid values are logged each time. The dropped result does no harm to the caller,
        // as *config is filled with usable values either way.
        if (g_haveDirect) {
            *config = g_direct;
            return;
        }
    }
    (void)VME_LinuxDev_ConfigFromEnv(config);
}
