// libFuzzer target for the analytics framework's response header reader:
// arbitrary bytes as header lines of arbitrary lengths (the input is cut
// into lines at each LF, as libcurl hands them over, without a terminating
// NUL). Every recorded pair must fit in its line and a status stays within
// the nine digits read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analytics/framework/http_header_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int status = 0;
    framework::HttpHeadList heads;
    size_t start = 0;
    while (start < size) {
        const void *lf = std::memchr(data + start, '\n', size - start);
        const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(lf) - data) + 1 : size;
        const size_t len = end - start;
        // An exact-size heap copy, so that a read past the line is caught.
        std::vector<char> line(data + start, data + end);
        const size_t before = heads.size();
        framework::HttpReadHeaderLine(line.data(), len, &status, &heads);
        if (heads.size() > before + 1) {
            std::abort();
        }
        if (heads.size() == before + 1 && heads.back().key.size() + heads.back().value.size() >= len) {
            std::abort();
        }
        if (status < 0 || status > 999999999) {
            std::abort();
        }
        start = end;
    }
    return 0;
}
