/*
 * Splits Annex B buffers into NAL units and maps H.264 and H.265 type numbers onto one shared set
 * of types. Each codec's FindNal first runs the common start-code scan, which sets positions and
 * sizes, and then fills in the types in the same list. ParseNalType works on RTP payloads instead
 * and looks inside fragments and aggregates, while AnalysisLayerId reads a header at a position
 * the caller has found. Nothing is kept between calls. The listed units point into the caller's
 * buffer, so it has to outlive them.
 */
#include "vrtp/frame/nal_info.h"

#include <cstring>

#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr uint32_t kH264Sei = 6;
constexpr uint32_t kH264Aud = 9;
constexpr uint32_t kH264StapA = 24;
constexpr uint32_t kH264FuA = 28;
constexpr uint32_t kH265Ap = 48;
constexpr uint32_t kH265Fu = 49;

}  // namespace

int32_t VideoStreamInfo::FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units)
{
    units.clear();
    if (data == nullptr || length < 4) {
        return -1;
    }
    // Every 00 00 01 found through its 01 byte (memchr is fast on coded
    // data, where that byte is rare); a unit begins behind it and the unit
    // before ends in front of it, one byte earlier when a zero stands there
    // (a four-byte start code).
    const uint8_t *const end = data + length;
    // The search starts at the third byte so that p[-1] and p[-2] stay inside the buffer.
    const uint8_t *p = data + 2;
    while (p < end) {
        p = static_cast<const uint8_t *>(std::memchr(p, 1, static_cast<size_t>(end - p)));
        if (p == nullptr) {
            break;
        }
        if (p[-1] != 0 || p[-2] != 0) {
            ++p;
            continue;
        }
        const auto start = static_cast<uint32_t>(p + 1 - data);
        if (!units.empty()) {
            NalInfo &previous = units.back();
            const auto previousStart = static_cast<uint32_t>(previous.data - data);
            // In 00 00 00 01 67 42 00 00 00 01 68 the units start at 4 and 10. The first size is
            // 10 - 3 - 4 = 3, and the zero at index 6 belongs to the four-byte start code, which
            // leaves 2.
            int64_t size = static_cast<int64_t>(start) - 3 - previousStart;
            if (start >= 4 && start - 4 >= previousStart && data[start - 4] == 0) {
                --size;
            }
            previous.size = size > 0 ? static_cast<uint32_t>(size) : 0;
        }
        // The size reaches to the buffer end for now. The next start code shortens it; the last
        // unit keeps it, trailing zeros included.
        units.push_back({data + start, length - start, 0, NAL_TYPE_OTHER});
        // The 01 of another start code is at least three bytes further on, so the jump skips none.
        p += 3;
    }
    if (units.empty()) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No nal");
        return -2;
    }
    // Units smaller than two bytes are left out.
    size_t kept = 0;
    // Kept units move forward in the same list; kept never passes the unit being read, so no
    // unread entry is overwritten. The result is 0 even if no unit remains.
    for (const NalInfo &unit : units) {
        if (unit.size >= 2) {
            units[kept++] = unit;
        }
    }
    units.resize(kept);
    return 0;
}

bool VideoStreamInfo::IsKeyFrame(VideoStreamNalType type, int32_t layerId)
{
    if (type == NAL_TYPE_VPS || type == NAL_TYPE_SPS || type == NAL_TYPE_PPS || type == NAL_TYPE_IDR) {
        return true;
    }
    return layerId == 3;
}

bool VideoStreamInfo::IsSeqContinue(uint32_t a, uint32_t b)
{
    // After 65535 comes 0, since (65535 + 1) % 65536 is 0. A b above 65535 never matches.
    return b == (a + 1) % 65536;
}

// A fragment stays NAL_TYPE_FU here, where ParseNalType would look up the type it carries.
VideoStreamNalType H264Info::Classify(uint32_t nalType)
{
    switch (nalType) {
        case 1:
            return NAL_TYPE_SLICE;
        case 5:
            return NAL_TYPE_IDR;
        case 7:
            return NAL_TYPE_SPS;
        case 8:
            return NAL_TYPE_PPS;
        case kH264FuA:
            return NAL_TYPE_FU;
        default:
            return NAL_TYPE_OTHER;
    }
}

int32_t H264Info::FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units)
{
    const int32_t ret = VideoStreamInfo::FindNal(data, length, units);
    if (ret != 0) {
        return ret;
    }
    size_t kept = 0;
    for (NalInfo &unit : units) {
        // The common scan keeps only units of two bytes or more, so the header byte exists.
        unit.nalType = unit.data[0] & 0x1FU;
        if (unit.nalType == kH264Aud || unit.nalType == kH264Sei) {
            continue;
        }
        unit.streamNalType = Classify(unit.nalType);
        units[kept++] = unit;
    }
    units.resize(kept);
    return 0;
}

