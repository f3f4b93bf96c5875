// Media control: the constant table of supported resolutions and the
// stream-type lookups on it.
#include "media_ctrl/config/media_ctrl_config.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "support/rtc_log.h"

namespace {

// Searched in this order.
constexpr MediaSupportResInfo kSupportRes[MEDIA_CTRL_SUPPORT_RES_COUNT] = {
    {1920, 1080, MEDIA_CTRL_RATIO_16_9, 4}, {1280, 720, MEDIA_CTRL_RATIO_16_9, 3},
    {1120, 630, MEDIA_CTRL_RATIO_16_9, 3},  {960, 540, MEDIA_CTRL_RATIO_16_9, 3},
    {800, 450, MEDIA_CTRL_RATIO_16_9, 3},   {640, 360, MEDIA_CTRL_RATIO_16_9, 2},
    {480, 270, MEDIA_CTRL_RATIO_16_9, 2},   {320, 180, MEDIA_CTRL_RATIO_16_9, 1},
    {160, 90, MEDIA_CTRL_RATIO_16_9, 0},    {960, 720, MEDIA_CTRL_RATIO_4_3, 3},
    {640, 480, MEDIA_CTRL_RATIO_4_3, 3},    {480, 360, MEDIA_CTRL_RATIO_4_3, 2},
    {400, 300, MEDIA_CTRL_RATIO_4_3, 2},    {320, 240, MEDIA_CTRL_RATIO_4_3, 2},
    {240, 180, MEDIA_CTRL_RATIO_4_3, 1},    {160, 120, MEDIA_CTRL_RATIO_4_3, 1},
    {120, 90, MEDIA_CTRL_RATIO_4_3, 0},     {480, 480, MEDIA_CTRL_RATIO_1_1, 3},
    {360, 360, MEDIA_CTRL_RATIO_1_1, 2},    {240, 240, MEDIA_CTRL_RATIO_1_1, 2},
    {180, 180, MEDIA_CTRL_RATIO_1_1, 1},    {120, 120, MEDIA_CTRL_RATIO_1_1, 0},
};

// Both sides must match exactly: nothing is rounded and the sides are not swapped, so 1280x720
// finds a row but 720x1280 gives null. The pointer goes into the constant table, so it stays valid
// and must not be freed.
const MediaSupportResInfo *FindRow(uint32_t width, uint32_t height)
{
    for (const MediaSupportResInfo &row : kSupportRes) {
        if (row.width == width && row.height == height) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Returns 1 when the size is listed and 0 when it is not. On 0 the caller's record is left as it
// was, so it must not be read as a result.
uint32_t MediaCtrlGetSupportResInfo(uint32_t width, uint32_t height, MediaSupportResInfo *out)
{
    const MediaSupportResInfo *row = FindRow(width, height);
    if (row == nullptr) {
        return 0;
    }
    // A null out turns the call into a plain test of whether the size is supported.
    if (out != nullptr) {
        *out = *row;
    }
    RTC_LOG_DBG("MediaCtrlGetSupportResInfo [%u]-[%u] ratioType[%u]", width, height, row->ratioType);
    return 1;
}

// The type follows from the size alone: 1280x720 and 640x480 both give 3, while 160x90 gives 0.
// Since 0 is a real type, callers have to compare with MEDIA_CTRL_STREAM_NONE to detect an
// unlisted size.
uint32_t MediaCtrlGetStreamType(uint32_t width, uint32_t height)
{
    const MediaSupportResInfo *row = FindRow(width, height);
    if (row == nullptr) {
        RTC_LOG_ERR("RtcServiceGetStreamTypeValue err, width[%d] height[%d]", static_cast<int>(width),
                    static_cast<int>(height));
        return MEDIA_CTRL_STREAM_NONE;
    }
    return row->streamType;
}

void MediaCtrlResolutionToStreamType(MediaVideoEncConfig *config)
{
    if (config == nullptr) {
        return;
    }
    // The count comes from the caller, so it is capped to keep the loop inside params.
    const uint32_t count = config->count < MEDIA_CTRL_ENC_STREAMS ? config->count : MEDIA_CTRL_ENC_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        MediaVideoEncParam &entry = config->params[i];
        const MediaSupportResInfo *row = FindRow(entry.width, entry.height);
        // An entry with an unlisted size keeps the stream type it came with, and the loop goes on
        // to the next entry.
        if (row != nullptr) {
            entry.streamType = row->streamType;
            RTC_LOG_DBG("MediaCtrlResolutionToStreamType streamType[%u]", entry.streamType);
        }
    }
}

}  // extern "C"
