// The picture source of a capture: the 24-bit BMP reader and the thread
// "RTCVActiveCapture" that hands the same frame to the engine capture at
// the picture frame rate.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_capture.h"
#include "support/kavo_thread.h"

namespace {

constexpr uint32_t kFileHeaderLen = 14;
constexpr uint32_t kInfoHeaderLen = 40;
// 14 + 40 = 54, the offset at which the parser starts to read pixels.
constexpr uint32_t kPixelsAt = kFileHeaderLen + kInfoHeaderLen;
// The reader refuses files of this length or shorter (the two headers as
// 16 and 64 bytes).
constexpr uint32_t kShortFileLen = 16 + 64;
constexpr uint32_t kMaxWidth = 1920;
constexpr uint32_t kMaxHeight = 1200;
constexpr uint32_t kMinSide = 96;
// Used when no picture rate is set; about 30 frames a second.
constexpr uint32_t kDefaultSleepMs = 33;

// Null means the real sleep; a hook set here replaces it for the picture loop.
std::atomic<VideoCaptureSleepFunc> g_sleepHook{nullptr};

// Built from bytes, low byte first, so neither alignment nor the byte order of the machine
// matters. The bytes 0x42 0x4D, "BM" at the start of a bitmap, give 0x4D42.
uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t *p)
{
    // Widened before the shift: a top byte of 0x80 or more would otherwise be moved into the sign
    // bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Copies the rows in reverse order: the bottom-up BMP rows become top-down.
void ReverseRGB888(const uint8_t *src, uint8_t *dst, uint32_t width, uint32_t height)
{
    // Rows are taken as tightly packed, three bytes a pixel. With a height of 3, target rows 0, 1,
    // 2 come from source rows 2, 1, 0; the two buffers must not overlap.
    const size_t row = static_cast<size_t>(width) * 3;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * row, src + static_cast<size_t>(height - 1 - y) * row, row);
    }
}

void PictureSleep(uint32_t ms)
{
    // Loaded once, so the pointer that is tested is the one that is called even if the hook
    // changes meanwhile.
    VideoCaptureSleepFunc hook = g_sleepHook.load();
    if (hook != nullptr) {
        hook(ms);
    } else {
        (void)KAVO_SleepMs(ms);
    }
}

// Returns string literals, so the caller neither frees nor copies the result.
const char *TypeName(uint32_t type)
{
    switch (type) {
        case MEDIA_CAPTURE_CAMERA:
            return "capture type:camera";
        case MEDIA_CAPTURE_PICTURE:
            return "capture type:picture";
        case MEDIA_CAPTURE_EXTERNAL:
            return "capture type:extern";
        default:
            return "capture type:unknown";
    }
}

}  // namespace

void VideoCaptureSetSleepHook(VideoCaptureSleepFunc sleep)
{
    g_sleepHook.store(sleep);
}

