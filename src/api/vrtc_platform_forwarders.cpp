/* The glue's plain forwarders: each hands its arguments unchanged to one
 * flat function and returns its result; a boolean goes as 0 or 1. The
 * engine and its connections call these, so a platform build can replace a
 * step in one place. */
#include "api/vrtc_platform_glue.h"

#include "dodada/vl_rtc_api.h"

namespace {
// Shared by the boolean setters so that each switch reaches the flat API as exactly 0 or 1. The
// value is unsigned; setters whose flat function is called with a signed integer cast it once
// more.
uint32_t Flag(bool value)
{
    return value ? 1U : 0U;
}
}  // namespace

// The path is not checked here. Whatever the caller passes reaches the flat function, whose result
// code is the answer.
uint32_t setDefaultLogPathCpp(const char *filePath)
{
    return VL_RTC_SetDefaultLogPath(filePath);
}

uint32_t setRemoteVideoStreamTypeCpp(RtcRoomHandle handle, const char *userId, uint32_t type)
{
    return VL_RTC_SetRemoteVideoStreamType(handle, userId, type);
}

uint32_t setRemoteViewOrientationCpp(RtcRoomHandle handle, const char *userId, int32_t orientation)
{
    return VL_RTC_SetRemoteViewOrientation(handle, userId, orientation);
}

// Takes the same parameter types as the orientation setter above, so a mix-up of the two compiles
// without a warning.
uint32_t setRemoteViewRotationCpp(RtcRoomHandle handle, const char *userId, int32_t rotation)
{
    return VL_RTC_SetRemoteViewRotation(handle, userId, rotation);
}

uint32_t setRemoteAuxiliaryStreamViewOrientationCpp(RtcRoomHandle handle, const char *userId, int32_t orientation)
{
    return VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(handle, userId, orientation);
}

uint32_t setAuxiliaryVideoEncodeSmoothCpp(bool enable)
{
    return VL_RTC_SetAuxiliaryVideoEncodeSmooth(Flag(enable));
}

uint32_t setShareComputerSoundCpp(bool enable)
{
    return VL_RTC_SetShareComputerSound(Flag(enable));
}

uint32_t setUserNotifyTypeCpp(uint32_t type)
{
    return VL_RTC_SetUserNotifyType(type);
}

// The cast from unsigned to signed cannot change the value, because Flag yields 0 or 1 and both
// read the same in either type.
uint32_t setVideoBrightenCpp(bool enable)
{
    return VL_RTC_SetVideoBrighten(static_cast<int32_t>(Flag(enable)));
}

uint32_t startScreenShareCpp(void)
{
    return VL_RTC_StartScreenShare();
}

uint32_t stopScreenShareCpp(void)
{
    return VL_RTC_StopScreenShare();
}

uint32_t setupLocalViewCpp(void *view)
{
    return VL_RTC_SetupLocalView(view);
}

// Passes the bare view pointer, without a stream type or a resolution flag;
// startRemoteStreamViewCpp is the variant that packs those into a record.
uint32_t setupRemoteViewCpp(RtcRoomHandle handle, const char *userId, void *view)
{
    return VL_RTC_SetupRemoteView(handle, userId, view);
}

uint32_t stopRemoteStreamViewCpp(RtcRoomHandle handle, const char *userId)
{
    return VL_RTC_StopRemoteStreamView(handle, userId);
}

uint32_t stopRemoteAuxiliaryStreamViewCpp(RtcRoomHandle handle, const char *userId)
{
    return VL_RTC_StopRemoteAuxiliaryStreamView(handle, userId);
}

// The flat function's result is returned as it is, so a refusal reaches the caller and nothing is
// remembered here.
uint32_t enableSrtpCpp(RtcRoomHandle handle, bool enable)
{
    return VL_RTC_EnableSrtp(handle, static_cast<int32_t>(Flag(enable)));
}

uint32_t enableTlsCpp(RtcRoomHandle handle, bool enable)
{
    return VL_RTC_EnableTls(handle, static_cast<int32_t>(Flag(enable)));
}
