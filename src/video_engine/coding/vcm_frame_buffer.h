// Receive-side container of one encoded frame: the encoded frame, its decode
// state and its session info. The decode path builds one by copying each
// assembled image.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_BUFFER_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_FRAME_BUFFER_H

#include <stdint.h>

#include "video_engine/coding/vcm_encoded_frame.h"
#include "video_engine/coding/vcm_session_info.h"

namespace vme_engine {

enum VCMFrameBufferState : uint32_t {
    kStateFree = 0,
    kStateEmpty = 1,
    kStateIncomplete = 2,
    kStateComplete = 3,
    kStateDecoding = 4,
    kStateDecodable = 5,
};

class VCMFrameBuffer : public VCMEncodedFrame {
public:
    VCMFrameBuffer();
    // Copies the image and its bytes (the length stays 0 until the creator
    // sets it, as with the encoded frame).
    explicit VCMFrameBuffer(const EncodedImage &image);
    ~VCMFrameBuffer() override;
    VCMFrameBuffer(const VCMFrameBuffer &) = delete;
    VCMFrameBuffer &operator=(const VCMFrameBuffer &) = delete;

    virtual void Reset();

    VCMFrameBufferState State() const
    {
        return state_;
    }
    uint32_t NackCount() const
    {
        return nackCount_;
    }
    int64_t LatestPacketTimeMs() const
    {
        return latestPacketTimeMs_;
    }
    const VCMSessionInfo &SessionInfo() const
    {
        return sessionInfo_;
    }
    // The value the decode path records with each queued frame.
    void SetQueuedValue(int64_t value)
    {
        extra_[1] = value;
    }
    int64_t ExtraValue(int index) const
    {
        return extra_[index];
    }

private:
    void ResetOwnFields();

    VCMFrameBufferState state_;
    uint32_t nackCount_;
    VCMSessionInfo sessionInfo_;
    int64_t latestPacketTimeMs_;
    int64_t extra_[4];
};

}  // namespace vme_engine

#endif
