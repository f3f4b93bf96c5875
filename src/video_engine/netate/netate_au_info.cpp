// Access-unit splitters.
#include "video_engine/netate/netate_au_info.h"

#include <string.h>

#include "support/securec.h"

namespace vme_v_netate {

namespace {

// Offset just behind the first 00 00 01 at or after from; 0 when none.
uint32_t FindStartCodeEnd(const uint8_t *data, uint32_t length, uint32_t from)
{
    // A hit returns at least 3, which leaves 0 free to mean that no start code was found.
    for (uint32_t i = from; i + 2 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i + 3;
        }
    }
    return 0;
}

// End of the unit starting at begin: where the zeros in front of the next
// 00 00 01 begin, or length when none follows. Only zero bytes can start a
// start code, so the scan jumps from zero to zero (memchr).
uint32_t FindUnitEnd(const uint8_t *data, uint32_t length, uint32_t begin, bool *last)
{
    *last = true;
    // A start code at the very end is found as well (it leaves an empty last
    // unit, which fails).
    uint32_t i = begin;
    // The loop bound and the shortened memchr range leave out the last byte, so data[i + 1] can be
    // read for any zero found.
    while (i + 1 < length) {
        const void *zero = memchr(data + i, 0, length - 1 - i);
        if (zero == nullptr) {
            break;
        }
        i = static_cast<uint32_t>(static_cast<const uint8_t *>(zero) - data);
        uint32_t one = 0;
        if (i > begin && data[i - 1] == 0 && data[i + 1] == 1) {
            one = i + 1;
        } else if (i + 2 < length && data[i + 1] == 0 && data[i + 2] == 1) {
            one = i + 2;
        } else {
            ++i;
            continue;
        }
        uint32_t end = one - 1;
        // Zeros before the start code belong to the next unit's prefix. For 65 AA 00 00 00 01, end
        // backs up from 4 to 2, and the next unit gets a prefixLength of 4.
        while (end > begin && data[end - 1] == 0) {
            --end;
        }
        *last = false;
        return end;
    }
    return length;
}

}  // namespace

void H264Information::Reset()
{
    (void)memset_s(&m_table, sizeof(m_table), 0, sizeof(m_table));
}

// The table handed out is the object's own member, so the next Parse or Reset on the same object
// overwrites what an earlier caller still points at. On failure the caller's pointer is not
// changed.
int32_t H264Information::Parse(const uint8_t *data, uint32_t length, const AuTable **table)
{
    if (Split(data, length, true) != 0) {
        Reset();
        return -1;
    }
    if (table != nullptr) {
        *table = &m_table;
    }
    return 0;
}

int32_t H265Information::Parse(const uint8_t *data, uint32_t length, const AuTable **table)
{
    // The H.265 path fills sizes, types and classes only; the layer picture count stays 0 from the
    // reset.
    if (Split(data, length, false) != 0) {
        Reset();
        return -1;
    }
    if (table != nullptr) {
        *table = &m_table;
    }
    return 0;
}

