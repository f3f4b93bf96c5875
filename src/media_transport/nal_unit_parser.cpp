#include "media_transport/nal_unit_parser.h"

#include <new>

#include "media_transport/nal_escape.h"

namespace {

constexpr uint32_t kMinFrame = 4;
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint8_t kMaxCryptType = 6;
constexpr uint32_t kMinCryptLength = 20;
constexpr uint32_t kMaxPrefix = 0xFF;

// Position of the byte after the first 00 00 01 at or after from, or 0 when
// there is none (a start code never ends at position 0).
uint32_t NalUnitFindStart(const uint8_t *frame, uint32_t from, uint32_t length)
{
    uint32_t q = from;
    while (q + 2 < length) {
        q += NalFindZeroPair(frame + q, length - q);
        if (q + 2 >= length) {
            break;
        }
        if (frame[q + 2] == 1) {
            return q + 3;
        }
        ++q;
    }
    return 0;
}

// End of the unit that starts at unitStart: the first zero of the zeros in
// front of the next start code, or length when the unit is the last one.
// The zeros at every second byte from the unit start are examined (up to
// the third byte from the end): a start code 00 00 01 is seen at the one of
// its two zeros that lies there, so only pairs of zeros need a look.
uint32_t NalUnitFindEnd(const uint8_t *frame, uint32_t unitStart, uint32_t length, bool *last)
{
    uint32_t q = unitStart;
    while (q + 2 < length) {
        q += NalFindZeroPair(frame + q, length - q);
        if (q + 2 >= length) {
            break;
        }
        if (frame[q + 2] == 1) {
            const uint32_t p = ((q - unitStart) & 1U) == 0 ? q : q + 1;
            if (p + 2 >= length) {
                break;
            }
            uint32_t end = p;
            while (end > unitStart && frame[end - 1] == 0) {
                --end;
            }
            *last = false;
            return end;
        }
        ++q;
    }
    *last = true;
    return length;
}

}  // namespace

void NalUnitParser::Reset()
{
    frame_ = nullptr;
    length_ = 0;
    consumed_ = 0;
    info_.count = 0;
}

bool NalUnitParser::ParseOne(uint32_t *unitEnd, bool *last)
{
    const uint32_t unitStart = NalUnitFindStart(frame_, consumed_, length_);
    if (unitStart == 0 || unitStart - consumed_ > kMaxPrefix) {
        return false;
    }
    const uint32_t end = NalUnitFindEnd(frame_, unitStart, length_, last);
    if (end <= unitStart) {
        return false;
    }
    NalUnitEntry &entry = info_.units[info_.count];
    entry.prefixLen = static_cast<uint8_t>(unitStart - consumed_);
    entry.length = end - unitStart;
    entry.type = static_cast<uint8_t>(frame_[unitStart] & kTypeMask);
    if (entry.type == 0 || end > length_) {
        return false;
    }
    ++info_.count;
    *unitEnd = end;
    return true;
}

int32_t NalUnitParser::GetInfo(const uint8_t *frame, uint32_t length, const NalUnitInfo **info)
{
    if (frame == nullptr || length < kMinFrame || info == nullptr) {
        return -1;
    }
    if (info_.count != 0 && length_ == length && frame_ == frame) {
        *info = &info_;
        return 0;
    }
    Reset();
    frame_ = frame;
    length_ = length;
    for (;;) {
        uint32_t end = 0;
        bool last = false;
        if (!ParseOne(&end, &last)) {
            break;
        }
        consumed_ = end;
        if (last) {
            *info = &info_;
            return 0;
        }
        if (info_.count == kNalUnitMax) {
            break;
        }
    }
    Reset();
    return -1;
}

void NalUnitParserInit(NalUnitParser *parser)
{
    new (parser) NalUnitParser();
}

void NalUnitParserRelease(NalUnitParser *parser)
{
    (void)parser;  // the parser owns no memory
}

bool NalUnitTypeNeedsCrypt(uint8_t type, uint32_t length)
{
    return type >= 1 && type <= kMaxCryptType && length >= kMinCryptLength;
}

bool NalUnitNeedsCrypt(const NalUnitInfo *info, uint32_t index)
{
    if (info == nullptr || index >= info->count) {
        return false;
    }
    return NalUnitTypeNeedsCrypt(info->units[index].type, info->units[index].length);
}
