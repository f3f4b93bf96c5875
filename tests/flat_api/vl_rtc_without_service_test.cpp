// Every flat function called while the service is not running: before the
// first VL_RTC_InitWithConfig and again after VL_RTC_UnInit, each with a
// live connection handle and plausible arguments (a short text, zeroed
// records and buffers, 1 for every number). None of them crashes or waits;
// each answers the same before the start and after the stop; and none that
// needs the running service reports success: its request cannot be posted
// and it says so with 90000004 (or refuses an argument first with 90000005,
// or reports a failure of its own, never 0). The functions that work without
// the service (the connection table, log settings, the statistics switch,
// the static log upload and the value getters) are listed with what they
// answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/bus_app.h"
#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"

namespace {

using dodada_test::NotifyRecorder;

// The comma expression calls StopTimerTaskAtExit for its effect and then yields true, which gives
// the call a variable to initialise. It therefore runs during static initialisation, before main
// and before either test can make a call. Nothing reads the value, hence maybe_unused; removing
// the variable would remove the call as well.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The codes are held as int64_t because every answer in the table is widened to that type. Codes,
// handles and the 0 or 1 of the text getters can then share one map and be compared without mixing
// signed and unsigned values.
constexpr int64_t kNotPosted = 90000004;
// Lower end of the range in which a failure counts as one of the service's own codes. Both ends
// are inclusive. A success, 0, falls below it.
constexpr int64_t kFirstServiceCode = 90000001;
// Upper end of the same range, itself a valid code. A result with all 32 bits set, 4294967295,
// lies far above it, which is why the two functions that answer so need the separate map
// kOtherFailures instead of the range check.
constexpr int64_t kLastServiceCode = 90000057;

// Zeroed memory for every record, buffer and out-pointer argument; large
// enough for the largest record, aligned for any.
alignas(64) unsigned char g_zero[1 << 16];
// Target for the one argument that is a pointer to a pointer, in VL_RTC_GetRemoteViewFromUserId.
// It is a real pointer object, so its address can be passed without a cast; its content is never
// checked.
void *g_pointer = nullptr;

// T is the whole pointer type, const included, not the type pointed to: Zeroed<const RtcVideoFrame
// *>() gives a pointer to a frame whose bytes are all zero. The result is never null, so an entry
// built with it tests a present but blank argument. Every call returns the same address, so two
// such arguments in one call overlap, and all entries in both rounds share the one buffer.
template <typename T>
T Zeroed()
{
    // The array decays to a pointer to its first byte, which is then reinterpreted. This relies on
    // the 64-byte alignment of g_zero for wider targets such as uint64_t, and on its 65536 bytes
    // for the size of the record. A larger record would need a larger array.
    return reinterpret_cast<T>(g_zero);
}

// One text serves as user, room, device, path and signature alike. It is a string literal, so the
// pointer stays valid for the whole run even if a callee holds on to it after returning.
const char *Text()
{
    return "plausible";
}

using Call = int64_t (*)(RtcRoomHandle);

// Every flat function but the start and the stop themselves.
const std::pair<const char *, Call> kCalls[] = {
    {"VL_RTC_AdjustAudioMixingPlayoutVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Each entry is a lambda without captures, because only such a lambda converts to the
         // plain function pointer Call. All of them take the handle so that the table has one
         // signature; maybe_unused covers the functions that have no connection argument. The cast
         // brings the different result types to int64_t.
         return static_cast<int64_t>(VL_RTC_AdjustAudioMixingPlayoutVolume(1));
     }},
    {"VL_RTC_AdjustAudioMixingPublishVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_AdjustAudioMixingPublishVolume(1));
     }},
    {"VL_RTC_AdjustAudioMixingVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_AdjustAudioMixingVolume(1));
     }},
    {"VL_RTC_AdjustPlaybackVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // This answer is looked up in kOtherFailures, where 0xFFFFFFFF as an int64_t is
         // 4294967295. The match needs the result to be widened as an unsigned number; a signed -1
         // would stay -1 here and fail the comparison. The mixing volume setters above are not in
         // that map and must answer a code of the service's range.
         return static_cast<int64_t>(VL_RTC_AdjustPlaybackVolume(1));
     }},
    {"VL_RTC_AdjustRecordingVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_AdjustRecordingVolume(1));
     }},
    {"VL_RTC_AdjustUserPlaybackVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Although it also adjusts playback, this call is not in kOtherFailures, so it must
         // answer with a code between kFirstServiceCode and kLastServiceCode. It is the first
         // entry that uses the live handle.
         return static_cast<int64_t>(VL_RTC_AdjustUserPlaybackVolume(h, Text(), 1));
     }},
    {"VL_RTC_ChangeUserName", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_ChangeUserName(h, Text())); }},
    {"VL_RTC_ConnectOtherRoom",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_ConnectOtherRoom(Zeroed<const RtcRoomRoleInfo *>()));
     }},
    {"VL_RTC_ConnectionBindRoomId",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // This ties the room name "plausible" to the entry's own connection. The binding has to
         // vanish when Answers destroys that connection, because the VL_RTC_GetConnectionHandle
         // entry further down looks up the same name and is expected to find nothing.
         return static_cast<int64_t>(VL_RTC_ConnectionBindRoomId(h, Text()));
     }},
    {"VL_RTC_CreateConnection",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The answer here is a handle, not a code, so the test treats this name on its own. It
         // makes a second connection beside the one that Answers passed in. The first argument is
         // a non-null pointer to zeroed memory, while Answers itself passes null for both. The
         // handle takes part in the comparison of the two rounds, so both rounds must hand out the
         // same number at this point of the list.
         return static_cast<int64_t>(VL_RTC_CreateConnection(Zeroed<void *>(), nullptr));
     }},
    {"VL_RTC_DeactivateConnection",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Deactivating does not replace destroying: Answers still destroys this handle
         // afterwards, so the pair is run in the order deactivate, then destroy.
         return static_cast<int64_t>(VL_RTC_DeactivateConnection(h));
     }},
    {"VL_RTC_DestroyConnection", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { VL_RTC_DestroyConnection(h); return 0; }},
    {"VL_RTC_DisableRejoinRoom",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_DisableRejoinRoom(h, 1));
     }},
    {"VL_RTC_DisconnectOtherRoom",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_DisconnectOtherRoom(Zeroed<const RtcRoomRoleInfo *>()));
     }},
    {"VL_RTC_EnableDefaultImage", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableDefaultImage(1)); }},
    {"VL_RTC_EnableEncryption", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableEncryption(h, 1)); }},
    {"VL_RTC_EnableHowlingDetect",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_EnableHowlingDetect(1));
     }},
    {"VL_RTC_EnableLocalAudio", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableLocalAudio(1)); }},
    {"VL_RTC_EnableLocalVideo", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableLocalVideo(1)); }},
    {"VL_RTC_EnableModel", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableModel(1, 1)); }},
    {"VL_RTC_EnableRtcStats", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableRtcStats(1)); }},
    {"VL_RTC_EnableSrtp", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableSrtp(h, 1)); }},
    {"VL_RTC_EnableStreamRecvPacketNotify",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_EnableStreamRecvPacketNotify(h, 1, 1));
     }},
    {"VL_RTC_EnableTls", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_EnableTls(h, 1)); }},
    {"VL_RTC_EnableTopThreeAudioMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_EnableTopThreeAudioMode(h, 1));
     }},
    {"VL_RTC_EnableVideoSuperResolution",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_EnableVideoSuperResolution(1));
     }},
    {"VL_RTC_GetAudioMixingCurrentPosition",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // For the getters that write through a pointer only the returned code is kept. What they
         // may have stored in the zeroed memory is not examined, so an entry says whether the call
         // succeeded and nothing about the value.
         return static_cast<int64_t>(VL_RTC_GetAudioMixingCurrentPosition(Zeroed<uint64_t *>()));
     }},
    {"VL_RTC_GetAudioMixingDuration",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetAudioMixingDuration(Zeroed<uint64_t *>()));
     }},
    {"VL_RTC_GetAudioMixingPlayoutVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetAudioMixingPlayoutVolume(Zeroed<int32_t *>()));
     }},
    {"VL_RTC_GetAudioMixingPublishVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetAudioMixingPublishVolume(Zeroed<int32_t *>()));
     }},
    {"VL_RTC_GetAudioMixingVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetAudioMixingVolume(Zeroed<int32_t *>()));
     }},
    {"VL_RTC_GetConnectionHandle",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The expected answer is RTC_ROOM_HANDLE_NONE. That holds because an entry's connection
         // is gone before the next entry runs, so no live connection is bound to this text, and
         // the fresh connection passed in as h has never been bound to a room.
         return static_cast<int64_t>(VL_RTC_GetConnectionHandle(Text()));
     }},
    {"VL_RTC_GetConnectionInfoData",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // A pointer is reduced to 1 or 0, since an address could differ from one round to the
         // next and mean nothing in a comparison. 0 is the expected answer: the connection is
         // live, but no data has been attached to it. The device id and version getters are
         // reduced the same way and must give 1.
         return VL_RTC_GetConnectionInfoData(h) != nullptr ? 1 : 0;
     }},
    {"VL_RTC_GetConnectionRoomId",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetConnectionRoomId(h, Zeroed<char *>(), 1));
     }},
    {"VL_RTC_GetCurrentPlaybackDevice",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetCurrentPlaybackDevice(Zeroed<char *>(), 1));
     }},
    {"VL_RTC_GetCurrentRecordDevice",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetCurrentRecordDevice(Zeroed<char *>(), 1));
     }},
    {"VL_RTC_GetCurrentVideoDevice",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetCurrentVideoDevice(Zeroed<char *>(), 1));
     }},
    {"VL_RTC_GetDeviceId", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return VL_RTC_GetDeviceId() != nullptr ? 1 : 0; }},
    {"VL_RTC_GetEffectCurrentPosition",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetEffectCurrentPosition(1, Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetEffectDuration",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetEffectDuration(Text(), Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetEffectsVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetEffectsVolume(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetPlaybackDeviceMuteState",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetPlaybackDeviceMuteState(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetPlaybackDevices",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Both arguments are the same address, seen once as device records and once as a number.
         // That is enough here because the call is expected to fail and only its code is used. A
         // test that reads back a device list would need two separate buffers.
         return static_cast<int64_t>(VL_RTC_GetPlaybackDevices(Zeroed<RtcDeviceInfo *>(), Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetPlaybackDevicesVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetPlaybackDevicesVolume(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetRecordDeviceMuteState",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetRecordDeviceMuteState(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetRecordDevices",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetRecordDevices(Zeroed<RtcDeviceInfo *>(), Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetRecordDevicesVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetRecordDevicesVolume(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetRemoteViewFromUserId",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The out argument is the address of g_pointer and not zeroed memory, so the callee has a
         // properly typed pointer variable to write to. The result is still expected to be a
         // failure code, as the function is in neither of the two maps.
         return static_cast<int64_t>(VL_RTC_GetRemoteViewFromUserId(h, Text(), 1, &g_pointer));
     }},
    {"VL_RTC_GetTextureSupport", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_GetTextureSupport()); }},
    {"VL_RTC_GetVersion", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return VL_RTC_GetVersion() != nullptr ? 1 : 0; }},
    {"VL_RTC_GetVideoDevices",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetVideoDevices(Zeroed<RtcDeviceInfo *>(), Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetVideoSuperResolutionAbility",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetVideoSuperResolutionAbility(Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_GetVolumeOfEffect",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_GetVolumeOfEffect(1, Zeroed<uint32_t *>()));
     }},
    {"VL_RTC_HiddenShareWindow",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_HiddenShareWindow(Zeroed<void *>(), 1));
     }},
    {"VL_RTC_IsMixWithMicrophone",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_IsMixWithMicrophone(1));
     }},
    {"VL_RTC_IsPlayMixMyself", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_IsPlayMixMyself(1)); }},
    {"VL_RTC_JoinRoom",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_JoinRoom(h, Zeroed<const RtcJoinRoomInfo *>()));
     }},
    {"VL_RTC_LeaveRoom", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_LeaveRoom(h)); }},
    {"VL_RTC_LoadModel", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_LoadModel(1, Text())); }},
    {"VL_RTC_LoadVideoSuperResolutionModel",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_LoadVideoSuperResolutionModel(Text(), 1, 1));
     }},
    {"VL_RTC_LogUpload", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_LogUpload()); }},
    {"VL_RTC_LogUploadStatic",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // This is the upload that kDirect expects to answer 0 with no service running, whereas
         // VL_RTC_LogUpload just above must answer 1. All four texts are the same, so the entry
         // cannot show which argument is used for what.
         return static_cast<int64_t>(VL_RTC_LogUploadStatic(Text(), Text(), Text(), Text()));
     }},
    {"VL_RTC_MuteAllRemoteAudio",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_MuteAllRemoteAudio(h, 1));
     }},
    {"VL_RTC_MuteAllRemoteVideo",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_MuteAllRemoteVideo(h, 1));
     }},
    {"VL_RTC_MuteLocalAudio", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_MuteLocalAudio(1)); }},
    {"VL_RTC_MuteLocalVideo", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_MuteLocalVideo(1)); }},
    {"VL_RTC_MuteRemoteAudio",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_MuteRemoteAudio(h, Text(), 1));
     }},
    {"VL_RTC_MuteRemoteVideo",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_MuteRemoteVideo(h, Text(), 1));
     }},
    {"VL_RTC_NetworkChanged", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_NetworkChanged(1)); }},
    {"VL_RTC_PauseAllEffects", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_PauseAllEffects()); }},
    {"VL_RTC_PauseAudioFile", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_PauseAudioFile()); }},
    {"VL_RTC_PauseAudioMixing", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_PauseAudioMixing()); }},
    {"VL_RTC_PauseEffect", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_PauseEffect(1)); }},
    {"VL_RTC_PlayEffect",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The literal 1 converts to whatever integer, floating-point or bool type a parameter
         // has, so the same value fits each number without a cast. It would not convert to an
         // enumeration type, so a parameter changed to one would stop this table from compiling.
         return static_cast<int64_t>(VL_RTC_PlayEffect(1, Text(), 1, 1, 1, 1, 1, 1));
     }},
    {"VL_RTC_PreloadEffect", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_PreloadEffect(1, Text())); }},
    {"VL_RTC_PushAuxExternalVideoFrame",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_PushAuxExternalVideoFrame(Zeroed<const RtcVideoFrame *>()));
     }},
    {"VL_RTC_PushExternalAudioFrame",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_PushExternalAudioFrame(Zeroed<const void *>(), 1));
     }},
    {"VL_RTC_PushExternalVideoFrame",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_PushExternalVideoFrame(Zeroed<const RtcVideoFrame *>()));
     }},
    {"VL_RTC_RegisterAudioMixingStateHandler",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_RegisterAudioMixingStateHandler(Zeroed<void *>()));
     }},
    {"VL_RTC_RenewSignature",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_RenewSignature(h, Text(), 1));
     }},
    {"VL_RTC_ResumeAllEffects", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_ResumeAllEffects()); }},
    {"VL_RTC_ResumeAudioFile", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_ResumeAudioFile()); }},
    {"VL_RTC_ResumeAudioMixing", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_ResumeAudioMixing()); }},
    {"VL_RTC_ResumeEffect", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_ResumeEffect(1)); }},
    {"VL_RTC_SelectScreenShareTarget",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SelectScreenShareTarget(Zeroed<const RtcScreenShareTarget *>()));
     }},
    {"VL_RTC_SendAudioSEIMsg",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SendAudioSEIMsg(Zeroed<const uint8_t *>(), 1, 1));
     }},
    {"VL_RTC_SetAudioConfig", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetAudioConfig(1, 1)); }},
    {"VL_RTC_SetAudioMixingPosition",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetAudioMixingPosition(1));
     }},
    {"VL_RTC_SetAudioScheme", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetAudioScheme(1)); }},
    {"VL_RTC_SetAudioTNR", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetAudioTNR(1)); }},
    {"VL_RTC_SetAuxExternalVideoCapture",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetAuxExternalVideoCapture(1, 1));
     }},
    {"VL_RTC_SetAuxWaterMark",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // One of the settings that succeed without the service. The first round runs before the
         // start, so the start between the two rounds takes place with the values left by this
         // entry and by the other stored settings, and it still has to return 0.
         return static_cast<int64_t>(VL_RTC_SetAuxWaterMark(1, 1, 1, 1, Text()));
     }},
    {"VL_RTC_SetAuxiliaryVideoEncodeSmooth",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetAuxiliaryVideoEncodeSmooth(1));
     }},
    {"VL_RTC_SetBasicTrackInfo",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetBasicTrackInfo(Zeroed<const RtcBasicTrackInfo *>()));
     }},
    {"VL_RTC_SetCaptureParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetCaptureParam(Zeroed<const RtcCaptureParam *>()));
     }},
    {"VL_RTC_SetDefaultImage", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetDefaultImage(Text())); }},
    {"VL_RTC_SetDefaultLogPath",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The text has no separator, so it is a relative name. The call must answer 0 in both
         // rounds, and it comes after the test has already called VL_RTC_SetLogParam(0, nullptr)
         // to keep log files away.
         return static_cast<int64_t>(VL_RTC_SetDefaultLogPath(Text()));
     }},
    {"VL_RTC_SetDefaultMuteAllRemoteVideoStreams",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetDefaultMuteAllRemoteVideoStreams(h, 1));
     }},
    {"VL_RTC_SetDefaultMuteLocalVideoStreams",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Despite the word default in its name, this is not one of the settings that kDirect
         // lists as working without the service. The test demands a failure code from it, as it
         // does from the remote variant above and from VL_RTC_SetDefaultSpeakerModel below.
         return static_cast<int64_t>(VL_RTC_SetDefaultMuteLocalVideoStreams(1));
     }},
    {"VL_RTC_SetDefaultSpeakerModel",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetDefaultSpeakerModel(1));
     }},
    {"VL_RTC_SetEffectPosition",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetEffectPosition(1, 1));
     }},
    {"VL_RTC_SetEffectsVolume", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetEffectsVolume(1)); }},
    {"VL_RTC_SetEnableAudioRouteManager",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetEnableAudioRouteManager(1));
     }},
    {"VL_RTC_SetExtEncryptionConfig",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetExtEncryptionConfig(h, Zeroed<const RtcExtEncryptionConfig *>()));
     }},
    {"VL_RTC_SetExternalAudioCapture",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetExternalAudioCapture(1, 1, 1));
     }},
    {"VL_RTC_SetExternalMediaFrameOutput",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetExternalMediaFrameOutput(Zeroed<const RtcExtMediaFrameOutParam *>()));
     }},
    {"VL_RTC_SetExternalVideoCapture",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetExternalVideoCapture(1, 1));
     }},
    {"VL_RTC_SetLocalViewDisplayMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetLocalViewDisplayMode(1));
     }},
    {"VL_RTC_SetLocalViewMirror", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetLocalViewMirror(1)); }},
    {"VL_RTC_SetLogParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Different from the call that opens both tests, which passes 0 and null and must return
         // 0. With 1 and a zeroed record the function is in neither map, so the test expects it to
         // fail with a code of the service's range. If it is ever made to accept such a record, it
         // has to move to kDirect.
         return static_cast<int64_t>(VL_RTC_SetLogParam(1, Zeroed<const RtcLogParam *>()));
     }},
    {"VL_RTC_SetMediaProcessEnable",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetMediaProcessEnable(h, Zeroed<const RtcMediaProcessEnableParam *>()));
     }},
    {"VL_RTC_SetNetProxy",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Answers 0 and leaves a proxy setting behind for the start between the rounds. The
         // configuration is a zeroed record, so nothing in it names a real host.
         return static_cast<int64_t>(VL_RTC_SetNetProxy(1, Zeroed<const RtcNetProxyConfig *>()));
     }},
    {"VL_RTC_SetParameters", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetParameters(Text())); }},
    {"VL_RTC_SetPlaybackDevice",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetPlaybackDevice(Text()));
     }},
    {"VL_RTC_SetPlaybackDeviceMuteState",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetPlaybackDeviceMuteState(1));
     }},
    {"VL_RTC_SetPlaybackDevicesVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetPlaybackDevicesVolume(1));
     }},
    {"VL_RTC_SetPriorRemoteVideoStreamType",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetPriorRemoteVideoStreamType(h, 1));
     }},
    {"VL_RTC_SetRawDataCallback",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The pointer itself is not null; it leads to a record whose bytes are all zero. The
         // entry therefore covers a blank record and not a missing one.
         return static_cast<int64_t>(VL_RTC_SetRawDataCallback(Zeroed<const RtcRawDataCallback *>()));
     }},
    {"VL_RTC_SetRecordDevice", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetRecordDevice(Text())); }},
    {"VL_RTC_SetRecordDeviceMuteState",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRecordDeviceMuteState(1));
     }},
    {"VL_RTC_SetRecordDeviceVolume",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRecordDeviceVolume(1));
     }},
    {"VL_RTC_SetRecordingAudioFrameParams",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRecordingAudioFrameParams(1, 1, 1, 1));
     }},
    {"VL_RTC_SetRemoteAudioMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteAudioMode(h, 1));
     }},
    {"VL_RTC_SetRemoteAudioTopNVoice",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteAudioTopNVoice(h, 1));
     }},
    {"VL_RTC_SetRemoteAuxiliaryStreamViewOrientation",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteAuxiliaryStreamViewRotation",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteAuxiliaryStreamViewRotation(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteSubStreamViewDisplayMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteSubStreamViewDisplayMode(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteSubStreamViewMirrorMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteSubStreamViewMirrorMode(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteVideoAdjustResolution",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteVideoAdjustResolution(h, 1));
     }},
    {"VL_RTC_SetRemoteVideoStreamType",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteVideoStreamType(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteViewDisplayMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteViewDisplayMode(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteViewMirrorMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteViewMirrorMode(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteViewOrientation",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteViewOrientation(h, Text(), 1));
     }},
    {"VL_RTC_SetRemoteViewRotation",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRemoteViewRotation(h, Text(), 1));
     }},
    {"VL_RTC_SetRenderParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetRenderParam(Zeroed<const RtcRenderParam *>()));
     }},
    {"VL_RTC_SetShareComputerSound",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetShareComputerSound(1));
     }},
    {"VL_RTC_SetSpeakerModel", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetSpeakerModel(1)); }},
    {"VL_RTC_SetStatsInterval", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetStatsInterval(1)); }},
    {"VL_RTC_SetSubStreamEncParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetSubStreamEncParam(Zeroed<const RtcSubStreamEncParam *>()));
     }},
    {"VL_RTC_SetUserNotifyType", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetUserNotifyType(1)); }},
    {"VL_RTC_SetUserRole", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetUserRole(h, 1)); }},
    {"VL_RTC_SetUserRoleWithRoomId",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The only role setter here that finds its target by room name instead of by handle. No
         // connection is bound to this name when the entry runs, and the answer must be a failure
         // code like that of the two handle-based setters.
         return static_cast<int64_t>(VL_RTC_SetUserRoleWithRoomId(Text(), 1));
     }},
    {"VL_RTC_SetUserRoleWithSignature",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetUserRoleWithSignature(h, 1, Text(), 1));
     }},
    {"VL_RTC_SetVideoBeauty", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetVideoBeauty(1)); }},
    {"VL_RTC_SetVideoBrighten", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetVideoBrighten(1)); }},
    {"VL_RTC_SetVideoDevice", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_SetVideoDevice(Text())); }},
    {"VL_RTC_SetVideoEncParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVideoEncParam(1, Zeroed<const RtcVideoEncParam *>(), 1));
     }},
    {"VL_RTC_SetVideoEncodeResolutionMode",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVideoEncodeResolutionMode(1));
     }},
    {"VL_RTC_SetVideoEncoderMirror",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVideoEncoderMirror(1));
     }},
    {"VL_RTC_SetVideoEncoderParam",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVideoEncoderParam(1, Zeroed<const RtcVideoEncParam *>()));
     }},
    {"VL_RTC_SetVideoPaddingImage",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVideoPaddingImage(Text(), 1));
     }},
    {"VL_RTC_SetVolumeNotifyInterval",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVolumeNotifyInterval(1));
     }},
    {"VL_RTC_SetVolumeOfEffect",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetVolumeOfEffect(1, 1));
     }},
    {"VL_RTC_SetupAllRemoteView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Where a number might be read together with a record pointer, 1 keeps the access small:
         // a single zeroed record lies well inside the 65536 bytes of g_zero.
         return static_cast<int64_t>(VL_RTC_SetupAllRemoteView(h, 1, Zeroed<const RtcRemoteViewInfo *>()));
     }},
    {"VL_RTC_SetupAllRemoteViewForBatch",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetupAllRemoteViewForBatch(h, 1, Zeroed<const RtcRemoteViewInfo *>()));
     }},
    {"VL_RTC_SetupLocalView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetupLocalView(Zeroed<void *>()));
     }},
    {"VL_RTC_SetupLocalViewEx",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetupLocalViewEx(Zeroed<const RtcLocalViewInfo *>()));
     }},
    {"VL_RTC_SetupRemoteView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SetupRemoteView(h, Text(), Zeroed<void *>()));
     }},
    {"VL_RTC_StartAudioFile",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StartAudioFile(Zeroed<const RtcStartAudioFileParam *>()));
     }},
    {"VL_RTC_StartAudioMixing",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StartAudioMixing(Text(), 1, 1, 1, 1));
     }},
    {"VL_RTC_StartEchoTest", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StartEchoTest(1)); }},
    {"VL_RTC_StartLocalPreview", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StartLocalPreview()); }},
    {"VL_RTC_StartNetworkTest",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // Must fail with a service code, since it is in neither map. The later
         // VL_RTC_StopNetworkTest entry depends on that: it is expected to answer 0 because no
         // test was started before it.
         return static_cast<int64_t>(VL_RTC_StartNetworkTest(Zeroed<const RtcNetworkTestConfig *>()));
     }},
    {"VL_RTC_StartPublishStream",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         // The two record pointers have different types but the same address. Each is read as
         // zeros, so the overlap makes no difference as long as the callee only reads them, which
         // the const in both types says.
         return static_cast<int64_t>(VL_RTC_StartPublishStream(Text(), Zeroed<const RtcPublishStreamUrls *>(),
                                                               Zeroed<const RtcTransCodingConfig *>()));
     }},
    {"VL_RTC_StartRemoteAuxiliaryStreamView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StartRemoteAuxiliaryStreamView(h, Zeroed<const RtcRemoteViewInfo *>()));
     }},
    {"VL_RTC_StartRemoteStreamView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StartRemoteStreamView(h, Zeroed<const RtcRemoteViewInfo *>()));
     }},
    {"VL_RTC_StartScreenShare", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StartScreenShare()); }},
    {"VL_RTC_StopAllEffects", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopAllEffects()); }},
    {"VL_RTC_StopAudioFile", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopAudioFile()); }},
    {"VL_RTC_StopAudioMixing", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopAudioMixing()); }},
    {"VL_RTC_StopEchoTest", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopEchoTest()); }},
    {"VL_RTC_StopEffect", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopEffect(1)); }},
    {"VL_RTC_StopLocalPreview", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopLocalPreview()); }},
    {"VL_RTC_StopNetworkTest", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopNetworkTest()); }},
    {"VL_RTC_StopPublishStream",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StopPublishStream(Text()));
     }},
    {"VL_RTC_StopRemoteAuxiliaryStreamView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StopRemoteAuxiliaryStreamView(h, Text()));
     }},
    {"VL_RTC_StopRemoteStreamView",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_StopRemoteStreamView(h, Text()));
     }},
    {"VL_RTC_StopScreenShare", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_StopScreenShare()); }},
    {"VL_RTC_SwitchCamera",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_SwitchCamera(Zeroed<const RtcSwitchCameraParam *>()));
     }},
    {"VL_RTC_TrackNetworkChanged",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_TrackNetworkChanged(Text()));
     }},
    {"VL_RTC_UnloadEffect", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_UnloadEffect(1)); }},
    {"VL_RTC_UnloadModel", []([[maybe_unused]] RtcRoomHandle h) -> int64_t { return static_cast<int64_t>(VL_RTC_UnloadModel(1)); }},
    {"VL_RTC_UnloadVideoSuperResolutionModel",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_UnloadVideoSuperResolutionModel());
     }},
    {"VL_RTC_UpdateTransCoding",
     []([[maybe_unused]] RtcRoomHandle h) -> int64_t {
         return static_cast<int64_t>(VL_RTC_UpdateTransCoding(Text(), Zeroed<const RtcTransCodingConfig *>()));
     }},
};

