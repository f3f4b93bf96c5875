// Test helper: the fake core's capture, render and file sides with
// behaviour of their own on top of the recording operations: a camera list
// with capture formats, external frames read to the length they announce,
// renderers kept per view, snapshots the caller frees, still images kept,
// and JPEG decoding through the engine's JPEG glue. Included by
// fake_video_core.h only.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_MEDIA_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_MEDIA_H

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/video_frame.h"

namespace vme_test {

// One camera of the list. Its position in the list is the index GetCaptureDevice takes, while the
// format and orientation lookups go by id, so two cameras with the same id would both answer as
// the first.
struct FakeCamera {
    std::string name;
    std::string id;
    std::vector<vme_engine::CaptureCapability> capabilities;
    uint32_t orientation;
};

// What the capture side keeps.
struct FakeCaptureState {
    // List order is the device index, and the list's size is what NumberOfCaptureDevices offers as
    // its count.
    std::vector<FakeCamera> cameras;
    // The capability CurrentDeviceCfgCap answers.
    vme_engine::CaptureCapability current{};
    vme_engine::ChrCapStatistics statistics{};
    // Each external frame as the engine read it: its description and the
    // bytes it announced (bufferLength of them).
    struct Frame {
        // A copy of the description, so the caller may reuse its own once IncomingFrame returns.
        vme_engine::ViEExternalFrameInfo info;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> frames;
};

// Most overrides run the FakeCaptureOps version first and treat its result as the verdict: when it
// is not 0 the call fails, whatever the state holds. When it is 0 the answer is filled in from
// state_ under mutex_. The base version is called without the lock held, so the two never nest.
class FakeCapture : public FakeCaptureOps {
public:
    using FakeCaptureOps::FakeCaptureOps;

    // Returns a copy made under the lock, so a test can look through it while other threads go on
    // delivering frames.
    FakeCaptureState State()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return state_;
    }
    // Runs the change on the live state with the lock held. The change must not call State, Update
    // or an override of this object, because std::mutex cannot be locked twice by one thread.
    template <typename Change>
    void Update(Change change)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        change(state_);
    }

    int32_t NumberOfCaptureDevices() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The count is read under the lock, so it follows the latest Update.
        return FakeAnswer(core_, "ViECapture::NumberOfCaptureDevices", {}, static_cast<int32_t>(state_.cameras.size()));
    }
    int32_t GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t idSize) override
    {
        // The base call comes before the index check, so a request with a bad index still reaches
        // it.
        const int32_t result = FakeCaptureOps::GetCaptureDevice(index, name, nameSize, uniqueId, idSize);
        std::lock_guard<std::mutex> guard(mutex_);
        // With two cameras, indexes 0 and 1 pass and 2 is refused, which leaves 12300 as the last
        // error and both text buffers untouched by this method.
        if (result != 0 || index >= state_.cameras.size()) {
            FakeSetLastError(core_, 12300);
            return -1;
        }
        strncpy(name, state_.cameras[index].name.c_str(), nameSize - 1);
        strncpy(uniqueId, state_.cameras[index].id.c_str(), idSize - 1);
        return 0;
    }
    int32_t NumberOfCapabilities(const char *uniqueId, uint32_t idSize) override
    {
        const int32_t result = FakeCaptureOps::NumberOfCapabilities(uniqueId, idSize);
        std::lock_guard<std::mutex> guard(mutex_);
        const FakeCamera *camera = Find(uniqueId);
        // Three outcomes in order: the base's failure code, -1 for an unknown id, and otherwise
        // the number of formats, which is 0 for a known camera without any.
        return result != 0 ? result : camera == nullptr ? -1 : static_cast<int32_t>(camera->capabilities.size());
    }
    int32_t GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index,
                                 vme_engine::CaptureCapability &capability) override
    {
        const int32_t result = FakeCaptureOps::GetCaptureCapability(uniqueId, idSize, index, capability);
        std::lock_guard<std::mutex> guard(mutex_);
        const FakeCamera *camera = Find(uniqueId);
        // The null test has to stand before the index test, which reads through camera. An unknown
        // id and an index past the last format give the same error, 12301.
        if (result != 0 || camera == nullptr || index >= camera->capabilities.size()) {
            FakeSetLastError(core_, 12301);
            return -1;
        }
        capability = camera->capabilities[index];
        return 0;
    }
    int32_t GetOrientation(const char *uniqueId, uint32_t &orientation) override
    {
        const int32_t result = FakeCaptureOps::GetOrientation(uniqueId, orientation);
        std::lock_guard<std::mutex> guard(mutex_);
        const FakeCamera *camera = Find(uniqueId);
        if (result != 0 || camera == nullptr) {
            return -1;
        }
        // Written only on success; an unknown id leaves the caller's value as the base call left
        // it.
        orientation = camera->orientation;
        return 0;
    }
    int32_t CurrentDeviceCfgCap(int32_t captureId, vme_engine::CaptureCapability &capability) override
    {
        const int32_t result = FakeCaptureOps::CurrentDeviceCfgCap(captureId, capability);
        if (result == 0) {
            std::lock_guard<std::mutex> guard(mutex_);
            // One capability serves every captureId, since the state does not keep them apart by
            // device.
            capability = state_.current;
        }
        return result;
    }
    int32_t GetChrCapStatistics(int32_t captureId, vme_engine::ChrCapStatistics &statistics) override
    {
        const int32_t result = FakeCaptureOps::GetChrCapStatistics(captureId, statistics);
        if (result == 0) {
            std::lock_guard<std::mutex> guard(mutex_);
            statistics = state_.statistics;
        }
        return result;
    }
    // Reads every byte the description announces, as the engine does.
    int32_t IncomingFrame(int32_t captureId, uint8_t *data, const vme_engine::ViEExternalFrameInfo &info) override
    {
        // The bytes start empty and stay so when data is null, while info still carries the
        // announced length.
        FakeCaptureState::Frame frame{info, {}};
        if (data != nullptr) {
            // The length comes from the description alone. A 640x480 I420 frame announced as
            // 460800 bytes is read for exactly 460800, so a caller that announces more than it
            // allocated causes a read past its buffer, which a memory checker can report.
            frame.bytes.assign(data, data + info.bufferLength);
        }
        {
            // The frame is stored before the base gives its result, so it is kept even when that
            // result is a failure. The inner block ends the lock ahead of the base call.
            std::lock_guard<std::mutex> guard(mutex_);
            state_.frames.push_back(std::move(frame));
        }
        return FakeCaptureOps::IncomingFrame(captureId, data, info);
    }

