// Receive-side container of one encoded frame: the encoded frame, its decode
// state and its session info.
#include "video_engine/coding/vcm_frame_buffer.h"

namespace vme_engine {

VCMFrameBuffer::VCMFrameBuffer()
{
    ResetOwnFields();
}

VCMFrameBuffer::VCMFrameBuffer(const EncodedImage &image) : VCMEncodedFrame(image)
{
    ResetOwnFields();
}

VCMFrameBuffer::~VCMFrameBuffer()
{
    Reset();
}

void VCMFrameBuffer::ResetOwnFields()
{
    state_ = kStateFree;
    nackCount_ = 0;
    sessionInfo_.Reset();
    latestPacketTimeMs_ = -1;
    extra_[0] = 0;
    extra_[1] = -1;
    extra_[2] = -1;
    extra_[3] = -1;
}

void VCMFrameBuffer::Reset()
{
    _length = 0;
    _timeStamp = 0;
    ResetOwnFields();
    VCMEncodedFrame::Reset();
}

}  // namespace vme_engine
