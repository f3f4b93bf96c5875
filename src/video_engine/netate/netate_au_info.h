// Access-unit splitters: an Annex B access unit becomes a table of its NAL
// units (prefix length, size, NRI class, type; for H.264 the scalable
// extension fields and the layer pictures). The packetiser plans its
// packets from the table.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_AU_INFO_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_AU_INFO_H

#include <stdint.h>

namespace vme_v_netate {

constexpr uint32_t kAuMaxNalUnits = 128;
constexpr uint32_t kAuMaxLayerPictures = 16;

struct AuNalUnit {
    uint8_t prefixLength;  // start code and the zeros before it
    uint32_t size;         // NAL header included, start code excluded
    uint8_t nri;           // NRI class << 5
    uint8_t type;
    // H.264 scalable units (types 14 and 20); I is 1 for an IDR unit.
    uint8_t R, I, PRID, N, DID, QID, TID, U, D, O, RR;
    uint8_t pictureStart;
    uint8_t pictureEnd;
};

struct AuTable {
    uint16_t nalCount;
    uint8_t layerPictureCount;  // H.264 only
    AuNalUnit units[kAuMaxNalUnits];
    uint32_t layerPictureBytes[kAuMaxLayerPictures];  // cumulative, prefixes included
};

class H264Information {
public:
    virtual ~H264Information() = default;
    virtual void Reset();
    // 0 with *table pointing at the object's table; -1 (table reset) for a
    // null or short buffer, a malformed unit, more than 128 units, or layer
    // pictures that do not add up to 1..16 covering the buffer. Every call
    // splits the buffer anew.
    virtual int32_t Parse(const uint8_t *data, uint32_t length, const AuTable **table);

protected:
    int32_t Split(const uint8_t *data, uint32_t length, bool h264);
    AuTable m_table{};
};

class H265Information : public H264Information {
public:
    int32_t Parse(const uint8_t *data, uint32_t length, const AuTable **table) override;
};

}  // namespace vme_v_netate

#endif
