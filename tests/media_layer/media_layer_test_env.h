// Test helpers of the media layer: a fake audio engine installed as the
// media layer's VME table (records calls, scripted results and last error,
// a resampler that keeps every n-th sample or repeats samples), and a
// recording audio side installed as the audio table (records calls with
// the calling thread, scripted results, a latch that holds a call, the
// messages the audio thread delivers).
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_LAYER_TEST_ENV_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_LAYER_TEST_ENV_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_layer/session/media_audio_member.h"
#include "media_layer/engine/media_vme_ops.h"
#include "media_fake_channels.h"

namespace media_test {

using namespace std::chrono_literals;

// ---- Fake engine ----

class FakeVme : public FakeVmeChannels {
public:
    // The engine table holds plain function pointers, so the static functions below find their
    // object through current_. It is set before the table goes in, and there can be one fake at a
    // time: a second would take over current_, and the end of either would clear it.
    FakeVme()
    {
        current_ = this;
        MediaVmeOps ops{};
        ops.VME_GetLastError = &GetLastError;
        ops.VME_EnableEncoding = &EnableEncoding;
        ops.VME_OpenResample = &OpenResample;
        ops.VME_ReinitResample = &ReinitResample;
        ops.VME_ApplyResample = &ApplyResample;
        ops.VME_CloseResample = &CloseResample;
        ops.VME_SetSpeakerVolumeScale = &SetSpeakerVolumeScale;
        ops.VME_SetMicVolumeScale = &SetMicVolumeScale;
        InstallChannelOps(ops);
        MediaVmeSetOps(&ops);
    }
    // The table is taken out before current_ is cleared, so a call made through the table up to
    // that point still finds its object.
    ~FakeVme()
    {
        MediaVmeSetOps(nullptr);
        current_ = nullptr;
    }
    FakeVme(const FakeVme &) = delete;
    FakeVme &operator=(const FakeVme &) = delete;

    // Result of every later call of the function (engine functions answer 0
    // or -1); failures set the last error.
    void Fail(const std::string &function, uint32_t lastError)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The key is the name handed to Record, which for VME_EnableEncoding includes the
        // argument: failing "VME_EnableEncoding(1)" leaves disabling untouched. A second Fail for
        // the same name replaces the error value.
        failing_[function] = lastError;
    }
    void Succeed(const std::string &function)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failing_.erase(function);
    }
    // Returns a copy made under the lock, so a test can walk it while other threads go on calling
    // the engine.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t Count(const std::string &function) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &c : calls_) {
            // Compares with the logged text, which differs from the function name where a caller
            // of Log passes another text.
            n += c == function ? 1 : 0;
        }
        return n;
    }
    // Speaker and microphone scales share this one list in call order; which function a value came
    // from has to be read from Calls().
    std::vector<float> Scales() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return scales_;
    }
    // Successful opens less successful closes; above zero at the end of a test means a handle was
    // not given back.
    int OpenResamplers() const { return openResamplers_.load(); }

protected:
    // Brings calls logged through the base class into the same list, under the same scripted
    // failures, as the functions below.
    int32_t Log(const std::string &function, const std::string &text) override { return Record(function, text); }

