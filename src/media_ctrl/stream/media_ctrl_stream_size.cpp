// Media control: the sizes of up and down streams: the default resolution
// table, the resolution level, the real size of an up stream and the
// published stream chosen for a watch.
#include <cstring>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "support/rtc_log.h"

namespace {

// Chooses picture sizes for streams in both directions. DefaultRes gives the table size to start
// from. For an up stream, MediaCtrlGetUpRealResolution checks the stored size against the encoder
// rows in g_mediaCfg.encTable and looks for a configured one when the width fits none. For a
// watch, MediaCtrlGetRealVideoDimension picks one published entry by width, or hands over to
// MediaCtrlGetRealVideoDimensionEx to pick by stream type. Nothing is stored here: results go only
// to the caller's output.
struct Size {
    uint16_t width;
    uint16_t height;
};

// By aspect-ratio class and stream type.
constexpr Size kDefaultRes[3][MEDIA_CTRL_STREAM_TYPES] = {
    {{160, 90}, {320, 180}, {640, 360}, {1280, 720}, {1920, 1080}},
    {{120, 90}, {240, 180}, {480, 360}, {960, 720}, {0, 0}},
    {{90, 90}, {180, 180}, {360, 360}, {720, 720}, {0, 0}},
};
constexpr Size kFallbackRes = {640, 360};

Size DefaultRes(uint32_t streamType, uint32_t ratioType)
{
    if (ratioType > 2 || streamType > 4) {
        return kFallbackRes;
    }
    return kDefaultRes[ratioType][streamType];
}

// Only the four exact heights map to 0-3; 1080 gives 4, and so does an odd height such as 480.
uint32_t TypeOfHeight(uint16_t height)
{
    switch (height) {
        case 720: return 3;
        case 360: return 2;
        case 180: return 1;
        case 90: return 0;
        default: return 4;
    }
}

bool Configured(uint32_t type)
{
    return type < MEDIA_CTRL_ENC_STREAMS && g_mediaCfg.encTable.rows[type].valid != 0;
}

// The nearest configured type: downwards from the one below, then upwards.
uint32_t NearestConfigured(uint32_t type)
{
    // The counter is signed, since an unsigned one would never drop below zero and end the loop.
    // With rows 0 and 3 valid, type 2 yields 0: a lower row beats a nearer higher one.
    for (int32_t t = static_cast<int32_t>(type) - 1; t >= 0; --t) {
        if (Configured(static_cast<uint32_t>(t))) {
            return static_cast<uint32_t>(t);
        }
    }
    for (uint32_t t = type + 1; t < MEDIA_CTRL_ENC_STREAMS; ++t) {
        if (Configured(t)) {
            return t;
        }
    }
    // No other row is valid, so the type comes back unchanged and the caller must check its range
    // again before indexing the rows.
    return type;
}

uint32_t CapsCount(const MediaCtrlUpStreamCaps &caps)
{
    return caps.count < MEDIA_CTRL_UP_STREAMS ? caps.count : MEDIA_CTRL_UP_STREAMS;
}

void Take(MediaCtrlVideoDimension *dimension, const MediaCtrlUpStreamCap &cap)
{
    dimension->width = cap.width;
    dimension->height = cap.height;
    dimension->cap = cap;
}

}  // namespace

