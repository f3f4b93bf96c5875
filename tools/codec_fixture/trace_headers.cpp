/*
 * Runs ffmpeg as a child to copy a stream through its trace_headers filter, then turns the log
 * lines into one name-to-value map per unit. The log stays beside the stream as its path plus
 * ".trace.txt". HevcSliceRps works on one such map and, like any caller, reads it through
 * TracedValue, so a field the trace lacks becomes a chosen fallback rather than an error.
 */
#include "trace_headers.h"

#include <fstream>
#include <sstream>

#include "child_process.h"

namespace dodada_fixture {

std::vector<TracedUnit> TraceHeaders(const std::string &streamPath, VideoCodec codec)
{
    const std::string logPath = streamPath + ".trace.txt";
    // The info level is needed because the filter prints its fields at that level; a quieter one
    // would leave the log without them.
    const int code = RunBounded({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "info", "-f",
                                 codec == VideoCodec::H264 ? "h264" : "hevc", "-i", streamPath, "-c", "copy",
                                 "-bsf:v", "trace_headers", "-f", "null", "-"},
                                60000, "", logPath);
    if (code != 0) {
        return {};
    }
    std::vector<TracedUnit> units;
    std::ifstream in(logPath);
    std::string line;
    while (std::getline(in, line)) {
        // "[trace_headers @ 0x...] <bit position> <name> <bits> = <value>"
        const size_t tag = line.find("[trace_headers");
        const size_t close = line.find(']', tag == std::string::npos ? 0 : tag);
        const size_t equals = line.rfind(" = ");
        if (tag == std::string::npos || close == std::string::npos || equals == std::string::npos) {
            continue;
        }
        // Only the text between ']' and the last " = " is split, so "] 8 nal_unit_type 00111 = 7"
        // yields position "8" and name "nal_unit_type"; the bits are ignored.
        std::istringstream fields(line.substr(close + 1, equals - close - 1));
        std::string position;
        std::string name;
        if (!(fields >> position >> name)) {
            continue;
        }
        int64_t value = 0;
        try {
            value = std::stoll(line.substr(equals + 3));
        } catch (...) {
            continue;
        }
        // A NAL header starts with forbidden_zero_bit, so nal_ref_idc (H.264)
        // lands in the unit it belongs to.
        if (name == "forbidden_zero_bit" || units.empty() ||
            (name == "nal_unit_type" && units.back().count(name) != 0)) {
            units.emplace_back();
        }
        units.back().emplace(name, value);
    }
    return units;
}

int64_t TracedValue(const TracedUnit &unit, const std::string &name, int64_t fallback)
{
    const auto found = unit.find(name);
    return found == unit.end() ? fallback : found->second;
}

TracedRps HevcSliceRps(const TracedUnit &slice)
{
    TracedRps rps;
    // The two fallbacks differ on purpose: a slice without the SPS flag carries no set and ends up
    // invalid, while a missing prediction flag means the explicit form.
    if (TracedValue(slice, "short_term_ref_pic_set_sps_flag", 1) != 0 ||
        TracedValue(slice, "inter_ref_pic_set_prediction_flag", 0) != 0) {
        return rps;
    }
    const auto side = [&slice](const char *count, const char *delta, const char *used, int sign,
                               std::vector<int> &deltas, std::vector<int> &flags) {
        const int64_t n = TracedValue(slice, count, 0);
        int poc = 0;
        for (int64_t i = 0; i < n; ++i) {
            // Appended, not joined: GCC 12 at -O3 reports "x" + string as an
            // overlapping copy.
            std::string index = "[";
            index += std::to_string(i);
            index += ']';
            // Each delta is coded minus one and relative to the previous entry, so the sum runs
            // on: s0 values 0 and 1 give -1, then -3.
            poc += sign * static_cast<int>(TracedValue(slice, delta + index, 0) + 1);
            deltas.push_back(poc);
            flags.push_back(static_cast<int>(TracedValue(slice, used + index, 0)));
        }
    };
    side("num_negative_pics", "delta_poc_s0_minus1", "used_by_curr_pic_s0_flag", -1, rps.s0, rps.usedS0);
    side("num_positive_pics", "delta_poc_s1_minus1", "used_by_curr_pic_s1_flag", 1, rps.s1, rps.usedS1);
    rps.valid = true;
    return rps;
}

}  // namespace dodada_fixture
