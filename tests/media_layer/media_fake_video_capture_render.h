// Test helper: the capture and render entries of the recording fake video
// engine (media_fake_video_engine.h includes this after the class): camera
// formats per camera identifier, capture objects with their parameters
// (GetParams answers 0xF0000006 before the first SetParams), external
// frames counted with the last one kept, render objects that refuse a view
// already drawn, and the start image refused as on this platform.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_CAPTURE_RENDER_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_CAPTURE_RENDER_H

#include <cstring>

#include "media_fake_video_engine.h"

namespace media_test {

// Fills the camera, capture and render slots of the table with captureless lambdas, which turn
// into plain function pointers and reach the fake through current_. Apart from the frame input, an
// entry first goes through Enter or OnChannel, so logging, scripted answers, holds and handle
// checks come before its own work. What it accepts is stored in the fake's maps, where the getters
// of the class read it. Those helpers and NewHandle, DropHandle and CheckHandle lock mutex_
// themselves, so an entry must call them before it takes the lock.
inline void FakeVideoEngine::InstallCaptureAndRender(MediaVmeVideoOps &ops)
{
    ops.VME_V_Engine_GetCapabilityCount = [](const VME_V_CAMERA_INFO *camera, int32_t *count) {
        const uint32_t ret = Enter("VME_V_Engine_GetCapabilityCount", "VME_V_Engine_GetCapabilityCount");
        if (ret != 0) {
            return ret;
        }
        if (camera == nullptr || count == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        // A camera with no formats set is no error: the count is 0 and the call succeeds, whereas
        // enumerating such a camera is refused for every index.
        auto it = current_->capabilities_.find(camera->szCameraID);
        *count = it != current_->capabilities_.end() ? static_cast<int32_t>(it->second.size()) : 0;
        return 0U;
    };
    ops.VME_V_Engine_EnumCapability = [](const VME_V_CAMERA_INFO *camera, int32_t index, VME_V_CAPABILITY *cap) {
        // The index is part of the call text, so a test can script a failure for one format and
        // let the others through.
        const uint32_t ret = Enter("VME_V_Engine_EnumCapability(" + std::to_string(index) + ")",
                                   "VME_V_Engine_EnumCapability");
        if (ret != 0) {
            return ret;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        if (camera == nullptr || cap == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        auto it = current_->capabilities_.find(camera->szCameraID);
        // The sign is tested before the cast, since -1 cast to size_t would be a huge index. With
        // three formats, 0 to 2 are answered and 3 or -1 is refused.
        if (it == current_->capabilities_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *cap = it->second[static_cast<size_t>(index)];
        return 0U;
    };
    // Answers a fixed 90 degrees and does not look the camera up, so an identifier the fake has
    // never seen gets the same answer.
    ops.VME_V_Engine_GetOrientation = [](const VME_V_CAMERA_INFO *camera, uint32_t *orientation) {
        const uint32_t ret = Enter("VME_V_Engine_GetOrientation", "VME_V_Engine_GetOrientation");
        if (ret == 0 && (camera == nullptr || orientation == nullptr)) {
            return VME_V_ERR_INVALID_PARAM;
        }
        if (ret == 0) {
            *orientation = 90;
        }
        return ret;
    };

    ops.VME_V_Capture_Create = [](VME_V_CAP_HANDLE *handle, const VME_V_CAMERA_INFO *camera, int32_t) {
        // Taken out before the call is logged because it is part of the call text; a null camera
        // is allowed and still creates a capture.
        const std::string id = camera != nullptr ? camera->szCameraID : "";
        const uint32_t ret = Enter("VME_V_Capture_Create(" + id + ")", "VME_V_Capture_Create");
        if (ret != 0) {
            return ret;
        }
        if (handle == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *handle = NewHandle(Kind::kCapture);
        // Locked only now, as NewHandle takes the same mutex. The list is a history: deleting the
        // capture does not remove its identifier.
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->createdCaptures_.push_back(id);
        return 0U;
    };
    ops.VME_V_Capture_Delete = [](VME_V_CAP_HANDLE h) {
        const uint32_t ret = OnChannel("VME_V_Capture_Delete", "VME_V_Capture_Delete", h, Kind::kCapture);
        if (ret == 0) {
            // DropHandle locks for itself and so comes before the guard. After it the stored
            // parameters and the hooks go too, so FireHook answers false for a deleted capture.
            DropHandle(h);
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->captureParams_.erase(h);
            for (auto it = current_->hooks_.begin(); it != current_->hooks_.end();) {
                // The hook key is (handle, kind), so one capture may own several entries. erase
                // returns the next iterator, which keeps the loop valid after a removal.
                it = it->first.first == h ? current_->hooks_.erase(it) : std::next(it);
            }
        }
        return ret;
    };
    ops.VME_V_Capture_Start = [](VME_V_CAP_HANDLE h) {
        return OnChannel("VME_V_Capture_Start", "VME_V_Capture_Start", h, Kind::kCapture);
    };
    ops.VME_V_Capture_Stop = [](VME_V_CAP_HANDLE h) {
        return OnChannel("VME_V_Capture_Stop", "VME_V_Capture_Stop", h, Kind::kCapture);
    };
    ops.VME_V_Capture_SetParams = [](VME_V_CAP_HANDLE h, VME_V_CAPTURE_PARAMS *p) {
        // The record is kept for Records even if the call is refused, while captureParams_ changes
        // only on success. OnChannel has refused a null p by then, so the copy below can
        // dereference it.
        const uint32_t ret = OnChannel("VME_V_Capture_SetParams", "VME_V_Capture_SetParams", h, Kind::kCapture, p);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->captureParams_[h] = *p;
        }
        return ret;
    };
    ops.VME_V_Capture_GetParams = [](VME_V_CAP_HANDLE h, VME_V_CAPTURE_PARAMS *p) {
        uint32_t ret = OnChannel("VME_V_Capture_GetParams", "VME_V_Capture_GetParams", h, Kind::kCapture);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->captureParams_.find(h);
            // The order error is decided before p is looked at: a capture without parameters gives
            // it even for a null p, and one with parameters accepts a null p and writes nothing.
            if (it == current_->captureParams_.end()) {
                ret = VME_V_ERR_CALL_ORDER;
            } else if (p != nullptr) {
                *p = it->second;
            }
        }
        return ret;
    };
    ops.VME_V_Capture_SetChrParams = [](VME_V_CAP_HANDLE h, const VME_V_CAP_CHR_PARAMS *p) {
        return OnChannel("VME_V_Capture_SetChrParams", "VME_V_Capture_SetChrParams", h, Kind::kCapture, p);
    };
    ops.VME_V_Capture_SetProcessParams = [](VME_V_CAP_HANDLE h, const VME_V_CAPTURE_PROCESS_PARAMS *p) {
        return OnChannel("VME_V_Capture_SetProcessParams", "VME_V_Capture_SetProcessParams", h, Kind::kCapture, p);
    };
    // Only the handle is judged; the statistics record is left as the caller passed it, so a test
    // that reads it must have set it beforehand.
    ops.VME_V_Capture_GetChrStatistics = [](VME_V_CAP_HANDLE h, VME_V_CAP_CHR_STATISTICS *) {
        return OnChannel("VME_V_Capture_GetChrStatistics", "VME_V_Capture_GetChrStatistics", h, Kind::kCapture);
    };
    ops.VME_V_Capture_Connect = [](VME_V_CAP_HANDLE h, VME_V_ENC_HANDLE e) {
        const uint32_t ret = OnChannel("VME_V_Capture_Connect", "VME_V_Capture_Connect", h, Kind::kCapture);
        return ret == 0 ? CheckHandle(e, Kind::kEncoder) : ret;
    };
    ops.VME_V_Capture_Disconnect = [](VME_V_CAP_HANDLE h, VME_V_ENC_HANDLE e) {
        const uint32_t ret = OnChannel("VME_V_Capture_Disconnect", "VME_V_Capture_Disconnect", h, Kind::kCapture);
        return ret == 0 ? CheckHandle(e, Kind::kEncoder) : ret;
    };
    // Not logged as a call (the picture thread sends one per frame); the
    // frames are counted and the last kept.
    ops.VME_V_Capture_InputData = [](VME_V_CAP_HANDLE h, const VME_V_FRAME *frame) {
        // Enter is bypassed, so a script, a Hold or the not-initialised state has no effect on
        // frame input; a live capture handle and a non-empty frame are what it takes.
        uint32_t ret = CheckHandle(h, Kind::kCapture);
        if (ret == 0 && (frame == nullptr || frame->pcData == nullptr || frame->uiDataLen == 0)) {
            ret = VME_V_ERR_INVALID_PARAM;
        }
        if (ret != 0) {
            return ret;
        }
        // The bytes are copied into a frame of our own before the lock is taken, so the caller's
        // buffer is not needed after the call and other callers do not wait for the copy.
        InputFrame kept;
        kept.format = frame->eFormat;
        kept.width = frame->uiWidth;
        kept.height = frame->uiHeight;
        kept.bytes.assign(frame->pcData, frame->pcData + frame->uiDataLen);
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->lastInput_ = std::move(kept);
            // Count and frame change under one lock, so a thread woken by WaitInputFrames finds in
            // LastInput a frame at least as new as the count it waited for.
            ++current_->inputFrames_;
        }
        current_->cv_.notify_all();
        return 0U;
    };

    ops.VME_V_Render_Create = [](VME_V_RENDER_HANDLE *handle, void *view, uint32_t mode) {
        const uint32_t ret = Enter("VME_V_Render_Create(" + std::to_string(mode) + ")", "VME_V_Render_Create");
        if (ret != 0) {
            return ret;
        }
        if (handle == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // One view can belong to one live render, and a null view is compared like the others.
            // The check has a lock scope of its own because NewHandle locks again, and it comes
            // first so that a refused create leaves no live handle behind.
            for (const auto &r : current_->renders_) {
                if (r.second.first == view) {
                    return VME_V_ERR_INVALID_PARAM;  // "Window is in use"
                }
            }
        }
        *handle = NewHandle(Kind::kRender);
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->renders_[*handle] = {view, nullptr};
        return 0U;
    };
    ops.VME_V_Render_Delete = [](VME_V_RENDER_HANDLE h) {
        const uint32_t ret = OnChannel("VME_V_Render_Delete", "VME_V_Render_Delete", h, Kind::kRender);
        if (ret == 0) {
            // Erasing the entry in renders_ is what frees the view for a new render. The messages
            // registered for this handle are dropped as well, so FireMessage answers false for it
            // from then on.
            DropHandle(h);
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->renders_.erase(h);
            for (auto it = current_->messages_.begin(); it != current_->messages_.end();) {
                it = it->first.first == h ? current_->messages_.erase(it) : std::next(it);
            }
        }
        return ret;
    };
    ops.VME_V_Render_AddStream = [](VME_V_RENDER_HANDLE h, void *stream) {
        uint32_t ret = OnChannel("VME_V_Render_AddStream", "VME_V_Render_AddStream", h, Kind::kRender);
        // A stream is either a live capture or a live decoder, so the call is refused only when
        // both checks fail.
        if (ret == 0 && CheckHandle(stream, Kind::kCapture) != 0 && CheckHandle(stream, Kind::kDecoder) != 0) {
            ret = VME_V_ERR_INVALID_HANDLE;
        }
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // A render draws one stream at a time: a second add is refused, even of the same
            // stream, until RemoveStream has cleared the slot.
            if (current_->renders_[h].second != nullptr) {
                return VME_V_ERR_INVALID_PARAM;
            }
            current_->renders_[h].second = stream;
        }
        return ret;
    };
    ops.VME_V_Render_RemoveStream = [](VME_V_RENDER_HANDLE h) {
        const uint32_t ret = OnChannel("VME_V_Render_RemoveStream", "VME_V_Render_RemoveStream", h, Kind::kRender);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // Clearing an empty slot is accepted as well, so removing twice answers 0 both times.
            current_->renders_[h].second = nullptr;
        }
        return ret;
    };
    ops.VME_V_Render_Start = [](VME_V_RENDER_HANDLE h) {
        return OnChannel("VME_V_Render_Start", "VME_V_Render_Start", h, Kind::kRender);
    };
    ops.VME_V_Render_Stop = [](VME_V_RENDER_HANDLE h) {
        return OnChannel("VME_V_Render_Stop", "VME_V_Render_Stop", h, Kind::kRender);
    };
    ops.VME_V_Render_SetParams = [](VME_V_RENDER_HANDLE h, const VME_V_RENDER_PARAMS *p) {
        return OnChannel("VME_V_Render_SetParams", "VME_V_Render_SetParams", h, Kind::kRender, p);
    };
    ops.VME_V_Render_SetHighExtAttribute = [](VME_V_RENDER_HANDLE h, uint32_t type, const void *value) {
        uint64_t shown = 0;
        if (value != nullptr) {
            // Every value is read as a u32, as the engine reads it: a
            // caller that hands a shorter value fails under the sanitizer.
            uint32_t whole = 0;
            // memcpy puts no alignment demand on the caller's pointer. The number ends up in the
            // call text: type 3 with value 1 is logged as "VME_V_Render_SetHighExtAttribute(3,1)",
            // and a null value shows as 0.
            std::memcpy(&whole, value, sizeof(whole));
            shown = whole;
        }
        const uint32_t ret = OnChannel("VME_V_Render_SetHighExtAttribute(" + std::to_string(type) + "," +
                                           std::to_string(shown) + ")",
                                       "VME_V_Render_SetHighExtAttribute", h, Kind::kRender);
        // The null value is judged last, so a scripted code, the not-initialised code or a bad
        // handle is reported ahead of it.
        return ret == 0 && value == nullptr ? VME_V_ERR_INVALID_PARAM : ret;
    };
    ops.VME_V_Render_SetStartImage = [](VME_V_RENDER_HANDLE h, const VME_V_FRAME *) {
        const uint32_t ret = OnChannel("VME_V_Render_SetStartImage", "VME_V_Render_SetStartImage", h, Kind::kRender);
        // A live render gets the not-supported code; a scripted code, a bad handle or a stopped
        // engine still shows through with its own.
        return ret == 0 ? VME_V_ERR_NOT_SUPPORTED : ret;
    };
    ops.VME_V_Render_GetRenderStatistics = [](VME_V_RENDER_HANDLE h, VME_V_RENDER_STATISTICS *) {
        return OnChannel("VME_V_Render_GetRenderStatistics", "VME_V_Render_GetRenderStatistics", h, Kind::kRender);
    };
}

}  // namespace media_test

#endif
