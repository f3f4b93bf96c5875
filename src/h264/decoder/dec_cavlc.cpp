#include "h264/decoder/dec_cavlc.h"

#include "h264/encoder/cavlc_tables.h"

namespace dodada::h264dec {

namespace {

using dodada::h264::VlcCode;

// Index of the code word of table[0..count) that the next bits hold; -1 when
// none does. Entries of length 0 are unused.
int32_t MatchCode(DecBitstream *bs, const VlcCode *table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int len = table[i].length;
        if (len != 0 && bs_show_bits(bs, len) == table[i].code) {
            (void)bs_u(bs, len);
            return i;
        }
    }
    return -1;
}

int32_t TokenClass(int32_t nC)
{
    if (nC < 0) {
        return 4;
    }
    if (nC < 2) {
        return 0;
    }
    if (nC < 4) {
        return 1;
    }
    return nC < 8 ? 2 : 3;
}

int32_t LeadingZeros(DecBitstream *bs)
{
    int32_t zeros = 0;
    while (bs_u(bs, 1) == 0) {
        if (++zeros > 32) {
            return -1;
        }
    }
    return zeros;
}

bool ReadLevels(DecBitstream *bs, int32_t totalCoeff, int32_t trailingOnes, int32_t *level)
{
    int32_t suffixLength = (totalCoeff > 10 && trailingOnes < 3) ? 1 : 0;
    for (int32_t i = 0; i < totalCoeff; ++i) {
        if (i < trailingOnes) {
            level[i] = 1 - 2 * static_cast<int32_t>(bs_u(bs, 1));
            continue;
        }
        const int32_t prefix = LeadingZeros(bs);
        if (prefix < 0) {
            return false;
        }
        int64_t levelCode = int64_t{prefix < 15 ? prefix : 15} << suffixLength;
        int32_t suffixSize = suffixLength;
        if (prefix == 14 && suffixLength == 0) {
            suffixSize = 4;
        } else if (prefix >= 15) {
            suffixSize = prefix - 3;
        }
        if (suffixSize > 28) {
            return false;
        }
        if (suffixSize > 0) {
            levelCode += bs_u(bs, suffixSize);
        }
        if (prefix >= 15 && suffixLength == 0) {
            levelCode += 15;
        }
        if (prefix >= 16) {
            levelCode += (int64_t{1} << (prefix - 3)) - 4096;
        }
        if (i == trailingOnes && trailingOnes < 3) {
            levelCode += 2;
        }
        const int64_t value = (levelCode % 2 == 0) ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
        if (value > 0x7FFFFF || value < -0x7FFFFF) {
            return false;
        }
        level[i] = static_cast<int32_t>(value);
        if (suffixLength == 0) {
            suffixLength = 1;
        }
        const int32_t magnitude = level[i] < 0 ? -level[i] : level[i];
        if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) {
            ++suffixLength;
        }
    }
    return true;
}

}  // namespace

int32_t ReadResidualBlockCavlc(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels)
{
    for (int32_t i = 0; i < maxCoeff; ++i) {
        levels[i] = 0;
    }
    const int32_t tableClass = TokenClass(nC);
    const int32_t rows = tableClass == 4 ? 5 : 17;
    const VlcCode *token = &dodada::h264::COEFF_TOKEN_TABLE[tableClass][0][0];
    const int32_t index = MatchCode(bs, token, rows * 4);
    if (index < 0) {
        return -1;
    }
    const int32_t totalCoeff = index / 4;
    const int32_t trailingOnes = index % 4;
    if (totalCoeff > maxCoeff) {
        return -1;
    }
    if (totalCoeff == 0) {
        return 0;
    }
    int32_t level[16];
    if (!ReadLevels(bs, totalCoeff, trailingOnes, level)) {
        return -1;
    }
    int32_t zerosLeft = 0;
    if (totalCoeff < maxCoeff) {
        if (tableClass == 4) {
            zerosLeft = MatchCode(bs, dodada::h264::TOTAL_ZEROS_DC_TABLE[totalCoeff - 1], 4);
        } else {
            zerosLeft = MatchCode(bs, dodada::h264::TOTAL_ZEROS_TABLE[totalCoeff - 1], 16);
        }
        if (zerosLeft < 0 || zerosLeft > maxCoeff - totalCoeff) {
            return -1;
        }
    }
    int32_t run[16];
    for (int32_t i = 0; i < totalCoeff - 1; ++i) {
        run[i] = 0;
        if (zerosLeft > 0) {
            const int32_t row = (zerosLeft < 7 ? zerosLeft : 7) - 1;
            run[i] = MatchCode(bs, dodada::h264::RUN_BEFORE_TABLE[row], 15);
            if (run[i] < 0 || run[i] > zerosLeft) {
                return -1;
            }
            zerosLeft -= run[i];
        }
    }
    run[totalCoeff - 1] = zerosLeft;
    int32_t position = -1;
    for (int32_t i = totalCoeff - 1; i >= 0; --i) {
        position += run[i] + 1;
        if (position >= maxCoeff) {
            return -1;
        }
        levels[position] = level[i];
    }
    return totalCoeff;
}

}  // namespace dodada::h264dec
