// What the jitter buffer asks of its stream.
#ifndef DODADA_VRTP_JB_EVENT_CALLBACK_H
#define DODADA_VRTP_JB_EVENT_CALLBACK_H

namespace vrtp {

class JbEventProcessCallback {
public:
    // The buffer cannot go on without a key frame (reinitialised, FEC
    // decoder reset, or no usable key frame for RERS recovery). Called
    // without the buffer's locks held.
    virtual void JbNeedKeyFrame() = 0;

protected:
    ~JbEventProcessCallback() = default;
};

}  // namespace vrtp

#endif
