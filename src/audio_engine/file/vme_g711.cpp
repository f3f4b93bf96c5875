// G.711 segment coding: 13-bit (A-law) and 14-bit (mu-law) magnitudes in
// eight segments of sixteen steps.
#include "audio_engine/file/vme_g711.h"

namespace {

// Converts samples by splitting a magnitude into a segment number, which doubles the step size
// from one segment to the next above the lowest ones, and four bits within it. The encoders shift
// the sample down, find the segment in these tables and invert bits with a mask that also carries
// the sign; the decoders undo the mask and rebuild a value inside the step.
constexpr int16_t kAlawSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int16_t kUlawSegEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int32_t kUlawBias = 0x84;
constexpr int32_t kUlawClip = 8159;

int32_t Segment(int32_t value, const int16_t *ends)
{
    for (int32_t i = 0; i < 8; ++i) {
        if (value <= ends[i]) {
            return i;
        }
    }
    return 8;
}

}  // namespace

uint8_t VME_G711_AlawEncode(int16_t sample)
{
    int32_t value = sample >> 3;
    int32_t mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so the most negative input still fits the last segment.
        value = -value - 1;
    }
    int32_t seg = Segment(value, kAlawSegEnd);
    if (seg >= 8) {
        return static_cast<uint8_t>(0x7F ^ mask);
    }
    int32_t code = seg << 4;
    // Sample 1000 becomes 125, segment 2, code 0x2F and, masked, 0xFA; decoding that gives 1008.
    code |= seg < 2 ? (value >> 1) & 0xF : (value >> seg) & 0xF;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t VME_G711_AlawDecode(uint8_t code)
{
    int32_t a = code ^ 0x55;
    int32_t t = (a & 0xF) << 4;
    int32_t seg = (a & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= seg - 1;
    }
    return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

uint8_t VME_G711_UlawEncode(int16_t sample)
{
    int32_t value = sample >> 2;
    int32_t mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    // Full scale 32767 becomes 8191, is clipped to 8159 and with the bias of 33 reaches 8192, past
    // the last segment, so it takes the top code 0x80.
    value = value > kUlawClip ? kUlawClip : value;
    value += kUlawBias >> 2;
    int32_t seg = Segment(value, kUlawSegEnd);
    if (seg >= 8) {
        return static_cast<uint8_t>(0x7F ^ mask);
    }
    int32_t code = (seg << 4) | ((value >> (seg + 1)) & 0xF);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t VME_G711_UlawDecode(uint8_t code)
{
    int32_t u = ~code & 0xFF;
    int32_t t = ((u & 0xF) << 3) + kUlawBias;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) != 0 ? kUlawBias - t : t - kUlawBias);
}
