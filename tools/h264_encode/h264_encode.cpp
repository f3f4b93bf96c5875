// Encoding I420 pictures with the own encoder (see h264_encode.h).
#include "h264_encode.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace h264_tool {

namespace {

// Encodes a raw I420 clip through one encoder instance and reads or writes such clips as Y4M
// files. EncodeClip hands the encoder a pointer to a Host as its user data; the callbacks cast it
// back and append error lines, NAL units and their records to the same EncodeResult that
// EncodeClip fills with codes and reconstructed pictures. The encoder is created, then configured,
// then fed frame by frame and deleted before the result is returned. Clips on both sides are
// tightly packed: Y, then U, then V, with no padding between rows.
struct Host {
    EncodeResult *result;
};

void *Malloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}

void Free(void *, void *block)
{
    std::free(block);
}

// Keeps level 0 messages only, one entry in errors per call; vsnprintf cuts text beyond 511
// characters.
void Log(void *user, int32_t level, const char *format, ...)
{
    if (level != 0 || user == nullptr) {
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    static_cast<Host *>(user)->result->errors.emplace_back(line);
}

void Stream(void *user, int32_t index, const IVL264E_NAL *nal)
{
    EncodeResult *r = static_cast<Host *>(user)->result;
    // The stream size is read before the bytes are appended, so it is this unit's start offset:
    // after a first unit of 20 bytes, the second record says 20.
    UnitRecord u{index, nal->eNalUnitType, nal->eNalRefIdc, nal->bFirstFlag, nal->bLastFlag, r->stream.size(),
                 static_cast<size_t>(nal->iSize)};
    r->units.push_back(u);
    r->stream.insert(r->stream.end(), nal->pData, nal->pData + nal->iSize);
}

void AppendRecon(EncodeResult *r, const IVL264E_OUTARGS &out, int width, int height)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *row = out.pRecY + static_cast<ptrdiff_t>(y) * out.iRecStrideY;
        r->recon.insert(r->recon.end(), row, row + width);
    }
    // The reconstructed chroma is interleaved, U at even and V at odd bytes. Two passes over it
    // split the pairs, so recon gets the same planar layout as the input clip.
    for (int plane = 0; plane < 2; plane++) {
        for (int y = 0; y < height / 2; y++) {
            const uint8_t *row = out.pRecUV + static_cast<ptrdiff_t>(y) * out.iRecStrideUV;
            for (int x = 0; x < width / 2; x++) {
                r->recon.push_back(row[2 * x + plane]);
            }
        }
    }
}

}  // namespace

IVL264E_CTRL_PARAM DefaultCtrl(int width, int height, uint32_t profile, uint32_t qp)
{
    IVL264E_CTRL_PARAM c{};
    c.eQuality = 1;
    c.iImgWidth = width;
    c.iImgHeight = height;
    c.iImgStride = width;
    c.iBitRate = 1000;
    c.iMaxBitRate = 1500;
    c.fFrameRate = 30.0F;
    c.iKeyInterval = 1;
    c.iSliceBytes = 0;
    c.eProfile = profile;
    c.eRcType = 1;
    c.fPeakRatio = 2.0F;
    c.fSkipThresh = 3.0F;
    // Equal minimum and maximum leave the encoder a single QP to choose from.
    c.iMinQP = qp;
    c.iMaxQP = qp;
    c.bDct8x8 = profile == 100 ? 1U : 0U;
    return c;
}

