/*
 * Cuts an Annex B stream at its start codes and groups the resulting NAL units into access units.
 * SplitAccessUnits takes the spans from SplitNalUnits, judges from each unit's first bytes whether
 * it opens a new access unit, and copies the stream between one opening and the next. Bytes before
 * the first start code end up in no unit.
 */
#include "annexb_split.h"

namespace dodada_fixture {

std::vector<NalSpan> SplitNalUnits(const uint8_t *data, size_t length)
{
    std::vector<NalSpan> units;
    size_t i = 0;
    // Adding to i avoids the unsigned wrap that length - 3 would give for a shorter input.
    while (i + 3 <= length) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A zero just before belongs to a four-byte start code. It can't lie in the previous
            // start code, which ends in 1, so the size below never goes negative.
            const size_t startCode = i > 0 && data[i - 1] == 0 ? i - 1 : i;
            if (!units.empty()) {
                units.back().size = startCode - units.back().offset;
            }
            units.push_back({startCode, i + 3, 0});
            i += 3;
        } else {
            ++i;
        }
    }
    if (!units.empty()) {
        units.back().size = length - units.back().offset;
    }
    return units;
}

namespace {

bool IsVcl(VideoCodec codec, uint32_t type)
{
    return codec == VideoCodec::H264 ? (type >= 1 && type <= 5) : type <= 31;
}

// A unit that may only come before the first slice of an access unit.
bool StartsPrefix(VideoCodec codec, uint32_t type)
{
    if (codec == VideoCodec::H264) {
        return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
    }
    // Type 40, the suffix SEI, is left out because it follows the slices of its own picture.
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
}

// The slice starts a picture: first_mb_in_slice 0 (ue "1") or
// first_slice_segment_in_pic_flag.
bool FirstSliceOfPicture(VideoCodec codec, const uint8_t *unit, size_t size)
{
    if (codec == VideoCodec::H264) {
        // The H.264 header is one byte and the H.265 header two, hence the different index.
        return size > 1 && (unit[1] & 0x80) != 0;
    }
    return size > 2 && (unit[2] & 0x80) != 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t> &stream, VideoCodec codec)
{
    std::vector<std::vector<uint8_t>> units;
    const std::vector<NalSpan> nals = SplitNalUnits(stream.data(), stream.size());
    std::vector<size_t> starts;
    bool hasVcl = false;
    for (const NalSpan &nal : nals) {
        // An empty unit has no header byte to read.
        if (nal.size == 0) {
            continue;
        }
        const uint8_t *header = stream.data() + nal.offset;
        const uint32_t type = codec == VideoCodec::H264 ? (header[0] & 0x1FU) : ((header[0] >> 1) & 0x3FU);
        const bool vcl = IsVcl(codec, type);
        // With SPS, PPS, slice, slice, the SPS opens the first access unit and the PPS and first
        // slice join it, as hasVcl is still false. The second slice opens another only if it
        // starts a picture.
        const bool boundary = starts.empty() || (hasVcl && (StartsPrefix(codec, type) ||
                                                            (vcl && FirstSliceOfPicture(codec, header, nal.size))));
        if (boundary) {
            starts.push_back(nal.startCode);
            hasVcl = false;
        }
        hasVcl = hasVcl || vcl;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                           stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return units;
}

}  // namespace dodada_fixture
