// An own-encoder H.264 stream with long-term references: one IDR, then P
// frames; frames 10 and 25 are marked long-term, frames 20 and 25 predict
// from frame 10's picture and frame 28 from frame 25's.
#ifndef DODADA_TESTS_VIDEO_ENGINE_LTR_CLIP_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_LTR_CLIP_FIXTURE_H

#include <map>
#include <vector>

#include "h264_encode.h"

namespace vme_test {

inline h264_tool::EncodeResult EncodeLtrMarkedClip(const std::vector<uint8_t> &clip, int width, int height)
{
    h264_tool::EncodeOptions o;
    o.width = width;
    o.height = height;
    o.longTermRefs = 2;
    o.longTermInterval = 10;
    o.ctrl = h264_tool::DefaultCtrl(width, height, 66, 30);
    o.ctrl.iKeyInterval = 0;
    std::map<int, int> reported;
    o.beforeFrame = [&reported](int frame, IVL264E_INARGS *in) {
        in->bCurFrmMarkLTR = (frame == 10 || frame == 25) ? 1U : 0U;
        if (frame == 20 || frame == 25 || frame == 28) {
            const int wanted = frame == 28 ? 25 : 10;
            in->bRefBaseLTRF = 1;
            in->iLTRFIdxArray[0] = reported.count(wanted) != 0 ? reported[wanted] : -1;
        }
    };
    o.afterFrame = [&reported](int frame, IVL264E_HANDLE, const IVL264E_OUTARGS &out) {
        if (out.bIsMarkLTR != 0) {
            reported[frame] = out.iLongTermIdx;
        }
    };
    return h264_tool::EncodeClip(clip, o);
}

}  // namespace vme_test

#endif
