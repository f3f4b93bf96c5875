// Test double of an encoder's coding module: a "codec" that carries the I420
// picture through unchanged as [u16 width][u16 height][I420 bytes] (the
// format the channel's coding fake decodes) and hands it back through the
// encoder's SendData on the calling thread. It records its calls by name,
// answers SendCodec with -7 before a codec is registered, scripts its results
// and frame types, and can block inside AddVideoFrame. Tests reach an
// encoder's module through FakeEncoderCodingRegistry.
#ifndef DODADA_TESTS_COMMON_FAKE_VIDEO_ENCODER_CODING_H
#define DODADA_TESTS_COMMON_FAKE_VIDEO_ENCODER_CODING_H

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "common/fake_video_coding.h"
#include "video_engine/channel/encoder_coding.h"

namespace vme_test {

// Plays the encoder for tests: a picture given to AddVideoFrame gets a frame type, is wrapped by
// MakeCodedFrame and leaves through the registered transport before the call returns. Control
// calls do not alter the picture; they are logged by name, stored in public fields or answered
// with scripted values. The logs are written under the module's mutex, and With lets a test read
// or script fields under that same mutex while other threads work. Without a transport nothing is
// sent, yet the frame is still listed in sent with result 0. Create enters modules in a shared
// list, Find looks them up by id, and the destructor removes them.
class FakeEncoderCodingModule;

// This list and mutex are separate from those of FakeCodingRegistry, so an encoder and a channel
// module may carry the same id without being confused.
struct FakeEncoderCodingRegistry {
    static inline std::mutex mutex;
    static inline std::vector<FakeEncoderCodingModule *> modules;
    static vme_engine::EncoderCodingModule *Create(int32_t id);
    static FakeEncoderCodingModule *Find(int32_t id);
};

class FakeEncoderCodingModule : public vme_engine::EncoderCodingModule {
public:
    // One entry per AddVideoFrame call. result is what the transport returned and dropNext what it
    // wrote; both are only recorded, and a nonzero dropNext does not make the module skip the
    // following frame.
    struct Sent {
        vme_engine::FrameType frameType;
        uint32_t timeStamp;
        uint32_t width;
        uint32_t height;
        int32_t result;
        int32_t dropNext;
    };

