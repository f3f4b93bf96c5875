// The H.264 bit writer and the SPS writer the packetiser uses to rewrite an SPS
// (cropping).
#include "video_engine/netate/netate_bit_writer.h"

#include "video_engine/netate/netate_bit_reader.h"

namespace vme_v_netate {

// Builds an H.264 SPS payload in two passes. WriteSpsBits turns the record into bits through the
// writer, whose Exp-Golomb and trailing-bit methods all go through WriteBits and so share one bit
// position and one overflow flag. NetATE_H264WriteSps then copies those bytes to the caller's
// buffer and inserts the emulation-prevention bytes. Overflow is sticky and checked once, after
// the last field, so the field code needs no error handling.
H264BitWriter::H264BitWriter(uint8_t *begin, uint8_t *end)
    : m_begin(begin), m_capacity(end > begin ? static_cast<uint32_t>(end - begin) : 0)
{
}

void H264BitWriter::WriteBits(uint32_t value, uint32_t n)
{
    // The capacity test comes before the subtraction, which would wrap for buffers under 4 bytes.
    // A dropped write leaves the position alone, so a later, shorter write may still land: the
    // bytes mean nothing once the flag is set.
    if (n > 32 || m_capacity < 4 || m_bitPos + n > (m_capacity - 4) * 8) {
        m_overflow = true;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t bit = (value >> (n - 1 - i)) & 1u;
        uint32_t pos = m_bitPos + i;
        uint8_t &byte = m_begin[pos >> 3];
        uint8_t mask = static_cast<uint8_t>(0x80u >> (pos & 7));
        // Zero bits are cleared explicitly, so the result does not depend on what the buffer held.
        byte = bit != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
    m_bitPos += n;
}

void H264BitWriter::WriteUe(uint32_t value)
{
    // 64 bits keep value + 1 from wrapping at 0xFFFFFFFF. Example: 4 gives code 5 (101b) and bits
    // = 2, written as 00 101.
    uint64_t code = uint64_t{value} + 1;
    uint32_t bits = 0;
    while ((code >> (bits + 1)) != 0) {
        ++bits;
    }
    // bits leading zeros, then the bits + 1 bits of the code.
    WriteBits(0, bits);
    // Only 0xFFFFFFFF gets here: its code 2^32 has 33 bits, one more than WriteBits takes, so the
    // top 1 goes out separately.
    if (bits + 1 > 32) {
        WriteBits(1, 1);
        WriteBits(static_cast<uint32_t>(code), 32);
    } else {
        WriteBits(static_cast<uint32_t>(code), bits + 1);
    }
}

void H264BitWriter::WriteSe(int32_t value)
{
    // Positive values take the odd codes, zero and negatives the even ones: 1 -> 1, -1 -> 2, 2 ->
    // 3.
    uint32_t code = value > 0 ? static_cast<uint32_t>(2 * static_cast<int64_t>(value) - 1)
                              : static_cast<uint32_t>(-2 * static_cast<int64_t>(value));
    WriteUe(code);
}

void H264BitWriter::WriteTrailingBits()
{
    WriteBits(1, 1);
    // At bit 13 the stop bit makes 14 and two zeros follow; a stop bit that fills its byte needs
    // none.
    if ((m_bitPos & 7) != 0) {
        WriteBits(0, 8 - (m_bitPos & 7));
    }
}

namespace {

void WriteSpsBits(H264BitWriter &w, const H264SpsRecord &sps)
{
    w.WriteBits(sps.profile_idc, 8);
    w.WriteBits(sps.constraint_set0_flag, 1);
    w.WriteBits(sps.constraint_set1_flag, 1);
    w.WriteBits(sps.constraint_set2_flag, 1);
    w.WriteBits(sps.constraint_set3_flag, 1);
    w.WriteBits(0, 4);
    w.WriteBits(sps.level_idc, 8);
    w.WriteUe(sps.seq_parameter_set_id);
    if (sps.profile_idc >= 100) {
        // Fixed values, not taken from the record: 4:2:0 chroma, then 8-bit luma and chroma.
        w.WriteUe(1);
        w.WriteUe(0);
        w.WriteUe(0);
        w.WriteBits(sps.qpprime_y_zero_transform_bypass_flag, 1);
        w.WriteBits(0, 1);  // no scaling matrix
    }
    w.WriteUe(sps.log2_max_frame_num_minus4);
    w.WriteUe(sps.pic_order_cnt_type);
    if (sps.pic_order_cnt_type == 0) {
        w.WriteUe(sps.log2_max_pic_order_cnt_lsb_minus4);
    } else if (sps.pic_order_cnt_type == 1) {
        w.WriteBits(sps.delta_pic_order_always_zero_flag, 1);
        w.WriteSe(sps.offset_for_non_ref_pic);
        w.WriteSe(sps.offset_for_top_to_bottom_field);
        // The written count and the loop share the clamped value, so a parser reads exactly as
        // many offsets as follow.
        uint32_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle > 255 ? 255 : sps.num_ref_frames_in_pic_order_cnt_cycle;
        w.WriteUe(cycle);
        for (uint32_t i = 0; i < cycle; ++i) {
            w.WriteSe(sps.offset_for_ref_frame[i]);
        }
    }
    w.WriteUe(sps.max_num_ref_frames);
    w.WriteBits(sps.gaps_in_frame_num_value_allowed_flag, 1);
    w.WriteUe(sps.pic_width_in_mbs_minus1);
    w.WriteUe(sps.pic_height_in_map_units_minus1);
    w.WriteBits(sps.frame_mbs_only_flag, 1);
    if (sps.frame_mbs_only_flag == 0) {
        w.WriteBits(sps.mb_adaptive_frame_field_flag, 1);
    }
    w.WriteBits(sps.direct_8x8_inference_flag, 1);
    w.WriteBits(sps.frame_cropping_flag, 1);
    if (sps.frame_cropping_flag != 0) {
        // Pixels become 2-pixel units: 8 is written as 4, and an odd offset loses its last pixel.
        w.WriteUe(sps.frame_crop_left_offset / 2);
        w.WriteUe(sps.frame_crop_right_offset / 2);
        w.WriteUe(sps.frame_crop_top_offset / 2);
        w.WriteUe(sps.frame_crop_bottom_offset / 2);
    }
    w.WriteBits(1, 1);  // vui_parameters_present_flag
    w.WriteBits(0, 8);  // aspect ratio .. picture structure: none
    w.WriteBits(1, 1);  // bitstream_restriction_flag
    w.WriteBits(1, 1);  // motion_vectors_over_pic_boundaries_flag
    w.WriteUe(0);       // max_bytes_per_pic_denom
    w.WriteUe(0);       // max_bits_per_mb_denom
    w.WriteUe(16);      // log2_max_mv_length_horizontal
    w.WriteUe(16);      // log2_max_mv_length_vertical
    // No reordering is declared, so a decoder need not hold pictures back for output order.
    w.WriteUe(0);       // max_num_reorder_frames
    w.WriteUe(sps.max_num_ref_frames + 1);  // max_dec_frame_buffering
    w.WriteTrailingBits();
}

}  // namespace

uint32_t NetATE_H264WriteSps(H264SpsRecord *sps, uint8_t *out, uint32_t outSize)
{
    if (sps == nullptr || out == nullptr) {
        return 0;
    }
    // The 4 extra bytes offset the writer's reserve, leaving kRbspCopyMax bytes usable.
    uint8_t rbsp[kRbspCopyMax + 4] = {};
    H264BitWriter writer(rbsp, rbsp + sizeof(rbsp));
    WriteSpsBits(writer, *sps);
    if (writer.Overflowed()) {
        return 0;
    }
    uint32_t length = writer.BytesWritten();
    // A 03 goes in front of every 00..03 that follows two zero bytes, so
    // that no 00 00 0x (x <= 3) is left in the unit.
    uint32_t written = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (zeros >= 2 && rbsp[i] <= 3) {
            if (written >= outSize) {
                return 0;
            }
            out[written++] = 0x03;
            // The inserted 03 breaks the zero run, so counting restarts with the byte after it: 00
            // 00 00 00 becomes 00 00 03 00 00.
            zeros = 0;
        }
        if (written >= outSize) {
            return 0;
        }
        out[written++] = rbsp[i];
        zeros = rbsp[i] == 0 ? zeros + 1 : 0;
    }
    // Set only on success; a failed call leaves the record unchanged, though out may hold a
    // partial payload.
    sps->vui_parameters_present_flag = 1;
    return written;
}

}  // namespace vme_v_netate
