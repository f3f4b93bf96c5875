#include "vrtp/ref_parser/h264_ref_internal.h"

#include "h26x_syntax/h26x_exp_golomb.h"

namespace vrtp {

int32_t u_v(BitStream &bs, int32_t n)
{
    uint32_t value = 0;
    (void)BsReadNBits(bs, n, value);  // zero bits past the end
    return static_cast<int32_t>(value);
}

int32_t ue_v(BitStream &bs)
{
    // Codes longer than 15 leading zeros are out of range: they read as
    // 65535, which every range check refuses.
    uint32_t value = 0;
    (void)UeV(bs, value);
    return value > 65534U ? 65535 : static_cast<int32_t>(value);
}

int32_t se_v(BitStream &bs)
{
    const auto code = static_cast<uint32_t>(ue_v(bs));
    const auto magnitude = static_cast<int32_t>((code + 1) / 2);
    return (code & 1U) != 0 ? magnitude : -magnitude;
}

namespace {

// The shared exp-Golomb code over the RTP stack's reader: a failed read
// leaves the reader at the end with only the completed reads counted.
struct GolombView {
    BitStream &bs;
    bool ReadBit(uint32_t &bit) { return BsReadNBits(bs, 1, bit) == 0; }
    bool ReadBits(uint32_t n, uint32_t &value) { return BsReadNBits(bs, static_cast<int32_t>(n), value) == 0; }
};

// Up to 32 leading zeros; suffixes above 16 bits are read in two parts.
constexpr dodada::h26x::H26xGolombForm kGolomb32{32, false, true};

}  // namespace

bool get_eg_bit_string_32bit(BitStream &bs, uint32_t &codeNum)
{
    codeNum = 0;
    GolombView view{bs};
    uint64_t value = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb32, value)) {
        return false;
    }
    codeNum = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return true;
}

bool se_v32bit(BitStream &bs, int32_t &value)
{
    uint32_t code = 0;
    if (!get_eg_bit_string_32bit(bs, code)) {
        value = 0;
        return false;
    }
    const int64_t signedValue = dodada::h26x::H26X_SignedCodeNum(code);
    value = static_cast<int32_t>(signedValue < INT32_MIN ? INT32_MIN : signedValue);
    return true;
}

bool more_rbsp_data(const BitStream &bs)
{
    const uint32_t total = bs.size * 8;
    const uint32_t left = total > bs.consumed ? total - bs.consumed : 0;
    if (left == 0) {
        return false;
    }
    if (left > 8) {
        return true;
    }
    // The rest is the stop bit followed by zeros: no more data.
    const uint32_t rest = bs.cache >> (32 - left);
    return rest != (1U << (left - 1));
}

}  // namespace vrtp
