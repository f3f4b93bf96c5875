/* CRTCVideoCapture: the video source of a video object. It wraps one capture
 * object of the video engine in one of three kinds: a camera chosen by its
 * device id, a still picture fed from a 24-bit BMP file by the thread
 * "RTCVActiveCapture", or an external source whose frames the application
 * pushes. It chooses the camera format closest to what the encoders need,
 * applies rotation and the processing switches, registers the engine hooks
 * that hand captured and preview frames to the owner, and connects the
 * engine capture to encoder channels.
 *
 * Beside the objects the module keeps the process-wide camera table: device
 * id (the low 31 bits of MediaCrc32 over the camera's identifier string) ->
 * {name, identifier}, the default camera id set at engine load, and the
 * camera count read once from the engine.
 *
 * Control calls come from the owner on "RTCV-Process"; the picture thread
 * reads the engine handle and the stop flag; external frames arrive on the
 * caller's thread. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_CAPTURE_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_CAPTURE_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "media_layer/common/media_video_caps_records.h"
#include "media_layer/engine/media_vme_video_ops.h"

/* Open failures (the type falls back to picture except for 5). */
#define VIDEO_CAPTURE_ERR_NO_FORMAT 2U
#define VIDEO_CAPTURE_ERR_CREATE 3U
#define VIDEO_CAPTURE_ERR_PARAMS 4U
#define VIDEO_CAPTURE_ERR_START 5U

/* Pixel type of 24-bit BMP rows handed to the engine. */
#define VIDEO_RAW_TYPE_BMP24 201U
/* The black frame sent when the picture cannot be read. */
#define VIDEO_DEFAULT_FRAME_WIDTH 1280U
#define VIDEO_DEFAULT_FRAME_HEIGHT 720U
/* Capability list entries read at most. */
#define VIDEO_MAX_CAPABILITIES 300
/* The format a new capture asks for: 1080 x 720 at 30. */
#define VIDEO_DEFAULT_REQ_WIDTH 1080U
#define VIDEO_DEFAULT_REQ_HEIGHT 720U
#define VIDEO_DEFAULT_REQ_FRAMERATE 30U
/* Capture level values that ask for texture capture. */
#define VIDEO_CAPTURE_LEVEL_TEXTURE_A 400U
#define VIDEO_CAPTURE_LEVEL_TEXTURE_B 401U
/* Capture-render formats and their hook kinds. */
#define VIDEO_RENDER_FORMAT_I420 100U
#define VIDEO_RENDER_FORMAT_RGBA 206U
#define VIDEO_RENDER_FORMAT_BGRA 207U
#define VIDEO_RENDER_FORMAT_NONE 999U

typedef struct VideoCaptureCap {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
} VideoCaptureCap;

typedef struct VideoBmpInfo {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiBitCount;
} VideoBmpInfo;

/* ---- Process-wide camera table ---- */

/* 0 for an empty string, else the low 31 bits of MediaCrc32(identifier,
 * 0xFFFFFFFF) (0 is logged and still returned). */
uint32_t VideoGetDeviceIDFromName(const char *identifier);
/* The camera count: a cached non-zero count, else the engine's (cached). 0
 * or the engine's code. */
uint32_t VideoGetCameraCount(uint32_t *count);
/* Reads the camera of the index from the engine into out and keeps it in
 * the table; 0 or -1. */
uint32_t VideoGetCameraInfo(uint32_t index, MediaVideoCaptureDevice *out);
/* Copies the name / identifier of a known device id (bounded, terminated);
 * false for an unknown id. */
bool VideoGetDeviceInfoById(uint32_t deviceId, std::string *name, std::string *identifier);
/* Empties the table. */
void VideoClearDeviceInfo(void);
/* The camera every new capture object starts with. */
void VideoSetDefaultCameraId(uint32_t deviceId);
uint32_t VideoDefaultCameraId(void);
/* Forgets the cached camera count (tests; the engine's list changed). */
void VideoResetCameraCountCache(void);

/* The index of the best capability of the camera record for the request
 * (eight classes, see the capture's notes), or -1. */
int32_t VideoFindBestCaptureIndex(const VME_V_CAMERA_INFO *camera, int32_t count, uint32_t width, uint32_t height,
                                  uint32_t frameRate);

/* 32-bit ids of the live engine capture objects made by capture objects:
 * the id of a handle (0 for none), and the handle of an id (null for an
 * unknown one). */
uint32_t VideoCaptureIdOf(VME_V_CAP_HANDLE handle);
VME_V_CAP_HANDLE VideoCaptureHandleOf(uint32_t captureId);

/* ---- BMP reader ---- */

/* Reads a 24-bit BMP: 0 and its size in info, or -1. With a buffer of at
 * least width x height x 3 bytes the rows are copied top-down (pixel bytes
 * in the file's order). */
int32_t VideoBmpReader(const char *path, uint8_t *buffer, uint32_t bufferLen, VideoBmpInfo *info);
/* The same over bytes in memory (the file's content). */
int32_t VideoBmpParse(const uint8_t *file, uint32_t fileLen, uint8_t *buffer, uint32_t bufferLen,
                      VideoBmpInfo *info);

/* The sleep of the picture thread between frames; tests step it. Null
 * restores KAVO_SleepMs. */
typedef void (*VideoCaptureSleepFunc)(uint32_t ms);
void VideoCaptureSetSleepHook(VideoCaptureSleepFunc sleep);

