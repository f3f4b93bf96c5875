// Per-picture macroblock type counts of an H.264 stream from the ffmpeg
// program's macroblock-type debug map (run as a child process): the oracle
// for a decoder's macroblock statistics.
#ifndef DODADA_TOOLS_MB_TYPE_COUNTS_H
#define DODADA_TOOLS_MB_TYPE_COUNTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_fixture {

struct MbTypeCounts {
    uint32_t intraNxN = 0;  // Intra 4x4 and 8x8 together (the map does not tell them apart)
    uint32_t intra16x16 = 0;
    uint32_t pcm = 0;
    uint32_t p16x16 = 0;
    uint32_t p16x8 = 0;
    uint32_t p8x16 = 0;
    uint32_t p8x8 = 0;  // P_8x8 and P_8x8ref0
    uint32_t skip = 0;
    uint32_t other = 0;  // any other symbol (B or unknown types)
};

// The counts of each output picture in output order; empty when ffmpeg
// failed. mbs: macroblocks per picture. dir: a writable scratch directory.
std::vector<MbTypeCounts> MbTypesWithFfmpeg(const std::string &dir, const std::vector<uint8_t> &stream, int mbs,
                                            int frames);

}  // namespace dodada_fixture

#endif
