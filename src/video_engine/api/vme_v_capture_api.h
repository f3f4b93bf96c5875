/* The video engine's capture objects for the media layer: camera and
 * external captures (creation, parameters, start and stop, the link to
 * encoder channels, external frames), camera enumeration, the preview, the
 * running state, snapshots, the start image and the capture statistics.
 * Handles are opaque; every function answers an unsigned code, 0 on success. */
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_CAPTURE_API_H
#define DODADA_VIDEO_ENGINE_API_VME_V_CAPTURE_API_H

#include <stdint.h>

#include "video_engine/api/vme_v_enc_api.h"

/* Gives callers plain structs and unsigned codes over capture records that they hold only as a
   void pointer. A capture is created for one type, configured, linked to encoder channels and
   started; an external one then takes its frames one at a time through the input call, which
   answers VME_V_ERR_NOT_STARTED until the capture runs. Cameras and their capabilities are read by
   asking for a count and then for entries by index. The structs declared here hold fixed arrays
   instead of pointers, so plain assignment copies them whole. */
typedef void *VME_V_CAP_HANDLE;

/* The type decides who supplies the frames: the input call accepts only an external capture and
   answers VME_V_ERR_INVALID_HANDLE for a camera one. */
typedef enum {
    VME_V_CAPTURE_EXTERNAL = 10,
    VME_V_CAPTURE_CAMERA = 11,
} VME_V_CAPTURE_TYPE;

/* Image formats of VME_V_FRAME images and snapshots. */
#define VME_V_IMAGE_I420 100U
#define VME_V_IMAGE_ARGB 200U
#define VME_V_IMAGE_JPEG 300U

#define VME_V_CAMERA_NAME_LEN 256
#define VME_V_CAMERA_ID_LEN 1024
#define VME_V_BR_IMG_DIR_LEN 256
/* Encoder channels one capture feeds at most. */
#define VME_V_CAPTURE_MAX_ENCODERS 6

/* One entry takes 256 + 1024 + 4 = 1284 bytes, and the capture record embeds one by value, so
   longer arrays also enlarge every record. */
typedef struct {
    char szCameraName[VME_V_CAMERA_NAME_LEN];
    char szCameraID[VME_V_CAMERA_ID_LEN];
    uint32_t uiReserved;
} VME_V_CAMERA_INFO;

typedef struct {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiCapFps;
    uint32_t eCapFormat;
} VME_V_CAPABILITY;

typedef struct {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    uint32_t eRotationType; /* 0, 90, 180 or 270 */
    uint32_t eCaptureSource; /* 1, or 0 for anything else */
} VME_V_CAPTURE_PARAMS;

typedef struct {
    uint32_t bDenoise;
    uint32_t bContrastEnhancement;
    uint32_t bMultFrameDenoise;
    uint32_t bFaceBeauty;
    uint32_t bBrighten;
    uint32_t eBackgroundMode;
    char szBRImgDirectory[VME_V_BR_IMG_DIR_LEN];
} VME_V_CAPTURE_PROCESS_PARAMS;

typedef struct {
    uint32_t uiCapWidth;
    uint32_t uiCapHeight;
    uint32_t uiCapFrameRate;
    uint32_t eCapFormat;
    uint32_t uiOutWidth;
    uint32_t uiOutHeight;
    uint32_t uiOutFrameRate;
} VME_V_CAPTURE_STATE;

/* The format leads here but stands fourth in VME_V_CAPTURE_STATE, so values shared by the two
   structs must be carried over field by field, not by a block copy. */
typedef struct {
    uint32_t eCapFormat;
    uint32_t uiCapWidth;
    uint32_t uiCapHeight;
    uint32_t uiCapFrameRate;
    uint32_t uiOutWidth;
    uint32_t uiOutHeight;
    /* The six 32-bit fields above fill 24 bytes, which puts these 64-bit counters on an 8-byte
       boundary without padding. A field added before them moves the offsets that already built
       callers rely on. */
    uint64_t uiOutCapFrames;
    uint64_t uiCapOvertimeCnt;
    uint16_t usCapValue1;
    uint16_t usCapValue2;
    uint32_t uiCapValue3;
    uint32_t uiBeforePreprocessFPS;
    uint32_t uiAfterPreprocessFPS;
    uint32_t uiCapToPreProcessDelay;
} VME_V_CAP_CHR_STATISTICS;

