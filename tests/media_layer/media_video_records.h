// Test helper: the video records the media layer's video tests hand to a
// session, filled as a one-layer call needs them: the channel with payload
// type 106 both ways and its SSRC range, one sending layer with its one
// resolution row, and a list of one watched stream.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_VIDEO_RECORDS_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_VIDEO_RECORDS_H

#include <cstdint>
#include <memory>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/common/media_update_records.h"

namespace media_test {

// The video channel: H.264 (type 0) on payload type 106 for sending and
// receiving, sending SSRCs first..last.
inline MediaChanParam VideoChannel(uint32_t first, uint32_t last, uint32_t bandwidth = 800)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    chan.uiBandwidth = bandwidth;
    MediaVideoChanParam &v = chan.chan.stVideoChanParam;
    v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
    v.usEncPtNum = 1;
    v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
    v.usDecPtNum = 1;
    v.stSvcSendSsrcRange = MediaSsrcRange{first, last};
    return chan;
}

// One H.264 sending layer at width x height with its one resolution row.
inline SvcResolutionSet VideoLayer(uint32_t ssrc, uint16_t width, uint16_t height, uint16_t bandwidth,
                                   uint16_t frameRate = 15)
{
    SvcResolutionSet set{};
    set.enProtocolType = 0;
    set.uiSsrc = ssrc;
    set.usWidth = width;
    set.usHeight = height;
    set.usBandwidth = bandwidth;
    set.usFrameRate = frameRate;
    set.uiTableNum = 1;
    set.astTable[0] = SvcResolutionRow{height, width, 7, frameRate, bandwidth, 100};
    return set;
}

// A layer table of the SSRC range first..last holding the one layer.
inline std::unique_ptr<MediaSvcResolutionTable> OneLayerTable(uint32_t first, uint32_t last,
                                                              const SvcResolutionSet &layer)
{
    auto table = std::make_unique<MediaSvcResolutionTable>();
    table->uiSsrcStart = first;
    table->uiSsrcEnd = last;
    table->uiLayerNum = 1;
    table->astLayers[0] = layer;
    return table;
}

// A watched-stream list of one stream: SSRC ssrc at width x height.
inline std::unique_ptr<MediaVideoDownStreamParam> OneWatchedStream(uint32_t ssrc, uint32_t width, uint32_t height)
{
    auto down = std::make_unique<MediaVideoDownStreamParam>();
    down->uiStreamNum = 1;
    down->stDownStream[0].ulLable = ssrc;
    down->stDownStream[0].ulWidth = width;
    down->stDownStream[0].ulHeight = height;
    return down;
}

}  // namespace media_test

#endif