private:
    // The object behind the opaque handle given out by OpenResample; the rates stay fixed from
    // open to close.
    struct Resampler {
        int32_t inRate;
        int32_t outRate;
        int16_t last;  // history, cleared by a re-init
    };

    static int32_t Record(const std::string &function) { return Record(function, function); }
    // Logs the call as text; a failure scripted for function answers -1.
    static int32_t Record(const std::string &function, const std::string &text)
    {
        // The mutex is not recursive, so a caller must not hold it here; SetScale ends its own
        // locked block first for that reason.
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->calls_.push_back(text);
        auto it = current_->failing_.find(function);
        if (it == current_->failing_.end()) {
            return 0;
        }
        // Written on a failure and left alone by a success. After Fail("VME_OpenResample", 7) an
        // open answers -1 and GetLastError gives 7, and it still gives 7 after Succeed and a good
        // open.
        current_->lastError_ = it->second;
        return -1;
    }
    // Not logged and not scriptable, so asking for the error disturbs neither the call list nor
    // the error itself.
    static int32_t GetLastError(uint32_t *error)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        *error = current_->lastError_;
        return 0;
    }
    static int32_t EnableEncoding(int32_t enable)
    {
        // The argument is part of the logged name, so tests can count and fail the two directions
        // separately; a value other than 1 is logged as 0.
        return Record(enable == 1 ? "VME_EnableEncoding(1)" : "VME_EnableEncoding(0)");
    }
    static int32_t OpenResample(int32_t inRate, int32_t outRate, void **handle)
    {
        // A scripted failure returns before the handle is written or the open count raised.
        if (Record("VME_OpenResample") != 0) {
            return -1;
        }
        *handle = new Resampler{inRate, outRate, 0};
        ++current_->openResamplers_;
        return 0;
    }
    static int32_t ReinitResample(void *handle)
    {
        if (Record("VME_ReinitResample") != 0) {
            return -1;
        }
        // Clears the history and keeps the rates, so the handle serves on for the same conversion.
        static_cast<Resampler *>(handle)->last = 0;
        return 0;
    }
    // Picks the nearest earlier input sample for every output sample of a
    // 10 ms frame: enough to see rates and lengths; reads and writes the
    // whole 10 ms of both sides, so a short buffer shows under ASan.
    static int32_t ApplyResample(const int16_t *input, int16_t *output, void *handle)
    {
        // On a scripted failure the output buffer keeps what it held.
        if (Record("VME_ApplyResample") != 0) {
            return -1;
        }
        auto *r = static_cast<Resampler *>(handle);
        // Samples per channel in 10 ms are a hundredth of the rate: 48000 gives 480, 16000 gives
        // 160.
        const int32_t inCount = r->inRate / 100;
        const int32_t outCount = r->outRate / 100;
        for (int32_t i = 0; i < outCount; ++i) {
            // From 480 to 160 samples, output i takes input 3 * i; from 160 to 480, outputs 0, 1
            // and 2 all take input 0. The product is formed in 64 bits before the division, and as
            // i stays below outCount the index stays below inCount.
            output[i] = input[static_cast<int64_t>(i) * inCount / outCount];
        }
        // Going from 480 to 160 the loop stops at input 477, so this read of input 479 is what
        // makes a short input buffer show.
        r->last = input[inCount - 1];
        return 0;
    }
    static int32_t CloseResample(void *handle)
    {
        // A scripted failure leaves the resampler alive and counted, so the same handle can be
        // closed again after Succeed.
        if (Record("VME_CloseResample") != 0) {
            return -1;
        }
        delete static_cast<Resampler *>(handle);
        --current_->openResamplers_;
        return 0;
    }
    static int32_t SetScale(const char *function, float scale)
    {
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // The scale is noted even when the call is scripted to fail, so a test sees what was
            // asked for. The block ends before Record, which takes the same mutex.
            current_->scales_.push_back(scale);
        }
        return Record(function);
    }
    static int32_t SetSpeakerVolumeScale(float scale) { return SetScale("VME_SetSpeakerVolumeScale", scale); }
    static int32_t SetMicVolumeScale(float scale) { return SetScale("VME_SetMicVolumeScale", scale); }

    static inline FakeVme *current_ = nullptr;
    // Guards the lists, the scripted failures and the last error; mutable so that the const
    // readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, uint32_t> failing_;
    std::vector<float> scales_;
    uint32_t lastError_ = 0;
    // Atomic because it is changed and read outside the mutex.
    std::atomic<int> openResamplers_{0};
};

// ---- Recording audio side ----

struct AudioCall {
    std::string name;
    uint32_t sessionId;  // 0 for the process-wide functions
    std::thread::id thread;
};

// One message as the handler saw it. Header and payload are copies, so tests can look at them
// after the handler has returned; the two thread flags are taken inside the handler because they
// describe the thread that asks.
struct DeliveredMsg {
    MediaMsgHeader header;
    std::vector<uint8_t> payload;
    std::thread::id thread;
    int32_t onAudioThread;
    int32_t onVideoThread;
};

// Process-wide functions arrive through the static table entries and per-session ones through the
// Audio objects from CreateAudio; both end in Record, so one list shows their order across
// sessions and threads.
class RecordingAudioSide {
public:
    RecordingAudioSide()
    {
        current_ = this;
        MediaAudioOps ops{};
        ops.CreateAudio = &CreateAudio;
        ops.GlobalInit = &GlobalInit;
        ops.SetEventCallback = &SetEventCallback;
        ops.Unload = &Unload;
        ops.SetSendPktCallback = &SetSendPktCallback;
        ops.GetAudioCaps = &GetAudioCaps;
        ops.SetGlobalAudioCaps = &SetGlobalAudioCaps;
        ops.SetCategoryByVME = &SetCategoryByVME;
        ops.FilePlayGlobal = &FilePlayGlobal;
        ops.MicCheckEnable = &MicCheckEnable;
        ops.SetRecordingFrameParameters = &SetRecordingFrameParameters;
        ops.SendSEIMsg = &SendSEIMsg;
        ops.StopMaxSpokesmanTimer = &StopMaxSpokesmanTimer;
        ops.ProcessMsg = &ProcessMsg;
        MediaAudioSetOps(&ops);
    }
    ~RecordingAudioSide()
    {
        // Audio objects also reach the recorder through current_, so they have to be released
        // before this object goes.
        MediaAudioSetOps(nullptr);
        current_ = nullptr;
    }
    RecordingAudioSide(const RecordingAudioSide &) = delete;
    RecordingAudioSide &operator=(const RecordingAudioSide &) = delete;

