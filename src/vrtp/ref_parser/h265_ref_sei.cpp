// SEI messages of the H.265 reference parser: user data (type 240), the
// mastering display colour volume (137) and the content light level (144)
// are kept for the next stored picture; everything else is skipped.
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp::h265ref {

namespace {

// payloadType / payloadSize: 0xFF bytes summed with the final byte.
uint32_t SeiNumber(BitStream &bs)
{
    uint32_t value = 0;
    for (;;) {
        if (bs_bits_left(bs) < 8) {
            return UINT32_MAX;
        }
        const uint32_t byte = H265D_u(bs, 8);
        value += byte;
        if (byte != 0xff) {
            return value;
        }
    }
}

}  // namespace

void DecodeSEI(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    tagSEI_DATA &sei = *dec->sei;
    while (more_rbsp_data_265(bs)) {
        const uint32_t type = SeiNumber(bs);
        const uint32_t size = SeiNumber(bs);
        if (type == UINT32_MAX || size == UINT32_MAX) {
            return;
        }
        const uint32_t left = bs_bits_left(bs) / 8;
        const uint32_t payload = size < left ? size : left;
        if (type == 240) {
            if (size > static_cast<uint32_t>(kH265UserData)) {
                // Too big for the buffer: nothing of it is kept.
                log(channel, 1, "IVL265D_Decode : Lens of user data is bigger than MAX user data lens!\n");
                bs_skip_n_bits(bs, payload * 8);
            } else {
                for (uint32_t i = 0; i < payload; ++i) {
                    sei.userData[i] = static_cast<uint8_t>(H265D_u(bs, 8));
                }
                sei.userDataLength = static_cast<int32_t>(payload);
                dec->seiPending = 1;
            }
        } else if (type == 137 && payload >= 24) {
            for (int32_t c = 0; c < 3; ++c) {
                sei.display_primaries_x[c] = static_cast<uint16_t>(H265D_u(bs, 16));
                sei.display_primaries_y[c] = static_cast<uint16_t>(H265D_u(bs, 16));
            }
            sei.white_point_x = static_cast<uint16_t>(H265D_u(bs, 16));
            sei.white_point_y = static_cast<uint16_t>(H265D_u(bs, 16));
            sei.max_display_mastering_luminance = H265D_u(bs, 32);
            sei.min_display_mastering_luminance = H265D_u(bs, 32);
            dec->seiPending = 1;
            bs_skip_n_bits(bs, (payload - 24) * 8);
        } else if (type == 144 && payload >= 4) {
            sei.max_content_light_level = static_cast<uint16_t>(H265D_u(bs, 16));
            sei.max_pic_average_light_level = static_cast<uint16_t>(H265D_u(bs, 16));
            dec->seiPending = 1;
            bs_skip_n_bits(bs, (payload - 4) * 8);
        } else {
            bs_skip_n_bits(bs, payload * 8);
        }
        if (payload < size) {
            return;  // the unit ended inside the payload
        }
    }
}

}  // namespace vrtp::h265ref