typedef struct {
    uint32_t uiCapOverTimeInterval;
} VME_V_CAP_CHR_PARAMS;

uint32_t VME_V_Capture_Create(VME_V_CAP_HANDLE *phCapHandle, const VME_V_CAMERA_INFO *pstCameraInfo,
                              int32_t szCameraType);
uint32_t VME_V_Capture_Delete(VME_V_CAP_HANDLE hCapHandle);
uint32_t VME_V_Capture_SetParams(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams);
uint32_t VME_V_Capture_GetParams(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams);
uint32_t VME_V_Capture_Start(VME_V_CAP_HANDLE hCapHandle);
uint32_t VME_V_Capture_Stop(VME_V_CAP_HANDLE hCapHandle);
/* The capture record has room for VME_V_CAPTURE_MAX_ENCODERS links, so a seventh encoder has no
   slot. */
uint32_t VME_V_Capture_Connect(VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle);
uint32_t VME_V_Capture_Disconnect(VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle);
/* Needs a started external capture and a frame that carries either pcData with a nonzero uiDataLen
   or pExtData with a positive iExtDataLen. It holds the engine mutex while the engine takes the
   frame, so it waits for other calls that hold that mutex. */
uint32_t VME_V_Capture_InputData(VME_V_CAP_HANDLE hCapHandle, const VME_V_FRAME *pstFrame);
uint32_t VME_V_Capture_SetProcessParams(VME_V_CAP_HANDLE hCapHandle, const VME_V_CAPTURE_PROCESS_PARAMS *pstParams);

uint32_t VME_V_Engine_GetCameraCount(uint32_t *puiCount);
uint32_t VME_V_Engine_EnumCamera(uint32_t uiIndex, VME_V_CAMERA_INFO *pstCamera);
/* The capability count and index are signed, unlike the camera count and index above; keep the
   types apart when looping. */
uint32_t VME_V_Engine_GetCapabilityCount(const VME_V_CAMERA_INFO *pstCameraInfo, int32_t *piCapabilityCount);
uint32_t VME_V_Engine_EnumCapability(const VME_V_CAMERA_INFO *pstCameraInfo, int32_t iIndex,
                                     VME_V_CAPABILITY *pstCaptureCapbility);
uint32_t VME_V_Engine_GetOrientation(const VME_V_CAMERA_INFO *pstCamera, uint32_t *piOrientation);

uint32_t VME_V_Capture_SetVideoPreview(VME_V_CAP_HANDLE hCapHandle, void *pView);
uint32_t VME_V_Capture_SetPreviewDisplayMode(VME_V_CAP_HANDLE hCapHandle, uint32_t eDisplayMode);
uint32_t VME_V_Capture_GetState(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_STATE *pstState);
uint32_t VME_V_Capture_SetStartImage(VME_V_CAP_HANDLE hCapHandle, const VME_V_FRAME *pstFrame);
uint32_t VME_V_Capture_GetSnapshot(VME_V_CAP_HANDLE hCapHandle, VME_V_FRAME *pstFrame);
uint32_t VME_V_Capture_GetChrStatistics(VME_V_CAP_HANDLE hCapHandle, VME_V_CAP_CHR_STATISTICS *pstCapStatistics);
uint32_t VME_V_Capture_SetChrParams(VME_V_CAP_HANDLE hCapHandle, const VME_V_CAP_CHR_PARAMS *pstCapParams);

/* Calls of other platforms: 0xF0000004 whatever the arguments. */
uint32_t VME_V_Capture_FixLayout(VME_V_CAP_HANDLE hCapHandle, uint32_t bFixLayout);
uint32_t VME_V_Capture_SetWindowsDesktopGdi(VME_V_CAP_HANDLE hCapHandle, uint32_t bEnable);
uint32_t VME_V_Capture_SetDeinterleave(VME_V_CAP_HANDLE hCapHandle, uint32_t bDeinterleave);
uint32_t VME_V_Engine_QueryCameraCapability(const VME_V_CAMERA_INFO *pstCamera, void *pvCapability);
uint32_t VME_V_Capture_ShowSettingsDialogBox(VME_V_CAP_HANDLE hCapHandle, void *pvParent);
uint32_t VME_V_Capture_OpenFlashLight(VME_V_CAP_HANDLE hCapHandle, uint32_t bOpen);

#endif
