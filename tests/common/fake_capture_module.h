// Test double of a capture module: records the calls it gets (name and
// arguments as text), hands frames to the registered data callback through
// OnIncomingCapturedFrame (swapping buffers, so the module gets the
// capturer's previous buffer back), reports frame rates and no-picture
// alarms to the feedback callback and asks for restarts.
#ifndef DODADA_TESTS_COMMON_FAKE_CAPTURE_MODULE_H
#define DODADA_TESTS_COMMON_FAKE_CAPTURE_MODULE_H

#include <stdint.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "video_engine/capture/video_capture.h"

namespace vme_test {

// The callbacks are borrowed: they are never deleted here and have to outlive their registration.
// mutex_ covers calls_ alone, so scripted answers, callbacks and switches are to be set before
// another thread drives the module.
class FakeCaptureModule : public vme_engine::VideoCaptureModule {
public:
    explicit FakeCaptureModule(int32_t frameType = 1) : frameType_(frameType) {}

    // What CurrentDeviceName answers.
    std::string deviceName = "fake camera";

    // Calls since construction, e.g. "StartCapture 640x480@15 raw 0 codec 23".
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    // Matches the start of a call's text: "StartCapture" finds "StartCapture 640x480@15 raw 0
    // codec 23", but "StopCapture" also finds "StopCaptureFrameType 1". Use Calls() where such
    // names must be told apart.
    bool Called(const std::string &prefix) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::any_of(calls_.begin(), calls_.end(),
                           [&](const std::string &call) { return call.rfind(prefix, 0) == 0; });
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }

    // Hands frame to the data callback; frame holds the capturer's previous
    // buffer afterwards. False without a callback.
    bool Deliver(vme_engine::VideoFrame &frame)
    {
        // One read of the pointer serves both the check and the call.
        vme_engine::VideoCaptureDataCallback *callback = dataCallback_;
        if (callback == nullptr) {
            return false;
        }
        callback->OnIncomingCapturedFrame(0, frame, vme_engine::kVideoCodecUnknown);
        return true;
    }
    // Passes the address of the caller's record. Like Deliver it tells whether a callback was
    // there to take it, not what the callback made of it.
    bool DeliverTexture(vme_engine::VideoCaptureTextureRecord &record)
    {
        if (dataCallback_ == nullptr) {
            return false;
        }
        dataCallback_->OnIncomingCapturedTextureFrame(0, &record);
        return true;
    }
    // A report needs both a feedback callback and an earlier EnableFrameRateCallback(true). The
    // switch starts off, and a report that lacks either is dropped silently.
    void ReportFrameRate(uint32_t frameRate)
    {
        if (feedBack_ != nullptr && frameRateReports_) {
            feedBack_->OnCaptureFrameRate(0, frameRate);
        }
    }
    // Same rule as ReportFrameRate, with a switch of its own: EnableFrameRateCallback does not let
    // alarms through.
    void ReportNoPicture(int32_t alarm)
    {
        if (feedBack_ != nullptr && alarmReports_) {
            feedBack_->OnNoPictureAlarm(0, alarm);
        }
    }
    // No lock is held during the callback, so the receiver may call back into this module,
    // RestartCapture included, and have that call logged.
    void AskRestart()
    {
        if (restart_ != nullptr) {
            restart_->OnRestartCamera();
        }
    }

