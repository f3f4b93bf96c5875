// Header fields of every unit of an H.264/H.265 stream as ffmpeg's
// trace_headers bitstream filter reads them, run as a child process so no
// test links libavcodec. One map of name -> value per NAL unit, in stream
// order (parameter sets given as extradata appear once more in front).
#ifndef DODADA_TOOLS_TRACE_HEADERS_H
#define DODADA_TOOLS_TRACE_HEADERS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "annexb_split.h"

namespace dodada_fixture {

using TracedUnit = std::map<std::string, int64_t>;

// Empty when ffmpeg failed. A name that repeats inside a unit keeps its
// first value.
std::vector<TracedUnit> TraceHeaders(const std::string &streamPath, VideoCodec codec);

// The short-term reference picture set an H.265 slice segment header
// carries itself (short_term_ref_pic_set_sps_flag 0, explicit form) as POC
// deltas: negative ones nearest first, then positive ones nearest first,
// each with used_by_curr_pic. For a set taken from the SPS or
// predicted from another one, valid is false.
struct TracedRps {
    bool valid = false;
    std::vector<int> s0;
    std::vector<int> usedS0;
    std::vector<int> s1;
    std::vector<int> usedS1;
};
TracedRps HevcSliceRps(const TracedUnit &slice);
// A field of the unit, or the fallback when the trace does not have it.
int64_t TracedValue(const TracedUnit &unit, const std::string &name, int64_t fallback);

}  // namespace dodada_fixture

#endif
