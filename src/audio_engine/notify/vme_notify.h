/* Engine notifications: one registered callback receives every event, and
 * a device-status service turns system audio results into engine codes and
 * reports each direction's changes between working and failing. */
#ifndef DODADA_AUDIO_ENGINE_NOTIFY_VME_NOTIFY_H
#define DODADA_AUDIO_ENGINE_NOTIFY_VME_NOTIFY_H

#include <stdint.h>

#define VME_OUTPUT_VOLUME_NOTIFY 2
#define VME_PLAY_PCM_END_NOTIFY 7
#define VME_REMOTE_PLAY_END_NOTIFY 8
#define VME_DTMF_RECV_NOTIFY 10
#define VME_AUDIO_DEV_PLUGIN_NOTIFY 15
#define VME_AUDIO_ROUTE_CHANGE_NOTIFY 18
#define VME_RTP_RECV_TIMEOUT_NOTIFY 19
#define VME_VQM_DIAGNOSES_REPORT_NOTIFY 21
#define VME_IOS_INTERRUPTION_NOTIFY 22
#define VME_IOS_AUDIOUNIT_INIT_NOTIFY 24
#define VME_PT_NOT_SUPPORT_NOTIFY 29
#define VME_VQE_HOWL_UP_FLAG_NOTIFY 30
#define VME_VQE_HOWL_DOWN_FLAG_NOTIFY 31
#define VME_DEVICE_SYSAPI_ERROR_NOTIFY 33
#define VME_VOICE_DETECT_NOTIFY 34
#define VME_SPEAKER_PLAY_ERR_NOTIFY 35
#define VME_MIC_RECORD_ERR_NOTIFY 36
#define VME_AUDIO_DECODE_FIRST_PKT_NOTIFY 37
/* A device of the system appeared or went away, and the system's default
 * device of a direction changed: data VME_AUDIO_DEVICE_EVENT_STRU
 * (device/vme_linuxdev_devices.h). */
#define VME_AUDIO_DEVICE_STATE_NOTIFY 40
#define VME_AUDIO_DEFAULT_DEVICE_NOTIFY 41

/* Device directions and their engine codes. */
#define VME_DEVICE_PLAYOUT 0U
#define VME_DEVICE_CAPTURE 1U
#define VME_DEVICE_ERR_UNKNOWN 8209U
#define VME_DEVICE_ERR_ACTIVATE 8224U
#define VME_DEVICE_ERR_PRIORITY 8225U
#define VME_DEVICE_STATE_FAILING 0U
#define VME_DEVICE_STATE_WORKING 1U
#define VME_DEVICE_STATE_UNREPORTED 2U

typedef struct {
    int32_t iNotifyId;
    void *pData;
} VME_NOTIFY_STRU;

typedef int32_t (*VME_NotifyCallback)(const VME_NOTIFY_STRU *notify);

typedef struct {
    int32_t iSysStatus;
    uint32_t uiEngineCode;
} VME_ERRCODE_PAIR_STRU;

/* 0, or 1 for null (the callback in place stays). */
uint32_t VME_Notify_SetCallBack(VME_NotifyCallback callback);
void VME_Notify_ClearCallBack(void);
/* id 2 carries a float volume that is delivered as one byte, volume x 100. */
void VME_Notify_SendEvent(int32_t id, void *data);

void DeviceNotifyIosCoreAudioErrCodeInit(void);
void DeviceNotifyUpdate(const VME_ERRCODE_PAIR_STRU *list, uint32_t count);
void VME_Notify_ClearErrCodeList(void);
void DeviceNotifySetSysApiReslut(uint32_t direction, int32_t status, uint32_t *engineCode);
void VME_Notify_SetDeviceErrCode(uint32_t direction, uint32_t code);
void DeviceNotifyErrCodeReport(uint32_t direction, uint32_t working);
uint32_t VME_Notify_FindErrCode(const VME_ERRCODE_PAIR_STRU *pairs, int32_t status, uint32_t count);

#endif