    // Scripted result of a function by name ("GlobalInit", "OpenStream" ...).
    void SetResult(const std::string &name, uint32_t result)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Has no effect for functions whose result Record's caller drops: CreateAudio,
        // SetEventCallback, SetSendPktCallback, StopMaxSpokesmanTimer and Release.
        results_[name] = result;
    }
    std::vector<AudioCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t Count(const std::string &name) const
    {
        size_t n = 0;
        // Works on the copy from Calls(), which locks by itself; taking the mutex here as well
        // would deadlock.
        for (const auto &c : Calls()) {
            n += c.name == name ? 1 : 0;
        }
        return n;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Scripted results, delivered messages and a pending hold stay as they are.
        calls_.clear();
    }
    // A reference handed out without the lock: read it once GlobalInit has been called and while
    // no other init runs.
    const MediaAudioGlobalInitParam &InitParam() const { return initParam_; }
    MediaAudioEventFunc EventFunc() const { return eventFunc_.load(); }

    // Holds the next call of `name` until Release(); Entered() tells when
    // a caller waits there.
    void Hold(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One name can be held at a time, and a new hold resets both flags, so it must be set
        // before the call it is meant to catch.
        held_ = name;
        entered_ = false;
        released_ = false;
    }
    bool WaitEntered(std::chrono::milliseconds limit = 3000ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The flag stays set until the next Hold, so a caller that got there before this wait is
        // still seen; false means nobody came within the limit.
        return cv_.wait_for(lock, limit, [&] { return entered_; });
    }
    void ReleaseHeld()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set too: if the release comes before the held call, that call passes
        // straight through.
        released_ = true;
        cv_.notify_all();
    }

    static constexpr uint32_t AskMsgId() { return kAskMsgId; }
    static constexpr uint32_t AnswerMsgId() { return kAnswerMsgId; }
    std::vector<DeliveredMsg> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    // Objects created and not yet released; zero shows that each session gave its audio object
    // back.
    int LiveAudioObjects() const { return live_.load(); }

