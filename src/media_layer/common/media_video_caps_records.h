/* Video capability records: MEDIA_SetVideoCaps (capture source, local
 * render, frame and encryption callbacks, processing, resolution table,
 * platform window flag, padding), MEDIA_GetVideoCaps and the capture record
 * of MEDIA_OpenCapture / MEDIA_UpdateCapture. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_CAPS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_CAPS_RECORDS_H

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_types.h"

/* Lays out the plain C records that callers and the media layer exchange about video: settings
   going in, devices and codec abilities coming back. MediaVideoCaps nests one record per topic and
   has a mask for the topics, while many nested records carry a second mask for their own fields.
   Field order, widths and array lengths together fix the binary layout, so code on both sides has
   to be built against the same definitions. The static_asserts at the end pin part of that layout
   at compile time. */
DODADA_EXTERN_C_BEGIN

/* uiParamMask of MediaVideoCaps. */
#define VIDEOCAPS_DEVICE_MASK 0x1U
#define VIDEO_LOCALRENDER_MASK 0x2U
#define VIDEOCAPS_VIDEO_CALLBACKS_MASK 0x4U
#define VIDEOCAPS_DATA_CALLBACKS_MASK 0x8U
#define VIDEOCAPS_RES_TABLE_MASK 0x10U
#define VIDEOCAPS_VIDEO_PROCESS_MASK 0x20U
#define VIDEOCAPS_DATA_PROCESS_MASK 0x40U
#define VIDEOCAPS_EXTRA_INFO_MASK 0x80U
#define VIDEOCAPS_VIDEO_PADDING_MASK 0x100U

/* uiParamMask of MediaVideoDevice. */
#define MEDIA_VIDEO_DEVICE_CAMERA_ID_MASK 0x1U
#define MEDIA_VIDEO_DEVICE_DEFAULT_IMAGE_MASK 0x2U
#define MEDIA_VIDEO_DEVICE_ROTATION_MASK 0x4U
#define MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK 0x8U
#define MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK 0x10U
#define MEDIA_VIDEO_DEVICE_FRAME_RATE_MASK 0x20U
#define MEDIA_VIDEO_DEVICE_DATA_FORMAT_MASK 0x40U

/* enCaptureType. */
#define MEDIA_CAPTURE_CAMERA 0U
#define MEDIA_CAPTURE_PICTURE 1U
#define MEDIA_CAPTURE_EXTERNAL 2U

#define MEDIA_IMAGE_PATH_LEN 257

typedef struct MediaVideoDevice {
    uint32_t uiParamMask;
    uint32_t uiCameraCRCId;
    uint8_t uiCameraRotation; /* 0-3 quarter turns, else degrees */
    /* Starts at offset 9, right after the one-byte rotation, and its 257 bytes end at 266. The
       16-bit frame rate therefore follows without padding; another length would shift the fields
       behind it. */
    char defaultImage[MEDIA_IMAGE_PATH_LEN];
    uint16_t usImageFrameRate;
    uint32_t enCaptureType;
    uint32_t uiReserved;   /* present in the layout, read by nobody */
    uint32_t uiDataFormat; /* not traced; 400 and 401 ask for texture capture */
    uint32_t enCameraPosition; /* index in the camera list */
} MediaVideoDevice;

/* uiParamMask of MediaVideoLclRender. */
#define MEDIA_LCL_RENDER_VIEW_MASK 0x1U
#define MEDIA_LCL_RENDER_MODE_MASK 0x2U
#define MEDIA_LCL_RENDER_DISPLAY_MASK 0x4U
#define MEDIA_LCL_RENDER_START_IMAGE_MASK 0x8U
#define MEDIA_LCL_RENDER_MIRROR_MASK 0x10U
#define MEDIA_LCL_RENDER_ROTATE_MASK 0x20U
#define MEDIA_LCL_RENDER_ORIENTATION_MASK 0x40U

#define MEDIA_START_IMAGE_LEN 256

/* The pointer makes the layout depend on the platform. With 8-byte pointers, 4 bytes of padding
   follow uiParamMask, startImage runs from offset 23 to 279 and the record is 280 bytes long. */
