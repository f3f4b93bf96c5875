/* Annex-B H.264 frame splitting for the frame encryption: the table of the
 * NAL units of one frame (at most 128), each with the bytes in front of it
 * (its start code and anything before it that is not a unit), its length and
 * its nal_unit_type. Trailing zeros of a unit count with the next unit's
 * start code. */
#ifndef DODADA_MEDIA_TRANSPORT_NAL_UNIT_PARSER_H
#define DODADA_MEDIA_TRANSPORT_NAL_UNIT_PARSER_H

#include <cstdint>

constexpr uint32_t kNalUnitMax = 128;

struct NalUnitEntry {
    uint8_t prefixLen; /* start code and any bytes before it */
    uint32_t length;   /* the unit without its prefix */
    uint8_t type;      /* first byte & 0x1F */
};

struct NalUnitInfo {
    uint16_t count;
    NalUnitEntry units[kNalUnitMax];
};

class NalUnitParser {
public:
    /* 0 with *info pointing at the table of frame (length bytes), or -1
     * when the frame is missing, 3 bytes or shorter, has no start code, a
     * unit of type 0 or length 0, more than 255 bytes before a unit, or
     * more than 128 units. A parser that holds the table of a frame of the
     * same length hands it out again without parsing. */
    int32_t GetInfo(const uint8_t *frame, uint32_t length, const NalUnitInfo **info);

private:
    void Reset();
    bool ParseOne(uint32_t *unitEnd, bool *last);

    const uint8_t *frame_ = nullptr;
    uint32_t length_ = 0;
    uint32_t consumed_ = 0;
    NalUnitInfo info_{};
};

void NalUnitParserInit(NalUnitParser *parser);
void NalUnitParserRelease(NalUnitParser *parser);

/* True when the unit is a slice or SEI (types 1 to 6) of at least 20 bytes. */
bool NalUnitNeedsCrypt(const NalUnitInfo *info, uint32_t index);
/* The same test on a type and a length. */
bool NalUnitTypeNeedsCrypt(uint8_t type, uint32_t length);

#endif