EncodeResult EncodeClip(const std::vector<uint8_t> &clip, const EncodeOptions &o)
{
    EncodeResult result;
    // Host points at the local result, so the encoder must be gone before this function returns;
    // each return after a successful create deletes it first.
    Host host{&result};
    IVL264E_INIT_PARAM init{};
    init.pUserData = &host;
    init.iMaxWidth = o.maxWidth > 0 ? o.maxWidth : o.width;
    init.iMaxHeight = o.maxHeight > 0 ? o.maxHeight : o.height;
    init.iRefNum = o.refNum;
    init.MallocFxn = Malloc;
    init.FreeFxn = Free;
    init.LogFxn = Log;
    init.StreamFxn = Stream;
    init.iThreadNum = o.threads;
    init.iShortTermRefFrmCnt = o.shortTermRefs;
    init.iLongTermRefFrmCnt = o.longTermRefs;
    init.iLongTermRefFrmInterval = o.longTermInterval;
    IVL264E_HANDLE handle = nullptr;
    result.createCode = IVL264E_Create(&handle, &init);
    if (result.createCode != 0) {
        return result;
    }
    IVL264E_CTRL_PARAM ctrl = o.ctrl;
    result.controlCode = IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl);
    if (result.controlCode != 0) {
        (void)IVL264E_Delete(handle);
        return result;
    }
    if (o.afterControl) {
        o.afterControl(handle);
    }
    int frame = 0;
    const int stride = o.stride > 0 ? o.stride : o.width;
    const size_t frameBytes = static_cast<size_t>(o.width) * o.height * 3 / 2;
    const size_t lumaBytes = static_cast<size_t>(stride) * o.height;
    const size_t chromaBytes = static_cast<size_t>(stride / 2) * (o.height / 2);
    // Room for three planes, up to 64 bytes of alignment shift and one unalignedOffset per plane.
    // At 640x480 with no offset this is 307200 + 2 * 76800 + 64 = 460864 bytes.
    std::vector<uint8_t> planes(lumaBytes + 2 * chromaBytes + 64 + static_cast<size_t>(o.unalignedOffset) * 3);
    // A trailing piece shorter than one frame is not encoded.
    for (size_t f = 0; f + frameBytes <= clip.size(); f += frameBytes) {
        const uint8_t *src = clip.data() + f;
        // Moves up to the next 64-byte boundary: an address with remainder 16 gains 48, and one
        // already aligned gains the full 64.
        uint8_t *base = planes.data() + (64 - reinterpret_cast<uintptr_t>(planes.data()) % 64);
        uint8_t *py = base + o.unalignedOffset;
        // The offsets add up from plane to plane: with unalignedOffset 1, Y is shifted by 1 byte,
        // U by 2 and V by 3 relative to the packed layout.
        uint8_t *pu = py + lumaBytes + o.unalignedOffset;
        uint8_t *pv = pu + chromaBytes + o.unalignedOffset;
        for (int y = 0; y < o.height; y++) {
            std::memcpy(py + static_cast<size_t>(y) * stride, src + static_cast<size_t>(y) * o.width, o.width);
        }
        const uint8_t *su = src + static_cast<size_t>(o.width) * o.height;
        const uint8_t *sv = su + static_cast<size_t>(o.width / 2) * (o.height / 2);
        for (int y = 0; y < o.height / 2; y++) {
            std::memcpy(pu + static_cast<size_t>(y) * (stride / 2), su + static_cast<size_t>(y) * (o.width / 2),
                        o.width / 2);
            std::memcpy(pv + static_cast<size_t>(y) * (stride / 2), sv + static_cast<size_t>(y) * (o.width / 2),
                        o.width / 2);
        }
        IVL264E_INARGS in{};
        in.pY = py;
        in.pU = pu;
        in.pV = pv;
        in.bForceIdr = o.forceIdr ? 1U : 0U;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        // The list can only add IDR requests; it does not clear one set by forceIdr.
        for (int at : o.forceIdrAt) {
            in.bForceIdr = at == frame ? 1U : in.bForceIdr;
        }
        // Runs after the defaults are filled in, so whatever the hook changes in the arguments is
        // what the encoder gets.
        if (o.beforeFrame) {
            o.beforeFrame(frame, &in);
        }
        frame++;
        IVL264E_OUTARGS out{};
        const uint32_t code = IVL264E_Encode(handle, &in, &out);
        // Recorded for failed frames too, which keeps these four lists indexed by frame number.
        // The reconstruction grows only on code 0, so it can hold fewer pictures than there are
        // codes.
        result.frameCodes.push_back(code);
        result.frameTypes.push_back(out.eFrmType);
        result.frameSizes.push_back(out.iFrameSize);
        result.longTermIds.push_back(out.iLongTermIdx);
        if (o.afterFrame) {
            o.afterFrame(frame - 1, handle, out);
        }
        if (code == 0) {
            AppendRecon(&result, out, o.width, o.height);
        }
    }
    (void)IVL264E_Delete(handle);
    return result;
}

// Appends the pictures to frames without clearing it. On false the outputs may already be partly
// changed.
bool ReadY4m(const std::string &path, int *width, int *height, std::vector<uint8_t> *frames)
{
    std::ifstream in(path, std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header) || header.rfind("YUV4MPEG2", 0) != 0) {
        return false;
    }
    *width = 0;
    *height = 0;
    size_t pos = 0;
    // Each space starts a header field whose first letter names it, so "W640" gives width 640. A
    // header with no C field is accepted.
    while ((pos = header.find(' ', pos)) != std::string::npos) {
        pos++;
        if (header[pos] == 'W') {
            *width = std::atoi(header.c_str() + pos + 1);
        } else if (header[pos] == 'H') {
            *height = std::atoi(header.c_str() + pos + 1);
        } else if (header[pos] == 'C' && header.compare(pos, 4, "C420") != 0) {
            return false;
        }
    }
    if (*width <= 0 || *height <= 0) {
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(*width) * *height * 3 / 2;
    std::string frameHeader;
    // Reading exactly frameBytes leaves the stream at the next FRAME line. Only the prefix is
    // compared, so parameters after it are tolerated, and running out of lines ends the loop as
    // success.
    while (std::getline(in, frameHeader)) {
        if (frameHeader.rfind("FRAME", 0) != 0) {
            return false;
        }
        const size_t at = frames->size();
        frames->resize(at + frameBytes);
        if (!in.read(reinterpret_cast<char *>(frames->data() + at), static_cast<std::streamsize>(frameBytes))) {
            return false;
        }
    }
    return true;
}

bool WriteY4m(const std::string &path, int width, int height, const std::vector<uint8_t> &frames)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return false;
    }
    // The rate is always written as 30 frames per second, whatever rate the clip was encoded for.
    out << "YUV4MPEG2 W" << width << " H" << height << " F30:1 Ip A1:1 C420jpeg\n";
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    for (size_t f = 0; f + frameBytes <= frames.size(); f += frameBytes) {
        out << "FRAME\n";
        out.write(reinterpret_cast<const char *>(frames.data() + f), static_cast<std::streamsize>(frameBytes));
    }
    return static_cast<bool>(out);
}

}  // namespace h264_tool