    explicit FakeEncoderCodingModule(int32_t id) : id_(id) {}
    ~FakeEncoderCodingModule() override
    {
        // This is the registry's mutex, which protects the list, not the module's own mutex_.
        std::lock_guard<std::mutex> guard(FakeEncoderCodingRegistry::mutex);
        auto &list = FakeEncoderCodingRegistry::modules;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t InitializeSender() override { return Log("InitializeSender"); }
    int32_t RegisterTransportCallback(vme_engine::VCMPacketizationCallback *callback) override
    {
        // Stored before the call is logged, so a test that finds the name in calls can rely on the
        // pointer being set.
        transport = callback;
        return Log("RegisterTransportCallback");
    }
    int32_t RegisterSendStatisticsCallback(vme_engine::VCMSendStatisticsCallback *callback) override
    {
        statistics = callback;
        return Log("RegisterSendStatisticsCallback");
    }
    int32_t RegisterQMSettingsCallback(vme_engine::VCMQMSettingsCallback *callback) override
    {
        qmSettings = callback;
        return Log("RegisterQMSettingsCallback");
    }
    // Before a successful RegisterSendCodec the caller's codec is left untouched; afterwards it is
    // overwritten with the registered one.
    int32_t SendCodec(vme_engine::VideoCodec &codec) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!registered) {
            return -7;
        }
        codec = sendCodec;
        return 0;
    }
    int32_t SetCodecDatabaseParam(void *user) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        codingModuleUser = user;
        ++userRegistrations;
        return 0;
    }
    int32_t RegisterSendCodec(const vme_engine::VideoCodec &codec, uint32_t cores, uint32_t maxPayload) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back("RegisterSendCodec");
        // The attempt is logged first, so failures show up in calls too. A scripted failure leaves
        // the earlier state alone: a codec registered before is still the one SendCodec reports.
        if (registerResult != 0) {
            return registerResult;
        }
        registered = true;
        sendCodec = codec;
        registeredCores = cores;
        registeredPayload = maxPayload;
        return 0;
    }
    // Adds the codec to appliedCodecs whatever setSendResult says, and leaves sendCodec as it was,
    // so SendCodec goes on answering with the codec from RegisterSendCodec.
    int32_t SetSendCodec(const vme_engine::VideoCodec &codec) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back("SetSendCodec");
        appliedCodecs.push_back(codec);
        return setSendResult;
    }
    int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t, uint32_t &outWidth,
                                   uint32_t &outHeight) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back("GetEncResizeResolution");
        // Each side is overridden on its own, and 0 means keep the input: 1280x720 with
        // resizeWidth 640 and resizeHeight 0 gives 640x720. Both outputs are written even when
        // resizeResult is a failure.
        outWidth = resizeWidth != 0 ? resizeWidth : width;
        outHeight = resizeHeight != 0 ? resizeHeight : height;
        return resizeResult;
    }
    int32_t SetExternalStreamCtrl(int32_t enable) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        externalStreamCtrl = enable;
        calls.push_back("SetExternalStreamCtrl");
        return 0;
    }
    int32_t GetMotionMeasures(double &first, double &second) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++motionQueries;
        first = motion[0];
        second = motion[1];
        return 0;
    }
    int32_t StopEncoding() override { return Log("StopEncoding"); }
    // Runs in three stages: the optional blocking, the choice of frame type under the mutex, and
    // the sending without it. The content metrics are ignored.
    int32_t AddVideoFrame(const vme_engine::VideoFrame &frame, const vme_engine::ContentMetrics *) override
    {
        vme_engine::FrameType type = vme_engine::kVideoFrameDelta;
        // Both ways of blocking come before mutex_ is taken, so With, key requests and the other
        // calls still get through while a frame is stuck here.
        const int blockFor = blockMs.load();
        if (blockFor > 0) {
            // Raised before the sleep, so a test can poll blockedNow to learn that a call is
            // really inside.
            ++blockedNow;
            std::this_thread::sleep_for(std::chrono::milliseconds(blockFor));
            --blockedNow;
        }
        if (holdEncode.load()) {
            ++blockedNow;
            // The limit ends the wait even if a test never clears holdEncode, so a thread joined
            // at shutdown is not stuck forever. The steady clock keeps changes of the system time
            // from moving the deadline.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (holdEncode.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            --blockedNow;
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++added;
            lastCaptureTimeMs = frame.captureTimeMs;
            lastOrientation = frame.orientation;
            // A key request goes ahead of the scripted types and uses none of them up. With
            // frameTypes {delta, key} and a request pending, four frames go out as key, delta,
            // key, delta; the last is the default once the list is empty.
            if (keyRequested) {
                type = vme_engine::kVideoFrameKey;
                keyRequested = false;
            } else if (!frameTypes.empty()) {
                type = frameTypes.front();
                frameTypes.erase(frameTypes.begin());
            }
        }
        // The header has 16 bits per side, so widths and heights must not exceed 65535 to survive
        // the casts.
        const Bytes coded = MakeCodedFrame(static_cast<uint16_t>(frame.Width()), static_cast<uint16_t>(frame.Height()),
                                           Bytes(frame.Buffer(), frame.Buffer() + frame.Length()));
        int32_t dropNext = 0;
        // Called with mutex_ released, because the transport may call back into this module, for
        // instance to request a key frame, and std::mutex cannot be locked twice by one thread.
        // The coded bytes live only until this method returns, so a transport that needs them
        // longer must copy them.
        const int32_t result =
            transport == nullptr
                ? 0
                : transport->SendData(type, 96, frame.TimeStamp(), 7, 0, 0, coded.data(), frame.orientation, 0, 0,
                                      static_cast<uint32_t>(coded.size()), 0, nullptr, &dropNext, 0, frame.Width(),
                                      frame.Height());
        std::lock_guard<std::mutex> guard(mutex_);
        sent.push_back({type, frame.TimeStamp(), frame.Width(), frame.Height(), result, dropNext});
        // The caller gets the scripted addResult; what the transport returned is found only in
        // sent.
        return addResult;
    }
    int32_t FrameTypeRequest(vme_engine::FrameType frameType) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Requests for other frame types are accepted without effect. Two key requests before the
        // next picture raise keyRequests by 2 but yield a single key frame, since keyRequested is
        // just a flag.
        if (frameType == vme_engine::kVideoFrameKey) {
            ++keyRequests;
            keyRequested = true;
        }
        return 0;
    }

    // Records the three inputs as one event and writes the scripted interval into the caller's
    // variable, which is 0 unless a test sets it.
    int32_t SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ltrEvents.push_back({markedTimeStamp, rttMs, useLtrf});
        markInterval = ltrMarkInterval;
        return 0;
    }
    int32_t GetEncodedSize(uint32_t &width, uint32_t &height) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        width = encodedSize[0];
        height = encodedSize[1];
        return 0;
    }
    int32_t GetTargetBitrate(uint32_t &kbps) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        kbps = targetBitrate;
        return 0;
    }
    int32_t GetEncoderStatistics(vme_engine::VideoEncoderStatistics &statistics) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Replaces the caller's whole record, so fields a test did not script come back zeroed.
        statistics = encoderStatistics;
        return 0;
    }

    // The plain forwards: each is recorded as "Name(arguments)" and answers
    // forwardResult.
    int32_t ResetEncoder() override { return Forward("ResetEncoder()"); }
    int32_t SetFecType(uint32_t type) override { return Forward("SetFecType(" + std::to_string(type) + ")"); }
    int32_t EnableMultiFrameSEC(uint32_t flag) override
    {
        return Forward("EnableMultiFrameSEC(" + std::to_string(flag) + ")");
    }
    // Arguments are joined by commas without spaces: a call with 5, 0 and 30 is recorded as
    // "SetFECLossRate(5,0,30)", and a test must compare against exactly that text.
    int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate) override
    {
        return Forward("SetFECLossRate(" + std::to_string(loss) + "," + std::to_string(second) + "," +
                       std::to_string(rate) + ")");
    }
    int32_t SetChrEncoderParams(const uint32_t params[2]) override
    {
        return Forward("SetChrEncoderParams(" + std::to_string(params[0]) + "," + std::to_string(params[1]) + ")");
    }
    int32_t SetRateCtrlValue(uint32_t value) override
    {
        return Forward("SetRateCtrlValue(" + std::to_string(value) + ")");
    }
    int32_t SetRawFrameRateFlag(uint32_t flag) override
    {
        return Forward("SetRawFrameRateFlag(" + std::to_string(flag) + ")");
    }
    int32_t EnableProtectionType(uint32_t value) override
    {
        return Forward("EnableProtectionType(" + std::to_string(value) + ")");
    }
    int32_t SetAuxValue(uint32_t value) override { return Forward("SetAuxValue(" + std::to_string(value) + ")"); }
    int32_t SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate) override
    {
        return Forward("SetUserFrameRateRange(" + std::to_string(maxRate) + "," + std::to_string(minRate) + ")");
    }
    // Recorded with the count and the last entry of each list.
    int32_t SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights, const uint32_t *minFrameRates,
                     const uint32_t *maxFrameRates) override
    {
        // count must be at least 1 and all four lists must hold that many entries. With count 3,
        // entry 2 of each list is recorded.
        const uint32_t last = count - 1;
        return Forward("SetScope(" + std::to_string(count) + "," + std::to_string(widths[last]) + "," +
                       std::to_string(heights[last]) + "," + std::to_string(minFrameRates[last]) + "," +
                       std::to_string(maxFrameRates[last]) + ")");
    }
    int32_t EnableARSCtrlFrameSize(uint32_t flag) override
    {
        return Forward("EnableARSCtrlFrameSize(" + std::to_string(flag) + ")");
    }
    int32_t EnableARSCtrlFrameRate(uint32_t flag) override
    {
        return Forward("EnableARSCtrlFrameRate(" + std::to_string(flag) + ")");
    }
    int32_t EnableComplementVideoARS(uint32_t flag) override
    {
        return Forward("EnableComplementVideoARS(" + std::to_string(flag) + ")");
    }
    int32_t GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            frames = rateFrames;
            kbps = rateKbps;
            periodMs = ratePeriodMs;
        }
        return Forward("GetSendRateInfo(" + std::to_string(type) + ")");
    }
    int32_t LastFrameMarker(uint32_t &marker) override
    {
        // The marker is fixed at 3 and is written whatever forwardResult says.
        marker = 3;
        return Forward("LastFrameMarker()");
    }
    int32_t SetComplexityControlQP(uint32_t value) override
    {
        return Forward("SetComplexityControlQP(" + std::to_string(value) + ")");
    }
    int32_t SetDataConfMode(uint32_t value) override
    {
        return Forward("SetDataConfMode(" + std::to_string(value) + ")");
    }
    int32_t SetSessionStarting(uint32_t starting) override
    {
        return Forward("SetSessionStarting(" + std::to_string(starting) + ")");
    }
    int32_t RegisterControlVideoSourceCB(void *callback) override
    {
        // Records only whether a callback was given, since an address would differ from run to run
        // and could not be compared as text.
        return Forward(callback != nullptr ? "RegisterControlVideoSourceCB(set)" : "RegisterControlVideoSourceCB(none)");
    }
    // Does not appear in forwards; a test sees the call through rateIntervalMs, which keeps the
    // interval of the latest query.
    int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        rateIntervalMs = intervalMs;
        fps = sendingFps;
        kbps = sendingKbps;
        return 0;
    }
    int32_t AddPixelBufferVideoFrame(vme_engine::PixelBufferFrame &frame, const vme_engine::ContentMetrics *) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Keeps the buffer's address, not its pixels, so a test can check which buffer came
        // through but should not read it once its owner may have released it. Such frames do not
        // go to the transport and do not raise added.
        pixelFrames.push_back({frame.pixelBuffer, frame.width, frame.height, frame.captureTime});
        return addResult;
    }
    int32_t AddVideoTextureFrame(const vme_engine::TextureFrame &frame, const vme_engine::ContentMetrics *) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Copies the frame record itself; like pixel buffer frames, texture frames are only stored
        // and never sent on.
        textureFrames.push_back(frame);
        return addResult;
    }
    int32_t AddVideoCodedFrame(const vme_engine::CodedFrame &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Keeps both a copy of the bytes and the original address, so a test can check the content
        // and also whether the buffer was passed along without copying. Null data gives an empty
        // copy whatever the length says.
        codedFrames.push_back({frame.data != nullptr ? Bytes(frame.data, frame.data + frame.length) : Bytes(),
                               frame.data, frame.width, frame.height, frame.timeStamp});
        return addResult;
    }

    // Runs f with mutex_ held and returns its result by value, copied before the lock is released.
    // f must therefore touch the fields directly: calling a method that locks mutex_ from inside
    // it would deadlock.
    template <typename F>
    auto With(F &&f)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return f();
    }
    int32_t Id() const { return id_; }

    vme_engine::VCMPacketizationCallback *transport = nullptr;
    vme_engine::VCMSendStatisticsCallback *statistics = nullptr;
    vme_engine::VCMQMSettingsCallback *qmSettings = nullptr;
    std::vector<std::string> calls;
    bool registered = false;
    vme_engine::VideoCodec sendCodec{};
    uint32_t registeredCores = 0;
    uint32_t registeredPayload = 0;
    int32_t registerResult = 0;
    int32_t setSendResult = 0;
    int32_t resizeResult = 0;
    uint32_t resizeWidth = 0;
    uint32_t resizeHeight = 0;
    // Starts at -1 so that a test can tell "never called" from a call that passed 0.
    int32_t externalStreamCtrl = -1;
    std::vector<vme_engine::VideoCodec> appliedCodecs;
    int added = 0;
    int addResult = 0;
    int keyRequests = 0;
    bool keyRequested = false;
    int64_t lastCaptureTimeMs = -1;
    uint16_t lastOrientation = 0;
    // Types for the coming frames, taken from the front; once it is empty, frames are delta unless
    // a key frame was requested.
    std::vector<vme_engine::FrameType> frameTypes;
    std::vector<Sent> sent;
    double motion[2] = {0.0, 0.0};
    int motionQueries = 0;
    void *codingModuleUser = nullptr;
    int userRegistrations = 0;
    struct PixelFrame {
        const vme_engine::CpuPixelBuffer *pixelBuffer;
        uint32_t width;
        uint32_t height;
        int64_t captureTime;
    };
    std::vector<PixelFrame> pixelFrames;
    std::vector<vme_engine::TextureFrame> textureFrames;
    struct Coded {
        Bytes bytes;
        const uint8_t *data;  // where the module was given them
        uint32_t width;
        uint32_t height;
        uint32_t timeStamp;
    };
    std::vector<Coded> codedFrames;
    struct LtrEvent {
        uint32_t frameTs;
        uint32_t rtt;
        uint32_t useLtrf;
    };
    std::vector<LtrEvent> ltrEvents;
    uint16_t ltrMarkInterval = 0;
    uint32_t encodedSize[2] = {0, 0};
    uint32_t targetBitrate = 0;
    vme_engine::VideoEncoderStatistics encoderStatistics{};
    // Filled by Forward, while calls is filled by Log and the codec methods. As the two lists are
    // separate, the order between an entry in one and an entry in the other cannot be read from
    // them.
    std::vector<std::string> forwards;
    uint32_t rateFrames = 0;  // GetSendRateInfo's answers
    uint32_t rateKbps = 0;
    int64_t ratePeriodMs = 0;
    int32_t forwardResult = 0;
    uint32_t rateIntervalMs = 0;
    uint8_t sendingFps = 0;
    uint16_t sendingKbps = 0;
    // This and the next two are atomic because AddVideoFrame uses them without mutex_, so a test
    // can change or poll them directly while a frame is blocked.
    std::atomic<int> blockMs{0};  // each AddVideoFrame sleeps this long first
    std::atomic<bool> holdEncode{false};  // each AddVideoFrame waits while set (60 s at most)
    std::atomic<int> blockedNow{0};  // calls inside that sleep or wait