// The functions that do their work on the caller's thread, without a post,
// and what each answers here: the connection table (which lives without
// the service), the settings kept for the next start, the log settings and
// the static upload, the statistics switch, the value getters (1 for a
// text, 0 for no connection data), and those that answer a state of their
// own: no network test to stop (0), no service configuration for the
// upload and the notify type (1).
const std::map<std::string, int64_t> kDirect = {
    {"VL_RTC_GetVersion", 1},
    {"VL_RTC_GetDeviceId", 1},
    {"VL_RTC_DestroyConnection", 0},
    {"VL_RTC_ConnectionBindRoomId", 0},
    {"VL_RTC_DeactivateConnection", 0},
    {"VL_RTC_GetConnectionInfoData", 0},
    {"VL_RTC_GetConnectionRoomId", 0},
    {"VL_RTC_GetConnectionHandle", RTC_ROOM_HANDLE_NONE},
    {"VL_RTC_SetDefaultLogPath", 0},
    {"VL_RTC_EnableRtcStats", 0},
    {"VL_RTC_LogUploadStatic", 0},
    {"VL_RTC_EnableSrtp", 0},
    {"VL_RTC_SetAudioScheme", 0},
    {"VL_RTC_SetAuxWaterMark", 0},
    {"VL_RTC_SetNetProxy", 0},
    {"VL_RTC_StopNetworkTest", 0},
    {"VL_RTC_GetTextureSupport", 0},
    {"VL_RTC_LogUpload", 1},
    {"VL_RTC_SetUserNotifyType", 1},
};

