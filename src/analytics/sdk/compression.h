// One-shot zlib compression of analytics reports.
#ifndef DODADA_ANALYTICS_SDK_COMPRESSION_H
#define DODADA_ANALYTICS_SDK_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct z_stream_s;

namespace keenstat::detail {

using Bytes = std::vector<uint8_t>;

// The zlib stream (RFC 1950, default level) of the input. An empty input
// gives an empty output; so does a failure, which is logged: a caller that
// compressed a non-empty input must treat an empty result as an error.
Bytes deflate(const Bytes &bytes);
Bytes deflate(const uint8_t *data, size_t size);

// Test seam: replaces the stream initialisation (zlib's deflateInit at the
// given level); nullptr restores it.
using DeflateInitHook = int (*)(z_stream_s *stream, int level);
void set_deflate_init_hook(DeflateInitHook hook);

}  // namespace keenstat::detail

#endif