// Checks a bitmap held in memory, reports its size through info and, given a large enough buffer,
// writes the pixels top row first. Returns 0 on success and -1 on refusal.
int32_t VideoBmpParse(const uint8_t *file, uint32_t fileLen, uint8_t *buffer, uint32_t bufferLen, VideoBmpInfo *info)
{
    if (file == nullptr || info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>input is null");
        return -1;
    }
    // Has to come before the header reads, which reach up to byte 37 of the file.
    if (fileLen <= kShortFileLen) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO,
                   "err>file too short:%d <= sizeof(BITMAPFILEHEADER)(%u) + sizeof(BITMAPINFOHEADER)(%u)",
                   static_cast<int32_t>(fileLen), 16U, 64U);
        return -1;
    }
    const uint16_t bfType = ReadU16(file);
    const uint32_t bfSize = ReadU32(file + 2);
    const uint32_t bfOffBits = ReadU32(file + 10);
    const uint8_t *ih = file + kFileHeaderLen;
    const uint32_t biSize = ReadU32(ih);
    const uint32_t biWidth = ReadU32(ih + 4);
    const uint32_t biHeight = ReadU32(ih + 8);
    const uint16_t biPlanes = ReadU16(ih + 12);
    const uint16_t biBitCount = ReadU16(ih + 14);
    const uint32_t biCompression = ReadU32(ih + 16);
    const uint32_t biSizeImage = ReadU32(ih + 20);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bmp file header: type 0x%x size %u offset %u", bfType, bfSize, bfOffBits);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bmp info header: size %u %u x %u planes %u bits %u compression %u image %u",
               biSize, biWidth, biHeight, biPlanes, biBitCount, biCompression, biSizeImage);
    // Both sizes read unsigned: a top-down bitmap's negative height is
    // refused here.
    if (biWidth == 0 || biWidth > kMaxWidth || biHeight == 0 || biHeight > kMaxHeight || biBitCount != 24) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>some param not ok:width(%d), height(%d), bitcount(%d)",
                   static_cast<int32_t>(biWidth), static_cast<int32_t>(biHeight), biBitCount);
        return -1;
    }
    // Written before the length check, so info may already hold a size when the call returns -1;
    // go by the return value.
    info->uiWidth = biWidth;
    info->uiHeight = biHeight;
    info->uiBitCount = biBitCount;
    const uint32_t pixels = biWidth * biHeight * 3;
    // A 640 x 480 picture has 921600 pixel bytes and so needs a file of at least 921654 bytes.
    // Extra bytes at the end are accepted.
    if (fileLen < kPixelsAt + pixels) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>file too short:%u < minsize(%u)(bmpheader(%u) + bmpsize(%u)", fileLen,
                   kPixelsAt + pixels, kPixelsAt, pixels);
        return -1;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "file length ok:%u >= minsize(%u)(bmpheader(%u) + bmpsize(%u)", fileLen,
               kPixelsAt + pixels, kPixelsAt, pixels);
    // Without a buffer, or with one below the needed size, the copy is skipped and the result is
    // still 0. PictureLoop() uses this to learn the size first and fetch the pixels in a second
    // call.
    if (buffer != nullptr && bufferLen != 0 && bufferLen >= pixels) {
        ReverseRGB888(file + kPixelsAt, buffer, biWidth, biHeight);
    }
    return 0;
}

// Loads the whole file into memory and leaves the checking to VideoBmpParse(). The chain below
// keeps ret at -1 unless the parser ran, and once the file is open all paths meet at the one
// fclose.
int32_t VideoBmpReader(const char *path, uint8_t *buffer, uint32_t bufferLen, VideoBmpInfo *info)
{
    if (path == nullptr || info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>input is null");
        return -1;
    }
    FILE *fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>open file err");
        return -1;
    }
    int32_t ret = -1;
    long length = -1;
    // The length is found by seeking to the end, which is why the file is rewound before it is
    // read.
    if (std::fseek(fp, 0, SEEK_END) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>fseek err:%d", -1);
    } else if ((length = std::ftell(fp)) < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>ftell err:%d", static_cast<int32_t>(length));
    } else if (static_cast<uint64_t>(length) <= kShortFileLen) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO,
                   "err>file too short:%d <= sizeof(BITMAPFILEHEADER)(%u) + sizeof(BITMAPINFOHEADER)(%u)",
                   static_cast<int32_t>(length), 16U, 64U);
    } else if (static_cast<uint64_t>(length) > UINT32_MAX) {
        // The parser takes a 32-bit length, so a longer file is refused here before the cast could
        // cut it.
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>file too long:%ld", length);
    } else {
        std::vector<uint8_t> bytes;
        try {
            bytes.assign(static_cast<size_t>(length), 0);
        } catch (const std::bad_alloc &) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>mediaNew err:%d", static_cast<int32_t>(length));
            // An empty vector marks the failed allocation; the length check above rules out an
            // empty file at this point.
            bytes.clear();
        }
        if (!bytes.empty()) {
            std::rewind(fp);
            const size_t got = std::fread(bytes.data(), 1, bytes.size(), fp);
            // A short read would leave zeros at the end of the vector that the parser could not
            // tell from picture data.
            if (got != bytes.size()) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>fread num(%d) != want num(%d)", static_cast<int32_t>(got),
                           static_cast<int32_t>(bytes.size()));
                std::clearerr(fp);
            } else {
                ret = VideoBmpParse(bytes.data(), static_cast<uint32_t>(bytes.size()), buffer, bufferLen, info);
            }
        }
    }
    (void)std::fclose(fp);
    return ret;
}

