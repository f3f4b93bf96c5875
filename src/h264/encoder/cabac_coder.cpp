// The CABAC arithmetic coder (see cabac_coder.h).
#include "h264/encoder/cabac_coder.h"

#include "h264/common/cabac_tables.h"

namespace dodada::h264 {

namespace {

// Turns bins into bytes: the shared tables are built at compile time, and low, range and queue
// carry the interval from bin to bin. Once queue reaches 0, PutByte cuts the top bits off low, and
// Emit writes or holds them until a carry is settled. EncodeInit comes first, then the bins, a
// terminating bin 1 and the flush. EncodeInit leaves the context states alone, so they are set
// separately.
constexpr int StateIndex(int s)
{
    return s >= 64 ? s - 64 : 63 - s;
}

constexpr int StateOf(int mps, int index)
{
    return mps != 0 ? 64 + index : 63 - index;
}

constexpr CabacCoderTables MakeTables()
{
    CabacCoderTables t{};
    for (int s = 0; s < 128; s++) {
        const int p = StateIndex(s);
        const int mps = s >> 6;
        for (int q = 0; q < 4; q++) {
            t.lps[s][q] = kCabacRangeLps[p][q];
        }
        for (int bin = 0; bin < 2; bin++) {
            int next;
            if (bin == mps) {
                next = StateOf(mps, p < 62 ? p + 1 : p);
            } else if (p == 0) {
                // At index 0 an LPS swaps the most probable symbol and the index stays 0: state 64
                // goes to 63.
                next = StateOf(1 - mps, 0);
            } else {
                next = StateOf(mps, kCabacTransLps[p]);
            }
            t.next[bin][s] = static_cast<uint8_t>(next);
        }
    }
    for (int i = 0; i < 64; i++) {
        int r = i << 3;
        int shift = 0;
        while (r < 256 && shift < 6) {
            r <<= 1;
            shift++;
        }
        // Ranges 6 and 7 fall in entry 0 and need 6 doublings: 6 << 6 is 384.
        t.shift[i] = static_cast<uint8_t>(i == 0 ? 6 : shift);
    }
    return t;
}

// Writes one byte, or counts it when no room is left.
void Put(CabacCoder *cb, int32_t byte)
{
    if (cb->ptr < cb->end) {
        *cb->ptr++ = static_cast<uint8_t>(byte);
    } else {
        cb->droppedBytes++;
    }
}

// Hands a finished byte (with a possible carry in bit 8) to the output.
void Emit(CabacCoder *cb, int32_t out)
{
    if ((out & 0xFF) == 0xFF) {
        cb->outstanding++;
        return;
    }
    // With 0x4A written and one 0xFF held, out = 0x123 turns them into 0x4B and 0x00, then adds
    // 0x23.
    const int32_t carry = out >> 8;
    if (carry != 0 && cb->ptr > cb->start) {
        cb->ptr[-1] = static_cast<uint8_t>(cb->ptr[-1] + carry);
    }
    for (; cb->outstanding > 0; cb->outstanding--) {
        Put(cb, 0xFF + carry);
    }
    Put(cb, out);
}

void PutByte(CabacCoder *cb)
{
    if (cb->queue < 0) {
        return;
    }
    // low holds the 10-bit register, queue + 8 finished bits above it and a possible carry, so out
    // has up to 9 bits.
    const int32_t out = cb->low >> (cb->queue + 10);
    cb->low &= (0x400 << cb->queue) - 1;
    cb->queue -= 8;
    Emit(cb, out);
}

}  // namespace

constinit const CabacCoderTables kCabacCoderTables = MakeTables();
const uint8_t (&CABAC_RANGE_LPS_TABLE)[128][4] = kCabacCoderTables.lps;
const uint8_t (&CABAC_TRANSITION_TABLE)[2][128] = kCabacCoderTables.next;
const uint8_t (&RENORM_SHIFT_TABLE)[64] = kCabacCoderTables.shift;

void VL264E_CabacPutByte(CabacCoder *cb)
{
    PutByte(cb);
}

uint8_t VL264E_CabacInitState(int32_t m, int32_t n, int32_t qp)
{
    const int32_t q = qp < 0 ? 0 : (qp > 51 ? 51 : qp);
    // Clipping to 1..126 keeps the index at 62 or less. With m = 20, n = -15 and QP 26, 520 >> 4
    // is 32, so the state is 17: index 46, most probable symbol 0.
    const int32_t s = ((m * q) >> 4) + n;
    return static_cast<uint8_t>(s < 1 ? 1 : (s > 126 ? 126 : s));
}

void VL264E_CabacEncodeInit(CabacCoder *cb, uint8_t *start, uint8_t *end)
{
    cb->low = 0;
    cb->range = 510;
    cb->queue = -9;
    cb->outstanding = 0;
    cb->start = start;
    cb->ptr = start;
    cb->end = end;
    cb->droppedBytes = 0;
}

void VL264E_CabacEncodeTerminal(CabacCoder *cb, int32_t bin)
{
    cb->range -= 2;
    if (bin == 0) {
        VL264E_CabacRenormalise(cb);
        return;
    }
    cb->low += cb->range;
    // The range is 2 at this point and takes 7 doublings to reach 256, one more than the shift
    // table holds.
    cb->range = 256;
    cb->low <<= 7;
    cb->queue += 7;
    PutByte(cb);
}

void VL264E_CabacEncodeFlush(CabacCoder *cb)
{
    // Held bits: queue + 8 above the 10-bit register. The slice data ends
    // with the register's two top bits and the stop bit, then zeros up to
    // the byte boundary.
    int32_t bits = cb->queue + 8 + 3;
    int32_t value = ((cb->low >> 8) << 1) | 1;
    // With queue = -2 there are 9 bits, and 7 zeros pad them to two bytes.
    const int32_t pad = (8 - bits % 8) % 8;
    value <<= pad;
    bits += pad;
    for (int32_t left = bits - 8; left >= 0; left -= 8) {
        const int32_t out = value >> left;
        value &= (1 << left) - 1;
        Emit(cb, out);
    }
    // No byte follows, so no carry can reach the held ones any more.
    for (; cb->outstanding > 0; cb->outstanding--) {
        Put(cb, 0xFF);
    }
    cb->low = 0;
    cb->queue = -9;
}

int32_t VL264E_CabacPos(const CabacCoder *cb)
{
    return static_cast<int32_t>((cb->ptr - cb->start) + cb->outstanding) * 8 + cb->queue;
}

}  // namespace dodada::h264
