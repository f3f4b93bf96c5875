/* The current playback, recording and capture devices of the process,
 * kept on the service main thread from service start to
 * RtcServiceClearDeviceInfo. They do not depend on rooms: a device chosen
 * before joining stays current across rooms. Device types: 0 playback,
 * 1 recording, 2 capture. */
#ifndef DODADA_MEDIA_FEATURE_RTC_DEVICES_H
#define DODADA_MEDIA_FEATURE_RTC_DEVICES_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/device/media_ctrl_device.h"

#define RTC_DEVTYPE_AUDIO_PLAYBACK 0U
#define RTC_DEVTYPE_AUDIO_RECORDING 1U
#define RTC_DEVTYPE_VIDEO_CAPTURE 2U

DODADA_EXTERN_C_BEGIN

/* Copies the three current ids into device; 1 when it is null or a copy
 * failed, else 0. */
uint32_t RtcServiceGetMediaCtrlDevice(MediaCtrlDevice *device);
/* Makes the first listed device of each type current; stops at the first
 * failed list. 0, or the failing code. */
uint32_t RtcServiceSyncMediaDevice(void);
/* The current id of a type: 0 playback, 1 recording, anything else
 * capture. Never null; empty when none. */
const char *RtcServiceGetCurDeviceSlot(uint32_t type);
/* The new default device becomes the current recording (isInput 1) or
 * playback device. 0, or 1 when the id does not fit. */
uint32_t RtcServiceMobileFreshCurDevice(uint32_t isInput, const char *deviceId);
/* The current audio route of the joined room (0 speaker, 1 bluetooth,
 * 2 receiver, 3 headset). */
uint32_t RtcServiceGetMobileRoute(uint32_t *route);
/* Tells the joined room that a medium (2 audio, 3 video) went on (1) or
 * off (2); a failure is logged and returned. */
uint32_t RtcServiceSignalMediaState(uint32_t kind, uint32_t action);
/* 1 when a device with that id was removed and it was the current one of
 * its type (which is then cleared); only an exact id match counts. */
uint32_t RtcServiceDeviceFreshCurDevice(const char *deviceId, uint32_t deviceType, uint32_t deviceState);

DODADA_EXTERN_C_END

#endif
