// Splits one H.264 access unit (Annex B) into its NAL units.
#include "video_engine/coding/h264_informations.h"

#include "support/securec.h"

namespace vme_engine {
namespace {

// Offset just after the first 00 00 01 in data[0..length), or 0.
uint32_t StartCodeEnd(const uint8_t *data, uint32_t length)
{
    // Writing the limit as i + 2 < length avoids the unsigned wrap that length - 2 would give for
    // short data. A match returns at least 3, so 0 can stand for no match.
    for (uint32_t i = 0; i + 2 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i + 3;
        }
    }
    return 0;
}

// Offset of the next start code (its leading zeros included) in
// data[0..length), or length when there is none.
uint32_t NextStartCode(const uint8_t *data, uint32_t length)
{
    for (uint32_t i = 0; i + 2 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            uint32_t begin = i;
            // Zeros before the match belong to the next start code, not to this payload. For 65 88
            // 00 00 00 01 the match is at 3 and the result is 2, so the next unit gets a four-byte
            // start code.
            while (begin > 0 && data[begin - 1] == 0) {
                --begin;
            }
            return begin;
        }
    }
    return length;
}

bool SameLayer(const H264NalInfo &a, const H264NalInfo &b)
{
    return a.dependencyId == b.dependencyId && a.qualityId == b.qualityId && a.temporalId == b.temporalId;
}

}  // namespace

void H264Informations::Reset()
{
    (void)memset_s(&table_, sizeof(table_), 0, sizeof(table_));
}

// On success the caller gets a pointer into this object, valid until the next Parse or Reset
// overwrites the table. On failure the caller's pointer is not written.
int32_t H264Informations::Parse(const uint8_t *data, uint32_t length, const H264NalTable **table)
{
    Reset();
    if (data == nullptr || table == nullptr) {
        return -1;
    }
    uint32_t position = 0;
    bool last = false;
    while (!last) {
        // Checked before a slot is taken, so a 129th unit fails the whole picture instead of
        // writing past the array.
        if (table_.nalCount >= static_cast<uint32_t>(kH264InfoMaxNals)) {
            Reset();
            return -1;
        }
        const uint32_t remaining = length - position;
        const uint32_t startEnd = remaining < 3 ? 0 : StartCodeEnd(data + position, remaining);
        // Refuses both a missing start code and one with no byte behind it, so payload[0] can be
        // read below.
        if (startEnd == 0 || startEnd >= remaining) {
            Reset();
            return -1;
        }
        const uint8_t *payload = data + position + startEnd;
        const uint32_t payloadRoom = remaining - startEnd;
        const uint32_t payloadLength = NextStartCode(payload, payloadRoom);
        last = payloadLength == payloadRoom;
        if (payloadLength == 0) {
            Reset();
            return -1;
        }
        H264NalInfo &nal = table_.nal[table_.nalCount];
        nal.startCodeLength = static_cast<uint8_t>(startEnd);
        nal.payloadLength = payloadLength;
        nal.type = payload[0] & 0x1F;
        // Header 0x41 gives type 1 and 0x40 here. An IDR header 0x25 carries 0x20 but is reported
        // as 0x60.
        nal.nalRefIdc = (nal.type == 5 || nal.type == 7 || nal.type == 8) ? 0x60 : (payload[0] & 0x60);
        if (nal.type == 0) {
            Reset();
            return -1;
        }
        if (nal.type == 14 || nal.type == 20) {
            // The header byte is followed by three extension bytes, so four are needed before
            // payload[3] is read.
            if (payloadLength < 4) {
                Reset();
                return -1;
            }
            nal.idrFlag = (payload[1] >> 6) & 1;
            nal.priorityId = payload[1] & 0x3F;
            nal.noInterLayerPredFlag = (payload[2] >> 7) & 1;
            // A byte of 0x93 gives noInterLayerPredFlag 1, dependencyId 1 and qualityId 3.
            nal.dependencyId = (payload[2] >> 4) & 7;
            nal.qualityId = payload[2] & 0x0F;
            nal.temporalId = (payload[3] >> 5) & 7;
            nal.useRefBasePicFlag = (payload[3] >> 4) & 1;
            nal.discardableFlag = (payload[3] >> 3) & 1;
            nal.outputFlag = (payload[3] >> 2) & 1;
        } else if (nal.type == 5) {
            nal.idrFlag = 1;
        }
        // The first unit always opens a layer, which keeps layerCount at 1 or more when layerSize
        // is indexed below. Later, only a type 20 unit opens one: after another type or on changed
        // layer ids.
        if (table_.nalCount == 0) {
            nal.layerStart = 1;
        } else if (nal.type == 20) {
            H264NalInfo &previous = table_.nal[table_.nalCount - 1];
            if (previous.type != 20 || !SameLayer(previous, nal)) {
                nal.layerStart = 1;
                previous.layerEnd = 1;
            }
        }
        if (last) {
            nal.layerEnd = 1;
        }
        position += startEnd + payloadLength;
        ++table_.nalCount;
    }
    if (position != length) {
        Reset();
        return -1;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < table_.nalCount; ++i) {
        const H264NalInfo &nal = table_.nal[i];
        if (nal.layerStart != 0) {
            if (table_.layerCount >= static_cast<uint32_t>(kH264InfoMaxLayers)) {
                Reset();
                return -1;
            }
            ++table_.layerCount;
        }
        sum += nal.startCodeLength + nal.payloadLength;
        // Overwritten for each unit until the layer ends. Base units of 14 and 10 bytes and a type
        // 20 unit of 24 give layer sizes 24 and 48.
        table_.layerSize[table_.layerCount - 1] = sum;
    }
    if (table_.layerCount == 0 || table_.layerSize[table_.layerCount - 1] != length) {
        Reset();
        return -1;
    }
    *table = &table_;
    return 0;
}

}  // namespace vme_engine
