#include "h265/syntax/h265d_cabac_engine.h"

#include "h265/syntax/h265d_bitstream.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kMask = 0xFFFF;
constexpr int32_t kScale = 17;  // the 9-bit offset sits in bits 17..25

// LPS range by pStateIdx and (range >> 6) & 3.
constexpr uint8_t kRangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

constexpr uint8_t kTransIdxLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                      13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                      24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                      33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

struct Tables {
    uint8_t lps[4][128];      // by qRangeIdx and state byte
    uint8_t next[2][128];     // by LPS (1) or MPS (0) and state byte
    uint8_t renorm[512];      // left shift bringing 1..511 to 256..511
};

constexpr Tables MakeTables()
{
    Tables t{};
    for (int s = 0; s < 128; ++s) {
        const int p = s >> 1;
        const int mps = s & 1;
        for (int q = 0; q < 4; ++q) {
            t.lps[q][s] = kRangeTabLps[p][q];
        }
        const int up = p < 62 ? p + 1 : p;
        t.next[0][s] = static_cast<uint8_t>((up << 1) | mps);
        const int flipped = p == 0 ? 1 - mps : mps;
        t.next[1][s] = static_cast<uint8_t>((kTransIdxLps[p] << 1) | flipped);
    }
    for (int v = 1; v < 512; ++v) {
        int shift = 0;
        while ((v << shift) < 256) {
            ++shift;
        }
        t.renorm[v] = static_cast<uint8_t>(shift);
    }
    t.renorm[0] = 9;
    return t;
}

constexpr Tables kTables = MakeTables();

// Two more bytes into the look-ahead, placed below the marker that has
// just left the low 16 bits (shift: how far it went past bit 16).
void Refill(H265D_CABAC *c, int32_t shift)
{
    int32_t bytes = 0;
    const intptr_t left = c->end - c->cursor;
    if (left >= 2) {
        bytes = (c->cursor[0] << 9) + (c->cursor[1] << 1);
        c->cursor += 2;
    } else if (left == 1) {
        bytes = c->cursor[0] << 9;
        c->cursor += 1;
    }
    c->offset += static_cast<int32_t>(static_cast<uint32_t>(bytes - kMask) << shift);
}

void RefillAfterRenorm(H265D_CABAC *c)
{
    if ((c->offset & kMask) != 0) {
        return;
    }
    const auto low = static_cast<uint32_t>(c->offset);
    const uint32_t marker = (low ^ (low - 1)) >> 15;
    Refill(c, 7 - kTables.renorm[marker]);
}

void Start(H265D_CABAC *c, const uint8_t *data)
{
    c->start = data;
    uint32_t b[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        b[i] = data + i < c->end ? data[i] : 0;
    }
    c->offset = static_cast<int32_t>((b[0] << 18) | (b[1] << 10) | (b[2] << 2) | 2);
    c->cursor = data + 3 <= c->end ? data + 3 : c->end;
    c->range = 510;
}

}  // namespace

void InitCabacDecoder(H265D_CABAC *cabac, const uint8_t *data, int32_t length)
{
    cabac->end = data + (length > 0 ? length : 0);
    Start(cabac, data);
}

void CabacDecoderInit(H265D_BIT_STREAM *bs, H265D_CABAC *cabac)
{
    bs_skip_n_bits(bs, 1);
    const int32_t consumed = static_cast<int32_t>((bs->consumed + 7) / 8);
    const int32_t at = consumed < bs->size ? consumed : bs->size;
    cabac->end = bs->data + bs->size;
    Start(cabac, bs->data + at);
}

void CabacSkipBytes(H265D_CABAC *cabac, const uint8_t **out, int32_t n)
{
    const uint8_t *stop = cabac->cursor;
    if ((cabac->offset & 1) != 0) {
        --stop;
    }
    if ((cabac->offset & 0x1FF) != 0) {
        --stop;
    }
    if (n < 0 || cabac->end - stop < n) {
        *out = nullptr;
        return;
    }
    *out = stop;
    Start(cabac, stop + n);
}

void CabacReInit(H265D_CABAC *cabac)
{
    const uint8_t *ignored = nullptr;
    CabacSkipBytes(cabac, &ignored, 0);
}

int32_t decode_decision(H265D_CABAC *cabac, uint8_t *state)
{
    const uint8_t s = *state;
    const uint32_t lps = kTables.lps[(cabac->range >> 6) & 3][s];
    cabac->range -= lps;
    const int32_t scaled = static_cast<int32_t>(cabac->range << kScale);
    int32_t bin = s & 1;
    if (cabac->offset >= scaled) {
        cabac->offset -= scaled;
        cabac->range = lps;
        bin ^= 1;
        *state = kTables.next[1][s];
    } else {
        *state = kTables.next[0][s];
    }
    const int32_t shift = kTables.renorm[cabac->range];
    cabac->range <<= shift;
    cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(cabac->offset) << shift);
    RefillAfterRenorm(cabac);
    return bin;
}

int32_t decode_bypass(H265D_CABAC *cabac)
{
    cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(cabac->offset) << 1);
    if ((cabac->offset & kMask) == 0) {
        Refill(cabac, 0);
    }
    const int32_t scaled = static_cast<int32_t>(cabac->range << kScale);
    if (cabac->offset >= scaled) {
        cabac->offset -= scaled;
        return 1;
    }
    return 0;
}

uint32_t decode_bypass_bins(H265D_CABAC *cabac, int32_t n)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        value = (value << 1) | static_cast<uint32_t>(decode_bypass(cabac));
    }
    return value;
}

int32_t decode_terminate(H265D_CABAC *cabac)
{
    cabac->range -= 2;
    if (cabac->offset >= static_cast<int32_t>(cabac->range << kScale)) {
        return 1;
    }
    if (cabac->range < 256) {
        cabac->range <<= 1;
        cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(cabac->offset) << 1);
        RefillAfterRenorm(cabac);
    }
    return 0;
}

int32_t decode_end_of_slice_flag(H265D_CABAC *cabac)
{
    return decode_terminate(cabac);
}

int32_t decode_end_of_sub_stream_one_bit(H265D_CABAC *cabac)
{
    return decode_terminate(cabac);
}

int32_t decode_pcm_flag(H265D_CABAC *cabac)
{
    return decode_terminate(cabac);
}

uint8_t CabacInitState(uint8_t v, int32_t sliceQp)
{
    const int32_t m = (v >> 4) * 5 - 45;
    const int32_t n = ((v & 15) << 3) - 16;
    const int32_t qp = sliceQp < 0 ? 0 : (sliceQp > 51 ? 51 : sliceQp);
    int32_t pre = 2 * (((m * qp) >> 4) + n) - 127;
    pre ^= pre >> 31;
    return static_cast<uint8_t>(pre < 125 ? pre : 124 + (pre & 1));
}

int32_t CabacInitType(int32_t sliceType, int32_t cabacInitFlag)
{
    if (sliceType == 2) {
        return 0;
    }
    if (sliceType == 1) {
        return cabacInitFlag != 0 ? 2 : 1;
    }
    return cabacInitFlag != 0 ? 1 : 2;
}

void CabacInitStates(H265D_CABAC *cabac, int32_t initType, int32_t sliceQp)
{
    for (int i = 0; i < kCabacInitialised; ++i) {
        cabac->states[i] = CabacInitState(g_aucCabacInitValues[initType][i], sliceQp);
    }
}

}  // namespace dodada::h265dec