// Finds the type of the unit carried, not of the RTP wrapper. A wrapper too short to hold the
// inner header keeps its own number and ends in the default case.
VideoStreamNalType H264Info::ParseNalType(const uint8_t *payload, uint32_t length)
{
    if (payload == nullptr || length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Empty data");
        return NAL_TYPE_OTHER;
    }
    uint32_t type = payload[0] & 0x1FU;
    if (length > 1 && type == kH264FuA) {
        // The byte after the FU indicator holds the original type in its low five bits: 7C 85 is
        // type 28 carrying type 5, an IDR.
        type = payload[1] & 0x1FU;
    } else if (length > 3 && type == kH264StapA) {
        // Byte 0 is the STAP-A header and bytes 1 and 2 the size of the first unit, whose header
        // follows. Later units in the aggregate do not count.
        type = payload[3] & 0x1FU;
    }
    switch (type) {
        case 1:
            return NAL_TYPE_SLICE;
        case 5:
            return NAL_TYPE_IDR;
        case 6:
            return NAL_TYPE_SEI;
        case 7:
            return NAL_TYPE_SPS;
        case 8:
            return NAL_TYPE_PPS;
        case 30:
            return NAL_TYPE_30;
        default:
            VRTP_TRACE(VRTP_LOG_ERROR, "Error Type %d, len %d", static_cast<int>(type), static_cast<int>(length));
            return NAL_TYPE_OTHER;
    }
}

uint8_t H264Info::AnalysisLayerId(const uint8_t *data, uint32_t length, uint32_t position)
{
    if (data == nullptr || position >= length) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough data");
        return 0;
    }
    const uint8_t header = data[position];
    const uint32_t type = header & 0x1FU;
    if (type == 5 || type == 7 || type == 8) {
        return 3;
    }
    const auto nri = static_cast<uint8_t>((header >> 5) & 0x03);
    // Layer 3 is reserved for IDR, SPS and PPS, so other units with the highest nal_ref_idc are
    // lowered to 2. Header 61 (type 1, nal_ref_idc 3) gives 2, and 01 gives 0.
    return nri == 3 ? 2 : nri;
}

VideoStreamNalType H265Info::Classify(uint32_t nalType)
{
    switch (nalType) {
        case 32:
            return NAL_TYPE_VPS;
        case 33:
            return NAL_TYPE_SPS;
        case 34:
            return NAL_TYPE_PPS;
        case 19:
            return NAL_TYPE_IDR;
        case 1:
            return NAL_TYPE_SLICE;
        default:
            return NAL_TYPE_OTHER;
    }
}

// No unit is dropped by type here, unlike in the H.264 variant: SEI and delimiters stay in the
// list as NAL_TYPE_OTHER.
int32_t H265Info::FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units)
{
    const int32_t ret = VideoStreamInfo::FindNal(data, length, units);
    if (ret != 0) {
        return ret;
    }
    for (NalInfo &unit : units) {
        // The type is the six bits behind the forbidden bit: 40 gives 32, a VPS.
        unit.nalType = (unit.data[0] >> 1) & 0x3FU;
        unit.streamNalType = Classify(unit.nalType);
    }
    return 0;
}

VideoStreamNalType H265Info::ParseNalType(const uint8_t *payload, uint32_t length)
{
    if (payload == nullptr || length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Empty data");
        return NAL_TYPE_OTHER;
    }
    uint32_t type = (payload[0] >> 1) & 0x3FU;
    if (length > 2 && type == kH265Fu) {
        // The FU header follows the two-byte payload header and has the type in its low six bits:
        // 62 01 93 is type 49 carrying type 19, an IDR.
        type = payload[2] & 0x3FU;
    } else if (length > 4 && type == kH265Ap) {
        // Two header bytes and a two-byte size come before the first unit of an aggregate; that
        // unit alone decides.
        type = (payload[4] >> 1) & 0x3FU;
    }
    switch (type) {
        case 1:
            return NAL_TYPE_SLICE;
        case 19:
            return NAL_TYPE_IDR;
        case 32:
            return NAL_TYPE_VPS;
        case 33:
            return NAL_TYPE_SPS;
        case 34:
            return NAL_TYPE_PPS;
        case 39:
            return NAL_TYPE_SEI;
        default:
            VRTP_TRACE(VRTP_LOG_ERROR, "Error Type %d, len %d", static_cast<int>(type), static_cast<int>(length));
            return NAL_TYPE_OTHER;
    }
}

uint8_t H265Info::AnalysisLayerId(const uint8_t *data, uint32_t length, uint32_t position)
{
    // The H.265 header has two bytes and the temporal id is in the second, so both must be
    // present.
    if (data == nullptr || position + 1 >= length) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough data.");
        return 0;
    }
    const uint32_t type = (data[position] >> 1) & 0x3FU;
    if (type == 19 || type == 32 || type == 33 || type == 34) {
        return 3;
    }
    // The low three bits hold the temporal id plus 1; the mask removes the layer id bits above
    // them. An invalid 0 wraps to 7 and ends as layer 0.
    const uint32_t temporalId = static_cast<uint32_t>(data[position + 1] - 1) & 0x07U;
    // The lower the temporal id, the higher the layer: second byte 01 gives 2, 02 gives 1, and 03
    // or more gives 0.
    return temporalId <= 2 ? static_cast<uint8_t>(2 - temporalId) : 0;
}

}  // namespace vrtp
