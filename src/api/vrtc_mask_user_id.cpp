#include <cstring>

#include "api/vrtc_engine_impl.h"

// Log lines never show a whole user id: every other character becomes "*"
// (even positions of an even-length id, odd positions of an odd-length
// one); ids shorter than two characters become "*". The result keeps the
// id's length, cut to the buffer.
const char *maskUserId(const char *userId, char *out, uint32_t outLen)
{
    if (out == nullptr || outLen == 0) {
        return "";
    }
    const size_t n = userId != nullptr ? std::strlen(userId) : 0;
    if (n < 2) {
        if (outLen < 2) {
            out[0] = '\0';
            return out;
        }
        out[0] = '*';
        out[1] = '\0';
        return out;
    }
    const size_t keep = n < outLen ? n : outLen - 1;
    const size_t hidden = n % 2 == 0 ? 0 : 1;
    for (size_t i = 0; i < keep; ++i) {
        out[i] = i % 2 == hidden ? '*' : userId[i];
    }
    out[keep] = '\0';
    return out;
}
