// SEI messages the decoder keeps: private user data (payload type 240),
// mastering display colour volume (137) and content light level (144).
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_nal.h"

namespace dodada::h265dec {

namespace {

constexpr uint32_t kUserDataType = 240;
constexpr uint32_t kMasteringDisplayType = 137;
constexpr uint32_t kContentLightType = 144;

// payloadType or payloadSize: the sum of bytes while each is 0xFF (the last
// one included).
uint32_t ReadFfCoded(H265D_BIT_STREAM *bs)
{
    uint32_t value = 0;
    uint32_t byte = 0;
    do {
        byte = H265D_bs_read_n_bits(bs, 8);
        value += byte;
    } while (byte == 0xFF && bs->windowCount >= 0);
    return value;
}

// Skips to end (in consumed bits), 32 bits at a time, stopping past the data.
void SkipTo(H265D_BIT_STREAM *bs, uint64_t end)
{
    while (bs->consumed < end && bs->windowCount >= 0) {
        const uint64_t left = end - bs->consumed;
        bs_skip_n_bits(bs, left > 32 ? 32 : static_cast<int32_t>(left));
    }
}

}  // namespace

void InitSEI(H265D_DECODER *dec)
{
    dec->pstSEI = static_cast<H265D_SEI *>(VL265D_MmMalloc(&dec->stMm, sizeof(H265D_SEI), dec->uiAlign));
}

uint32_t DecodeSEI(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265D_SEI *sei = dec->pstSEI;
    while (more_rbsp_data_265(bs) == 1) {
        const uint32_t type = ReadFfCoded(bs);
        const uint32_t size = ReadFfCoded(bs);
        if (bs->windowCount < 0) {
            break;
        }
        const uint64_t end = static_cast<uint64_t>(bs->consumed) + 8ull * size;
        if (size > kSeiUserDataMax) {
            // A large payload (libx265 writes its settings in one) is skipped;
            // the NAL unit and the access unit go on.
            if (type == kUserDataType) {
                logFxn(pUserData, kLogWarning,
                       "IVL265D_Decode : Lens of user data is bigger than MAX user data lens!\n");
            }
            SkipTo(bs, end);
            continue;
        }
        if (type == kUserDataType) {
            sei->user_data_length = size;
            for (uint32_t i = 0; i < size; ++i) {
                sei->user_data[i] = static_cast<uint8_t>(H265D_bs_read_n_bits(bs, 8));
            }
        } else if (type == kMasteringDisplayType) {
            for (int c = 0; c < 3; ++c) {
                sei->display_primaries_x[c] = H265D_bs_read_n_bits(bs, 16);
                sei->display_primaries_y[c] = H265D_bs_read_n_bits(bs, 16);
            }
            sei->white_point_x = H265D_bs_read_n_bits(bs, 16);
            sei->white_point_y = H265D_bs_read_n_bits(bs, 16);
            sei->max_display_mastering_luminance = H265D_bs_read_n_bits(bs, 32);
            sei->min_display_mastering_luminance = H265D_bs_read_n_bits(bs, 32);
        } else if (type == kContentLightType) {
            sei->max_content_light_level = H265D_bs_read_n_bits(bs, 16);
            sei->max_pic_average_light_level = H265D_bs_read_n_bits(bs, 16);
        }
        // The next message starts where this payload ends, whatever was read.
        SkipTo(bs, end);
    }
    return kH265Ok;
}

}  // namespace dodada::h265dec
