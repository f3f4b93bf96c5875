// zlib deflate in 16384-byte chunks into an output reserved at deflateBound.
#include "analytics/sdk/compression.h"

#include <zlib.h>

#include <atomic>
#include <cstdint>

#include "analytics/sdk/ks_log.h"

namespace keenstat::detail {
namespace {

constexpr size_t kChunk = 16384;

std::atomic<DeflateInitHook> g_initHook {nullptr};

int InitStream(z_stream *stream, int level)
{
    const DeflateInitHook hook = g_initHook.load();
    if (hook != nullptr) {
        return hook(stream, level);
    }
    // deflateInit checks the header's version against the linked zlib.
    return deflateInit(stream, level);
}

}  // namespace

void set_deflate_init_hook(DeflateInitHook hook)
{
    g_initHook.store(hook);
}

Bytes deflate(const Bytes &bytes)
{
    return deflate(bytes.data(), bytes.size());
}

Bytes deflate(const uint8_t *data, size_t size)
{
    KS_LOG(framework::LOG_INF) << "bytes.size()" << ":" << size;
    Bytes out;
    if (size == 0) {
        return out;
    }
    if (size > UINT32_MAX) {
        KS_LOG(framework::LOG_ERR) << "input too large:" << size;
        return out;
    }
    z_stream stream {};
    const int init = InitStream(&stream, Z_DEFAULT_COMPRESSION);
    if (init != Z_OK) {
        KS_LOG(framework::LOG_ERR) << "init failed, ret = " << init;
        return out;
    }
    out.reserve(deflateBound(&stream, static_cast<uLong>(size)));
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = static_cast<uInt>(size);
    uint8_t chunk[kChunk];
    int ret = Z_OK;
    do {
        stream.next_out = chunk;
        stream.avail_out = kChunk;
        ret = ::deflate(&stream, Z_FINISH);
        out.insert(out.end(), chunk, chunk + (kChunk - stream.avail_out));
    } while (stream.avail_out == 0 && ret != Z_STREAM_ERROR);
    (void)deflateEnd(&stream);
    if (ret != Z_STREAM_END) {
        // A stream that did not finish is no zlib stream: nothing of it is kept.
        KS_LOG(framework::LOG_ERR) << "deflate failed, ret = " << ret;
        out.clear();
        return out;
    }
    KS_LOG(framework::LOG_INF) << "out.size()" << ":" << out.size();
    return out;
}

}  // namespace keenstat::detail
