// The codec settings record every layer of the video engine passes around, with
// its H.264 and H.265 layouts, and the engine's codec types.
#include "video_engine/common/video_codec.h"

namespace vme_engine {

namespace {

// Maps codec type numbers to a name, a family and an encoder flag through one constant table and a
// linear search over it. The type is the key, so each may appear only once: a second entry would
// never be found.
const VideoCodecTypeInfo kCodecTypes[] = {
    {kVideoCodecH264, "kVideoCodecH264", kVideoCodecFamilyH264, true},
    {kVideoCodecH264Hard, "kVideoCodecH264Hard", kVideoCodecFamilyH264, true},
    {kVideoCodecSvc, "kVideoCodecSvc", kVideoCodecFamilyH264, true},
    {kVideoCodecH265Scc, "kVideoCodecH265Scc", kVideoCodecFamilyH265, true},
    {kVideoCodecH265Hard, "kVideoCodecH265Hard", kVideoCodecFamilyH265, true},
    {kVideoCodecH265Auto, "kVideoCodecH265Auto", kVideoCodecFamilyH265, true},
    {kVideoCodecH264Dec, "kVideoCodecH264Dec", kVideoCodecFamilyH264, false},
    {kVideoCodecH264HardDec, "kVideoCodecH264HardDec", kVideoCodecFamilyH264, false},
    {kVideoCodecH264HardDec2, "kVideoCodecH264HardDec2", kVideoCodecFamilyH264, false},
    {kVideoCodecH264HardDec3, "kVideoCodecH264HardDec3", kVideoCodecFamilyH264, false},
    {kVideoCodecH265HardDec2, "kVideoCodecH265HardDec2", kVideoCodecFamilyH265, false},
    {kVideoCodecSvcDec, "kVideoCodecSvcDec", kVideoCodecFamilyH264, false},
    {kVideoCodecH265Dec, "kVideoCodecH265Dec", kVideoCodecFamilyH265, false},
    {kVideoCodecH265HardDec, "kVideoCodecH265HardDec", kVideoCodecFamilyH265, false},
    {kVideoCodecUnknown, "kVideoCodecUnknown", kVideoCodecFamilyNone, false},
};

}  // namespace

// Takes a plain integer so that unchecked numbers can be looked up. The result points into the
// static table, stays valid for the whole run and must not be freed. A found entry need not be a
// real codec: kVideoCodecUnknown yields one with no family.
const VideoCodecTypeInfo *FindVideoCodecType(int32_t type)
{
    for (const VideoCodecTypeInfo &info : kCodecTypes) {
        if (info.type == type) {
            return &info;
        }
    }
    // Reached for numbers without an entry, such as 4 or 15.
    return nullptr;
}

}  // namespace vme_engine