typedef struct MediaVideoLclRender {
    uint32_t uiParamMask;
    void *hRenderHandle; /* platform view */
    uint32_t eRenderMode; /* not traced */
    uint8_t uiDisplayType;
    uint8_t uiMirrorType; /* 0 not mirrored, 2 mirrored */
    uint8_t uiRotateType;
    char startImage[MEDIA_START_IMAGE_LEN];
    uint8_t uiDevideOrientation;
} MediaVideoLclRender;

/* uiParamMask of MediaVideoCallbacks. */
#define VIDEO_CBK_DECODE_POSTPROC_OUTPUT_MASK 0x1U
#define VIDEO_CBK_ENCRYPT_AFTER_ENCODER_MASK 0x2U
#define VIDEO_CBK_DECRYPT_BEFORE_DECODER_MASK 0x4U
#define VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK 0x8U
/* uiExtDataFormat that keeps the current format. */
#define MEDIA_VIDEO_KEEP_DATA_FORMAT 999U

/* The mask bits do not follow the field order: pfnDecoderRenderOutput is the second callback here
   but has bit 0x8, while encryption has 0x2 and decryption 0x4. Take the bit from its macro, never
   from the position of the field. */
typedef struct MediaVideoCallbacks {
    uint32_t uiParamMask;
    uint32_t uiExtDataFormat;
    MediaFrameCallback pfnDecoderPostProcOutput;
    MediaFrameCallback pfnDecoderRenderOutput;
    MediaFrameCallback pfnEncryptAfterEncode; /* not traced */
    MediaFrameCallback pfnDecryptBeforeDecode; /* not traced */
} MediaVideoCallbacks;

/* uiParamMask of MediaDataCallbacks. */
#define DATA_CBK_DECODE_OUTPUT_MASK 0x1U
#define DATA_CBK_ENCRYPT_AFTER_ENCODER_MASK 0x2U
#define DATA_CBK_DECRYPT_BEFORE_DECODER_MASK 0x4U

/* Encryption and decryption keep the bits 0x2 and 0x4 they have in MediaVideoCallbacks, but there
   is no render output and so no bit 0x8. */
typedef struct MediaDataCallbacks {
    uint32_t uiParamMask;
    uint32_t uiExtDataFormat; /* not traced */
    MediaFrameCallback pfnDecoderOutput;
    MediaFrameCallback pfnEncryptAfterEncode; /* not traced */
    MediaFrameCallback pfnDecryptBeforeDecode; /* not traced */
} MediaDataCallbacks;

#define MEDIA_SR_MODEL_PATH_LEN 237

/* The path length fills the record to a multiple of four: 4 + 2 + 1 + 237 = 244 bytes, with no
   padding at the end. */
typedef struct MediaSuperResolutionInfo {
    uint32_t bLoadModel;
    uint16_t usAbility; /* not traced */
    uint8_t ucNums;     /* not traced */
    char srModelPath[MEDIA_SR_MODEL_PATH_LEN];
} MediaSuperResolutionInfo;

#define MEDIA_BS_MODEL_PATH_LEN 236
#define MEDIA_SEG_PATH_LEN 256

/* Its three paths are stored inline, so the record is copied as one block without ownership
   questions: 4 + 236 + 256 + 256 = 752 bytes. */
typedef struct MediaBackgroundProcessInfo {
    uint32_t bLoadModel;
    char bsModelPath[MEDIA_BS_MODEL_PATH_LEN];
    char segProcPath[MEDIA_SEG_PATH_LEN];
    char segCoordPath[MEDIA_SEG_PATH_LEN];
} MediaBackgroundProcessInfo;

/* uiParamMask of MediaVideoProcessResource. */
#define MEDIA_VIDEO_RESOURCE_SUPER_RESOLUTION_MASK 0x20U

/* The size follows from its parts: 4 + 244 + 752 = 1000 bytes. A longer path in either nested
   record moves everything behind this one in MediaVideoCaps. */
typedef struct MediaVideoProcessResource {
    uint32_t uiParamMask;
    MediaSuperResolutionInfo stSuperResolutionInfo;
    MediaBackgroundProcessInfo stBackgroundProcessInfo;
} MediaVideoProcessResource;

#define MEDIA_BACKGROUND_IMAGE_LEN 256

typedef struct MediaBackgroundSwitch {
    uint32_t enMode;
    char replaceImgPath[MEDIA_BACKGROUND_IMAGE_LEN];
} MediaBackgroundSwitch;