private:
    // The caller must hold mutex_ and use the result only while holding it: the pointer leads into
    // state_.cameras, which an Update may reallocate. The id must be a real C string, as it is
    // compared with a std::string. Null is returned when no camera matches.
    const FakeCamera *Find(const char *uniqueId) const
    {
        for (const FakeCamera &camera : state_.cameras) {
            if (camera.id == uniqueId) {
                return &camera;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    FakeCaptureState state_;
};

// Renderers kept per view: a view with a renderer has a render module.
class FakeRender : public FakeRenderOps {
public:
    using FakeRenderOps::FakeRenderOps;

    void *CreateRenderer(void *window, uint32_t renderType) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // A view takes one renderer at a time. A second request still goes to the base
            // version, but its answer is dropped and the caller gets null. The error is set after
            // that call so that 12204 is the one left standing.
            if (views_.count(window) != 0) {
                (void)FakeRenderOps::CreateRenderer(window, renderType);
                FakeSetLastError(core_, 12204);
                return nullptr;
            }
        }
        void *renderer = FakeRenderOps::CreateRenderer(window, renderType);
        if (renderer != nullptr) {
            std::lock_guard<std::mutex> guard(mutex_);
            // A view counts only once the base has returned a renderer, so a failed creation can
            // be tried again.
            views_.insert(window);
        }
        return renderer;
    }
    int32_t DeleteRenderer(void *window) override
    {
        const int32_t result = FakeRenderOps::DeleteRenderer(window);
        std::lock_guard<std::mutex> guard(mutex_);
        // A failed delete leaves the view registered, and erasing a window that was never
        // registered does nothing.
        if (result == 0) {
            views_.erase(window);
        }
        return result;
    }
    int32_t HasRenderModule(void *window) override
    {
        (void)FakeRenderOps::HasRenderModule(window);
        std::lock_guard<std::mutex> guard(mutex_);
        // The base's own answer is ignored; the set of views decides.
        return views_.count(window) != 0 ? 1 : 0;
    }
    void GetRenderChrStatics(void *window, uint32_t streamId, vme_engine::RenderChrStatistics &statistics) override
    {
        FakeRenderOps::GetRenderChrStatics(window, streamId, statistics);
        std::lock_guard<std::mutex> guard(mutex_);
        // The same figures go to each window and stream, and the arguments do not select among
        // them.
        statistics = statistics_;
    }
    void SetStatistics(const vme_engine::RenderChrStatistics &statistics)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        statistics_ = statistics;
    }
    size_t Renderers()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return views_.size();
    }

