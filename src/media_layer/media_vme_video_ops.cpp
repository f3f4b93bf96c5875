// The media layer's table of video engine functions.
#include "media_layer/media_vme_video_ops.h"

#include "media_layer/media_utils.h"

namespace {

// Takes the address of the engine function with the entry's own name, so there are no placeholders
// or aliases in this table.
#define MEDIA_VME_VIDEO_OPS_DEFAULT(type, name, params) &name,

constexpr MediaVmeVideoOps g_defaultOps = {MEDIA_VME_VIDEO_OPS_LIST(MEDIA_VME_VIDEO_OPS_DEFAULT)};

#undef MEDIA_VME_VIDEO_OPS_DEFAULT

// constinit makes the compiler refuse an initialiser that would run at start-up, so the slot is
// ready before other static objects are constructed.
constinit MediaOpsSlot<MediaVmeVideoOps> g_slot(g_defaultOps);

void Merge(MediaVmeVideoOps &into, const MediaVmeVideoOps &given, const MediaVmeVideoOps &builtIn)
{
// The given entry is weighed against the built-in one, entry by entry.
#define MEDIA_VME_VIDEO_OPS_MERGE(type, name, params) into.name = MediaPickEntry(given.name, builtIn.name);
    MEDIA_VME_VIDEO_OPS_LIST(MEDIA_VME_VIDEO_OPS_MERGE)
#undef MEDIA_VME_VIDEO_OPS_MERGE
}

}  // namespace

const MediaVmeVideoOps *MediaVmeV(void)
{
    return g_slot.Get();
}

const MediaVmeVideoOps *MediaVmeVDefault(void)
{
    return g_slot.BuiltIn();
}

void MediaVmeVSetOps(const MediaVmeVideoOps *ops)
{
    g_slot.Install(ops, &Merge);
}