private:
    // The audio object of one session. Its methods ignore their arguments and answer what is
    // scripted under the method's name, so one script covers the objects of all sessions.
    class Audio final : public IMediaAudio {
    public:
        explicit Audio(MediaSessionId id) : id_(id) { ++current_->live_; }
        uint32_t RecvPacket(MediaPacketType, const uint8_t *, uint32_t) override { return Call("RecvPacket"); }
        uint32_t CaptureInput(MediaRawFrame *) override { return Call("CaptureInput"); }
        uint32_t OpenStream(MediaSessionId, const MediaChanParam *) override { return Call("OpenStream"); }
        uint32_t CloseStream() override { return Call("CloseStream"); }
        uint32_t UpdateStream(uint32_t, void *) override { return Call("UpdateStream"); }
        uint32_t UpdateBeforeEncodeCallBack() override { return Call("UpdateBeforeEncodeCallBack"); }
        uint32_t IsStreamClosed() override { return Call("IsStreamClosed"); }
        uint32_t SetGlobalCaps(const MediaAudioCaps *) override { return Call("SetGlobalCaps"); }
        uint32_t SetAudioCaps(const MediaAudioCaps *) override { return Call("SetAudioCaps"); }
        uint32_t FilePlay(MediaAudioFilePlayParam *) override { return Call("FilePlay"); }
        uint32_t GetStat(uint32_t, MediaAudioStreamStatList *) override { return Call("GetStat"); }
        uint32_t SetSendEstimate(uint32_t) override { return Call("SetSendEstimate"); }
        void Release() override
        {
            (void)Call("Release");
            --current_->live_;
            // The object ends itself, which fits its creation with new in CreateAudio; nothing may
            // touch a member after this.
            delete this;
        }

    private:
        uint32_t Call(const std::string &name) { return current_->Record(name, id_); }
        MediaSessionId id_;
    };

    uint32_t Record(const std::string &name, uint32_t sessionId)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        calls_.push_back({name, sessionId, std::this_thread::get_id()});
        if (held_ == name) {
            // Cleared so that one call is caught: later calls of the same name run through while
            // this one waits.
            held_.clear();
            entered_ = true;
            cv_.notify_all();
            // The wait gives up the mutex, so other threads can still record calls and the test
            // can release this one. The limit lets a caller go on when the test never releases it.
            cv_.wait_for(lock, 5s, [&] { return released_; });
        }
        // Looked up after the hold, so a result set while the call waits still applies to it.
        auto it = results_.find(name);
        return it == results_.end() ? 0 : it->second;
    }

    static IMediaAudio *CreateAudio(MediaSessionId id)
    {
        (void)current_->Record("CreateAudio", id);
        return new Audio(id);
    }
    static uint32_t GlobalInit(const MediaAudioGlobalInitParam *param)
    {
        // Stored before Record, so once WaitEntered reports a held GlobalInit the parameters can
        // already be read.
        current_->initParam_ = *param;
        return current_->Record("GlobalInit", 0);
    }
    static void SetEventCallback(MediaAudioEventFunc func)
    {
        current_->eventFunc_.store(func);
        (void)current_->Record("SetEventCallback", 0);
    }
    static uint32_t Unload() { return current_->Record("Unload", 0); }
    static void SetSendPktCallback(MediaSendPktCallback) { (void)current_->Record("SetSendPktCallback", 0); }
    static uint32_t GetAudioCaps(MediaAudioCapsInfo *) { return current_->Record("GetAudioCaps", 0); }
    static uint32_t SetGlobalAudioCaps(const MediaAudioCaps *, uint32_t)
    {
        return current_->Record("SetGlobalAudioCaps", 0);
    }
    static uint32_t SetCategoryByVME(uint32_t) { return current_->Record("SetCategoryByVME", 0); }
    static uint32_t FilePlayGlobal(MediaAudioFilePlayParam *) { return current_->Record("FilePlayGlobal", 0); }
    static uint32_t MicCheckEnable(const MediaAudioMicCheckParam *) { return current_->Record("MicCheckEnable", 0); }
    static uint32_t SetRecordingFrameParameters(int32_t, int32_t, int32_t, int32_t)
    {
        return current_->Record("SetRecordingFrameParameters", 0);
    }
    static uint32_t SendSEIMsg(const uint8_t *, uint32_t, uint32_t) { return current_->Record("SendSEIMsg", 0); }
    static void StopMaxSpokesmanTimer() { (void)current_->Record("StopMaxSpokesmanTimer", 0); }
    // Message id the audio side answers (when sent synchronously) with
    // kAnswerMsgId and the payload reversed.
    static constexpr uint32_t kAskMsgId = 50;
    static constexpr uint32_t kAnswerMsgId = 51;

    // The message entry of the table. The lock is taken only at the end, so it is not held while
    // the answer is sent.
    static void ProcessMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request)
    {
        if (header->ulMsgID == kAskMsgId) {
            std::vector<uint8_t> reversed(payload, payload + header->ulPayloadLen);
            // The reversed payload and the raised parameter prove that the answer was made from
            // this request: 41 comes back as 42, and 1 2 3 as 3 2 1.
            std::reverse(reversed.begin(), reversed.end());
            (void)CMediaMsg::MediaMsgSendResp(request, kAnswerMsgId, header->ulParam0 + 1, 0, 0, 0, reversed.data(),
                                              static_cast<uint32_t>(reversed.size()));
        }
        // Noted after the answer has gone out, so a requester can hold its answer a moment before
        // Messages() shows the request.
        DeliveredMsg msg{*header, std::vector<uint8_t>(payload, payload + header->ulPayloadLen),
                         std::this_thread::get_id(), CMediaMsg::IsMainAudioThread(), CMediaMsg::IsMainVideoThread()};
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->messages_.push_back(std::move(msg));
    }

    // The static functions and the Audio objects have no other way to the recorder.
    static inline RecordingAudioSide *current_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<AudioCall> calls_;
    std::map<std::string, uint32_t> results_;
    MediaAudioGlobalInitParam initParam_{};
    std::atomic<MediaAudioEventFunc> eventFunc_{nullptr};
    std::string held_;
    bool entered_ = false;
    bool released_ = false;
    std::vector<DeliveredMsg> messages_;
    std::atomic<int> live_{0};
};

}  // namespace media_test

#endif