extern "C" {

uint16_t MediaCtrlGetDefaultResWidth(uint32_t streamType, uint32_t ratioType)
{
    return DefaultRes(streamType, ratioType).width;
}

uint16_t MediaCtrlGetDefaultResHeight(uint32_t streamType, uint32_t ratioType)
{
    return DefaultRes(streamType, ratioType).height;
}

// Upper bounds are inclusive: 90 gives 0, 91 gives 1, 720 gives 3 and 721 gives 4.
uint32_t MediaCtrlGetResolutionLevel(uint16_t size)
{
    if (size > 720) {
        return 4;
    }
    if (size > 360) {
        return 3;
    }
    if (size > 180) {
        return 2;
    }
    return size > 90 ? 1U : 0U;
}

void MediaCtrlGetUpRealResolution(const MediaCtrlUpStream *upStreams, uint32_t index, uint16_t *width,
                                  uint16_t *height)
{
    if (upStreams == nullptr || width == nullptr || height == nullptr || index >= MEDIA_CTRL_UP_STREAMS) {
        return;
    }
    // The stored size goes out first, so each early return below leaves it as the answer.
    const MediaCtrlUpStream &entry = upStreams[index];
    *width = entry.width;
    *height = entry.height;
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    for (uint32_t type = 0; type < MEDIA_CTRL_ENC_STREAMS; ++type) {
        if (t.rows[type].valid != 0 && t.rows[type].width == entry.width) {
            return;
        }
    }
    uint32_t type = TypeOfHeight(entry.height);
    if (!Configured(type)) {
        RTC_LOG_WARN("streamType[%u] is not set", type);
        type = NearestConfigured(type);
        RTC_LOG_WARN("streamType[%u] change", type);
    }
    // The default size stands only if the row has a zero width or height, or the type lies past
    // the rows.
    Size candidate = DefaultRes(type, t.ratioType);
    if (type < MEDIA_CTRL_ENC_STREAMS && t.rows[type].width != 0 && t.rows[type].height != 0) {
        candidate = {t.rows[type].width, t.rows[type].height};
    }
    // Two watched streams must not end up with the same size. If 500x360 would become 640x360
    // while another watched stream already has 640x360, it stays 500x360.
    for (uint32_t i = 0; i < MEDIA_CTRL_UP_STREAMS; ++i) {
        if (i != index && upStreams[i].watched != 0 && upStreams[i].width == candidate.width &&
            upStreams[i].height == candidate.height) {
            RTC_LOG_WARN("donot change");
            return;
        }
    }
    *width = candidate.width;
    *height = candidate.height;
}

void MediaCtrlGetRealVideoDimension(uint32_t streamType, const MediaCtrlUpStreamCaps *caps,
                                    MediaCtrlVideoDimension *dimension)
{
    if (caps == nullptr || dimension == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetRealVideoDimension input param err");
        return;
    }
    const uint32_t count = CapsCount(*caps);
    // The first entry speaks for the list: if it carries a stream type, matching goes by type
    // instead of width.
    if (count > 0 && caps->entries[0].streamType != MEDIA_CTRL_STREAM_NONE) {
        MediaCtrlGetRealVideoDimensionEx(streamType, caps, dimension);
        return;
    }
    // Zeroed so that an empty list falls into ratio class 0.
    MediaSupportResInfo info{};
    if (count > 0) {
        (void)MediaCtrlGetSupportResInfo(caps->entries[0].width, caps->entries[0].height, &info);
    }
    const Size target = DefaultRes(streamType, info.ratioType);
    // Written before the search, so with no entries the caller still gets the default size; cap is
    // then left as it was.
    dimension->width = target.width;
    dimension->height = target.height;
    const MediaCtrlUpStreamCap *narrower = nullptr;
    const MediaCtrlUpStreamCap *wider = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlUpStreamCap &cap = caps->entries[i];
        if (cap.width == target.width) {
            dimension->cap = cap;
            // Clearing both candidates keeps the code after the loop from overwriting the exact
            // match.
            narrower = nullptr;
            wider = nullptr;
            break;
        }
        if (cap.width < target.width && (narrower == nullptr || cap.width > narrower->width)) {
            narrower = &cap;
        }
        if (cap.width > target.width && (wider == nullptr || cap.width < wider->width)) {
            wider = &cap;
        }
    }
    // Narrower wins over wider: for a target of 1280, widths 640 and 1920 give 640.
    if (narrower != nullptr) {
        Take(dimension, *narrower);
    } else if (wider != nullptr) {
        Take(dimension, *wider);
    }
    RTC_LOG_DBG("MediaCtrlGetRealVideoDimension ratioType[%u] width*height:%u*%u", info.ratioType,
                static_cast<uint32_t>(dimension->width), static_cast<uint32_t>(dimension->height));
}

void MediaCtrlGetRealVideoDimensionEx(uint32_t streamType, const MediaCtrlUpStreamCaps *caps,
                                      MediaCtrlVideoDimension *dimension)
{
    if (caps == nullptr || dimension == nullptr) {
        RTC_LOG_ERR("MediaCtrlGetRealVideoDimensionEx input param err");
        return;
    }
    const uint32_t count = CapsCount(*caps);
    const MediaCtrlUpStreamCap *exact = nullptr;
    const MediaCtrlUpStreamCap *lower = nullptr;
    const MediaCtrlUpStreamCap *higher = nullptr;
    uint16_t minMbps = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaCtrlUpStreamCap &cap = caps->entries[i];
        // The first entry seeds the minimum; otherwise the initial 0 would win.
        minMbps = (i == 0 || cap.minMbps < minMbps) ? cap.minMbps : minMbps;
        // The first entry of the asked type is kept and later ones are ignored. Among lower types
        // the widest entry is kept, among higher types the narrowest.
        if (cap.streamType == streamType && exact == nullptr) {
            exact = &cap;
        } else if (cap.streamType < streamType && (lower == nullptr || cap.width > lower->width)) {
            lower = &cap;
        } else if (cap.streamType > streamType && (higher == nullptr || cap.width < higher->width)) {
            higher = &cap;
        }
    }
    const MediaCtrlUpStreamCap *chosen = exact != nullptr ? exact : (lower != nullptr ? lower : higher);
    if (chosen != nullptr) {
        Take(dimension, *chosen);
        // The entry's own minimum gives way to the lowest in the list: with minimums 800, 300 and
        // 200, choosing the first entry still yields 200.
        dimension->cap.minMbps = minMbps;
    }
    RTC_LOG_DBG("MediaCtrlGetRealVideoDimensionEx streamType:%u, width:%u", streamType,
                static_cast<uint32_t>(dimension->width));
}

}  // extern "C"