    // Scripted answers.
    int32_t startResult = 0;
    // Answers both StopCapture and StopCaptureFrameType.
    int32_t stopResult = 0;
    int32_t releaseResult = 0;
    // What CaptureSettings reports. A successful StartCapture overwrites it, so a value set by a
    // test lasts only until then.
    vme_engine::VideoCaptureCapability settings;
    // What CurrentCapability reports; StartCapture leaves it alone, so it can differ from the
    // requested settings.
    vme_engine::VideoCaptureCapability current;
    // The last device image and its pixels.
    std::vector<uint8_t> deviceImage;
    uint32_t deviceImageWidth = 0;
    uint32_t deviceImageHeight = 0;

    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t RegisterCaptureDataCallback(vme_engine::VideoCaptureDataCallback *callback) override
    {
        Record("RegisterCaptureDataCallback");
        dataCallback_ = callback;
        return 0;
    }
    int32_t DeRegisterCaptureDataCallback() override
    {
        Record("DeRegisterCaptureDataCallback");
        dataCallback_ = nullptr;
        return 0;
    }
    // Takes the callback only while the slot is empty, so one set through
    // RegisterCaptureDataCallback keeps its place. The reverse order ends the same way, because
    // RegisterCaptureDataCallback overwrites whatever is there. The type is logged but selects
    // nothing.
    int32_t RegisterCaptureFrameCallback(vme_engine::VideoCaptureDataCallback *callback, int32_t type) override
    {
        Record("RegisterCaptureFrameCallback " + std::to_string(type));
        if (dataCallback_ == nullptr) {
            dataCallback_ = callback;
        }
        return 0;
    }
    // Leaves dataCallback_ set: Deliver goes on reaching the callback until
    // DeRegisterCaptureDataCallback clears it.
    int32_t DeRegisterCaptureFrameCallback(int32_t type) override
    {
        Record("DeRegisterCaptureFrameCallback " + std::to_string(type));
        return 0;
    }
    int32_t RegisterCaptureCallback(vme_engine::VideoCaptureFeedBack *callback) override
    {
        Record("RegisterCaptureCallback");
        feedBack_ = callback;
        return 0;
    }
    // The callback is not kept, so this fake never reports a capture failure through it.
    int32_t RegisterCaptureFailCallback(vme_engine::CapFailNotify *) override
    {
        Record("RegisterCaptureFailCallback");
        return 0;
    }
    int32_t DeRegisterCaptureCallback() override
    {
        Record("DeRegisterCaptureCallback");
        feedBack_ = nullptr;
        return 0;
    }
    int32_t DeRegisterCaptureFailCallback() override
    {
        Record("DeRegisterCaptureFailCallback");
        return 0;
    }
    int32_t RegisterRestartCaptureCallback(vme_engine::RestartCaptureCallback *callback) override
    {
        Record("RegisterRestartCaptureCallback");
        restart_ = callback;
        return 0;
    }
    int32_t DeRegisterRestartCaptureCallback() override
    {
        Record("DeRegisterRestartCaptureCallback");
        restart_ = nullptr;
        return 0;
    }
    int32_t StartCapture(const vme_engine::VideoCaptureCapability &c) override
    {
        Record("StartCapture " + Describe(c));
        // The call is logged even when it is scripted to fail, but a failure leaves started_ and
        // settings as they were.
        if (startResult == 0) {
            started_ = true;
            settings = c;
        }
        return startResult;
    }
    int32_t RestartCapture() override
    {
        Record("RestartCapture");
        started_ = true;
        return 0;
    }
    int32_t StopCapture() override
    {
        Record("StopCapture");
        if (stopResult == 0) {
            started_ = false;
        }
        return stopResult;
    }
    // started_ is one flag for the whole module, so stopping a single type, whichever it is, ends
    // the capture for CaptureStarted.
    int32_t StopCaptureFrameType(int32_t type) override
    {
        Record("StopCaptureFrameType " + std::to_string(type));
        if (stopResult == 0) {
            started_ = false;
        }
        return stopResult;
    }
    int32_t SetDeviceImage(const vme_engine::VideoFrame &frame, int32_t frameRate) override
    {
        Record("SetDeviceImage " + std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()) + " fps " +
               std::to_string(frameRate));
        // Copies Length() bytes, so the caller may reuse or free the frame once this returns.
        deviceImage.assign(frame.Buffer(), frame.Buffer() + frame.Length());
        deviceImageWidth = frame.Width();
        deviceImageHeight = frame.Height();
        return 0;
    }
    int32_t SetCaptureSessionPreset(const vme_engine::VideoCaptureCapability &c) override
    {
        Record("SetCaptureSessionPreset " + Describe(c));
        return 0;
    }
    int32_t SetCapturePreviewDisplayMode(int32_t mode) override
    {
        Record("SetCapturePreviewDisplayMode " + std::to_string(mode));
        return 0;
    }
    int32_t SetCapturePreview(void *) override
    {
        Record("SetCapturePreview");
        return 0;
    }
    int32_t DynamicSetCaptureParams(const vme_engine::VideoCaptureCapability &c) override
    {
        Record("DynamicSetCaptureParams " + Describe(c));
        return 0;
    }
    // The pointer goes into deviceName and is good only until that string is changed or the module
    // destroyed.
    const char *CurrentDeviceName() const override { return deviceName.c_str(); }
    vme_engine::VideoCaptureCapability CurrentCapability() override { return current; }
    int32_t GetChrCapStatistics(vme_engine::CaptureStatistics *statistics) override
    {
        // Three different values, so a caller that mixes up the fields gives a visibly wrong
        // result. statistics must not be null.
        statistics->incomingFrames = 7;
        statistics->lateFrames = 2;
        statistics->callerField = 5;
        return 0;
    }
    int32_t SetChrCapStatistics(const uint32_t *) override { return 0; }
    int32_t CaptureStarted() override { return started_ ? 1 : 0; }
    // Copies these five fields only; whatever else out holds stays as the caller left it.
    int32_t CaptureSettings(vme_engine::VideoCaptureCapability &out) override
    {
        out.width = settings.width;
        out.height = settings.height;
        out.maxFPS = settings.maxFPS;
        out.rawType = settings.rawType;
        out.codecType = settings.codecType;
        return 0;
    }
    int32_t SetCaptureRotation(int32_t) override { return 0; }
    int32_t SetCaptureOrientation(int32_t code, int32_t) override
    {
        Record("SetCaptureOrientation " + std::to_string(code));
        return 0;
    }
    int32_t GetOrientedCapability(vme_engine::VideoCaptureCapability &) override { return 0; }
    int32_t EnableFrameRateCallback(bool enable) override
    {
        Record(std::string("EnableFrameRateCallback ") + (enable ? "1" : "0"));
        frameRateReports_ = enable;
        return 0;
    }
    int32_t EnableNoPictureAlarm(bool enable) override
    {
        Record(std::string("EnableNoPictureAlarm ") + (enable ? "1" : "0"));
        alarmReports_ = enable;
        return 0;
    }
    int32_t SetPreProcess(int32_t enable) override
    {
        Record("SetPreProcess " + std::to_string(enable));
        return 0;
    }
    void CVS_SetFrameRate(int32_t, uint32_t) override {}
    int32_t FrameType() override { return frameType_; }
    // Only logged: CurrentDeviceName goes on answering deviceName.
    int32_t SetDeviceName(const char *name) override
    {
        Record(std::string("SetDeviceName ") + name);
        return 0;
    }
    // Does not delete the module, so its log can still be read after the capturer has let go of
    // it.
    int32_t Release() override
    {
        Record("Release");
        return releaseResult;
    }

private:
    // The text behind the call log. Only these five fields enter it, so a difference in another
    // field does not show there.
    static std::string Describe(const vme_engine::VideoCaptureCapability &c)
    {
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.maxFPS) + " raw " +
               std::to_string(c.rawType) + " codec " + std::to_string(c.codecType);
    }
    // Takes mutex_ itself, which is not recursive: calling it with the lock held would deadlock.
    void Record(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(call);
    }

    const int32_t frameType_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    vme_engine::VideoCaptureDataCallback *dataCallback_ = nullptr;
    vme_engine::VideoCaptureFeedBack *feedBack_ = nullptr;
    vme_engine::RestartCaptureCallback *restart_ = nullptr;
    bool started_ = false;
    bool frameRateReports_ = false;
    bool alarmReports_ = false;
};

}  // namespace vme_test

#endif
