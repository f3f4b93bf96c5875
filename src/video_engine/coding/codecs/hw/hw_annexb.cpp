// The hardware decoders' conversion of an Annex B access unit into the length-
// prefixed NAL units the platform decodes.
#include "video_engine/coding/codecs/hw/hw_annexb.h"

#include <cstring>

namespace vme_engine {
namespace {

// True when a start code ends at index i (bytes i-2, i-1, i are 00 00 01);
// codeLength becomes 4 when the byte before is 00 too.
bool StartCodeEndsAt(const uint8_t *input, uint32_t i, uint32_t &codeLength)
{
    if (i < 2 || input[i] != 1 || input[i - 1] != 0 || input[i - 2] != 0) {
        return false;
    }
    codeLength = i >= 3 && input[i - 3] == 0 ? 4 : 3;
    return true;
}

}  // namespace

uint32_t CountStartCodes(const uint8_t *input, uint32_t length)
{
    uint32_t count = 0;
    uint32_t codeLength = 0;
    for (uint32_t i = 2; input != nullptr && i < length; ++i) {
        if (StartCodeEndsAt(input, i, codeLength)) {
            ++count;
        }
    }
    return count;
}

int32_t ConvertToLengthPrefixed(const uint8_t *input, uint32_t length, int32_t parameterSets, uint8_t *out,
                                uint32_t outSize, AnnexBConversion &result)
{
    std::memset(&result, 0, sizeof result);
    if (input == nullptr || parameterSets < 0 || parameterSets > kMaxParameterSets) {
        return -1;
    }
    bool seen = false;
    uint32_t unitStart = 0;  // first byte after the last start code
    int32_t units = 0;       // start codes seen so far
    // Ends the unit that began at unitStart at end (exclusive).
    const auto finish = [&](uint32_t end) -> bool {
        const uint32_t size = end > unitStart ? end - unitStart : 0;
        const int32_t index = units - 1;
        if (index < parameterSets) {
            result.setOffset[index] = unitStart;
            result.setSize[index] = size;
            return true;
        }
        if (size == 0) {
            return true;
        }
        if (out == nullptr || outSize - result.outLength < 4 || outSize - result.outLength - 4 < size) {
            return false;
        }
        uint8_t *at = out + result.outLength;
        at[0] = static_cast<uint8_t>(size >> 24);
        at[1] = static_cast<uint8_t>(size >> 16);
        at[2] = static_cast<uint8_t>(size >> 8);
        at[3] = static_cast<uint8_t>(size);
        std::memcpy(at + 4, input + unitStart, size);
        result.outLength += size + 4;
        return true;
    };
    uint32_t codeLength = 0;
    for (uint32_t i = 2; i < length; ++i) {
        if (!StartCodeEndsAt(input, i, codeLength)) {
            continue;
        }
        if (seen && !finish(i + 1 - codeLength)) {
            return -1;
        }
        seen = true;
        ++units;
        ++result.startCodes;
        unitStart = i + 1;
    }
    if (seen && !finish(length)) {
        return -1;
    }
    result.setsSeen = units < parameterSets ? units : parameterSets;
    return 0;
}

}  // namespace vme_engine