// The failures that are no code of the service's table: the volume
// setters pass media control's own refusal (all bits set) through.
const std::map<std::string, int64_t> kOtherFailures = {
    {"VL_RTC_AdjustPlaybackVolume", 0xFFFFFFFF},
    {"VL_RTC_AdjustRecordingVolume", 0xFFFFFFFF},
};

// What every function answers now, each with a fresh live connection.
std::map<std::string, int64_t> Answers()
{
    // Keyed by function name, so lookups do not depend on the order of kCalls and a name that
    // occurs twice leaves only one element. The caller uses that to detect duplicates.
    std::map<std::string, int64_t> answers;
    // The entries run in the order of the table, and that order matters where a function leaves
    // something behind: both rounds walk the same list, so state that builds up does so in the
    // same way each time.
    for (const auto &[name, call] : kCalls) {
        // A connection for each entry keeps the functions apart. With one shared handle, the
        // entries that bind, deactivate or destroy a connection would change what every later
        // entry sees.
        const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
        // An EXPECT and not an ASSERT, because the fatal gtest macros return without a value and
        // can only be used in a function returning void. After a failure here the loop goes on
        // with the handle it got.
        EXPECT_NE(handle, RTC_ROOM_HANDLE_NONE) << "the connection table works without the service";
        // The name is converted from const char * to std::string, so keys compare by their
        // characters and not by the address of the literal.
        answers[name] = call(handle);
        // For the VL_RTC_DestroyConnection entry the handle is already gone, so this is a second
        // destroy of the same handle and must do no harm. For all the others it ends the
        // connection before the next one is made, including any room name bound to it.
        VL_RTC_DestroyConnection(handle);
    }
    return answers;
}

