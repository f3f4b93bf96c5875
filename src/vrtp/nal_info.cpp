/*
 * Splits an H.264 or H.265 Annex B stream into NAL units and sorts units and RTP payloads by type
 * and importance. The base FindNal only locates units; the codec overrides call it first, then
 * read each header, whose layout differs per codec. ParseNalType and AnalysisLayerId work on
 * single payloads and share no state with FindNal. Layer 3 from AnalysisLayerId is the value
 * IsKeyFrame treats as key.
 */
#include "vrtp/nal_info.h"

#include "vrtp/log_trace.h"

namespace vrtp {

namespace {

// Types 24, 28, 48 and 49 exist only in RTP payloads: they mark aggregated or fragmented units, so
// the real type sits deeper in the payload.
constexpr uint32_t kH264Sei = 6;
constexpr uint32_t kH264Aud = 9;
constexpr uint32_t kH264StapA = 24;
constexpr uint32_t kH264FuA = 28;
constexpr uint32_t kH265Ap = 48;
constexpr uint32_t kH265Fu = 49;

}  // namespace

// Returns -1 for null or under 4 bytes, -2 without a start code, else 0, even if every unit was
// too short to keep. The units point into data, so they are valid only as long as that buffer.
int32_t VideoStreamInfo::FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units)
{
    units.clear();
    if (data == nullptr || length < 4) {
        return -1;
    }
    // Steps by two: of the two zeros in 00 00 01 one is always hit, so both alignments are tested
    // at each zero. After a match the scan resumes one byte past the unit's start, since the tests
    // also look at data[i - 1].
    std::vector<uint32_t> starts;
    uint32_t i = 1;
    while (i < length - 2) {
        if (data[i] == 0) {
            if (data[i - 1] == 0 && data[i + 1] == 1) {
                starts.push_back(i + 2);
                i += 3;
                continue;
            }
            if (data[i + 1] == 0 && data[i + 2] == 1) {
                starts.push_back(i + 3);
                i += 4;
                continue;
            }
        }
        i += 2;
    }
    if (starts.empty()) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No nal");
        return -2;
    }
    for (size_t n = 0; n < starts.size(); ++n) {
        const uint32_t start = starts[n];
        int64_t size = 0;
        if (n + 1 < starts.size()) {
            const uint32_t next = starts[n + 1];
            // For 00 00 00 01 67 42 00 00 00 01 68 CE the starts are 4 and 10: 10 - 3 - 4 = 3,
            // less the extra zero gives 2 bytes.
            size = static_cast<int64_t>(next) - 3 - start;
            // A zero in front of the next 00 00 01 belongs to a four-byte
            // start code.
            if (next >= 4 && next - 4 >= start && data[next - 4] == 0) {
                --size;
            }
        } else {
            size = static_cast<int64_t>(length) - start;
        }
        // Guarantees the callers at least two bytes, the length of an H.265 header.
        if (size < 2) {
            continue;
        }
        units.push_back({data + start, static_cast<uint32_t>(size), 0, NAL_TYPE_OTHER});
    }
    return 0;
}

bool VideoStreamInfo::IsKeyFrame(VideoStreamNalType type, int32_t layerId)
{
    if (type == NAL_TYPE_VPS || type == NAL_TYPE_SPS || type == NAL_TYPE_PPS || type == NAL_TYPE_IDR) {
        return true;
    }
    return layerId == 3;
}

// Sequence numbers wrap at 16 bits: 65535 is followed by 0.
bool VideoStreamInfo::IsSeqContinue(uint32_t a, uint32_t b)
{
    return b == (a + 1) % 65536;
}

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
    std::vector<NalInfo> kept;
    kept.reserve(units.size());
    for (NalInfo &unit : units) {
        // The low five bits of the first byte are the H.264 type. Delimiters and SEI are dropped
        // here, whereas the H.265 override keeps every unit.
        unit.nalType = unit.data[0] & 0x1FU;
        if (unit.nalType == kH264Aud || unit.nalType == kH264Sei) {
            continue;
        }
        unit.streamNalType = Classify(unit.nalType);
        kept.push_back(unit);
    }
    units.swap(kept);
    return 0;
}

VideoStreamNalType H264Info::ParseNalType(const uint8_t *payload, uint32_t length)
{
    if (payload == nullptr || length == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Empty data");
        return NAL_TYPE_OTHER;
    }
    // A fragment carries the original type in its second byte. An aggregate has a header byte and
    // a two-byte size before its first unit, so only that unit decides the type. Payloads too
    // short for this keep the outer type and end in the default case.
    uint32_t type = payload[0] & 0x1FU;
    if (length > 1 && type == kH264FuA) {
        type = payload[1] & 0x1FU;
    } else if (length > 3 && type == kH264StapA) {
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
    // Importance 3 is lowered to 2 because 3 is reserved for key types: header 0x61 gives 2, 0x21
    // gives 1.
    const auto nri = static_cast<uint8_t>((header >> 5) & 0x03);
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

int32_t H265Info::FindNal(const uint8_t *data, uint32_t length, std::vector<NalInfo> &units)
{
    const int32_t ret = VideoStreamInfo::FindNal(data, length, units);
    if (ret != 0) {
        return ret;
    }
    for (NalInfo &unit : units) {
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
    // The H.265 header is two bytes, so the fragment header is at byte 2 and, after a two-byte
    // size, the first aggregated unit at byte 4.
    uint32_t type = (payload[0] >> 1) & 0x3FU;
    if (length > 2 && type == kH265Fu) {
        type = payload[2] & 0x3FU;
    } else if (length > 4 && type == kH265Ap) {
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
    if (data == nullptr || position + 1 >= length) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No enough data.");
        return 0;
    }
    const uint32_t type = (data[position] >> 1) & 0x3FU;
    if (type == 19 || type == 32 || type == 33 || type == 34) {
        return 3;
    }
    // The header stores the temporal id plus one. Lower ids matter more, so ids 0, 1 and 2 give 2,
    // 1 and 0, and higher ones 0; a stored 0 wraps to 7 and also gives 0.
    const uint32_t temporalId = static_cast<uint32_t>(data[position + 1] - 1) & 0x07U;
    return temporalId <= 2 ? static_cast<uint8_t>(2 - temporalId) : 0;
}

}  // namespace vrtp