private:
    std::mutex mutex_;
    std::set<void *> views_;
    vme_engine::RenderChrStatistics statistics_{};
};

// A picture as the file side keeps or answers it.
struct FakePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

// Pictures going in are copied and pictures going out are fresh blocks, so no buffer is shared
// with the caller. Both snapshot calls draw on the single snapshot_, whatever device, stream or
// window they name.
class FakeFile : public FakeFileOps {
public:
    using FakeFileOps::FakeFileOps;

    // The snapshot both snapshot calls answer (empty: no picture yet).
    void SetSnapshot(const FakePicture &picture)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        snapshot_ = picture;
    }
    FakePicture TimeoutImage()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return timeout_;
    }
    FakePicture DeviceImage()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return device_;
    }

    // On entry i420.size is the capacity of the caller's buffer; on success it becomes the number
    // of bytes written.
    int32_t DecodeJpgFile(const vme_engine::ViEPicture &jpeg, vme_engine::ViEPicture &i420) override
    {
        const int32_t result = FakeFileOps::DecodeJpgFile(jpeg, i420);
        if (result != 0) {
            return result;
        }
        vme_engine::VideoFrame frame;
        // The length is looked at only after a successful decode. A 640x480 picture needs 460800
        // bytes, so a buffer of 460799 is refused with 12500 before anything is copied.
        if (vme_engine::DecodeJpegIntoFrame(jpeg.data, jpeg.size, frame) != 0 || frame.Length() > i420.size) {
            FakeSetLastError(core_, 12500);
            return -1;
        }
        memcpy(i420.data, frame.Buffer(), frame.Length());
        i420.size = frame.Length();
        i420.width = frame.Width();
        i420.height = frame.Height();
        return 0;
    }
    int32_t GetCaptureDeviceSnapshot(int32_t captureId, vme_engine::ViEPicture &picture) override
    {
        const int32_t result = FakeFileOps::GetCaptureDeviceSnapshot(captureId, picture);
        // Answer runs only after a 0 from the base, so a failing call allocates nothing here.
        return result != 0 ? result : Answer(picture);
    }
    int32_t GetRenderSnapshot(uint32_t streamId, void *window, vme_engine::ViEPicture &picture) override
    {
        const int32_t result = FakeFileOps::GetRenderSnapshot(streamId, window, picture);
        return result != 0 ? result : Answer(picture);
    }
    int32_t SetRenderTimeoutImage(void *window, const vme_engine::ViEPicture &picture, uint32_t timeoutMs) override
    {
        const int32_t result = FakeFileOps::SetRenderTimeoutImage(window, picture, timeoutMs);
        std::lock_guard<std::mutex> guard(mutex_);
        // Stored even when the base reports a failure; the caller still receives that failure
        // code.
        timeout_ = Keep(picture);
        return result;
    }
    int32_t SetCaptureDeviceImage(int32_t captureId, const vme_engine::ViEPicture &picture) override
    {
        const int32_t result = FakeFileOps::SetCaptureDeviceImage(captureId, picture);
        std::lock_guard<std::mutex> guard(mutex_);
        device_ = Keep(picture);
        return result;
    }

private:
    // Copies picture.size bytes, so the caller may free or change its buffer after the call. A
    // size of 0 gives an empty picture.
    static FakePicture Keep(const vme_engine::ViEPicture &picture)
    {
        FakePicture kept{picture.width, picture.height, picture.type, {}};
        kept.bytes.assign(picture.data, picture.data + picture.size);
        return kept;
    }
    // A malloc block the caller frees, in the type asked for.
    int32_t Answer(vme_engine::ViEPicture &picture)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        picture.size = static_cast<uint32_t>(snapshot_.bytes.size());
        picture.width = snapshot_.width;
        picture.height = snapshot_.height;
        // Cleared first, so that with no snapshot set the call still returns 0, with size 0 and a
        // null pointer instead of whatever the caller had there.
        picture.data = nullptr;
        if (!snapshot_.bytes.empty()) {
            // Each call makes a new block with malloc to match the caller's free, and snapshot_
            // stays intact for the next call.
            picture.data = static_cast<uint8_t *>(malloc(snapshot_.bytes.size()));
            memcpy(picture.data, snapshot_.bytes.data(), snapshot_.bytes.size());
        }
        return 0;
    }

    std::mutex mutex_;
    FakePicture snapshot_;
    FakePicture timeout_;
    FakePicture device_;
};

}  // namespace vme_test

#endif
