// Test helper: a scaling list file in the encoder's text format, so that
// streams carry custom matrices in their sequence parameter sets.
#ifndef DODADA_TESTS_H265_SCALING_LIST_FILE_H
#define DODADA_TESTS_H265_SCALING_LIST_FILE_H

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec_fixture.h"

namespace h265_test {

// Every matrix (intra and inter, luma and both chroma components, 4x4 to
// 32x32) of pseudo-random factors 8..60, with DC values for 16x16 and
// 32x32.
inline bool WriteScalingListFile(const std::string &path)
{
    std::mt19937 random(5);
    std::ostringstream text;
    const std::pair<const char *, int> sizes[] = {{"4X4", 16}, {"8X8", 64}, {"16X16", 64}, {"32X32", 64}};
    for (const auto &[size, count] : sizes) {
        for (const char *mode : {"INTRA", "INTER"}) {
            for (const char *component : {"LUMA", "CHROMAU", "CHROMAV"}) {
                const std::string name = std::string(mode) + size + "_" + component;
                text << name << " =\n";
                for (int i = 0; i < count; ++i) {
                    text << 8 + random() % 53 << (i % 8 == 7 ? ",\n" : ",");
                }
                if (count == 64 && std::string(size) != "8X8") {
                    text << name << "_DC =\n" << 8 + random() % 53 << "\n";
                }
            }
        }
    }
    const std::string bytes = text.str();
    return dodada_fixture::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace h265_test

#endif
