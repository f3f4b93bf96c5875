// Test helper: the parameter sets and slice headers of an Annex B stream as
// libavcodec reads them (ffmpeg's trace_headers bitstream filter), grouped by
// NAL unit: each unit's title and its syntax elements in order.
#ifndef DODADA_TESTS_H264_FFMPEG_TRACE_HEADERS_H
#define DODADA_TESTS_H264_FFMPEG_TRACE_HEADERS_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"

namespace h264_test {

struct TracedUnit {
    std::string title;  // "Sequence Parameter Set", "Slice Header", ...
    std::vector<std::pair<std::string, long long>> elements;

    // The first value of a syntax element; -999 when absent.
    long long Get(const std::string &name) const
    {
        for (const auto &e : elements) {
            if (e.first == name) {
                return e.second;
            }
        }
        return -999;
    }
    bool Has(const std::string &name) const { return Get(name) != -999; }
    // Every value of elements whose name starts with the prefix, in order.
    std::vector<long long> All(const std::string &prefix) const
    {
        std::vector<long long> out;
        for (const auto &e : elements) {
            if (e.first.rfind(prefix, 0) == 0) {
                out.push_back(e.second);
            }
        }
        return out;
    }
};

inline std::vector<TracedUnit> TraceHeaders(const std::vector<uint8_t> &stream)
{
    dodada_test::TempDir dir("h264trace");
    const std::string path = dir.Join("stream.264");
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return {};
        }
        std::fwrite(stream.data(), 1, stream.size(), f);
        std::fclose(f);
    }
    const std::string command = "ffmpeg -hide_banner -nostdin -f h264 -i '" + path +
                                "' -c:v copy -copyinkf -bsf:v trace_headers -f null - 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::vector<TracedUnit> units;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        const size_t tag = text.find("[trace_headers @");
        if (tag == std::string::npos) {
            continue;
        }
        const size_t close = text.find("] ", tag);
        if (close == std::string::npos) {
            continue;
        }
        std::string body = text.substr(close + 2);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
            body.pop_back();
        }
        const size_t equals = body.rfind(" = ");
        if (equals == std::string::npos) {
            if (body != "Packet" && body != "Extradata") {
                units.push_back({body, {}});
            }
            continue;
        }
        // "<bit position> <name> <bits> = <value>"
        char name[256] = {};
        long position = 0;
        if (std::sscanf(body.c_str(), "%ld %255s", &position, name) != 2 || units.empty()) {
            continue;
        }
        units.back().elements.emplace_back(name, std::stoll(body.substr(equals + 3)));
    }
    pclose(pipe);
    return units;
}

}  // namespace h264_test

#endif
