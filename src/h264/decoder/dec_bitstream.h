// Bit reader of one NAL unit's payload: emulation-prevention bytes removed in
// place, then a 64-bit cache word refilled a whole number of bytes at a time
// (one 8-byte load where 8 bytes remain), so that any read of up to 32 bits
// completes after at most one refill and most reads need none. Reads past
// the end give zero bits.
#ifndef DODADA_H264_DECODER_DEC_BITSTREAM_H
#define DODADA_H264_DECODER_DEC_BITSTREAM_H

#include <cstdint>

namespace dodada::h264dec {

struct DecBitstream {
    uint8_t *data;      // RBSP start
    int32_t rbspEnd;    // RBSP bytes (end-of-data test, CABAC end)
    int32_t rbspSize;   // the same, as the load limit
    int32_t loadPos;    // next byte to load
    uint64_t cache;     // next unread bits, most significant first; zeros behind them
    int32_t cacheBits;  // unread bits in the cache (0..64), all loaded from the data
};

// Bits read since the RBSP start.
inline int32_t bs_consumed(const DecBitstream *bs)
{
    return 8 * bs->loadPos - bs->cacheBits;
}

void ebsp_to_rbsp(uint8_t *bytes, int32_t *length);
void bs_init(DecBitstream *bs, uint8_t *bytes, int32_t length);
void bs_fill_cache(DecBitstream *bs);
uint32_t bs_read_n_bits(DecBitstream *bs, int n, uint32_t *value);
uint32_t bs_read_1_bits(DecBitstream *bs, uint32_t *value);
void bs_byte_align(DecBitstream *bs);
bool more_rbsp_data(DecBitstream *bs);

// The next n (1..32) bits without reading them; zeros past the end.
inline uint32_t bs_show_bits(DecBitstream *bs, int n)
{
    if (bs->cacheBits < n) {
        bs_fill_cache(bs);
    }
    return static_cast<uint32_t>(bs->cache >> (64 - n));
}

// Exp-Golomb codes: ue_v and se_v never fail (over-long codes give values the
// callers' range checks refuse); the 32-bit forms report reads past the end.
uint32_t ue_v(DecBitstream *bs);
int32_t se_v(DecBitstream *bs);
uint32_t te_v(DecBitstream *bs, uint32_t range);
uint32_t ue_v32bit(DecBitstream *bs, uint32_t *value);
uint32_t se_v32bit(DecBitstream *bs, int32_t *value);

// Reads n bits, dropping the read result (parsers rely on range checks).
// Reads of 1..32 bits the cache word already holds are done inline.
inline uint32_t bs_u(DecBitstream *bs, int n)
{
    if (n > 0 && n <= 32 && bs->cacheBits >= n) {
        const auto bits = static_cast<uint32_t>(bs->cache >> (64 - n));
        bs->cache <<= n;
        bs->cacheBits -= n;
        return bits;
    }
    uint32_t value = 0;
    (void)bs_read_n_bits(bs, n, &value);
    return value;
}

// The reader's cache word and its count held in locals, for parsers of many
// short reads between stores to their own arrays (the residual blocks):
// such stores may alias the reader, so reads through it would reload and
// store its state around every one. Refills go through bs_fill_cache and
// reads past the end behave as bs_u's and bs_show_bits's; Store() hands
// the state back to the reader.
class DecBitsLocal {
public:
    explicit DecBitsLocal(DecBitstream *bs) : bs_(bs), cache_(bs->cache), bits_(bs->cacheBits) {}

    void Store() const
    {
        bs_->cache = cache_;
        bs_->cacheBits = bits_;
    }

    // The next n (1..32) bits without reading them.
    uint32_t Show(int n)
    {
        if (bits_ < n) {
            Fill();
        }
        return static_cast<uint32_t>(cache_ >> (64 - n));
    }

    // Reads n (1..32) bits; short of them, the rest of the data and zeros
    // behind it, and the reader is left empty.
    uint32_t U(int n)
    {
        if (bits_ < n) {
            Fill();
        }
        const auto value = static_cast<uint32_t>(cache_ >> (64 - n));
        Skip(n);
        return value;
    }

    // Drops n (0..32) bits that a Show of at least n has just looked at;
    // short of them, the reader is left empty, as U leaves it.
    void Skip(int n)
    {
        if (__builtin_expect(bits_ < n, 0)) {
            cache_ = 0;
            bits_ = 0;
        } else {
            cache_ <<= n;
            bits_ -= n;
        }
    }

private:
    void Fill()
    {
        Store();
        bs_fill_cache(bs_);
        cache_ = bs_->cache;
        bits_ = bs_->cacheBits;
    }

    DecBitstream *bs_;
    uint64_t cache_;
    int32_t bits_;
};

}  // namespace dodada::h264dec

#endif
