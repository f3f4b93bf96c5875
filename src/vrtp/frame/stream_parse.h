// The first syntax element of a received slice: first_mb_in_slice (H.264)
// or first_slice_segment_in_pic_flag (H.265), read from the bytes after the
// NAL header.
#ifndef DODADA_VRTP_STREAM_PARSE_H
#define DODADA_VRTP_STREAM_PARSE_H

#include <cstdint>
#include <memory>

#include "vrtp/base/bit_stream.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

class StreamParse {
public:
    // H.265 or H.264; none for another codec.
    static std::unique_ptr<StreamParse> Create(VrtpCodecType codecType);

    virtual ~StreamParse() = default;
    // 0 with the value set, or -1.
    virtual int32_t ParseFirstMb(const uint8_t *data, int32_t length, uint32_t &value) = 0;
    virtual void BsInit(BitStream &stream, uint8_t *data, int32_t length);
};

class StreamParseH264 : public StreamParse {
public:
    // Reads at most the first 32 bytes.
    int32_t ParseFirstMb(const uint8_t *data, int32_t length, uint32_t &value) override;
};

class StreamParseH265 : public StreamParse {
public:
    // Reads at most the first 1500 bytes.
    int32_t ParseFirstMb(const uint8_t *data, int32_t length, uint32_t &value) override;
    virtual uint32_t BsRead1Bits(BitStream &stream);
};

}  // namespace vrtp

#endif