/* uiParamMask of MediaVideoProcessSwitch. */
#define MEDIA_VIDEO_SWITCH_RESIZE_MASK 0x1U
#define MEDIA_VIDEO_SWITCH_BEAUTY_MASK 0x2U
#define MEDIA_VIDEO_SWITCH_BACKGROUND_MASK 0x4U
#define MEDIA_VIDEO_SWITCH_BRIGHTEN_MASK 0x8U
#define MEDIA_VIDEO_SWITCH_DENOISE_MASK 0x10U
#define MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK 0x20U
#define MEDIA_VIDEO_SWITCH_SHARPNESS_MASK 0x40U
#define MEDIA_VIDEO_SWITCH_DERING_MASK 0x80U

/* Here too the bits and the fields run in different orders: beauty has bit 0x2 and background 0x4,
   yet stBackgroundSwitch lies before bVideoBeauty. The flags are 32-bit words, so the layout does
   not depend on the compiler's bool. */
typedef struct MediaVideoProcessSwitch {
    uint32_t uiParamMask;
    uint32_t enResizeMode;
    MediaBackgroundSwitch stBackgroundSwitch;
    uint32_t bVideoBeauty;
    uint32_t bVideoBrighten;
    uint32_t bVideoMulFrameDenoise;
    uint32_t bVideoSuperResolution;
    uint32_t bVideoSharpness;
    uint32_t bVideoDering;
} MediaVideoProcessSwitch;

/* uiParamMask of MediaVideoProcess. */
#define MEDIA_VIDEO_PROCESS_RESOURCE_MASK 0x10000000U
#define MEDIA_VIDEO_PROCESS_SWITCH_MASK 0x20000000U

/* One setting has a bit on each level. For bVideoSuperResolution these are
   VIDEOCAPS_VIDEO_PROCESS_MASK in MediaVideoCaps, MEDIA_VIDEO_PROCESS_SWITCH_MASK here and
   MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK in switchInfo. */
typedef struct MediaVideoProcess {
    uint32_t uiParamMask;
    MediaVideoProcessResource resourceInfo;
    MediaVideoProcessSwitch switchInfo;
} MediaVideoProcess;

/* One row of a resolution table; rates in kbit/s. */
typedef struct MediaResolutionCaps {
    uint16_t usWidth;
    uint16_t usHeight;
    uint8_t ucMaxFramerate;
    /* Sixteen bits hold at most 65535 kbit/s. One byte of padding lies before this field, because
       the frame rate ahead of it ends at offset 5. */
    uint16_t usMaxBandwidth;
    uint8_t ucMiniFramerate;
    uint16_t usMiniBandwidth;
    uint32_t enSvcResolutionType; /* stream type 0 to 4 */
    uint16_t usBandwidth;
} MediaResolutionCaps;

#define MEDIA_RESOLUTION_ROWS 16

/* All 16 rows are stored inline whatever usTblNum says, so the size is constant and a reader has
   to stop at usTblNum rows. */
typedef struct MediaResolutionTbl {
    uint32_t enTblType; /* 0 to 6 */
    uint16_t usTblNum;  /* valid rows, 1 to 16 */
    MediaResolutionCaps stResolutionCaps[MEDIA_RESOLUTION_ROWS];
} MediaResolutionTbl;

typedef struct MediaVideoExtraInfo {
    uint32_t uiParamMask;
    uint32_t bIsAndroidNativeWnd;
} MediaVideoExtraInfo;

/* Argument of MEDIA_SetVideoCaps. */
typedef struct MediaVideoCaps {
    uint32_t uiSessionID;
    MediaVideoDevice stVideoDevice;
    MediaVideoLclRender stVideoLclRender;
    MediaVideoCallbacks stVideoCalbacks;
    MediaDataCallbacks stDataCallbacks;
    MediaVideoProcess stVideoProcess;
    MediaResolutionTbl stResTbl;
    uint32_t uiDataResizeMode;
    MediaVideoExtraInfo stVideoExtraInfo;
    uint32_t bPaddingSwitch;
    /* The topic mask is the last member here, whereas the nested records start with theirs; code
       that expects a mask at offset 0 would read uiSessionID instead. */
    uint32_t uiParamMask;
} MediaVideoCaps;

