// Snapshots of the capture and render objects: the engine picture type of
// an image format, and the hand-over of a picture the engine allocated into
// the caller's frame.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_PICTURE_H
#define DODADA_VIDEO_ENGINE_API_VME_V_PICTURE_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/vie_records.h"

// The engine picture type a snapshot of the format asks for: JPEG (300) or
// I420 (anything else).
uint32_t VmeVSnapshotPictureType(uint32_t format);

enum class VmeVSnapshot {
    kTooSmall,  // larger than the caller's buffer: the frame is untouched
    kEmpty,     // no picture yet: the frame is untouched
    kCopied,    // width, height, bytes and length written
};

// Copies the engine's picture into the frame (at most the frame's capacity
// in uiDataLen) and releases the picture's data on every path.
VmeVSnapshot VmeVTakeSnapshot(vme_engine::ViEPicture &picture, VME_V_FRAME *frame);

// The five fields of a frame as argument lines: "In:" lines (inputs) or
// "Out:" lines (what a snapshot wrote), labelled "pstFrame->eFormat" ...
void VmeVTraceFrame(bool output, const VME_V_FRAME *frame);

#endif