// Body of the picture thread: prepares one frame, then hands that same frame to the engine until
// m_bStopThread is set. It returns early, without sending anything, for the camera type, a picture
// of unsuitable size or a failed allocation.
void CRTCVideoCapture::PictureLoop()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture enter");
    // Thread names hold 15 characters: "RTCVActiveCapture" shortened.
    (void)pthread_setname_np(pthread_self(), "RTCVActiveCaptu");
    const uint32_t type = m_eCaptureType.load();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "%s", TypeName(type));
    // Just the camera type is turned away; the others, unknown values included, go on to the
    // picture.
    if (type == MEDIA_CAPTURE_CAMERA) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>wrong capture type:%d", static_cast<int32_t>(type));
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
        return;
    }
    VME_V_FRAME frame{};
    frame.eFormat = VIDEO_RAW_TYPE_BMP24;
    std::vector<uint8_t> pixels;
    VideoBmpInfo info{};
    // First pass, for the size alone. A picture that cannot be read does not end the thread: a
    // frame of the default size takes its place, all zero and therefore black.
    if (VideoBmpReader(m_szPicturePath, nullptr, 0, &info) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VideoBmpReader err, use default frame");
        frame.uiWidth = VIDEO_DEFAULT_FRAME_WIDTH;
        frame.uiHeight = VIDEO_DEFAULT_FRAME_HEIGHT;
        try {
            pixels.assign(static_cast<size_t>(VIDEO_DEFAULT_FRAME_WIDTH) * VIDEO_DEFAULT_FRAME_HEIGHT * 3, 0);
        } catch (const std::bad_alloc &) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>mediaNew buffer err");
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
            return;
        }
    } else {
        // Stricter than the reader, which accepts sizes that are no multiple of 16. 1280 x 720
        // passes (80 * 16 by 45 * 16); 1920 x 1080 ends the thread, since 1080 / 16 is 67.5. A
        // width that is a multiple of 16 also makes a row a multiple of 48 bytes, so the 4-byte
        // row alignment of BMP adds no padding.
        if (info.uiWidth % 16 != 0 || info.uiWidth < kMinSide || info.uiWidth > kMaxWidth || info.uiHeight % 16 != 0 ||
            info.uiHeight < kMinSide || info.uiHeight > kMaxHeight) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>bmp width or height error:%dx%d", static_cast<int32_t>(info.uiWidth),
                       static_cast<int32_t>(info.uiHeight));
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
            return;
        }
        frame.uiWidth = info.uiWidth;
        frame.uiHeight = info.uiHeight;
        try {
            pixels.assign(static_cast<size_t>(info.uiWidth) * info.uiHeight * 3, 0);
        } catch (const std::bad_alloc &) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>mediaNew bmp buffer err");
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
            return;
        }
        // Second pass, now with a buffer of exactly the size the first pass reported.
        if (VideoBmpReader(m_szPicturePath, pixels.data(), static_cast<uint32_t>(pixels.size()), &info) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VideoBmpReader err");
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
            return;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "bmp type:%d,%dx%d", static_cast<int32_t>(info.uiBitCount),
                   static_cast<int32_t>(info.uiWidth), static_cast<int32_t>(info.uiHeight));
    }
    // The frame borrows the vector's memory, so pixels must not be resized or destroyed while the
    // loop below runs.
    frame.pcData = pixels.data();
    frame.uiDataLen = static_cast<uint32_t>(pixels.size());
    // Read once: a rate changed later takes effect when the loop is next entered.
    const uint16_t rate = m_usImageFrameRate.load();
    // Whole milliseconds, rounded down: 15 gives 66 and 30 gives 33. The time spent in the engine
    // call comes on top of the pause.
    const uint32_t sleepMs = rate == 0 ? kDefaultSleepMs : 1000U / rate;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "enter capture loop, %s", TypeName(type));
    uint32_t failures = 0;
    // The flag is checked once per round, so a stop can take up to one pause plus one engine call
    // to be noticed.
    while (!m_bStopThread.load()) {
        // Loaded anew in each round, so the loop can start before the capture exists: with a null
        // handle it just waits. Whoever closes the capture has to mind that a round may still be
        // using the handle it loaded.
        VME_V_CAP_HANDLE handle = m_hCapture.load();
        if (handle != nullptr) {
            const uint32_t ret = MediaVmeV()->VME_V_Capture_InputData(handle, &frame);
            // Logged every 100th failure: the loop runs at the frame rate.
            if (ret != 0 && failures++ % 100 == 0) {
                MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Capture_InputData failed(%d)", static_cast<int32_t>(ret));
            }
        }
        PictureSleep(sleepMs);
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "leave capture loop");
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[MEMORY]memory mediaDeleted");
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RTCVActiveCapture leave");
}