#define MEDIA_CAMERA_NAME_LEN 256

typedef struct MediaVideoCaptureDevice {
    uint8_t uiIndex;
    uint32_t uiOrienation;
    char strName[MEDIA_CAMERA_NAME_LEN];
    uint32_t uiDeviceID;
} MediaVideoCaptureDevice;

/* pstCapture is the media layer's; MEDIA_ReleaseMem frees it. */
typedef struct MediaVideoDeviceList {
    uint32_t uiSessionID;
    uint8_t uiCaptureNum;
    /* Points to an array outside the record, so copying a MediaVideoDeviceList copies the pointer
       and both copies share the entries. The 8-bit uiCaptureNum limits the count to 255. */
    MediaVideoCaptureDevice *pstCapture;
    uint32_t bIsDeviceLost;
} MediaVideoDeviceList;

typedef struct MediaVideoCodecCaps {
    uint32_t isValid;
    uint32_t enProtocolType;
    uint32_t isSupportEncoder;
    uint32_t isSupportTexture; /* not traced */
    uint32_t isSupportDecoder;
    uint32_t uiMaxEncWidth;
    uint32_t uiMaxEncHeight;
    uint32_t uiMaxEncFramesize;
    uint32_t uiMaxDecWidth;
    uint32_t uiMaxDecHeight;
    MediaResolutionTbl stVideoResolutionTbl;
    uint32_t isDecoderSupportLtrf;
} MediaVideoCodecCaps;

#define MEDIA_VIDEO_CODEC_CAPS 2

/* The array always has two slots; isValid in each slot tells whether its other fields mean
   anything. */
typedef struct MediaVideoCapInfo {
    MediaVideoCodecCaps stVideoCodec[MEDIA_VIDEO_CODEC_CAPS];
} MediaVideoCapInfo;

typedef struct MediaCameraInfo {
    char strName[MEDIA_CAMERA_NAME_LEN];
    uint32_t uiDeviceID;
} MediaCameraInfo;

/* uiParamMask of MediaVideoCapsInfo. */
#define MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK 0x1U
#define MEDIA_VIDEO_CAPS_CODEC_MASK 0x2U
#define MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK 0x4U
#define MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK 0x8U
#define MEDIA_VIDEO_CAPS_BACKGROUND_MASK 0x10U

/* Argument of MEDIA_GetVideoCaps: the caller sets uiSessionID and
 * uiParamMask. */
typedef struct MediaVideoCapsInfo {
    uint32_t uiSessionID;
    uint32_t uiParamMask;
    MediaVideoDeviceList stDeviceInfo;
    MediaVideoCapInfo stVideoCapInfo;
    uint32_t uiSuperResolutionAbility;   /* not traced */
    uint32_t uiBackgroundProcessAbility; /* not traced */
    MediaCameraInfo stCameraInfo;
} MediaVideoCapsInfo;

/* Argument of MEDIA_OpenCapture and MEDIA_UpdateCapture. */
typedef struct MediaCameraParam {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFramesize; /* frame rate */
    uint32_t uiRenderFormat; /* not traced */
    MediaFrameCallback pfnPreprocessingOutput;
    MediaFrameCallback pfnRenderOutput; /* not traced */
    uint32_t bNeedCallback; /* not traced */
} MediaCameraParam;

/* Offsets 0, 2, 4, 6, 8, 10, 12 and 16 for the eight fields, then 2 bytes of padding at the end,
   give 20. */
static_assert(sizeof(MediaResolutionCaps) == 20, "resolution row is 20 bytes");
/* 4 for the type, 2 for the count, 2 of padding and 16 rows of 20 bytes give 328. */
static_assert(sizeof(MediaResolutionTbl) == 328, "resolution table is 328 bytes");
/* The one-byte index is padded to 4, then 4 + 256 + 4 follow, which gives 268. */
static_assert(sizeof(MediaVideoCaptureDevice) == 268, "camera entry is 268 bytes");
/* Four words, two 8-byte callbacks, one word and 4 bytes of padding give 40. With 4-byte pointers
   the sum would be 28 and the build would stop here. */
static_assert(sizeof(MediaCameraParam) == 40, "capture record is 40 bytes");

DODADA_EXTERN_C_END

#endif
