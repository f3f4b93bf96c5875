// Notifications of the receive path: the coding module calls the four
// callback interfaces; the VCM adapters forward each call to an observer of
// the receive channel and, with no observer, write a trace line instead.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_NOTIFY_CALLBACKS_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_NOTIFY_CALLBACKS_H

#include <stdint.h>

namespace vme_engine {

// Separates the source of receive events from their consumers with two layers of abstract classes.
// The coding side calls a notify method on a callback interface, and the matching adapter hands
// the same arguments to an observer's On method. Each adapter gets its observer at construction
// and has no setter, so redirecting events means building a new adapter. Freeze, size, frame and
// payload type events have separate interfaces, so a consumer can implement just those it needs.
class DecoderFreezeCallback {
public:
    virtual ~DecoderFreezeCallback() = default;
    virtual void notifyDecoderFreeze(uint32_t freezeMs) = 0;
};

class DecodedSizeChangedCallback {
public:
    // Virtual so that an adapter can be destroyed through a pointer to its interface.
    virtual ~DecodedSizeChangedCallback() = default;
    virtual void notifyDecodeSizeChanged(uint32_t width, uint32_t height) = 0;
};

class DecodedFrameChangedCallback {
public:
    virtual ~DecodedFrameChangedCallback() = default;
    virtual void notifyDecodeFrameChanged(uint32_t width, uint32_t height) = 0;
};

class DecoderPTChangedCallback {
public:
    virtual ~DecoderPTChangedCallback() = default;
    virtual void notifyDecoderPTChanged(uint32_t codecType, uint8_t payloadType) = 0;
};

// The receive channel's observers behind the adapters.
class ViEDecoderFreezeObserver {
public:
    virtual void OnDecoderFreeze(uint32_t freezeMs) = 0;
    virtual ~ViEDecoderFreezeObserver() = default;
};

// Receives the width and height exactly as the adapter got them; repeated equal sizes are not
// filtered out on the way.
class ViEDecodeSizeObserver {
public:
    virtual void OnDecodeSizeChanged(uint32_t width, uint32_t height) = 0;
    virtual ~ViEDecodeSizeObserver() = default;
};

class ViEDecodeFrameObserver {
public:
    virtual void OnDecodeFrameChanged(uint32_t width, uint32_t height) = 0;
    virtual ~ViEDecodeFrameObserver() = default;
};

class ViEDecoderPtObserver {
public:
    virtual void OnDecoderPTChanged(uint32_t codecType, uint8_t payloadType) = 0;
    virtual ~ViEDecoderPtObserver() = default;
};

// Borrows the observer and never deletes it, so the observer must outlive the adapter or at least
// its last notification. The other three adapters follow the same rule.
class VCMDecoderFreezeCallback : public DecoderFreezeCallback {
public:
    explicit VCMDecoderFreezeCallback(ViEDecoderFreezeObserver *observer) : _observer(observer) {}
    void notifyDecoderFreeze(uint32_t freezeMs) override;

private:
    ViEDecoderFreezeObserver *_observer;
};

class VCMDecodeSizeChangedCallback : public DecodedSizeChangedCallback {
public:
    explicit VCMDecodeSizeChangedCallback(ViEDecodeSizeObserver *observer) : _observer(observer) {}
    void notifyDecodeSizeChanged(uint32_t width, uint32_t height) override;

private:
    ViEDecodeSizeObserver *_observer;
};

class VCMDecodeFrameChangedCallback : public DecodedFrameChangedCallback {
public:
    explicit VCMDecodeFrameChangedCallback(ViEDecodeFrameObserver *observer) : _observer(observer) {}
    void notifyDecodeFrameChanged(uint32_t width, uint32_t height) override;

private:
    ViEDecodeFrameObserver *_observer;
};

class VCMDecoderPTChangedCallback : public DecoderPTChangedCallback {
public:
    // Null is accepted here and dealt with at each notification, so an adapter can exist before
    // anyone listens.
    explicit VCMDecoderPTChangedCallback(ViEDecoderPtObserver *observer) : _observer(observer) {}
    void notifyDecoderPTChanged(uint32_t codecType, uint8_t payloadType) override;

private:
    ViEDecoderPtObserver *_observer;
};

}  // namespace vme_engine

#endif
