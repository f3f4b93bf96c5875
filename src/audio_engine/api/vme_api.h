/* The audio engine's flat interface for the media layer: lifecycle, last
 * error and its explanation, log settings, version, data hooks, the event
 * callback. Every function answers 0 on success and -1 on failure, the
 * reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_H
#define DODADA_AUDIO_ENGINE_API_VME_API_H

#include <stdint.h>

#include "audio_engine/notify/vme_notify.h"

/* Codes recorded by the interface itself. */
#define VME_ERR_OK 0U
#define VME_ERR_INVALPARAM 2U
#define VME_ERR_INVALCHANNELID 3U
#define VME_ERR_NOTINIT 5U
#define VME_ERR_STATUS 6U
#define VME_ERR_SRTPNOTLOADED 7U
#define VME_ERR_LOG 8U
#define VME_ERR_DEVICE 9U

#define VME_PATH_LEN 260
#define VME_DEVICE_NAME_LEN 32
#define VME_EXPLAIN_LEN 1024
/* Data hook points: 1..5 engine-wide, 6..18 per channel. */
#define VME_HOOK_POINT_MAX 18
#define VME_HOOK_POINT_FIRST_CHANNEL 6

typedef struct {
    int32_t iParaNum;
    char szLibPath[VME_PATH_LEN];
    char szLogPath[VME_PATH_LEN];
    char szDeviceName[VME_DEVICE_NAME_LEN];
    char szTracePath[VME_PATH_LEN];
    uint8_t aucReserved[8];
    void *pfnRegCodec;
} VME_INIT_PARAMS_STRU;

typedef struct {
    int32_t iParaNum;
    char szLogPath[VME_PATH_LEN];
    int32_t iMode;
    int32_t iSizeinKbytes;
} VME_SET_PARAM_STRU;

int32_t VME_Init(const VME_INIT_PARAMS_STRU *params);
int32_t VME_Terminate(void);
/* Releases every module; also the failure path of VME_Init. */
void VME_Uninit(void);
int32_t VME_SetParam(const VME_SET_PARAM_STRU *params);
int32_t VME_GetLastError(uint32_t *error);
/* The explanation text of a code (GBK bytes). */
int32_t VME_GetErrorExplain(uint32_t code, char *explain, int32_t length);
int32_t VME_SetLogFile(int32_t mode, int32_t sizeInKbytes);
int32_t VME_GetLogSetting(int32_t *mode, int32_t *sizeInKbytes);
int32_t VME_GetVersion(char *version, int32_t length);
int32_t VME_AudioDataHook_Register(int32_t channel, int32_t point, void *callback, void *user, int32_t logged);
int32_t VME_AudioDataHook_UnRegister(int32_t channel, int32_t point, void *logged1, void *logged2);
int32_t VME_NotifyCallBack_Register(VME_NotifyCallback callback);
int32_t VME_GetNoOfChannels(int32_t *number);

#endif
