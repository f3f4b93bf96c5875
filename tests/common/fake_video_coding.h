// Test double of a video channel's coding module: a "codec" that carries
// I420 through unchanged. A coded frame is [u16 width][u16 height][I420
// bytes] (big-endian sizes); Decode takes the next one from the receive
// context of a FakeNetATE and hands the picture to the channel, then reports
// its size. Tests reach a channel's module through FakeCodingRegistry.
#ifndef DODADA_TESTS_COMMON_FAKE_VIDEO_CODING_H
#define DODADA_TESTS_COMMON_FAKE_VIDEO_CODING_H

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "common/fake_video_netate.h"
#include "video_engine/channel/channel_coding.h"

namespace vme_test {

// Passes I420 pictures through a video channel untouched, so a test can compare what arrives with
// what it put in. MakeCodedFrame writes the sizes high byte first, so 640x360 becomes 02 80 01 68
// followed by the picture. Decode, which pulls from the registry's netate, and DecodeFrame, which
// is handed its frame, both lead to DecodeBytes; it strips the header, calls the receive callback
// and then reports the size. Until a context and the netate are set, Decode only idles and returns
// 0. Modules join the shared list in Create and leave it in their destructor, both under the
// registry's mutex.
inline Bytes MakeCodedFrame(uint16_t width, uint16_t height, const Bytes &i420)
{
    Bytes frame{static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
                static_cast<uint8_t>(height)};
    frame.insert(frame.end(), i420.begin(), i420.end());
    return frame;
}

class FakeCodingModule;

// The static inline members give all translation units one registry. The list holds plain pointers
// and owns nothing: no code here deletes a module, and a deleted one takes itself off the list.
struct FakeCodingRegistry {
    static inline std::mutex mutex;
    static inline std::vector<FakeCodingModule *> modules;
    static inline FakeNetATE *netate = nullptr;
    static vme_engine::ChannelCodingModule *Create(int32_t id, int32_t kind);
    static FakeCodingModule *Find(int32_t id);
};

class FakeCodingModule : public vme_engine::ChannelCodingModule {
public:
    FakeCodingModule(int32_t id, int32_t kind) : id_(id), kind_(kind) {}
    ~FakeCodingModule() override
    {
        std::lock_guard<std::mutex> guard(FakeCodingRegistry::mutex);
        auto &list = FakeCodingRegistry::modules;
        // A module built directly, not through Create, is not in the list; remove then returns
        // end() and nothing is erased.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    int64_t TimeUntilNextProcess() override { return 1000; }
    int32_t Process() override { return 0; }
    int32_t InitializeReceiver() override { return 0; }
    int32_t RegisterReceiveCallback(vme_engine::ChannelReceiveCallback *callback) override
    {
        receive_ = callback;
        return 0;
    }
    int32_t RegisterFrameTypeCallback(vme_engine::ChannelFrameTypeCallback *callback) override
    {
        frameType_ = callback;
        return 0;
    }
    int32_t SetRenderDelay(uint32_t ms) override
    {
        renderDelay = ms;
        return 0;
    }
    int32_t RegisterDecodeFrameChangedCallback(vme_engine::ChannelDecoderFrameChange *callback) override
    {
        frameChange_ = callback;
        return 0;
    }
    // The codec is counted and stored even when registerResult scripts a failure, so a test can
    // still inspect the codec that was refused.
    int32_t RegisterReceiveCodec(const vme_engine::VideoCodec &codec, int32_t, bool) override
    {
        ++receiveCodecs;
        lastReceiveCodec = codec;
        return registerResult;
    }
    // The context must really be a FakeNetATEContext, as the cast checks nothing. It is kept in an
    // atomic because Decode may read it on another thread; null puts Decode back to idling.
    int32_t SetNetATERecv(void *context, vme_engine::CriticalSectionWrapper *) override
    {
        recvContext_.store(static_cast<FakeNetATEContext *>(context));
        return 0;
    }
    int32_t Decode(uint32_t maxWaitMs) override
    {
        FakeNetATEContext *context = recvContext_.load();
        FakeNetATE *netate = FakeCodingRegistry::netate;
        Bytes coded;
        // The null checks come first, so TakeFrame is reached only with a context and a netate. It
        // gets maxWaitMs as its limit for waiting.
        if (context == nullptr || netate == nullptr || !netate->TakeFrame(*context, coded, maxWaitMs)) {
            // Without a context or netate there is no wait at all, so this pause keeps a decode
            // loop from spinning. No frame counts as success, not as an error.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 0;
        }
        // Raised only once a frame has been taken, so DecodeInProgress answers false while Decode
        // is still waiting for one.
        inProgress_.store(true);
        const int32_t result = DecodeBytes(coded);
        inProgress_.store(false);
        return result;
    }
    // A frame from the RTP stack: recorded; pass-through frames are decoded.
    int32_t DecodeFrame(const vme_engine::ChannelEncodedFrame &frame) override
    {
        // The bytes are copied so that the record stays valid after the caller reuses its buffer.
        Bytes coded(frame.buffer, frame.buffer + frame.length);
        {
            std::lock_guard<std::mutex> guard(framesMutex_);
            handedFrames.push_back({coded, frame.timeStamp, frame.frameType, frame.payloadType});
        }
        inProgress_.store(true);
        const uint32_t width = coded.size() >= 4 ? static_cast<uint32_t>((coded[0] << 8) | coded[1]) : 0;
        const uint32_t height = coded.size() >= 4 ? static_cast<uint32_t>((coded[2] << 8) | coded[3]) : 0;
        // Only a frame whose length matches its header is decoded: 640x360 needs 4 + 345600 =
        // 345604 bytes. Anything else, including a frame shorter than the header, is recorded in
        // handedFrames but never reaches the callbacks, and the result is 0.
        const int32_t result = coded.size() == 4 + width * height * 3 / 2 ? DecodeBytes(coded) : 0;
        inProgress_.store(false);
        return result;
    }
    // Reads and clears in one step, so a request set by a test is reported to one caller only.
    bool KeyFrameNeeded() override { return keyFrameNeeded.exchange(false); }
    struct HandedFrame {
        Bytes data;
        uint32_t timeStamp;
        int32_t frameType;
        uint8_t payloadType;
    };
    // Returns a copy made under the lock, so a test can go through it while further frames arrive.
    std::vector<HandedFrame> HandedFrames()
    {
        std::lock_guard<std::mutex> guard(framesMutex_);
        return handedFrames;
    }
    std::atomic<bool> keyFrameNeeded{false};

    // Decodes one coded frame on the calling thread.
    int32_t DecodeBytes(const Bytes &coded)
    {
        if (coded.size() < 4) {
            return -1;
        }
        const uint32_t width = static_cast<uint32_t>((coded[0] << 8) | coded[1]);
        const uint32_t height = static_cast<uint32_t>((coded[2] << 8) | coded[3]);
        frame_.CopyBuffer(coded.data() + 4, static_cast<uint32_t>(coded.size() - 4));
        frame_.SetWidth(width);
        frame_.SetHeight(height);
        frame_.SetRenderTimeMs(0);
        lastWidth_ = width;
        lastHeight_ = height;
        if (receive_ != nullptr) {
            receive_->FrameToRender(frame_);
        }
        // Reported for each frame with nonzero sizes, even when they equal the previous ones, and
        // after the picture has been handed over.
        if (frameChange_ != nullptr && width != 0 && height != 0) {
            // Only the low 16 bits of the id are reported: id 0x20005 arrives as 5.
            frameChange_->DecoderFrameChange(id_ & 0xFFFF, width, height);
        }
        return 0;
    }
    bool DecodeInProgress() override { return inProgress_.load(); }
    void SetThreadStopFlag(bool stop) override { stopFlag = stop; }
    int32_t ResetDecoder() override
    {
        ++resets;
        return 0;
    }
    // Answers 7 instead of the usual 0, so a test can recognise this result when a caller passes
    // it on.
    int32_t ForceIdrRequest() override { return 7; }
    int32_t DecodedFrameRate(int32_t, uint32_t &rate) override
    {
        rate = 0;
        return 0;
    }
    // Answers the scripted sizes, not those of the last decoded frame; they stay 0 until a test
    // sets them.
    int32_t LastDecodedSize(uint32_t &width, uint32_t &height) override
    {
        width = scriptedWidth;
        height = scriptedHeight;
        return 0;
    }
    int32_t VideoProfile(int32_t &profile) override
    {
        profile = -1;
        return 0;
    }
    // Remembers the arguments even when protectionResult is a failure. The initial method of -1
    // shows that no call has come yet.
    int32_t SetVideoProtection(int32_t method, bool enable) override
    {
        lastProtectionMethod = method;
        lastProtectionEnable = enable;
        return protectionResult;
    }
    int32_t RegisterDecodingHook(vme_engine::ChannelDecodingHook *hook) override
    {
        decodingHook = hook;
        return 0;
    }
    int32_t SetDecInPreRecord(vme_engine::DataHook *) override { return 0; }
    int32_t RegisterDecoderFreeze(vme_engine::ViEDecoderFreeze *observer) override
    {
        freeze = observer;
        return 0;
    }
    int32_t RegisterDecoderPtChange(vme_engine::ViEDecoderPTChange *) override { return 0; }
    int32_t RegisterDecoderIDRRequest(vme_engine::ViEDecoderIDRRequest *) override { return 0; }
    int32_t SetCaculateFreezeTimeFlag(int32_t) override { return 0; }
    int32_t SetRecordState(int32_t state) override { return state; }
    int32_t SetDisplayOrientation(int32_t) override { return 0; }
    int32_t SetDisplayMode(int32_t) override { return 0; }
    int32_t SetMirror(int32_t, int32_t) override { return 0; }
    int32_t StoreNativeWindow(void *, int32_t) override { return 0; }
    int32_t SetCodecDatabaseParam(void *user) override
    {
        codingModuleUser.store(user);
        // Counted after the pointer is stored, so a thread that sees the new count also sees the
        // pointer that came with it.
        userRegistrations.fetch_add(1);
        return 0;
    }

    // The decoder figures: the scripted ones written over the record.
    int32_t GetDecoderChrStatistics(vme_engine::ChrDecoderStatistics &record) override
    {
        ++chrStatisticsFills;
        record.maxDecodeDelay = scriptedChr.maxDecodeDelay;
        record.decErrorCnt = scriptedChr.decErrorCnt;
        record.decFrameCounts = scriptedChr.decFrameCounts;
        record.longFreezeTime = scriptedChr.longFreezeTime;
        return 0;
    }
    // The array parameter is really a pointer, so the caller must supply two readable values. They
    // are copied, one entry per call.
    int32_t SetChrDecoderParams(const uint32_t params[2]) override
    {
        chrDecParams.push_back({params[0], params[1]});
        return 0;
    }

    vme_engine::ChannelFrameTypeCallback *FrameTypeCallback() const { return frameType_; }
    int32_t Id() const { return id_; }
    int32_t Kind() const { return kind_; }

    uint32_t renderDelay = 0;
    int receiveCodecs = 0;
    vme_engine::VideoCodec lastReceiveCodec{};
    int32_t registerResult = 0;
    std::atomic<bool> stopFlag{false};
    std::atomic<int> resets{0};
    int32_t lastProtectionMethod = -1;
    bool lastProtectionEnable = false;
    int32_t protectionResult = 0;
    vme_engine::ChannelDecodingHook *decodingHook = nullptr;
    vme_engine::ViEDecoderFreeze *freeze = nullptr;
    uint32_t scriptedWidth = 0;
    uint32_t scriptedHeight = 0;
    std::atomic<void *> codingModuleUser{nullptr};
    std::atomic<int> userRegistrations{0};
    vme_engine::ChrDecoderStatistics scriptedChr{};
    int chrStatisticsFills = 0;
    std::vector<std::vector<uint32_t>> chrDecParams;

private:
    const int32_t id_;
    const int32_t kind_;
    vme_engine::ChannelReceiveCallback *receive_ = nullptr;
    vme_engine::ChannelFrameTypeCallback *frameType_ = nullptr;
    vme_engine::ChannelDecoderFrameChange *frameChange_ = nullptr;
    std::atomic<FakeNetATEContext *> recvContext_{nullptr};
    std::atomic<bool> inProgress_{false};
    std::mutex framesMutex_;
    std::vector<HandedFrame> handedFrames;
    vme_engine::VideoFrame frame_;
    uint32_t lastWidth_ = 0;
    uint32_t lastHeight_ = 0;
};

// The module is on the list before the caller gets its pointer, so Find works as soon as Create
// returns.
inline vme_engine::ChannelCodingModule *FakeCodingRegistry::Create(int32_t id, int32_t kind)
{
    auto *module = new FakeCodingModule(id, kind);
    std::lock_guard<std::mutex> guard(mutex);
    modules.push_back(module);
    return module;
}

// With duplicate ids the module created first wins; an unknown id gives null. The lock ends with
// the call, so the pointer is good only while nobody deletes the module.
inline FakeCodingModule *FakeCodingRegistry::Find(int32_t id)
{
    std::lock_guard<std::mutex> guard(mutex);
    for (FakeCodingModule *module : modules) {
        if (module->Id() == id) {
            return module;
        }
    }
    return nullptr;
}

}  // namespace vme_test

#endif