private:
    // Takes mutex_ itself, so callers must not hold it. All forwards share the one forwardResult;
    // a test that wants a single call to fail has to set it just before that call and reset it
    // afterwards.
    int32_t Forward(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        forwards.push_back(call);
        return forwardResult;
    }
    // Like Forward it must be called without mutex_ held, but its result cannot be scripted: it is
    // always 0.
    int32_t Log(const char *name)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back(name);
        return 0;
    }

    const int32_t id_;
    std::mutex mutex_;
};

// Listed before the pointer is returned, so a test can find the module by id even when the code
// under test made the call. Nothing here deletes it; that falls to whoever receives the pointer.
inline vme_engine::EncoderCodingModule *FakeEncoderCodingRegistry::Create(int32_t id)
{
    auto *module = new FakeEncoderCodingModule(id);
    std::lock_guard<std::mutex> guard(mutex);
    modules.push_back(module);
    return module;
}

// Searches in order of creation, so the oldest living module with that id is returned, or null if
// there is none. The pointer is not protected after the return and must not be used once the
// module is deleted.
inline FakeEncoderCodingModule *FakeEncoderCodingRegistry::Find(int32_t id)
{
    std::lock_guard<std::mutex> guard(mutex);
    for (FakeEncoderCodingModule *module : modules) {
        if (module->Id() == id) {
            return module;
        }
    }
    return nullptr;
}

}  // namespace vme_test

#endif