// The flow is one round of calls, a start, a stop and a second round, then a comparison by name.
// Each function is judged by exactly one of four rules: a made connection, a fixed answer from
// kDirect, a fixed failure from kOtherFailures, or a code inside the service's range. A function
// added to kCalls falls under the last rule unless it is also put in one of the maps.
TEST(WithoutService, EveryFunctionAnswersAndNoneThatNeedsTheServiceReportsSuccess)
{
    // Has to come before the first round, since the calls in the table could otherwise write logs.
    // A failure ends the test at once.
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U) << "no log files for this test";
    const std::map<std::string, int64_t> before = Answers();
    // The map holds one element for each distinct name and sizeof gives the number of entries. If
    // a name were repeated, say by copying an entry and changing only the call, the map would be
    // one element short and the mistake would show here instead of hiding an answer.
    ASSERT_EQ(before.size(), sizeof(kCalls) / sizeof(kCalls[0])) << "each function once";

    // The recorder is shared by the tests of this program, so notifies left by an earlier one must
    // go before this start. Everything found at the end then stems from this start, its stop or
    // the second round.
    NotifyRecorder::Get().Clear();
    // The empty braces zero the whole record, so fields not set below hold zero and not whatever
    // was on the stack.
    RtcInitConfig config{};
    // The top-level domain invalid is reserved and never resolves, so the start cannot reach a
    // real server. The start has to succeed all the same, which means it does not depend on
    // finding the host.
    config.domain = "without-service.example.invalid";
    config.appId = "without-service-test";
    // An ASSERT, because without a real start the second round would only repeat the first and say
    // nothing about the state after a stop.
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    // Must succeed before the second round, otherwise the calls would reach a running service and
    // their answers could not be compared with those of the first round.
    ASSERT_EQ(VL_RTC_UnInit(), 0U);
    const std::map<std::string, int64_t> after = Answers();

    // Counts the answers that are exactly kNotPosted, so that the range check below cannot be
    // satisfied by every function failing for some other reason.
    size_t posted = 0;
    for (const auto &[name, answer] : before) {
        // Adds the function name to any failure reported in this pass. Without it a failing line
        // would show two numbers and not say which of the many functions gave them.
        SCOPED_TRACE(name);
        // Both rounds use the same table, so at() finds each name; it would throw if one were
        // missing. The check also covers the handle from VL_RTC_CreateConnection, so the number
        // given out must be the same after a start and stop as before.
        EXPECT_EQ(after.at(name), answer) << "after VL_RTC_UnInit as before the start";
        const auto direct = kDirect.find(name);
        // Tested before the maps, because a handle has no fixed value to list and would not fall
        // in the range of codes either. All that is required is a handle other than
        // RTC_ROOM_HANDLE_NONE, besides the equality of the two rounds above.
        if (name == std::string("VL_RTC_CreateConnection")) {
            EXPECT_NE(answer, RTC_ROOM_HANDLE_NONE) << "a connection is made without the service";
        } else if (direct != kDirect.end()) {
            // An exact value is required, so a direct function that starts to fail, or one of the
            // two expected to answer 1 that starts to answer 0, is noticed.
            EXPECT_EQ(answer, direct->second);
        } else if (kOtherFailures.count(name) != 0) {
            // Reached only by the two volume setters. They still count as failures, but they
            // bypass the range check and do not add to posted.
            EXPECT_EQ(answer, kOtherFailures.at(name));
        } else {
            // A code of the service's table, never success.
            EXPECT_GE(answer, kFirstServiceCode) << "reports success or an unknown code without the service";
            // The two bounds together leave only the service's codes. For example 0 fails the
            // lower one, 4294967295 fails this one, and 90000005 passes both without being counted
            // below.
            EXPECT_LE(answer, kLastServiceCode);
            // The comparison binds tighter than the conditional, so this adds 1 when the answer is
            // 90000004 and 0 otherwise.
            posted += answer == kNotPosted ? 1 : 0;
        }
    }
    // Most of them are requests to the service, which cannot be posted.
    EXPECT_GE(posted, 120U);
    // The first and second round both call VL_RTC_LeaveRoom and destroy many connections, yet none
    // of that may reach the callback as a leave, since no room was ever joined.
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_LEAVE_ROOM).empty());
}

