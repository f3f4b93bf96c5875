/*
 * Starts, restarts and terminates the arithmetic decoding and derives the context states. Both
 * initialisers set the end of the data before Start, which checks its bytes against it.
 * CabacSkipBytes works back from the cursor and calls Start again.
 */
#include "h265/syntax/h265d_cabac_engine.h"

#include "h265/syntax/h265d_bitstream.h"

namespace dodada::h265dec {

namespace {

void Start(H265D_CABAC *c, const uint8_t *data)
{
    c->start = data;
    uint32_t b[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        b[i] = data + i < c->end ? data[i] : 0;
    }
    // Three bytes give the 9-bit offset in bits 17..25 and 15 look-ahead bits, with the marker in
    // bit 1. After 15 shifts it reaches bit 16 and a refill is due.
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
    // Limited to the size, so an overrun header starts the engine at the end, on zeros.
    const int32_t at = consumed < bs->size ? consumed : bs->size;
    cabac->end = bs->data + bs->size;
    Start(cabac, bs->data + at);
}

void CabacSkipBytes(H265D_CABAC *cabac, const uint8_t **out, int32_t n)
{
    // The cursor is past the look-ahead, so whole unread bytes are given back: two with the marker
    // in bit 0, one in bits 1..8, none above. Right after a full Start that is one byte.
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
    // The context states are untouched.
    CabacSkipBytes(cabac, &ignored, 0);
}

int32_t decode_terminate(H265D_CABAC *cabac)
{
    cabac->range -= 2;
    // A 1 returns without renormalising, so CabacSkipBytes finds the marker in place.
    if (cabac->offset >= static_cast<int32_t>(cabac->range << cabac_detail::kCabacScale)) {
        return 1;
    }
    if (cabac->range < 256) {
        cabac->range <<= 1;
        cabac->offset = static_cast<int32_t>(static_cast<uint32_t>(cabac->offset) << 1);
        cabac_detail::RefillAfterRenorm(cabac);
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
    // For v = 154, m is 0 and n is 64, so pre is 1 at every QP: state index 0 with MPS 1.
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

void CabacStateInit(H265D_CABAC *cabac, int32_t initType, int32_t sliceQp)
{
    for (int i = 0; i < kCabacInitialised; ++i) {
        cabac->states[i] = CabacInitState(g_aucCabacInitValues[initType][i], sliceQp);
    }
}

}  // namespace dodada::h265dec
