// Bit readers over a bounded copy of an RBSP: the H.264 reader (errors as the
// 0xF020400B code) and the H.265 reader (past the end: zero bits, ue -1).
#include "video_engine/netate/netate_bit_reader.h"

#include "h26x_syntax/h26x_exp_golomb.h"
#include "h26x_syntax/h26x_rbsp.h"

namespace vme_v_netate {

using dodada::h26x::H26xBitReader;
using dodada::h26x::H26xGolombForm;

uint32_t NetATE_CopyRbsp(const uint8_t *data, uint32_t length, uint32_t maxCopy, uint8_t *out)
{
    if (maxCopy > kRbspCopyMax) {
        maxCopy = kRbspCopyMax;
    }
    const uint32_t n = length < maxCopy ? length : maxCopy;
    return static_cast<uint32_t>(dodada::h26x::H26X_RbspCopy(data, static_cast<int32_t>(n), out,
                                                             dodada::h26x::H26xEpbRule::kTwoOrMoreZeros));
}

namespace {

// Both readers take codes of up to 31 leading zeros (values up to 2^32 - 2).
constexpr H26xGolombForm kGolomb{31, false, false};

// The H.265 reader's view for exp-Golomb codes: the prefix fails once the
// data ran out, the suffix reads zeros past the end.
struct PaddedView {
    H26xBitReader &reader;
    bool ReadBit(uint32_t &bit)
    {
        if (reader.Exhausted()) {
            return false;
        }
        bit = reader.ReadBitsPadded(1);
        return true;
    }
    bool ReadBits(uint32_t n, uint32_t &value)
    {
        value = reader.ReadBitsPadded(n);
        return true;
    }
};

}  // namespace

H264BitReader::H264BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy)
{
    m_reader.Reset(m_data, NetATE_CopyRbsp(data, length, maxCopy, m_data));
}

uint32_t H264BitReader::ReadBits(uint32_t n, uint32_t *value)
{
    return m_reader.ReadBits(n, *value) ? 0 : NETATE_BS_READ;
}

uint32_t H264BitReader::ReadUe(uint32_t *value)
{
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(m_reader, kGolomb, code)) {
        return NETATE_BS_READ;
    }
    *value = static_cast<uint32_t>(code);
    return 0;
}

uint32_t H264BitReader::ReadSe(int32_t *value)
{
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(m_reader, kGolomb, code)) {
        return NETATE_BS_READ;
    }
    *value = static_cast<int32_t>(dodada::h26x::H26X_SignedCodeNum(code));
    return 0;
}

H265BitReader::H265BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy)
{
    m_reader.Reset(m_data, NetATE_CopyRbsp(data, length, maxCopy, m_data));
}

uint32_t H265BitReader::ReadUe()
{
    PaddedView view{m_reader};
    uint64_t code = 0;
    if (!dodada::h26x::H26X_ReadCodeNum(view, kGolomb, code)) {
        return 0xFFFFFFFF;
    }
    return static_cast<uint32_t>(code);
}

}  // namespace vme_v_netate