// The cases a caller meets first, with the codes the service's table gives
// them: a join or a leave before the start cannot be posted (90000004); a
// connection can be made before the start, but the start renews the
// connection table, so it is no connection afterwards (90000005); a start
// without a notify function fails as a start-up failure (90000001) and
// leaves nothing running; a leave of a connection that never joined is
// posted and answers 0 (the service leaves no room and sends no notify).
TEST(WithoutService, TheFirstCallsAnApplicationMakes)
{
    // Repeated here because the test can be run alone with a filter and then has no earlier test
    // that set it. When both run, the table has meanwhile called VL_RTC_SetLogParam with other
    // arguments.
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
    // Made before any start in this test and kept on purpose: the same handle is used again after
    // the start to show that it no longer names a connection.
    const RtcRoomHandle early = VL_RTC_CreateConnection(nullptr, nullptr);
    ASSERT_NE(early, RTC_ROOM_HANDLE_NONE);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(early, "first-room"), 0U);
    // Zeroed first, so only the fields set below carry a value. The record is filled in, unlike
    // the blank one in the table, so that a refusal is about the missing service and not about the
    // arguments.
    RtcJoinRoomInfo join{};
    // The same name that was bound to the connection above, so the join agrees with the binding.
    // The copy includes the terminating zero: "first-room" takes 11 bytes of the array.
    std::strcpy(join.roomId, "first-room");
    std::strcpy(join.userInfo.userId, "first-user");
    std::strcpy(join.userInfo.userName, "First");
    join.mediaType = 2;
    EXPECT_EQ(VL_RTC_JoinRoom(early, &join), 90000004U);
    // The handle is valid, so the leave gets as far as the attempt to post and fails there. The
    // next line uses no handle and gets another code.
    EXPECT_EQ(VL_RTC_LeaveRoom(early), 90000004U);
    // 90000005 and not 90000004, although the service is stopped in both cases. The handle is thus
    // checked before the post is tried, and a caller learns of a bad handle even without a
    // service.
    EXPECT_EQ(VL_RTC_LeaveRoom(RTC_ROOM_HANDLE_NONE), 90000005U) << "no such connection";

    RtcInitConfig config{};
    config.domain = "without-service.example.invalid";
    config.appId = "without-service-test";
    // The configuration is the same one that succeeds two lines further down, so the missing
    // callback is the only difference between the two starts and the only possible reason for
    // 90000001.
    EXPECT_EQ(VL_RTC_InitWithConfig(&config, nullptr), 90000001U);
    // Cleared between the failed and the good start, so the check at the end sees only what the
    // good start and the calls after it produce.
    NotifyRecorder::Get().Clear();
    // Also shows that a failed start needs no VL_RTC_UnInit: the next start follows directly and
    // must return 0.
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U) << "nothing was left running";
    // The same handle gave 90000004 before the start. This check must stay ahead of the next
    // VL_RTC_CreateConnection: a renewed table may give out the same number again, and the old
    // handle would then name the new connection.
    EXPECT_EQ(VL_RTC_LeaveRoom(early), 90000005U) << "the start renewed the connection table";
    // Made after the start and so entered in the table that the running service uses, in contrast
    // to the early handle.
    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
    // With a live connection and a running service the same call that was refused twice before now
    // succeeds, even though there was no join.
    EXPECT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    // Done while the service still runs, so the connection is gone before the stop and the stop
    // has none of this test's connections left to deal with.
    VL_RTC_DestroyConnection(handle);
    // Comes before the recorder is read, so the final check also covers whatever the stop itself
    // may send. An EXPECT is enough, as the check after it still makes sense if the stop reports a
    // failure.
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_LEAVE_ROOM).empty());
}

}  // namespace
