// libx264 as an in-process reference encoder: I420 frames in, Annex B out,
// one thread, preset veryfast with tune zerolatency, no B frames, average
// bit rate; assembly false sets the processor flags to 0.
#ifndef DODADA_BENCH_H264_X264_REFERENCE_H
#define DODADA_BENCH_H264_X264_REFERENCE_H

#include <cstdint>
#include <vector>

namespace dodada_bench {

std::vector<uint8_t> EncodeX264(const uint8_t *i420, int width, int height, int kbps, int frames, float fps,
                                const char *profile, bool assembly);

}  // namespace dodada_bench

#endif