class CRTCVideoCapture {
public:
    CRTCVideoCapture();
    ~CRTCVideoCapture();
    CRTCVideoCapture(const CRTCVideoCapture &) = delete;
    CRTCVideoCapture &operator=(const CRTCVideoCapture &) = delete;

    /* The session whose id event 1016 carries. */
    void SetOwnerSessionId(uint32_t sessionId) { m_uiOwnerSessionId = sessionId; }
    uint32_t SetCaptureInfo(const MediaVideoDevice *device);
    uint32_t GetCaptureInfo(MediaVideoDevice *device) const;
    uint32_t ShouldCaptureRestart(const MediaVideoDevice *device) const;
    void SetCaptureCapability(const VideoCaptureCap *cap);
    void GetCurrentCaptureCapability(VideoCaptureCap *cap) const;
    void GetCameraCurrentCapability(VideoCaptureCap *cap) const;
    uint32_t EnableCapture();
    uint32_t DisableCapture();
    uint32_t UpdateCapture();
    uint32_t SetProcessInfo(const MediaVideoProcessSwitch *info);
    void SetCaptureOutputCallback(void *user, VME_V_HOOK_CALLBACK hook);
    void ClearCaptureOutputCallback();
    uint32_t RegisterCaptureRenderCallBacks(void *user, VME_V_HOOK_CALLBACK hook, uint32_t format);
    uint32_t ConnectEncoder(VME_V_ENC_HANDLE encoder);
    uint32_t DisconnectEncoder(VME_V_ENC_HANDLE encoder);
    /* Only for a started external capture; a frame shorter than its format
     * needs for its size is refused. 0 or -1, or the engine's code. */
    uint32_t InputExternData(const MediaVideoFrame *frame);
    uint32_t GetCurrentCameraInfo(char *name, uint32_t nameLen, char *id, uint32_t idLen) const;

    VME_V_CAP_HANDLE EngineHandle() const { return m_hCapture.load(); }
    uint32_t CaptureType() const { return m_eCaptureType.load(); }
    uint32_t EncTexture() const { return m_bEnableEncTexture; }
    uint32_t CaptureStarted() const { return m_bCaptureStarted.load(); }
    uint32_t CaptureEnabled() const { return m_bCaptureEnabled; }
    uint32_t CameraCRCId() const { return m_uiCameraCRCId; }
    uint32_t CameraRotation() const { return m_ucCameraRotation; }
    uint32_t ImageFrameRate() const { return m_usImageFrameRate; }
    const char *PicturePath() const { return m_szPicturePath; }
    bool PictureThreadRunning() const { return m_captureThread.joinable(); }
    /* True once the picture thread of the last start has ended by itself or
     * been stopped. */
    bool PictureThreadDone() const { return m_bThreadDone.load(); }

private:
    uint32_t OpenCapture();
    uint32_t OpenCameraCapture(const VME_V_CAMERA_INFO *camera);
    bool GetCameraCapability(VME_V_CAPABILITY *out);
    uint32_t SetCaptureParam(const VME_V_CAPABILITY *format, uint32_t restartHint);
    uint32_t StartCapture();
    uint32_t StopCapture();
    uint32_t CloseCapture();
    uint32_t SetCameraAngle() const;
    /* Stores the engine handle and keeps the id table in step. */
    void SetHandle(VME_V_CAP_HANDLE handle);
    void PictureLoop();

    char m_szCurrentCameraName[MEDIA_CAMERA_NAME_LEN] = {};
    char m_szCurrentCameraID[MEDIA_CAMERA_NAME_LEN] = {};
    std::atomic<VME_V_CAP_HANDLE> m_hCapture{nullptr};
    /* Read by the picture thread and by external frames' callers. */
    std::atomic<uint32_t> m_eCaptureType{MEDIA_CAPTURE_CAMERA};
    std::atomic<uint32_t> m_bCaptureStarted{0};
    uint32_t m_bCaptureEnabled = 0;
    uint32_t m_uiCameraCRCId;
    uint32_t m_uiReqWidth = VIDEO_DEFAULT_REQ_WIDTH;
    uint32_t m_uiReqHeight = VIDEO_DEFAULT_REQ_HEIGHT;
    uint32_t m_uiReqFrameRate = VIDEO_DEFAULT_REQ_FRAMERATE;
    uint32_t m_uiCaptureLevel = 999;
    uint32_t m_bEnableEncTexture = 0;
    char m_szPicturePath[MEDIA_IMAGE_PATH_LEN - 1] = {};
    std::atomic<uint16_t> m_usImageFrameRate{10};
    uint32_t m_bMultFrameDenoise = 0;
    uint32_t m_bFaceBeauty = 0;
    uint32_t m_bBrighten = 0;
    uint32_t m_eBackgroundMode = 0;
    char m_szBRImgDirectory[VME_V_BR_IMG_DIR_LEN] = {};
    uint8_t m_ucCameraRotation = 0;
    VME_V_CAPABILITY m_stCurCapability{};
    void *m_pHookUser = nullptr;
    VME_V_HOOK_CALLBACK m_pfnCaptureOutput = nullptr;
    uint32_t m_RenderFormat = VIDEO_RENDER_FORMAT_NONE;
    VME_V_HOOK_CALLBACK m_pfnCaptureRenderOutput = nullptr;
    std::atomic<bool> m_bStopThread{false};
    std::atomic<bool> m_bThreadDone{false};
    std::thread m_captureThread;
    uint32_t m_uiOwnerSessionId = 0;
};

#endif
