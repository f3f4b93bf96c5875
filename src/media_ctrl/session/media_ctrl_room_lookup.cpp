// The table through which the watch and subscribe JSON reads the room.
#include "media_ctrl/session/media_ctrl_room_lookup.h"

#include <atomic>

#include "support/rtc_hook_table.h"

namespace {

constinit std::atomic<MediaCtrlAuxSsrcLookup> g_auxSsrc{nullptr};

int32_t AuxSsrcOfTheFeatures(const char *userId, uint16_t width, uint16_t height)
{
    const MediaCtrlAuxSsrcLookup lookup = g_auxSsrc.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(userId, width, height) : -1;
}

// Stand-ins for the room session's look-ups until the room provides them:
// no user.
RtcRoomUser *NoUser(const char *)
{
    return nullptr;
}

int64_t NoUserUid(const char *)
{
    return -1;
}

constexpr MediaCtrlRoomLookups kDefault = {&NoUser, &NoUserUid, &AuxSsrcOfTheFeatures,
                                           &MediaCtrlResetEmptyStreamCount};
constinit rtc_service::HookTable<MediaCtrlRoomLookups> g_lookups(kDefault);

}  // namespace

extern "C" {

const MediaCtrlRoomLookups *MediaCtrlGetRoomLookups(void)
{
    return g_lookups.Get();
}

void MediaCtrlSetRoomLookups(const MediaCtrlRoomLookups *lookups)
{
    g_lookups.Install(lookups);
}

void MediaCtrlProvideRoomLookups(const MediaCtrlRoomLookups *lookups)
{
    if (lookups != nullptr) {
        g_lookups.Provide(*lookups);
    }
}

void MediaCtrlSetAuxSsrcLookup(MediaCtrlAuxSsrcLookup lookup)
{
    g_auxSsrc.store(lookup, std::memory_order_release);
}

}  // extern "C"
