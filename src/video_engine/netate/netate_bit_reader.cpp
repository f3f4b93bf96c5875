#include "video_engine/netate/netate_bit_reader.h"

namespace vme_v_netate {

uint32_t NetATE_CopyRbsp(const uint8_t *data, uint32_t length, uint32_t maxCopy, uint8_t *out)
{
    if (data == nullptr) {
        return 0;
    }
    if (maxCopy > kRbspCopyMax) {
        maxCopy = kRbspCopyMax;
    }
    uint32_t n = length < maxCopy ? length : maxCopy;
    uint32_t written = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t byte = data[i];
        if (zeros >= 2 && byte == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out[written++] = byte;
    }
    return written;
}

namespace {

// Up to 32 bits from position pos of data[0..length); bits past the end are
// not read (the caller checks the bounds).
uint32_t PeekBits(const uint8_t *data, uint32_t pos, uint32_t n)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t bit = pos + i;
        value = (value << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

H264BitReader::H264BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy)
{
    m_length = NetATE_CopyRbsp(data, length, maxCopy, m_data);
}

uint32_t H264BitReader::ReadBits(uint32_t n, uint32_t *value)
{
    if (n > 32 || n > BitsLeft()) {
        return NETATE_BS_READ;
    }
    *value = PeekBits(m_data, m_bitPos, n);
    m_bitPos += n;
    return 0;
}

uint32_t H264BitReader::ReadUe(uint32_t *value)
{
    uint32_t zeros = 0;
    uint32_t bit = 0;
    while (true) {
        if (ReadBits(1, &bit) != 0) {
            return NETATE_BS_READ;
        }
        if (bit == 1) {
            break;
        }
        if (++zeros > 31) {
            return NETATE_BS_READ;
        }
    }
    uint32_t suffix = 0;
    if (ReadBits(zeros, &suffix) != 0) {
        return NETATE_BS_READ;
    }
    *value = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + suffix);
    return 0;
}

uint32_t H264BitReader::ReadSe(int32_t *value)
{
    uint32_t k = 0;
    uint32_t result = ReadUe(&k);
    if (result != 0) {
        return result;
    }
    int64_t v = (k & 1) != 0 ? (static_cast<int64_t>(k) + 1) / 2 : -(static_cast<int64_t>(k) / 2);
    *value = static_cast<int32_t>(v);
    return 0;
}

H265BitReader::H265BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy)
{
    m_length = NetATE_CopyRbsp(data, length, maxCopy, m_data);
}

uint32_t H265BitReader::ReadBits(uint32_t n)
{
    if (n > 32) {
        n = 32;
    }
    uint32_t total = m_length * 8;
    uint32_t available = m_bitPos < total ? total - m_bitPos : 0;
    uint32_t taken = n < available ? n : available;
    uint32_t value = PeekBits(m_data, m_bitPos, taken);
    m_bitPos += n;
    if (m_bitPos > total) {
        m_bitPos = total;
    }
    // Missing bits read as zeros behind the ones present.
    return taken == n ? value : static_cast<uint32_t>(static_cast<uint64_t>(value) << (n - taken));
}

void H265BitReader::SkipBits(uint32_t n)
{
    uint32_t total = m_length * 8;
    m_bitPos = (n > total - m_bitPos) ? total : m_bitPos + n;
}

uint32_t H265BitReader::ReadUe()
{
    uint32_t zeros = 0;
    while (true) {
        if (Exhausted()) {
            return 0xFFFFFFFF;
        }
        if (ReadBit() == 1) {
            break;
        }
        if (++zeros > 31) {
            return 0xFFFFFFFF;
        }
    }
    uint32_t suffix = ReadBits(zeros);
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + suffix);
}

}  // namespace vme_v_netate
