// Snapshots of the capture and render objects.
#include "video_engine/api/vme_v_picture.h"

#include <stdlib.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

uint32_t VmeVSnapshotPictureType(uint32_t format)
{
    return format == 300 ? vme_engine::kViERawMjpeg : vme_engine::kViERawI420;
}

VmeVSnapshot VmeVTakeSnapshot(vme_engine::ViEPicture &picture, VME_V_FRAME *frame)
{
    VmeVSnapshot outcome = VmeVSnapshot::kCopied;
    if (picture.size > frame->uiDataLen) {
        outcome = VmeVSnapshot::kTooSmall;
    } else if (picture.size == 0 || picture.data == nullptr) {
        outcome = VmeVSnapshot::kEmpty;
    } else {
        (void)memcpy_s(frame->pcData, frame->uiDataLen, picture.data, picture.size);
        frame->uiWidth = picture.width;
        frame->uiHeight = picture.height;
        frame->uiDataLen = picture.size;
    }
    // The engine allocates the picture's data with malloc.
    free(picture.data);
    picture.data = nullptr;
    return outcome;
}

void VmeVTraceFrame(bool output, const VME_V_FRAME *frame)
{
    void (*trace)(int, const char *, ...) = output ? vme_engine::TraceOut : vme_engine::TraceIn;
    trace(1,
          "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%p\r\n"
          "                %-37s%u",
          "pstFrame->eFormat", frame->eFormat, "pstFrame->uiWidth", frame->uiWidth, "pstFrame->uiHeight",
          frame->uiHeight, "pstFrame->pcData", static_cast<void *>(frame->pcData), "pstFrame->uiDataLen",
          frame->uiDataLen);
}
