// Encodes I420 pictures with the own H.264 encoder through its C interface
// and collects what it hands out: the Annex B stream, one record per NAL
// unit, and every frame's reconstruction cropped to the picture size.
#ifndef DODADA_TOOLS_H264_ENCODE_H
#define DODADA_TOOLS_H264_ENCODE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dodada/vl264_encoder.h"

namespace h264_tool {

struct EncodeOptions {
    int width = 176;
    int height = 144;
    int stride = 0;  // 0: the width
    int threads = 1;
    int maxWidth = 0;   // 0: the width
    int maxHeight = 0;  // 0: the height
    IVL264E_CTRL_PARAM ctrl{};
    bool forceIdr = false;
    int unalignedOffset = 0;  // hand the planes over at this byte offset
    int refNum = 1;           // references searched
    int shortTermRefs = 1;
    int longTermRefs = 0;
    int longTermInterval = 0;
    std::vector<int> forceIdrAt;  // frames handed over with bForceIdr
    // Called once after the control record is set (before any frame).
    std::function<void(IVL264E_HANDLE)> afterControl{};
    // Called before each frame to adjust its input arguments.
    std::function<void(int frame, IVL264E_INARGS *in)> beforeFrame{};
    // Called after each frame with the handle and the output record.
    std::function<void(int frame, IVL264E_HANDLE, const IVL264E_OUTARGS &)> afterFrame{};
};

struct UnitRecord {
    int index;  // slice context
    int type;
    int refIdc;
    int first;
    int last;
    size_t offset;  // in the stream
    size_t size;
};

struct EncodeResult {
    uint32_t createCode = 0;
    uint32_t controlCode = 0;
    std::vector<uint32_t> frameCodes;
    std::vector<int> frameTypes;
    std::vector<int> frameSizes;
    std::vector<int> longTermIds;  // iLongTermIdx of each frame
    std::vector<uint8_t> stream;
    std::vector<UnitRecord> units;
    std::vector<uint8_t> recon;  // I420 frames, width x height
    std::vector<std::string> errors;  // level-0 log lines
};

// A control record with the given size, profile and fixed QP.
IVL264E_CTRL_PARAM DefaultCtrl(int width, int height, uint32_t profile, uint32_t qp);

// Encodes the I420 frames of clip (width x height each).
EncodeResult EncodeClip(const std::vector<uint8_t> &clip, const EncodeOptions &options);

// Y4M (4:2:0) reading and writing.
bool ReadY4m(const std::string &path, int *width, int *height, std::vector<uint8_t> *frames);
bool WriteY4m(const std::string &path, int width, int height, const std::vector<uint8_t> &frames);

}  // namespace h264_tool

#endif
