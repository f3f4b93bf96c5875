// The H.264 bit writer and the SPS writer the packetiser uses to rewrite an
// SPS (cropping): the writer's output is a NAL payload behind the header
// byte, with emulation prevention inserted so that it cannot hold a start
// code.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_BIT_WRITER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_BIT_WRITER_H

#include <stdint.h>

#include "video_engine/netate/netate_h264_headers.h"

namespace vme_v_netate {

class H264BitWriter {
public:
    // Writes into [begin, end).
    H264BitWriter(uint8_t *begin, uint8_t *end);
    // n <= 32 bits, most significant first. A write that would come closer
    // than 4 bytes to the end is dropped (and remembered: Overflowed()).
    void WriteBits(uint32_t value, uint32_t n);
    // Exp-Golomb: 0 is the single bit 1.
    void WriteUe(uint32_t value);
    void WriteSe(int32_t value);
    // The stop bit and zero bits to the byte boundary.
    void WriteTrailingBits();
    uint32_t BytesWritten() const { return (m_bitPos + 7) / 8; }
    bool Overflowed() const { return m_overflow; }

private:
    uint8_t *m_begin;
    uint32_t m_capacity;
    uint32_t m_bitPos = 0;
    bool m_overflow = false;
};

// Writes the SPS payload (behind the NAL header byte) of the record: crop
// offsets in pixels (written in 2-pixel units), always a VUI with the
// bitstream restriction (max_dec_frame_buffering = max_num_ref_frames + 1),
// emulation-prevention bytes inserted. Sets the record's VUI flag. Bytes
// written, or 0 when out is too small.
uint32_t NetATE_H264WriteSps(H264SpsRecord *sps, uint8_t *out, uint32_t outSize);

}  // namespace vme_v_netate

#endif
