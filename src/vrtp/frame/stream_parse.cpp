/*
 * Reads the value that tells whether a slice is the first of its picture, with a parser chosen by
 * codec. Each parser copies a bounded prefix of the data to the stack, because the bit reader
 * takes a writable pointer, and reads only from that copy. No state is kept between calls.
 */
#include "vrtp/frame/stream_parse.h"

#include "support/securec.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr int32_t kH264FirstMbBytes = 32;
constexpr int32_t kH265FirstMbBytes = 1500;

}  // namespace

std::unique_ptr<StreamParse> StreamParse::Create(VrtpCodecType codecType)
{
    if (codecType == VRTP_CODEC_H265) {
        return std::make_unique<StreamParseH265>();
    }
    if (codecType == VRTP_CODEC_H264) {
        return std::make_unique<StreamParseH264>();
    }
    return nullptr;
}

void StreamParse::BsInit(BitStream &stream, uint8_t *data, int32_t length)
{
    // The qualified name reaches the free function; without it the method would call itself.
    vrtp::BsInit(stream, data, length);
}

int32_t StreamParseH264::ParseFirstMb(const uint8_t *data, int32_t length, uint32_t &value)
{
    if (data == nullptr || length <= 4) {
        return -1;
    }
    uint8_t local[kH264FirstMbBytes];
    const int32_t count = length < kH264FirstMbBytes ? length : kH264FirstMbBytes;
    if (memcpy_s(local, sizeof(local), data, static_cast<size_t>(count)) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy is not ok");
        return -1;
    }
    BitStream stream{};
    BsInit(stream, local, count);
    // An Exp-Golomb code: a leading 1 bit is value 0, the first slice of a picture, and bits 010
    // are value 1.
    return UeV(stream, value) == 0 ? 0 : -1;
}

int32_t StreamParseH265::ParseFirstMb(const uint8_t *data, int32_t length, uint32_t &value)
{
    if (data == nullptr || length <= 0) {
        return -1;
    }
    uint8_t local[kH265FirstMbBytes];
    const int32_t count = length < kH265FirstMbBytes ? length : kH265FirstMbBytes;
    if (memcpy_s(local, sizeof(local), data, static_cast<size_t>(count)) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy is not ok");
        return -1;
    }
    BitStream stream{};
    BsInit(stream, local, count);
    // The meaning is the reverse of H.264: 1 marks the first slice segment. At least one byte is
    // present, so the bit exists.
    value = BsRead1Bits(stream);
    return 0;
}

uint32_t StreamParseH265::BsRead1Bits(BitStream &stream)
{
    return vrtp::BsRead1Bits(stream);
}

}  // namespace vrtp
