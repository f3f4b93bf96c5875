#include "h264/decoder/dec_cavlc.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "h264/common/cavlc_tables.h"

namespace dodada::h264dec {

namespace {

using dodada::h264::VlcCode;

// A code table as a look-up on the next 16 bits: the first 8 select an
// entry that is either the code (length 8 or less) or a second-level table
// on the next 8 bits. Entries give the index of the first code word of the
// table that the bits start with (the linear search's result), so damaged
// or ambiguous input decodes exactly as a search would.
class VlcLookup {
public:
    VlcLookup(const VlcCode *table, int32_t count)
    {
        // The match of every 16-bit window, filled from the last code down
        // so that the first matching code wins.
        std::vector<uint16_t> full(1u << 16, kNone);
        for (int32_t i = count - 1; i >= 0; --i) {
            const int len = table[i].length;
            if (len == 0 || len > 16) {
                continue;
            }
            const uint32_t first = uint32_t{table[i].code} << (16 - len);
            const uint32_t span = 1u << (16 - len);
            for (uint32_t w = first; w < first + span && w < (1u << 16); ++w) {
                full[w] = static_cast<uint16_t>((len << 8) | i);
            }
        }
        for (uint32_t p = 0; p < 256; ++p) {
            const uint16_t e = full[p << 8];
            bool direct = e == kNone || (e >> 8) <= 8;
            for (uint32_t low = 1; low < 256 && direct; ++low) {
                direct = full[(p << 8) | low] == e;
            }
            if (direct) {
                primary_[p] = e;
                continue;
            }
            primary_[p] = static_cast<uint16_t>(kSecond | (second_.size() / 256));
            second_.insert(second_.end(), full.begin() + (p << 8), full.begin() + ((p + 1) << 8));
        }
        complete_ = second_.empty();
        for (const uint16_t e : primary_) {
            complete_ = complete_ && e != kNone;
        }
    }

    // Every 8-bit window starts with a code word of 8 bits or fewer (the
    // run_before tables of zerosLeft 1..6): ReadComplete applies.
    bool Complete() const { return complete_; }

    // Read for a Complete() table: one look-up, no checks.
    int32_t ReadComplete(DecBitsLocal &bs) const
    {
        const uint16_t e = primary_[bs.Show(8)];
        (void)bs.U(e >> 8);
        return e & 0xFF;
    }

    // The index of the matching code word (its bits read), -1 when none.
    int32_t Read(DecBitsLocal &bs) const
    {
        const uint32_t w = bs.Show(16);
        uint16_t e = primary_[w >> 8];
        if ((e & kSecond) != 0) {  // a second-level table, or none (kNone has the bit)
            if (e == kNone) {
                return -1;
            }
            e = second_[(e & 0x7FFFu) * 256u + (w & 0xFFu)];
            if (e == kNone) {
                return -1;
            }
        }
        (void)bs.U(e >> 8);
        return e & 0xFF;
    }

private:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kSecond = 0x8000;
    uint16_t primary_[256];
    std::vector<uint16_t> second_;
    bool complete_ = false;
};

// Every table the residual reader uses, built once.
struct CavlcLookups {
    std::vector<VlcLookup> token;
    std::vector<VlcLookup> totalZeros;
    std::vector<VlcLookup> totalZerosDc;
    std::vector<VlcLookup> runBefore;

