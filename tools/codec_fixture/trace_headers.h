// Header fields of every unit of an H.264/H.265 stream as ffmpeg's
// trace_headers bitstream filter reads them, run as a child process so no
// test links libavcodec. One map of name -> value per NAL unit, in stream
// order from its header's forbidden_zero_bit on (parameter sets given as
// extradata appear once more in front).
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

}  // namespace dodada_fixture

#endif