int32_t H264Information::Split(const uint8_t *data, uint32_t length, bool h264)
{
    Reset();
    if (data == nullptr || length < 4) {
        return -1;
    }
    uint32_t pos = 0;
    const AuNalUnit *previousScalable = nullptr;
    uint32_t pictures = 0;
    uint32_t pictureBytes = 0;
    for (uint32_t index = 0;; ++index) {
        uint32_t begin = FindStartCodeEnd(data, length, pos);
        // The prefix is stored in one byte, so a longer run of bytes between units fails instead
        // of being cut.
        if (begin == 0 || begin - pos > 255) {
            return -1;
        }
        bool last = true;
        uint32_t end = FindUnitEnd(data, length, begin, &last);
        if (end > length) {
            return -1;
        }
        AuNalUnit &unit = m_table.units[index];
        unit.prefixLength = static_cast<uint8_t>(begin - pos);
        unit.size = end - begin;
        if (unit.size == 0) {
            return -1;
        }
        const uint8_t *header = data + begin;
        if (h264) {
            unit.type = header[0] & 0x1F;
            if (unit.type == 0) {
                return -1;
            }
            // IDR slices and parameter sets get the highest class, 3 << 5 = 96, whatever their
            // header says. Other units keep their two header bits in place.
            bool parameterOrIdr = unit.type == 5 || unit.type == 7 || unit.type == 8;
            unit.nri = static_cast<uint8_t>(parameterOrIdr ? (3 << 5) : (header[0] & 0x60));
            // These types carry three extension bytes behind the NAL header, so four bytes must
            // exist before header[3] is read. A header[1] of 0xC5 gives R = 1, I = 1 and PRID = 5.
            if (unit.type == 14 || unit.type == 20) {
                if (unit.size < 4) {
                    return -1;
                }
                unit.R = header[1] >> 7;
                unit.I = (header[1] >> 6) & 1;
                unit.PRID = header[1] & 0x3F;
                unit.N = header[2] >> 7;
                unit.DID = (header[2] >> 4) & 7;
                unit.QID = header[2] & 0x0F;
                unit.TID = header[3] >> 5;
                unit.U = (header[3] >> 4) & 1;
                unit.D = (header[3] >> 3) & 1;
                unit.O = (header[3] >> 2) & 1;
                unit.RR = header[3] & 3;
            }
            if (unit.type == 5) {
                unit.I = 1;
            }
            // Layer pictures: a scalable unit after another kind, or with
            // other layer ids than the scalable unit before it, starts one.
            bool starts = index == 0;
            // Units of types 7, 8, 5, 20 (DID 1), 20 (DID 2) start pictures at indexes 0, 3 and 4.
            // A unit of another type after a type 20 stays in the running picture.
            if (unit.type == 20) {
                const AuNalUnit *before = index > 0 ? &m_table.units[index - 1] : nullptr;
                if (before != nullptr && before->type != 20) {
                    starts = true;
                } else if (previousScalable != nullptr &&
                           (previousScalable->DID != unit.DID || previousScalable->QID != unit.QID ||
                            previousScalable->TID != unit.TID)) {
                    starts = true;
                }
                previousScalable = &unit;
            }
            if (starts) {
                // The current unit is not yet in pictureBytes, so the stored total is the offset
                // at which the new picture's first prefix begins. Adding the unit earlier would
                // shift each boundary.
                if (index > 0) {
                    m_table.units[index - 1].pictureEnd = 1;
                    if (pictures >= kAuMaxLayerPictures) {
                        return -1;
                    }
                    m_table.layerPictureBytes[pictures++] = pictureBytes;
                }
                unit.pictureStart = 1;
            }
        } else {
            unit.type = (header[0] >> 1) & 0x3F;
            // Types 32 to 34 are the H.265 parameter sets. Only they get the top class here;
            // slices, IDR included, get 0.
            unit.nri = static_cast<uint8_t>((unit.type >= 32 && unit.type <= 34) ? (3 << 5) : 0);
        }
        pictureBytes += unit.prefixLength + unit.size;
        if (last) {
            m_table.nalCount = static_cast<uint16_t>(index + 1);
            if (end != length) {
                return -1;
            }
            if (h264) {
                unit.pictureEnd = 1;
                if (pictures >= kAuMaxLayerPictures) {
                    return -1;
                }
                m_table.layerPictureBytes[pictures++] = pictureBytes;
                m_table.layerPictureCount = static_cast<uint8_t>(pictures);
                // Prefixes and sizes together must account for every byte of the buffer, as the
                // last cumulative entry stands for its end.
                if (pictureBytes != length) {
                    return -1;
                }
            }
            return 0;
        }
        // The last unit has returned by now, so exactly 128 units pass and a 129th is refused
        // before units[index] could run past the table.
        if (index + 1 >= kAuMaxNalUnits) {
            return -1;
        }
        pos = end;
    }
}

}  // namespace vme_v_netate
