// Media control: the mappings between the names the server uses and the
// values the media layer uses, and the frame-format and display-mode
// conversions.
#include <strings.h>

#include <iterator>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "support/rtc_log.h"

namespace {

// Translates between server names, API values and media layer values using constant tables and no
// other state. Four name getters share Lookup, each passing its own table, while the format and
// display conversions index arrays directly and fall back to a fixed value for unknown input.
struct NameValue {
    const char *name;
    uint32_t value;
};

constexpr NameValue kDirections[] = {{"sendrecv", 0}, {"sendonly", 1}, {"recvonly", 2}, {"inactive", 3}};
constexpr NameValue kAudioCodecs[] = {{"OPUS", 0}, {"AACLD", 1}};
constexpr NameValue kVideoCodecs[] = {{"H264HP", 0}, {"H264BP", 1}, {"H265", 2}, {"H265-SCC", 3}};
constexpr NameValue kSecCaps[] = {{"sec3.0", 0}, {"sec6.0", 1}};

// N is deduced from the table, so adding a row needs no size change. Callers should set *value
// beforehand, because the result code does not tell a match from a miss.
template <size_t N>
uint32_t Lookup(const NameValue (&table)[N], uint32_t *value, const char *name)
{
    if (value == nullptr || name == nullptr) {
        RTC_LOG_ERR("input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    for (const NameValue &row : table) {
        // Whole names are compared, so "h265" matches H265 and not H265-SCC.
        if (strcasecmp(row.name, name) == 0) {
            *value = row.value;
            break;
        }
    }
    return MEDIA_CTRL_OK;
}

// Media frame formats and the API formats at the same index.
constexpr uint32_t kMediaFormats[] = {100, 102, 201, 206, 207};
// Equal to entry 0 of the table above, which keeps both fallbacks consistent: unknown media
// formats map to 0, and 0 maps back to 100.
constexpr uint32_t kMediaFormatI420 = 100;
// API display modes 0, 1, 2.
constexpr uint32_t kDisplayTypes[] = {1, 2, 0};
constexpr uint32_t kDisplayTypeUnknown = 6;

}  // namespace

extern "C" {

uint32_t MediaCtrlGetRtpDirect(uint32_t *value, const char *name)
{
    return Lookup(kDirections, value, name);
}

uint32_t MediaCtrlGetAudioCodecValue(uint32_t *value, const char *name)
{
    return Lookup(kAudioCodecs, value, name);
}

uint32_t MediaCtrlGetVideoCodecValue(uint32_t *value, const char *name)
{
    return Lookup(kVideoCodecs, value, name);
}

uint32_t MediaCtrlGetSupportSec(uint32_t *value, const char *name)
{
    return Lookup(kSecCaps, value, name);
}

uint32_t MediaCtrlGetRtcVideoFormat(uint32_t mediaFormat)
{
    // The index is the API value: 201 is found at position 2 and gives 2.
    for (uint32_t i = 0; i < std::size(kMediaFormats); ++i) {
        if (kMediaFormats[i] == mediaFormat) {
            return i;
        }
    }
    RTC_LOG_ERR("eFormat(%d) error, return YUV420P", static_cast<int>(mediaFormat));
    return 0;
}

uint32_t MediaCtrlGetMediaFormatType(uint32_t rtcFormat)
{
    // The bound check precedes the access; 4 gives 207, while 5 takes the fallback.
    if (rtcFormat < std::size(kMediaFormats)) {
        return kMediaFormats[rtcFormat];
    }
    RTC_LOG_ERR("rtcFormatType(%d) error, return I420", static_cast<int>(rtcFormat));
    return kMediaFormatI420;
}

uint32_t MediaCtrlConvertDisplayMode(uint32_t displayMode)
{
    // The order is not the identity: 0, 1 and 2 become 1, 2 and 0, and 3 or more gives 6.
    return displayMode < std::size(kDisplayTypes) ? kDisplayTypes[displayMode] : kDisplayTypeUnknown;
}

}  // extern "C"
