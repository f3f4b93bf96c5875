/*
 * Hashes only the visible samples of a picture with libavutil's MD5 and returns lowercase
 * hexadecimal text.
 */
#include "plane_md5.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/md5.h>
}

namespace dodada_fixture {

std::string PlanesMd5(const uint8_t *const planes[3], const int strides[3], int width, int height)
{
    AVMD5 *md5 = av_md5_alloc();
    if (md5 == nullptr) {
        return "";
    }
    av_md5_init(md5);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : (width + 1) / 2;
        const int h = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < h; ++y) {
            // Feeding row by row leaves out the padding beyond w, so the stride does not change
            // the digest. The ptrdiff_t cast keeps the offset from overflowing int.
            av_md5_update(md5, planes[plane] + static_cast<ptrdiff_t>(y) * strides[plane], static_cast<size_t>(w));
        }
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

}  // namespace dodada_fixture
