// Bit reading of the H.265 reference parser over the shared bit reader.
#include "vrtp/ref_parser/h264_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp::h265ref {

namespace {

// A read that ran past the end leaves the reader there for good, so that
// loops bounded by the bits left end.
void AtEnd(BitStream &bs)
{
    bs.cache = 0;
    bs.cacheBits = 0;
    bs.next = 0;
    bs.nextBits = 0;
    bs.position = bs.size;
    bs.consumed = bs.size * 8;
}

}  // namespace

uint32_t H265D_u(BitStream &bs, int32_t n)
{
    if (n <= 0) {
        return 0;
    }
    uint32_t value = 0;
    if (BsReadNBits(bs, n, value) != 0) {
        AtEnd(bs);  // zero bits past the end
    }
    return value;
}

uint32_t H265Dec_ue_v(BitStream &bs)
{
    uint32_t value = 0;
    if (!vrtp::get_eg_bit_string_32bit(bs, value)) {
        AtEnd(bs);
        return kH265UeFail;
    }
    return value;
}

int32_t H265D_se_v(BitStream &bs)
{
    int32_t value = 0;
    if (!vrtp::se_v32bit(bs, value)) {
        AtEnd(bs);
        return kH265SeFail;
    }
    return value;
}

void bs_skip_n_bits(BitStream &bs, uint32_t n)
{
    BsFlushBits(bs, n);
}

void bs_byte_align(BitStream &bs)
{
    const uint32_t rest = bs.consumed % 8;
    if (rest != 0) {
        BsFlushBits(bs, 8 - rest);
    }
}

uint32_t bs_bits_left(const BitStream &bs)
{
    const uint32_t total = bs.size * 8;
    return total > bs.consumed ? total - bs.consumed : 0;
}

bool more_rbsp_data_265(const BitStream &bs)
{
    return vrtp::more_rbsp_data(bs);
}

int32_t log2_tab2(uint32_t n)
{
    int32_t bits = 0;
    while (bits < 32 && (uint64_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

}  // namespace vrtp::h265ref
