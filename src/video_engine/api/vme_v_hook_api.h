/* Data hooks: the application sees (and at the two encryption points
 * changes) frames and packets at twenty points of the pipeline. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_HOOK_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_HOOK_API_H

#include <stdint.h>

#define VME_V_HOOK_CAPTURE_OUTPUT 1
#define VME_V_HOOK_ENCODER_INPUT 2
#define VME_V_HOOK_ENCODER_OUTPUT 3
#define VME_V_HOOK_ENCRYPT_AFTER_ENCODER 4
#define VME_V_HOOK_SEND 5
#define VME_V_HOOK_RECEIVE 6
#define VME_V_HOOK_DECODER_INPUT 7
#define VME_V_HOOK_DECODER_OUTPUT 8
#define VME_V_HOOK_DECODER_OUTPUT_RGB 9
#define VME_V_HOOK_DECODER_OUTPUT_YUY2 10
#define VME_V_HOOK_DECODER_OUTPUT_GLES_TEXTURE 11
#define VME_V_HOOK_DECRYPT_BEFORE_DECODER 12
#define VME_V_HOOK_RENDER_INPUT 13
#define VME_V_HOOK_RENDER_OUTPUT 14
#define VME_V_HOOK_CAPTURE_RENDER_I420 15
#define VME_V_HOOK_CAPTURE_RENDER_RGBA 16
#define VME_V_HOOK_DECODER_RENDER_I420 17
#define VME_V_HOOK_DECODER_RENDER_RGBA 18
#define VME_V_HOOK_CAPTURE_RENDER_BGRA 19
#define VME_V_HOOK_DECODER_RENDER_BGRA 20

/* uiLength is in and out: the encryption hooks may change the bytes in place
 * and the length up to uiBufferSize. Format 400 (a native frame) carries the
 * native handle and value instead of data. */
typedef struct {
    uint32_t eFormat;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint8_t *pcData;
    uint32_t uiLength;
    uint32_t uiBufferSize;
    uint64_t ulNativeHandle;
    uint32_t uiNativeValue;
} VME_V_HOOK_DATA;

typedef void (*VME_V_HOOK_CALLBACK)(uint64_t ulUserID, uint32_t eHookType, VME_V_HOOK_DATA *pstData);

/* A null fxnHook removes the kind's hook from the handle. */
uint32_t VME_V_DFX_SetHookCallback(void *hHandle, uint64_t uiUserID, int32_t ePID, VME_V_HOOK_CALLBACK fxnHook);

/* Arms the handle's pre-record dump writers (before its start) with the user
 * id their file names carry. */
uint32_t VME_V_DFX_SetPreRecorde(void *hHandle, uint64_t uiUserID);

#endif