    CavlcLookups()
    {
        for (int32_t c = 0; c < 5; ++c) {
            token.emplace_back(&dodada::h264::COEFF_TOKEN_TABLE[c][0][0], c == 4 ? 5 * 4 : 17 * 4);
        }
        for (const auto &t : dodada::h264::TOTAL_ZEROS_TABLE) {
            totalZeros.emplace_back(t, 16);
        }
        for (const auto &t : dodada::h264::TOTAL_ZEROS_DC_TABLE) {
            totalZerosDc.emplace_back(t, 4);
        }
        for (const auto &t : dodada::h264::RUN_BEFORE_TABLE) {
            runBefore.emplace_back(t, 15);
        }
    }
};

const CavlcLookups &Lookups()
{
    static const CavlcLookups lookups;
    return lookups;
}

// The coeff_token table of nC: 0 for 0..1, 1 for 2..3, 2 for 4..7, 3 from
// 8 on (nC is at most 16), 4 for the chroma DC blocks (-1).
int32_t TokenClass(int32_t nC)
{
    static constexpr uint8_t kClass[18] = {4, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    // Clamped without a branch: the sign of nC alternates between the
    // luma or AC blocks and the chroma DC ones, which a branch would guess
    // wrong.
    const uint32_t index = static_cast<uint32_t>(nC + 1);
    const uint32_t below = index < 18u ? index : (nC < 0 ? 0u : 17u);
    return kClass[below];
}

int32_t LeadingZeros(DecBitsLocal &bs)
{
    // A one within the next 16 bits is data (past the end only zeros come).
    const uint32_t window = bs.Show(16);
    if (window != 0) {
        const int32_t zeros = __builtin_clz(window) - 16;
        (void)bs.U(zeros + 1);
        return zeros;
    }
    int32_t zeros = 0;
    while (bs.U(1) == 0) {
        if (++zeros > 32) {
            return -1;
        }
    }
    return zeros;
}

// One level after the trailing ones, by the general rules (escapes, long
// prefixes, the range check); false on a damaged code.
bool ReadLevelSlow(DecBitsLocal &bs, int32_t suffixLength, bool firstAfterOnes, int32_t *level)
{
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
        levelCode += bs.U(suffixSize);
    }
    if (prefix >= 15 && suffixLength == 0) {
        levelCode += 15;
    }
    if (prefix >= 16) {
        levelCode += (int64_t{1} << (prefix - 3)) - 4096;
    }
    if (firstAfterOnes) {
        levelCode += 2;
    }
    const int64_t value = (levelCode % 2 == 0) ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
    if (value > 0x7FFFFF || value < -0x7FFFFF) {
        return false;
    }
    *level = static_cast<int32_t>(value);
    return true;
}

// The levels of a block into level[0..totalCoeff); room (at least
// totalCoeff) is what level holds.
bool ReadLevels(DecBitsLocal &bs, int32_t totalCoeff, int32_t trailingOnes, int32_t room, int32_t *level)
{
    if (room >= 3) {
        // The signs of the trailing ones, the first in the top bit, from the
        // next three bits: three levels written whatever their count (those
        // past it are the levels' to overwrite, or past the block), no
        // branch on the count.
        const uint32_t signs = bs.Show(3);
        for (int32_t i = 0; i < 3; ++i) {
            level[i] = 1 - 2 * static_cast<int32_t>((signs >> (2 - i)) & 1u);
        }
        bs.Skip(trailingOnes);
    } else if (trailingOnes > 0) {
        const uint32_t signs = bs.U(trailingOnes);
        for (int32_t i = 0; i < trailingOnes; ++i) {
            level[i] = 1 - 2 * static_cast<int32_t>((signs >> (trailingOnes - 1 - i)) & 1u);
        }
    }
    int32_t suffixLength = (totalCoeff > 10 && trailingOnes < 3) ? 1 : 0;
    for (int32_t i = trailingOnes; i < totalCoeff; ++i) {
        const bool firstAfterOnes = i == trailingOnes && trailingOnes < 3;
        // Most levels: a prefix below 14 (15 with a suffix) and its suffix
        // within the next 32 bits, read as one; the bits past the data's
        // end are zeros, as reads one by one would give.
        const uint32_t window = bs.Show(32);
        const int32_t prefix = window != 0 ? __builtin_clz(window) : 32;
        int32_t value = 0;
        int32_t magnitude = 0;
        if (prefix < (suffixLength == 0 ? 14 : 15)) {
            const int32_t used = prefix + 1 + suffixLength;
            const uint32_t suffix = suffixLength == 0 ? 0u : (window << (prefix + 1)) >> (32 - suffixLength);
            const int32_t levelCode =
                (prefix << suffixLength) + static_cast<int32_t>(suffix) + (firstAfterOnes ? 2 : 0);
            (void)bs.U(used);
            // Even codes are positive: 2 -> 1, 3 -> -1, 4 -> 2 ...; the sign
            // applied without a branch, which the levels' signs would make
            // a guess right half of the time.
            magnitude = (levelCode >> 1) + 1;
            const int32_t negative = -(levelCode & 1);
            value = (magnitude ^ negative) - negative;
        } else if (!ReadLevelSlow(bs, suffixLength, firstAfterOnes, &value)) {
            return false;
        } else {
            magnitude = value < 0 ? -value : value;
        }
        level[i] = value;
        // The suffix length grows with the magnitudes, also without a
        // branch: from 0 to 1 after the first level, then by one for a
        // magnitude above 3 << (length - 1), up to 6.
        static constexpr int32_t kGrowAbove[7] = {0, 3, 6, 12, 24, 48, INT32_MAX};
        suffixLength += suffixLength == 0 ? 1 : 0;
        suffixLength += magnitude > kGrowAbove[suffixLength] ? 1 : 0;
    }
    return true;
}

}  // namespace

namespace {

int32_t ReadResidualBlock(DecBitsLocal &bs, int32_t nC, int32_t maxCoeff, int32_t *levels, uint8_t *positions)
{
    const CavlcLookups &lookups = Lookups();
    const int32_t tableClass = TokenClass(nC);
    const int32_t index = lookups.token[static_cast<size_t>(tableClass)].Read(bs);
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
    if (!ReadLevels(bs, totalCoeff, trailingOnes, maxCoeff, levels)) {
        return -1;
    }
    int32_t zerosLeft = 0;
    if (totalCoeff < maxCoeff) {
        const size_t row = static_cast<size_t>(totalCoeff - 1);
        zerosLeft = tableClass == 4 ? lookups.totalZerosDc[row].Read(bs) : lookups.totalZeros[row].Read(bs);
        if (zerosLeft < 0 || zerosLeft > maxCoeff - totalCoeff) {
            return -1;
        }
    }
    // Scanning positions from the highest coefficient down: each run_before
    // takes its zeros off below the coefficient it follows; once no zeros
    // are left the rest lie one below the other.
    int32_t position = totalCoeff - 1 + zerosLeft;
    int32_t i = 0;
    for (; i < totalCoeff - 1 && zerosLeft > 0; ++i) {
        positions[i] = static_cast<uint8_t>(position);
        const int32_t row = (zerosLeft < 7 ? zerosLeft : 7) - 1;
        const VlcLookup &table = lookups.runBefore[static_cast<size_t>(row)];
        const int32_t run = table.Complete() ? table.ReadComplete(bs) : table.Read(bs);
        if (run < 0 || run > zerosLeft) {
            return -1;
        }
        zerosLeft -= run;
        position -= run + 1;
    }
    for (; i < totalCoeff; ++i) {
        positions[i] = static_cast<uint8_t>(position--);
    }
    return totalCoeff;
}

}  // namespace

int32_t residual_block_cavlc(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels, uint8_t *positions)
{
    DecBitsLocal bits(bs);
    const int32_t total = ReadResidualBlock(bits, nC, maxCoeff, levels, positions);
    bits.Store();
    return total;
}

int32_t residual_block_cavlc_full(DecBitstream *bs, int32_t nC, int32_t maxCoeff, int32_t *levels, uint8_t *positions)
{
    std::memset(levels, 0, sizeof(int32_t) * static_cast<size_t>(maxCoeff));
    int32_t compact[16];
    uint8_t at[16];
    const int32_t total = residual_block_cavlc(bs, nC, maxCoeff, compact, at);
    for (int32_t i = 0; i < total; ++i) {
        levels[at[i]] = compact[i];
        if (positions != nullptr) {
            positions[i] = at[i];
        }
    }
    return total;
}

}  // namespace dodada::h264dec
