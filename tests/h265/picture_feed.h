// Test helper: feeds an H.265 stream to a decoder host and collects the
// pictures that leave, with their tags (time stamps) and POCs.
#ifndef DODADA_TESTS_H265_PICTURE_FEED_H
#define DODADA_TESTS_H265_PICTURE_FEED_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decoder_host.h"

namespace h265_test {

struct OutPicture {
    uint64_t tag;
    int32_t poc;
    uint32_t error;  // bDecodeError
    bool operator==(const OutPicture &o) const { return tag == o.tag && poc == o.poc; }
};

inline OutPicture Taken(const IVL265D_OUTARGS &out)
{
    return {out.uiTimeStamp, out.iPoc, out.bDecodeError};
}

// Chunks through IVL265D_DecodeFrame (chunk k tagged k), then the drain.
// Stops at the first error, which it returns (0 when none).
inline uint32_t FeedFrames(DecoderHost &host, const std::vector<std::vector<uint8_t>> &chunks,
                           std::vector<OutPicture> *pictures)
{
    for (size_t k = 0; k < chunks.size(); ++k) {
        size_t pos = 0;
        // A picture that leaves ends the call early; the rest goes again.
        for (int guard = 0; pos < chunks[k].size() && guard < 64; ++guard) {
            const uint32_t result = host.DecodeFrame(chunks[k].data() + pos, chunks[k].size() - pos, 0, k);
            if (result == 1) {
                break;
            }
            if (result != 0) {
                return result;
            }
            pictures->push_back(Taken(host.out));
            pos += static_cast<size_t>(host.out.iBytesUsed);
        }
    }
    for (int guard = 0; guard < 64; ++guard) {
        const uint32_t result = host.DecodeFrame(nullptr, 0, 1);
        if (result != 0) {
            return result;
        }
        if (host.out.eDecodeStatus != 0) {
            break;
        }
        pictures->push_back(Taken(host.out));
    }
    return 0;
}

}  // namespace h265_test

#endif
