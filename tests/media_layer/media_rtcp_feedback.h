// Test helper: the TMMBR and TMMBN entries of one plain compound RTCP
// packet a session sent, read with the media layer's own RTCP split.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_RTCP_FEEDBACK_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_RTCP_FEEDBACK_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/packet/media_video_rtcp_split.h"

namespace media_test {

// One parsed compound: the first report's sender and the (SSRC, kbit/s)
// entries of its TMMBR and TMMBN blocks.
struct Feedback {
    uint32_t sender = 0;
    std::vector<std::pair<uint32_t, uint32_t>> tmmbr;
    std::vector<std::pair<uint32_t, uint32_t>> tmmbn;
};

inline Feedback ParseFeedback(const std::vector<uint8_t> &plain)
{
    Feedback out;
    if (plain.size() < 8) {
        return out;
    }
    out.sender = RtcpRead32(&plain[4]);
    auto split = std::make_unique<rtcpSRData[]>(20);
    auto work = std::make_unique<rtcpBlockData>();
    FbTmmbrInfo info{};
    uint32_t count = 0;
    std::vector<uint8_t> copy = plain;
    if (VME_ParseRtcpToSingleStreamForZD84(copy.data(), static_cast<uint32_t>(copy.size()), split.get(), &count, 20,
                                           &info, work.get()) != 0) {
        return out;
    }
    for (uint32_t i = 0; i < info.rtcpTMMBRNum; ++i) {
        out.tmmbr.push_back({info.astTmmbr[i].uiSsrc, info.astTmmbr[i].uiBitrate});
    }
    for (uint32_t i = 0; i < info.rtcpTMMBNNum; ++i) {
        out.tmmbn.push_back({info.astTmmbn[i].uiSsrc, info.astTmmbn[i].uiBitrate});
    }
    return out;
}

}  // namespace media_test

#endif
