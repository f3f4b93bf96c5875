// Test helper: a recording engine core behind the video API's factory seam.
// It records every call with its arguments, answers scripted results (and
// the last error that goes with a failure), gives fake ids, keeps a codec
// database like the real one, and runs posted work on a thread of its own
// (the way the core calls observers, hooks and transports from its threads).
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_VIDEO_CORE_H

#include <string.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "video_engine/core/video_engine.h"

namespace vme_test {

// Runs each fake operation through one path: a method passes its name and arguments to
// FakeVideoCore::Answer, which logs the call, looks for a script under that name and answers the
// scripted result or a fallback; the method then stores state or fills its outputs as that result
// allows. FakeVideoCore holds the shared state behind one mutex, while FakeVideoEngine holds the
// nine sub-interfaces and their reference counts. Build the core first, because its constructor
// installs the factory that creates engines. Delete the engines before the core, because their
// destructor still logs into it.
struct FakeCall {
    // Written as "Interface::Method", for example "ViEBase::CreateChannel". Scripts, fillers and
    // Count match this text exactly, so a misspelt name finds nothing and raises no error.
    std::string name;
    // Holds the arguments in the order the method chose to log them. Outputs are often left out:
    // CreateChannel logs only dataType, so args has one element there.
    std::vector<int64_t> args;
};

struct FakeScript {
    // Zero means success. Any other value makes the method skip its success work, such as handing
    // out an id or storing a codec.
    int32_t result;
    // Takes effect only when result is non-zero and this value is non-zero too; otherwise the
    // error already pending stays as it was.
    uint32_t lastError;
};

// Declared ahead so that the helpers and FakeInterface can refer to the core before its class is
// complete. Bodies that use its members have to come after the class.
class FakeVideoCore;

// Records a call and answers its script, or fallback.
int32_t FakeAnswer(FakeVideoCore &core, const char *op, std::vector<int64_t> args, int32_t fallback);
// A fake non-null object address (renderers).
void *FakeHandle(FakeVideoCore &core);
// Stores the error the next ViEBase::LastError answers.
void FakeSetLastError(FakeVideoCore &core, uint32_t error);

// A recorded argument: numbers as they are, pointers as addresses, records
// passed by reference as their address.
template <typename T>
int64_t FakeArg(const T &value)
{
    // The branches need if constexpr: a plain if would compile each cast for each T, and a record
    // has no conversion to int64_t.
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T>) {
        // Fractions are cut towards zero, so 29.97 is logged as 29.
        return static_cast<int64_t>(value);
    } else if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    } else {
        // Only the address is kept, not the contents. A test can compare it with the address of
        // its own record, but must not read through it once that record is gone.
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(&value));
    }
}

template <typename... T>
std::vector<int64_t> FakeArgs(const T &...values)
{
    // Every element is already int64_t here, so arguments of mixed types fit one braced list, in
    // call order.
    return {FakeArg(values)...};
}

// One sub-interface: a reference count and the core that records for it.
template <typename Interface>
class FakeInterface : public Interface {
public:
    // The name pointer is kept without copying the text, so it has to outlive this object;
    // FakeVideoEngine passes string literals.
    FakeInterface(FakeVideoCore &core, const char *name) : core_(core), name_(name) {}
    ~FakeInterface() override = default;
    int32_t Release() override;
    // Logs nothing by itself. FakeVideoEngine::Acquire logs the call and raises the count only
    // when it really hands out the interface.
    void AddRef()
    {
        ++refs_;
    }
    int32_t Refs() const
    {
        return refs_.load();
    }

protected:
    FakeVideoCore &core_;
    const char *name_;
    // Counts references without owning the object: reaching zero deletes nothing, because the
    // interface is a member of the engine. Atomic, so it can be read and changed from several
    // threads without the core's mutex.
    std::atomic<int32_t> refs_{0};
};

}  // namespace vme_test

#include "fake_video_core_ops.h"
#include "fake_video_media.h"

namespace vme_test {

// Overrides the base operations that give ids, keep state or fill buffers. The inherited
// constructor takes the core and the interface name, as FakeVideoEngine passes them.
class FakeBase : public FakeBaseOps {
public:
    using FakeBaseOps::FakeBaseOps;
    int32_t Init() override;
    uint32_t LastError() override;
    int32_t RegisterBWEChangedCallback(vme_engine::BWEChangedCallback *callback) override;
    // Fake ids: 0, 1, 2, ... (-1 when scripted to fail).
    int32_t CreateChannel(int32_t &channel, int32_t dataType) override;
    int32_t CreateDecChannel(void *decoderRecord, int32_t dataType) override;
    int32_t CreateConnection(uint32_t *connectionId, int32_t type) override;
    // Kept per channel: a read answers the last record written (zero first).
    int32_t GetNetATESendParam(int32_t channel, vme_engine::NetATESendParam &param) override;
    int32_t SetNetATESendParam(int32_t channel, const vme_engine::NetATESendParam &param) override;
    int32_t GetNetATERecvParam(int32_t channel, vme_engine::NetATERecvParam &param) override;
    int32_t SetNetATERecvParam(int32_t channel, const vme_engine::NetATERecvParam &param) override;
    // The 64-byte buffers are filled by the op's filler.
    int32_t GetNetInfoStatistics(uint8_t *buffer) override;
    int32_t GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override;
    int32_t GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer) override;
    // The filler sees the record handed in.
    int32_t SetBWEParams(const void *params, uint32_t size) override;
};

// Overrides the codec operations that have outputs or remembered settings. What it remembers lives
// in the core, so a test can still read it after the engine is deleted.
class FakeCodec : public FakeCodecOps {
public:
    using FakeCodecOps::FakeCodecOps;
    int32_t GetCodec(uint8_t listNumber, vme_engine::VideoCodec &codec) override;
    int32_t IsSupportHardCodec(int32_t codec) override;
    // Keeps the last send codec per channel.
    int32_t SetSendCodec(int32_t channel, const vme_engine::VideoCodec &codec, int32_t dataChannel,
                         int32_t reserved) override;
    // Keeps every accepted receive codec per channel, in order.
    int32_t SetReceiveCodec(int32_t channel, const vme_engine::VideoCodec &codec) override;
    // Answers the scripted encoder state (FakeVideoCore::SetEncInfo).
    int32_t GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height, uint32_t &frameRate,
                          uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft, uint32_t &contentMode) override;
    // Filled by the op's filler (FakeVideoCore::SetFill).
    int32_t GetChrEncoderStatistics(int32_t channel, vme_engine::ChrEncoderStatistics &statistics) override;
    int32_t GetChrDecoderStatistics(int32_t channel, vme_engine::ChrDecoderStatistics &statistics) override;
    int32_t GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height) override;
    int32_t GetDecFrameRate(int32_t channel, int32_t type, float &frameRate) override;
};

// Keeps the registered send transports (the core's sender calls them) and
// the destination addresses.
class FakeNetwork : public FakeNetworkOps {
public:
    using FakeNetworkOps::FakeNetworkOps;
    int32_t RegisterSendTransport(int32_t channel, vme_engine::Transport &transport) override;
    int32_t DeregisterSendTransport(int32_t channel) override;
    int32_t SetSendDestination(int32_t channel, const char *destination, const char *local, uint16_t rtpPort,
                               uint16_t rtcpPort, uint16_t localRtpPort, uint16_t localRtcpPort) override;
    // Also keep the bytes of the packets handed in (kind 0 RTP, 1 RTCP).
    int32_t ReceivedRTPPacket(int32_t channel, const void *data, int32_t length) override;
    int32_t ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length) override;
};

// Overrides the operations that keep text or fill a record. Queries pass their record to a filler
// that the test installs on the core; without one the call is only logged and answered.
class FakeRTPRTCP : public FakeRTPRTCPOps {
public:
    using FakeRTPRTCPOps::FakeRTPRTCPOps;
    int32_t SetRTCPCName(int32_t channel, const char *cname) override;
    // Hands the caller's record to the scripted filler, if any.
    int32_t GetSendNetStatus(int32_t channel, int32_t stream, void *record) override;
    // Filled by the op's filler (FakeVideoCore::SetFill).
    int32_t GetRecvNetStatus(int32_t channel, int32_t type, void *record) override;
    int32_t GetChrRcvRtpRtcpStatistics(int32_t channel, vme_engine::ChrRcvRtpRtcpStatistics *statistics) override;
    int32_t GetChrSndRTPRTCPStatistics(int32_t channel, vme_engine::ChrSndRtpRtcpStatistics &statistics) override;
    int32_t GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                  uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt, uint16_t &extra16,
                                  uint8_t &extra8a, uint8_t &extra8b) override;
};

// Records the SRTP calls and, when a backend is installed, hands the
// accepted ones on to it (a real SRTP library in the round-trip tests).
class FakeEncryption : public FakeEncryptionOps {
public:
    using FakeEncryptionOps::FakeEncryptionOps;
    // Not owned: whoever sets it keeps it alive while SRTP calls can arrive. Null means that calls
    // are only recorded.
    vme_engine::ViEEncryption *backend = nullptr;
    int32_t EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength,
                       int32_t tagLength, const uint8_t *key, int32_t rtp, int32_t encoder, int32_t allowRepeat,
                       uint32_t replayWindow) override
    {
        // Recording comes first, so a test sees the call even if the backend later refuses it, and
        // a scripted failure can stop the call before it reaches the backend.
        int32_t result = FakeEncryptionOps::EnableSRTP(channel, cipher, cipherKeyLength, auth, authKeyLength,
                                                       tagLength, key, rtp, encoder, allowRepeat, replayWindow);
        if (result == 0 && backend != nullptr) {
            // The backend's answer replaces the recorded zero, so a refusal there reaches the
            // caller as this call's result.
            result = backend->EnableSRTP(channel, cipher, cipherKeyLength, auth, authKeyLength, tagLength, key, rtp,
                                         encoder, allowRepeat, replayWindow);
        }
        return result;
    }
    int32_t DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        // Follows the same order as EnableSRTP. If this is scripted to fail, the backend is not
        // told and keeps the protection it already had.
        int32_t result = FakeEncryptionOps::DisableSRTP(channel, rtp, encoder);
        if (result == 0 && backend != nullptr) {
            result = backend->DisableSRTP(channel, rtp, encoder);
        }
        return result;
    }
    int32_t EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki,
                          int32_t encoder) override
    {
        // The MKI pointer and length are passed on as given, so the buffer has to stay readable
        // through both the recording and the backend call.
        int32_t result = FakeEncryptionOps::EnableSRTPMKI(channel, rtp, mkiLength, mki, encoder);
        if (result == 0 && backend != nullptr) {
            result = backend->EnableSRTPMKI(channel, rtp, mkiLength, mki, encoder);
        }
        return result;
    }
    int32_t DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder) override
    {
        int32_t result = FakeEncryptionOps::DisableSRTPMKI(channel, rtp, encoder);
        if (result == 0 && backend != nullptr) {
            result = backend->DisableSRTPMKI(channel, rtp, encoder);
        }
        return result;
    }
};

// Holds the sub-interfaces as plain members, so every pointer an Acquire method gives out dies
// with the engine, whatever its reference count is at that time.
class FakeVideoEngine : public vme_engine::VideoEngine {
public:
    // The interfaces are built from the parameter core, not from core_: members are initialised in
    // declaration order and core_ comes last, so it is not yet bound when they are built.
    explicit FakeVideoEngine(FakeVideoCore &core)
        : base(core, "ViEBase"), capture(core, "ViECapture"), rtpRtcp(core, "ViERTP_RTCP"), render(core, "ViERender"),
          codec(core, "ViECodec"), imageProcess(core, "ViEImageProcess"), network(core, "ViENetwork"),
          file(core, "ViEFile"), encryption(core, "ViEEncryption"), core_(core)
    {
    }
    // Defined after FakeVideoCore, because it calls members of that class.
    ~FakeVideoEngine() override;

    // This and the other Acquire methods differ only in the member and the op name. The name is
    // what a test scripts to make one interface unavailable, for example "ViEBase::GetInterface"
    // with -1.
    vme_engine::ViEBase *AcquireBase() override
    {
        return Acquire(base, "ViEBase::GetInterface");
    }
    vme_engine::ViECapture *AcquireCapture() override
    {
        return Acquire(capture, "ViECapture::GetInterface");
    }
    vme_engine::ViERTP_RTCP *AcquireRtpRtcp() override
    {
        return Acquire(rtpRtcp, "ViERTP_RTCP::GetInterface");
    }
    vme_engine::ViERender *AcquireRender() override
    {
        return Acquire(render, "ViERender::GetInterface");
    }
    vme_engine::ViECodec *AcquireCodec() override
    {
        return Acquire(codec, "ViECodec::GetInterface");
    }
    vme_engine::ViEImageProcess *AcquireImageProcess() override
    {
        return Acquire(imageProcess, "ViEImageProcess::GetInterface");
    }
    vme_engine::ViENetwork *AcquireNetwork() override
    {
        return Acquire(network, "ViENetwork::GetInterface");
    }
    vme_engine::ViEFile *AcquireFile() override
    {
        return Acquire(file, "ViEFile::GetInterface");
    }
    vme_engine::ViEEncryption *AcquireEncryption() override
    {
        return Acquire(encryption, "ViEEncryption::GetInterface");
    }
    // Reads the live count of one interface, so a test can check that each acquire was matched by
    // a release.
    int32_t InterfaceRefCount(vme_engine::ViEInterfaceKind kind) const override;

    // Public so that a test can reach the fake's own extras through Engine(), such as
    // encryption.backend, without acquiring the interface and changing its count.
    FakeBase base;
    FakeCapture capture;
    FakeRTPRTCP rtpRtcp;
    FakeRender render;
    FakeCodec codec;
    FakeImageProcessOps imageProcess;
    FakeNetwork network;
    FakeFile file;
    FakeEncryption encryption;
    bool initialised = false;
    // The last callback registered, which a test can invoke itself. It is null after a null
    // registration and is not owned.
    vme_engine::BWEChangedCallback *bweCallback = nullptr;

private:
    // Takes the FakeInterface base of a member, so one body serves all the interface types and
    // returns the public interface type.
    template <typename Interface>
    Interface *Acquire(FakeInterface<Interface> &interface, const char *op);

    FakeVideoCore &core_;
};

// The process-wide fake; Install puts it behind the factory seam, the
// destructor takes it away again.
// The encoder state GetCurEncInfo answers.
struct FakeEncInfo {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bitrate;
    uint32_t window;
    uint32_t bytesLeft;
    // Has two roles in GetCurEncInfo: the caller's incoming value is logged, then this one
    // overwrites it on success.
    uint32_t contentMode;
};

// Shared by the test thread, the code under test and the core's own thread. The mutex is not
// recursive, so a method must not call another locking method while it holds it.
class FakeVideoCore {
public:
    FakeVideoCore()
    {
        // Set before the factory is installed, because the factory functions below capture nothing
        // and find the core through this pointer.
        Current() = this;
        factory_.create = [] { return Current()->Create(); };
        factory_.connectionInit = [] { return Current()->Answer("ViEConnection::Init", {}, 0); };
        factory_.setTraceCallback = [](vme_engine::TraceCallback *callback) {
            // Goes through InstallObserver so that the call is logged and can be scripted, while
            // an accepted observer is still installed in the Trace class.
            return Current()->InstallObserver("VideoEngine::SetTraceCallback", callback,
                                              vme_engine::Trace::SetTraceCallback);
        };
        factory_.setTraceReportCallback = [](vme_engine::TraceReportCallback *callback) {
            return Current()->InstallObserver("VideoEngine::SetTraceReportCallback", callback,
                                              vme_engine::Trace::SetTraceReportCallback);
        };
        factory_.setTraceKeyLogCB = [](vme_engine::TraceKeyLogCB *callback) {
            return Current()->InstallObserver("VideoEngine::SetTraceKeyLogCB", callback,
                                              vme_engine::Trace::SetTraceKeyLogCallback);
        };
        // The factory is handed over by address, so it has to stay in place for the life of this
        // object.
        vme_engine::SetVideoEngineFactory(&factory_);
        // Started in the constructor body, when all members exist; Run uses the mutex, the queue
        // and the counters at once.
        thread_ = std::thread([this] { Run(); });
    }
    // Lets the worker finish everything still queued, then removes the factory. Work left in the
    // queue can therefore still use Current() and the factory.
    ~FakeVideoCore()
    {
        {
            // stop_ changes under the lock so that the worker cannot check its condition, miss the
            // change and then sleep through the notification.
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        thread_.join();
        vme_engine::SetVideoEngineFactory(nullptr);
        Current() = nullptr;
    }
    // A copy would have another address than the one held by Current() and by the factory seam.
    FakeVideoCore(const FakeVideoCore &) = delete;
    FakeVideoCore &operator=(const FakeVideoCore &) = delete;

    // Returns a reference to the slot so that the constructor and destructor can assign it. There
    // is one slot, so only one core may exist at a time: a second would take over the first one's
    // place.
    static FakeVideoCore *&Current()
    {
        static FakeVideoCore *current = nullptr;
        return current;
    }

    // Scripts op to answer result (and record lastError) until cleared.
    void Script(const std::string &op, int32_t result, uint32_t lastError = 0)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Replaces any earlier script for the op. After Script("ViEBase::CreateChannel", -1, 5),
        // each CreateChannel answers -1 and sets the channel to -1; the next LastError gives 5 and
        // the one after it gives 0.
        scripts_[op] = {result, lastError};
    }
    // The op goes back to its fallback answer. Clearing an op that has no script does nothing, and
    // an error already recorded stays pending.
    void ClearScript(const std::string &op)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        scripts_.erase(op);
    }
    // The hardware probe's answer for a codec (0 H.264, 1 H.265).
    void SetHardCodec(int32_t codec, int32_t answer)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        hardCodec_[codec] = answer;
    }

    // Returns a copy taken under the lock, so a test can walk it while other threads keep logging.
    // Calls made later do not appear in it.
    std::vector<FakeCall> Calls() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        // Takes the snapshot without holding the mutex here, because Calls locks it itself.
        for (const FakeCall &call : Calls()) {
            names.push_back(call.name);
        }
        return names;
    }
    // Counts exact name matches, including calls that were scripted to fail, since those are
    // logged too.
    int Count(const std::string &op) const
    {
        int count = 0;
        for (const FakeCall &call : Calls()) {
            count += call.name == op ? 1 : 0;
        }
        return count;
    }
    // Empties only the log. Scripts, fillers, stored codecs, ids and the pending error stay, so a
    // test can clear between steps without losing its setup.
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }
    int32_t EnginesAlive() const
    {
        return engines_.load();
    }
    // Gives the engine created last, and null after any engine is deleted, even if another is
    // still alive. With more than one engine, keep your own pointers.
    FakeVideoEngine *Engine() const
    {
        return engine_.load();
    }
    // Fake channel, capture and connection ids: 0, 1, 2, ...
    int32_t NextId()
    {
        return nextId_++;
    }

    // Runs work on the core's own thread (as observers, hooks and
    // transports are called) and waits until it has run.
    void RunOnCoreThread(const std::function<void()> &work)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Tickets number the items in queue order. With posted_ at 2 and done_ at 1 the ticket is
        // 3, so the wait ends only after item 2 and then this one have run.
        const uint64_t ticket = ++posted_;
        queue_.push_back(work);
        // Worker and waiters sleep on the same condition variable, so all are woken; waking just
        // one could pick another waiter and leave the worker asleep.
        wake_.notify_all();
        wake_.wait(lock, [&] { return done_ >= ticket; });
    }
    std::thread::id CoreThreadId() const
    {
        return thread_.get_id();
    }
    // Posts work to the core's thread without waiting; WaitPosted waits
    // until everything posted so far has run.
    void PostToCoreThread(const std::function<void()> &work)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++posted_;
        queue_.push_back(work);
        wake_.notify_all();
    }
    void WaitPosted()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The ticket is fixed at entry, so work posted during the wait does not prolong it. With
        // nothing outstanding, done_ already equals posted_ and the call returns at once.
        const uint64_t ticket = posted_;
        wake_.wait(lock, [&] { return done_ >= ticket; });
    }

    // What the channel operations with behaviour of their own keep.
    vme_engine::NetATESendParam NetParam(int32_t channel) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = netParams_.find(channel);
        // A channel never written gives a value-initialised record, and the lookup adds no entry
        // for it.
        return found == netParams_.end() ? vme_engine::NetATESendParam{} : found->second;
    }
    vme_engine::NetATERecvParam RecvNetParam(int32_t channel) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = recvNetParams_.find(channel);
        return found == recvNetParams_.end() ? vme_engine::NetATERecvParam{} : found->second;
    }
    void StoreRecvNetParam(int32_t channel, const vme_engine::NetATERecvParam &param)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        recvNetParams_[channel] = param;
    }
    void StoreNetParam(int32_t channel, const vme_engine::NetATESendParam &param)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        netParams_[channel] = param;
    }
    // One record serves every channel and stream; GetCurEncInfo logs which ones were asked for but
    // does not choose by them.
    void SetEncInfo(const FakeEncInfo &info)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        encInfo_ = info;
    }
    FakeEncInfo EncInfo() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return encInfo_;
    }
    // GetSendNetStatus has this slot of its own and does not look in the fills_ map, so SetFill
    // under that op name has no effect on it. An empty function turns filling off.
    void SetSendNetStatusFill(std::function<void(void *)> fill)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        sendNetStatusFill_ = std::move(fill);
    }
    std::function<void(void *)> SendNetStatusFill() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Returned as a copy so that the caller runs it after the lock is released; a filler may
        // then use the core's methods itself.
        return sendNetStatusFill_;
    }
    // A filler for the out record of a query op (ViECodec::GetDecodedSize
    // fills a FakeDecodedSize, ViERTP_RTCP::GetSentRTCPStatistics a
    // FakeSentRtcp, the others their own record); it runs whatever the
    // scripted answer, so a failed query's record is filled as well.
    void SetFill(const std::string &op, std::function<void(void *)> fill)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        fills_[op] = std::move(fill);
    }
    std::function<void(void *)> Fill(const std::string &op) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = fills_.find(op);
        // An op without a filler gives an empty function, which has to be tested before it is
        // called, as FakeFilled does.
        return found == fills_.end() ? std::function<void(void *)>() : found->second;
    }
    // Returns false and leaves codec untouched when no send codec was accepted for the channel, so
    // check the result before reading the record.
    bool SendCodec(int32_t channel, vme_engine::VideoCodec &codec) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = sendCodecs_.find(channel);
        if (found == sendCodecs_.end()) {
            return false;
        }
        codec = found->second;
        return true;
    }
    std::vector<vme_engine::VideoCodec> ReceiveCodecs(int32_t channel) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = receiveCodecs_.find(channel);
        return found == receiveCodecs_.end() ? std::vector<vme_engine::VideoCodec>{} : found->second;
    }
    void StoreReceiveCodec(int32_t channel, const vme_engine::VideoCodec &codec)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Appends instead of replacing, so setting the same codec twice gives two entries. A test
        // can check both the order and repeated calls.
        receiveCodecs_[channel].push_back(codec);
    }
    struct ReceivedPacket {
        int32_t channel;
        int32_t kind;
        std::vector<uint8_t> bytes;
    };
    std::vector<ReceivedPacket> ReceivedPackets() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Cheaper than ReceivedPackets for polling, as no packet bytes are copied.
    size_t ReceivedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    void StoreReceived(int32_t channel, int32_t kind, const void *data, int32_t length)
    {
        const auto *bytes = static_cast<const uint8_t *>(data);
        std::lock_guard<std::mutex> lock(mutex_);
        // Copies the bytes, so the caller may reuse its buffer afterwards. The length must not be
        // negative and data must cover it; a length of 0 keeps a packet with empty bytes.
        received_.push_back({channel, kind, std::vector<uint8_t>(bytes, bytes + length)});
    }
    void StoreSendCodec(int32_t channel, const vme_engine::VideoCodec &codec)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        sendCodecs_[channel] = codec;
    }
    // Gives the registered pointer, or null if there is none. It is not owned, and the lock covers
    // only the lookup, so the test has to keep the transport alive while using it.
    vme_engine::Transport *SendTransport(int32_t channel) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = transports_.find(channel);
        return found == transports_.end() ? nullptr : found->second;
    }
    void StoreSendTransport(int32_t channel, vme_engine::Transport *transport)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Null means removal, so the map holds no null pointers and SendTransport can use null for
        // "not registered".
        if (transport == nullptr) {
            transports_.erase(channel);
        } else {
            transports_[channel] = transport;
        }
    }
    // Text arguments kept by name ("ViENetwork::SetSendDestination.local").
    std::string Text(const std::string &key) const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = texts_.find(key);
        // An empty result can mean an empty text, a null one or a key never stored; use Count when
        // a test has to tell whether the call was made.
        return found == texts_.end() ? std::string() : found->second;
    }
    void StoreText(const std::string &key, const char *text)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A std::string cannot be built from a null pointer, so null is stored as an empty text.
        texts_[key] = text != nullptr ? text : "";
    }

    // Records a call and answers its script, or fallback.
    int32_t Answer(const std::string &op, std::vector<int64_t> args, int32_t fallback)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Logged before the script is looked at, so a call that is made to fail still appears in
        // Calls().
        calls_.push_back({op, std::move(args)});
        const auto script = scripts_.find(op);
        if (script == scripts_.end()) {
            return fallback;
        }
        // A scripted success never touches the pending error, and a failure scripted without an
        // error code leaves the earlier one in place.
        if (script->second.result != 0 && script->second.lastError != 0) {
            lastError_ = script->second.lastError;
        }
        return script->second.result;
    }
    void SetLastError(uint32_t error)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lastError_ = error;
    }
    // Reading also clears, in one locked step, so each recorded error is reported once and later
    // reads give 0.
    uint32_t TakeLastError()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const uint32_t error = lastError_;
        lastError_ = 0;
        return error;
    }
    int32_t HardCodec(int32_t codec)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = hardCodec_.find(codec);
        // Codecs without an entry answer 0. This lookup logs nothing; IsSupportHardCodec does the
        // logging.
        return found == hardCodec_.end() ? 0 : found->second;
    }
    // Called by the engine's destructor. Both values are atomic, so EnginesAlive and Engine need
    // no lock.
    void EngineGone()
    {
        --engines_;
        engine_.store(nullptr);
    }

private:
    // Reached through the factory. The core keeps a pointer for Engine() but never deletes it:
    // ownership goes to whoever asked for the engine. Scripting "VideoEngine::Create" with a
    // non-zero result gives null, and no engine is counted.
    vme_engine::VideoEngine *Create()
    {
        if (Answer("VideoEngine::Create", {}, 0) != 0) {
            return nullptr;
        }
        auto *engine = new FakeVideoEngine(*this);
        ++engines_;
        engine_.store(engine);
        return engine;
    }

    // Observer is deduced from both the callback and the install function, so a callback cannot be
    // paired with the setter of another type.
    template <typename Observer>
    int32_t InstallObserver(const std::string &op, Observer *observer, int32_t (*install)(Observer *))
    {
        const int32_t scripted =
            Answer(op, {static_cast<int64_t>(reinterpret_cast<intptr_t>(observer))}, 0);
        // A scripted failure applies only when an observer is being set. A null one always goes
        // through to install, so a test that scripts failures can still take its observer out of
        // the process-wide Trace.
        if (scripted != 0 && observer != nullptr) {
            return scripted;
        }
        return install(observer);
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Stopping needs an empty queue as well, so work posted before the destructor ran is
            // still carried out.
            if (queue_.empty() && stop_) {
                return;
            }
            // Copied out before the pop, because removing the front element destroys the function
            // stored in the queue.
            std::function<void()> work = queue_.front();
            queue_.pop_front();
            // The lock is released while work runs, so work can call the core's methods, post more
            // work or trigger logged calls without deadlock. An exception must not leave work, as
            // it would end the process from this thread.
            lock.unlock();
            work();
            lock.lock();
            // Counted only after work has returned. One worker takes items in order, so done_ at 3
            // means that the first three have all finished.
            ++done_;
            wake_.notify_all();
        }
    }

    // Guards the maps, log, queue, counters, stop flag and error below. The atomics are used
    // without it. Mutable so that const getters can lock.
    mutable std::mutex mutex_;
    // Used in both directions: it tells the worker about new work or a stop, and the waiters about
    // finished work.
    std::condition_variable wake_;
    std::vector<FakeCall> calls_;
    std::map<std::string, FakeScript> scripts_;
    std::map<int32_t, int32_t> hardCodec_;
    std::map<int32_t, vme_engine::NetATESendParam> netParams_;
    std::map<int32_t, vme_engine::NetATERecvParam> recvNetParams_;
    std::map<int32_t, vme_engine::VideoCodec> sendCodecs_;
    FakeEncInfo encInfo_{};
    std::function<void(void *)> sendNetStatusFill_;
    // Keyed by op name. GetSendNetStatus uses sendNetStatusFill_ instead.
    std::map<std::string, std::function<void(void *)>> fills_;
    std::map<int32_t, std::vector<vme_engine::VideoCodec>> receiveCodecs_;
    std::vector<ReceivedPacket> received_;
    std::map<int32_t, vme_engine::Transport *> transports_;
    std::map<std::string, std::string> texts_;
    // Zero means that no error is pending.
    uint32_t lastError_ = 0;
    std::atomic<int32_t> engines_{0};
    std::atomic<FakeVideoEngine *> engine_{nullptr};
    std::atomic<int32_t> nextId_{0};
    std::deque<std::function<void()>> queue_;
    // posted_ and done_ only grow, and done_ never passes posted_; the difference is the work
    // still queued or running.
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
    bool stop_ = false;
    std::thread thread_;
    // Value-initialised, so an entry the constructor does not set stays empty.
    vme_engine::VideoEngineFactory factory_{};
};

template <typename Interface>
int32_t FakeInterface<Interface>::Release()
{
    // The answer is thrown away: scripting a Release can record a last error but does not change
    // what the caller gets back.
    core_.Answer(std::string(name_) + "::Release", {}, 0);
    // Gives the count that remains, so one acquire and one release answer 0. It is not held at
    // zero, so an extra release answers -1 and shows the imbalance.
    return --refs_;
}

template <typename Interface>
Interface *FakeVideoEngine::Acquire(FakeInterface<Interface> &interface, const char *op)
{
    // A scripted failure returns before the count is raised, so the caller owes no release for a
    // null interface.
    if (core_.Answer(op, {}, 0) != 0) {
        return nullptr;
    }
    interface.AddRef();
    return &interface;
}

inline FakeVideoEngine::~FakeVideoEngine()
{
    // Logged before EngineGone so that the log shows the deletion by the time the alive count
    // drops.
    core_.Answer("VideoEngine::Delete", {}, 0);
    core_.EngineGone();
}

inline int32_t FakeVideoEngine::InterfaceRefCount(vme_engine::ViEInterfaceKind kind) const
{
    switch (kind) {
        case vme_engine::kViEInterfaceBase: return base.Refs();
        case vme_engine::kViEInterfaceCapture: return capture.Refs();
        case vme_engine::kViEInterfaceCodec: return codec.Refs();
        case vme_engine::kViEInterfaceEncryption: return encryption.Refs();
        case vme_engine::kViEInterfaceImageProcess: return imageProcess.Refs();
        case vme_engine::kViEInterfaceNetwork: return network.Refs();
        case vme_engine::kViEInterfaceRender: return render.Refs();
        case vme_engine::kViEInterfaceRtpRtcp: return rtpRtcp.Refs();
        case vme_engine::kViEInterfaceFile: return file.Refs();
        // Kinds outside the list answer 0, just like an interface that nobody holds.
        default: return 0;
    }
}

inline int32_t FakeBase::Init()
{
    return core_.Answer("ViEBase::Init", {}, 0);
}

inline uint32_t FakeBase::LastError()
{
    // The scripted answer is ignored, but a script with a non-zero result and error would record
    // that error here, and the next line would then return it.
    core_.Answer("ViEBase::LastError", {}, 0);
    return core_.TakeLastError();
}

inline int32_t FakeBase::CreateChannel(int32_t &channel, int32_t dataType)
{
    const int32_t result = core_.Answer("ViEBase::CreateChannel", {dataType}, 0);
    // A failed create uses up no id. After one success (0), one failure (-1) and another success,
    // the last channel is 1.
    channel = result == 0 ? core_.NextId() : -1;
    return result;
}

inline int32_t FakeBase::CreateDecChannel(void *decoderRecord, int32_t dataType)
{
    const int32_t result = core_.Answer("ViEBase::CreateDecChannel", FakeArgs(decoderRecord, dataType), 0);
    const int32_t channel = result == 0 ? core_.NextId() : -1;
    // The channel id goes into the first four bytes of the record, so decoderRecord must be
    // non-null and at least that large. memcpy needs no knowledge of the record's type or
    // alignment. A failure writes -1 there.
    memcpy(decoderRecord, &channel, sizeof(channel));
    return result;
}

inline int32_t FakeBase::CreateConnection(uint32_t *connectionId, int32_t type)
{
    const int32_t result = core_.Answer("ViEBase::CreateConnection", FakeArgs(connectionId, type), 0);
    // A scripted failure leaves the caller's value as it was, unlike CreateChannel, which writes
    // -1.
    if (result == 0 && connectionId != nullptr) {
        *connectionId = static_cast<uint32_t>(core_.NextId());
    }
    // A null output pointer answers -1 even without a script. The call is still logged, and no id
    // is used up.
    return connectionId == nullptr ? -1 : result;
}

inline int32_t FakeAnswer(FakeVideoCore &core, const char *op, std::vector<int64_t> args, int32_t fallback)
{
    return core.Answer(op, std::move(args), fallback);
}

inline void FakeSetLastError(FakeVideoCore &core, uint32_t error)
{
    core.SetLastError(error);
}

inline void *FakeHandle(FakeVideoCore &core)
{
    // The offset keeps the first handle from being null, as the counter starts at 0: it gives
    // 0x10000, then 0x10001. The value is only an identity and points to no object, so it must not
    // be dereferenced.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(0x10000 + core.NextId()));
}

inline int32_t FakeBase::RegisterBWEChangedCallback(vme_engine::BWEChangedCallback *callback)
{
    FakeVideoEngine *engine = core_.Engine();
    if (engine != nullptr) {
        // Stored before the scripted answer is known, so the callback is kept even when the
        // registration is made to fail.
        engine->bweCallback = callback;
    }
    return core_.Answer("ViEBase::RegisterBWEChangedCallback",
                        {static_cast<int64_t>(reinterpret_cast<intptr_t>(callback))}, 0);
}

// The codec database entries the engine enumerates.
struct FakeCodecEntry {
    uint8_t listId;
    vme_engine::VideoCodecType type;
    const char *name;
    uint16_t maxWidth;
    uint16_t maxHeight;
    int32_t instances;
    int32_t layers;
};

inline const std::vector<FakeCodecEntry> &FakeCodecDatabase()
{
    // Built on first use and shared afterwards. List ids have gaps and are looked up by value, not
    // by position, and the same name can stand under several ids with different types.
    static const std::vector<FakeCodecEntry> entries = {
        {0, vme_engine::kVideoCodecH264, "H264", 1920, 1088, 4, 3},
        {5, vme_engine::kVideoCodecSvc, "H264", 1920, 1088, 1, 0},
        {8, vme_engine::kVideoCodecH264Dec, "H264", 1920, 1088, 1, 0},
        {13, vme_engine::kVideoCodecSvcDec, "H264", 1920, 1088, 1, 0},
        {23, vme_engine::kVideoCodecH265Scc, "H265", 4096, 2176, 1, 0},
        {24, vme_engine::kVideoCodecH265Dec, "H265", 4096, 2176, 1, 0},
        {27, vme_engine::kVideoCodecH264Hard, "H264_INTEL", 1920, 1088, 1, 0},
        {28, vme_engine::kVideoCodecH264HardDec, "H264_INTEL", 1920, 1088, 1, 0},
        {29, vme_engine::kVideoCodecH265Hard, "H265", 4096, 2176, 1, 3},
    };
    return entries;
}

inline int32_t FakeCodec::GetCodec(uint8_t listNumber, vme_engine::VideoCodec &codec)
{
    const int32_t scripted = core_.Answer("ViECodec::GetCodec", {listNumber}, 0);
    // A scripted failure returns before anything is written, so the caller's codec stays
    // unchanged.
    if (scripted != 0) {
        return scripted;
    }
    for (const FakeCodecEntry &entry : FakeCodecDatabase()) {
        if (entry.listId != listNumber) {
            continue;
        }
        // Cleared first so that fields not set below read as zero and the name copied next always
        // ends in a zero byte.
        memset(&codec, 0, sizeof(codec));
        codec.codecType = entry.type;
        // Copies at most one byte less than the field, leaving the last cleared byte as
        // terminator.
        strncpy(codec.plName, entry.name, sizeof(codec.plName) - 1);
        codec.maxFramerate = 30;
        // Compares the whole name, so "H264_INTEL" falls into the H264 branch. Id 27 therefore
        // gets 352x288 with an H264 maximum of 1920x1088.
        const bool h265 = strcmp(entry.name, "H265") == 0;
        // Only id 29 starts at 1920x1080, with a maximum of 4096x2176 and three layers. The other
        // H265 entries, 23 and 24, start at 352x288 with that same maximum.
        codec.width = listNumber == 29 ? 1920 : 352;
        codec.height = listNumber == 29 ? 1080 : 288;
        if (h265) {
            codec.codecSpecific.H265.usMaxWidth = entry.maxWidth;
            codec.codecSpecific.H265.usMaxHeight = entry.maxHeight;
        } else {
            codec.codecSpecific.H264.usMaxWidth = entry.maxWidth;
            codec.codecSpecific.H264.usMaxHeight = entry.maxHeight;
        }
        codec.extSetting4 = entry.instances;
        codec.layerNum = entry.layers;
        return 0;
    }
    // Reached for an id that is not in the table, such as 1: the caller gets -1 and LastError
    // explains it. A scripted failure does not come this way and brings its own error.
    core_.SetLastError(vme_engine::kViECodecInvalidListId);
    return -1;
}

inline int32_t FakeCodec::IsSupportHardCodec(int32_t codec)
{
    // The probe's answer is the fallback, so a script for this op overrides SetHardCodec.
    // HardCodec has released the mutex before Answer takes it.
    return core_.Answer("ViECodec::IsSupportHardCodec", {codec}, core_.HardCodec(codec));
}

inline int32_t FakeBase::GetNetATESendParam(int32_t channel, vme_engine::NetATESendParam &param)
{
    const int32_t result = core_.Answer("ViEBase::GetNetATESendParam", {channel}, 0);
    // On failure param keeps what the caller put in it; the stored record is copied out only on
    // success.
    if (result == 0) {
        param = core_.NetParam(channel);
    }
    return result;
}

inline int32_t FakeBase::GetNetATERecvParam(int32_t channel, vme_engine::NetATERecvParam &param)
{
    const int32_t result = core_.Answer("ViEBase::GetNetATERecvParam", {channel}, 0);
    if (result == 0) {
        param = core_.RecvNetParam(channel);
    }
    return result;
}

inline int32_t FakeBase::SetNetATERecvParam(int32_t channel, const vme_engine::NetATERecvParam &param)
{
    const int32_t result = core_.Answer("ViEBase::SetNetATERecvParam", {channel}, 0);
    // A refused write leaves the stored record alone, so the next read still gives the last
    // accepted one.
    if (result == 0) {
        core_.StoreRecvNetParam(channel, param);
    }
    return result;
}

inline int32_t FakeBase::SetNetATESendParam(int32_t channel, const vme_engine::NetATESendParam &param)
{
    const int32_t result = core_.Answer("ViEBase::SetNetATESendParam", {channel}, 0);
    if (result == 0) {
        core_.StoreNetParam(channel, param);
    }
    return result;
}

inline int32_t FakeNetwork::ReceivedRTPPacket(int32_t channel, const void *data, int32_t length)
{
    // Stored before the answer, so the packet is kept even when the op is scripted to fail.
    // ReceivedCount can therefore include refused packets.
    core_.StoreReceived(channel, 0, data, length);
    return core_.Answer("ViENetwork::ReceivedRTPPacket", FakeArgs(channel, data, length), 0);
}

inline int32_t FakeNetwork::ReceivedRTCPPacket(int32_t channel, const void *data, int32_t length)
{
    core_.StoreReceived(channel, 1, data, length);
    return core_.Answer("ViENetwork::ReceivedRTCPPacket", FakeArgs(channel, data, length), 0);
}

inline int32_t FakeCodec::SetReceiveCodec(int32_t channel, const vme_engine::VideoCodec &codec)
{
    // The codec is logged as an address; its contents are available through ReceiveCodecs, and
    // only if the call was accepted.
    const int32_t result = core_.Answer("ViECodec::SetReceiveCodec", FakeArgs(channel, codec), 0);
    if (result == 0) {
        core_.StoreReceiveCodec(channel, codec);
    }
    return result;
}

inline int32_t FakeCodec::SetSendCodec(int32_t channel, const vme_engine::VideoCodec &codec, int32_t dataChannel,
                                       int32_t reserved)
{
    // The codec is left out of the logged arguments, so read it with SendCodec. Here args[1] is
    // dataChannel.
    const int32_t result = core_.Answer("ViECodec::SetSendCodec", {channel, dataChannel, reserved}, 0);
    if (result == 0) {
        core_.StoreSendCodec(channel, codec);
    }
    return result;
}

inline int32_t FakeNetwork::RegisterSendTransport(int32_t channel, vme_engine::Transport &transport)
{
    const int32_t result = core_.Answer("ViENetwork::RegisterSendTransport", FakeArgs(channel, &transport), 0);
    if (result == 0) {
        // Replaces an earlier transport for the same channel. A refused registration keeps the
        // earlier one.
        core_.StoreSendTransport(channel, &transport);
    }
    return result;
}

inline int32_t FakeNetwork::DeregisterSendTransport(int32_t channel)
{
    const int32_t result = core_.Answer("ViENetwork::DeregisterSendTransport", {channel}, 0);
    // When removal is scripted to fail, the transport stays registered and SendTransport still
    // returns it.
    if (result == 0) {
        core_.StoreSendTransport(channel, nullptr);
    }
    return result;
}

inline int32_t FakeNetwork::SetSendDestination(int32_t channel, const char *destination, const char *local,
                                               uint16_t rtpPort, uint16_t rtcpPort, uint16_t localRtpPort,
                                               uint16_t localRtcpPort)
{
    // Addresses are text and the log holds only numbers, so they go to the text store. One key
    // serves all channels: the latest call wins, even if it is then scripted to fail.
    core_.StoreText("ViENetwork::SetSendDestination.destination", destination);
    core_.StoreText("ViENetwork::SetSendDestination.local", local);
    return core_.Answer("ViENetwork::SetSendDestination",
                        FakeArgs(channel, rtpPort, rtcpPort, localRtpPort, localRtcpPort), 0);
}

inline int32_t FakeCodec::GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height,
                                        uint32_t &frameRate, uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft,
                                        uint32_t &contentMode)
{
    // contentMode is logged before it is overwritten, so the caller has to set it before the call.
    // The other outputs are not logged.
    const int32_t result = core_.Answer("ViECodec::GetCurEncInfo", {channel, stream, contentMode}, 0);
    if (result == 0) {
        // Reads one copy, so all seven values come from the same SetEncInfo even if another thread
        // changes it meanwhile.
        const FakeEncInfo info = core_.EncInfo();
        width = info.width;
        height = info.height;
        frameRate = info.frameRate;
        bitrate = info.bitrate;
        window = info.window;
        bytesLeft = info.bytesLeft;
        contentMode = info.contentMode;
    }
    return result;
}

inline int32_t FakeRTPRTCP::GetSendNetStatus(int32_t channel, int32_t stream, void *record)
{
    const int32_t result = core_.Answer("ViERTP_RTCP::GetSendNetStatus", {channel, stream}, 0);
    const std::function<void(void *)> fill = core_.SendNetStatusFill();
    // Runs whatever the result is, so a test can check that callers ignore the record of a failed
    // query. The record is passed on unchecked.
    if (fill) {
        fill(record);
    }
    return result;
}

inline int32_t FakeRTPRTCP::SetRTCPCName(int32_t channel, const char *cname)
{
    // One text for all channels, stored even when the call is scripted to fail; the channel itself
    // is only in the log.
    core_.StoreText("ViERTP_RTCP::SetRTCPCName", cname);
    return core_.Answer("ViERTP_RTCP::SetRTCPCName", {channel}, 0);
}

// Records a query and runs its filler over the out record.
inline int32_t FakeFilled(FakeVideoCore &core, const std::string &op, std::vector<int64_t> args, void *record)
{
    const int32_t result = core.Answer(op, std::move(args), 0);
    // Fetched as a copy after the call is logged, then run without the lock, so a filler may read
    // the log or script the next answer.
    const std::function<void(void *)> fill = core.Fill(op);
    if (fill) {
        fill(record);
    }
    return result;
}

// Bundles two outputs, because a filler gets a single pointer. A test's filler casts that pointer
// to this type and sets, for example, 640 and 360.
struct FakeDecodedSize {
    uint32_t width;
    uint32_t height;
};

// The filler's view of the eight outputs of GetSentRTCPStatistics. The fields are copied out one
// by one, so its layout need not match any engine record.
struct FakeSentRtcp {
    uint16_t fractionLost;
    uint32_t cumulativeLost;
    uint32_t extendedMax;
    uint32_t jitter;
    int32_t rtt;
    uint16_t extra16;
    uint8_t extra8a;
    uint8_t extra8b;
};

inline int32_t FakeCodec::GetChrEncoderStatistics(int32_t channel, vme_engine::ChrEncoderStatistics &statistics)
{
    return FakeFilled(core_, "ViECodec::GetChrEncoderStatistics", {channel}, &statistics);
}

inline int32_t FakeCodec::GetChrDecoderStatistics(int32_t channel, vme_engine::ChrDecoderStatistics &statistics)
{
    return FakeFilled(core_, "ViECodec::GetChrDecoderStatistics", {channel}, &statistics);
}

inline int32_t FakeCodec::GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height)
{
    // Starts from the caller's values, so without a filler both come back unchanged, and a filler
    // that sets only the width leaves the height alone.
    FakeDecodedSize size{width, height};
    const int32_t result = FakeFilled(core_, "ViECodec::GetDecodedSize", {channel, type}, &size);
    width = size.width;
    height = size.height;
    return result;
}

inline int32_t FakeCodec::GetDecFrameRate(int32_t channel, int32_t type, float &frameRate)
{
    // The filler gets a pointer to the float itself, not to a wrapping record.
    return FakeFilled(core_, "ViECodec::GetDecFrameRate", {channel, type}, &frameRate);
}

inline int32_t FakeRTPRTCP::GetRecvNetStatus(int32_t channel, int32_t type, void *record)
{
    return FakeFilled(core_, "ViERTP_RTCP::GetRecvNetStatus", {channel, type}, record);
}

inline int32_t FakeRTPRTCP::GetChrRcvRtpRtcpStatistics(int32_t channel,
                                                       vme_engine::ChrRcvRtpRtcpStatistics *statistics)
{
    // A null record is refused before anything is logged, so Count does not see this call and no
    // filler runs.
    if (statistics == nullptr) {
        return -1;
    }
    return FakeFilled(core_, "ViERTP_RTCP::GetChrRcvRtpRtcpStatistics", {channel}, statistics);
}

inline int32_t FakeRTPRTCP::GetChrSndRTPRTCPStatistics(int32_t channel,
                                                       vme_engine::ChrSndRtpRtcpStatistics &statistics)
{
    return FakeFilled(core_, "ViERTP_RTCP::GetChrSndRTPRTCPStatistics", {channel}, &statistics);
}

inline int32_t FakeRTPRTCP::GetSentRTCPStatistics(int32_t channel, uint16_t &fractionLost, uint32_t &cumulativeLost,
                                                  uint32_t &extendedMax, uint32_t &jitter, int32_t &rtt,
                                                  uint16_t &extra16, uint8_t &extra8a, uint8_t &extra8b)
{
    // Starts at zero, not from the caller's values as GetDecodedSize does. Without a filler all
    // eight outputs become 0, whatever they held before.
    FakeSentRtcp report{};
    const int32_t result = FakeFilled(core_, "ViERTP_RTCP::GetSentRTCPStatistics", {channel}, &report);
    fractionLost = report.fractionLost;
    cumulativeLost = report.cumulativeLost;
    extendedMax = report.extendedMax;
    jitter = report.jitter;
    rtt = report.rtt;
    extra16 = report.extra16;
    extra8a = report.extra8a;
    extra8b = report.extra8b;
    return result;
}

inline int32_t FakeBase::SetBWEParams(const void *params, uint32_t size)
{
    // Here the filler is meant to read the record, for example to copy it for later checks. The
    // cast only fits the filler's signature: writing through it is undefined if the caller's
    // object is const. Only size is logged, and the filler does not receive it.
    return FakeFilled(core_, "ViEBase::SetBWEParams", {size}, const_cast<void *>(params));
}

inline int32_t FakeBase::GetNetInfoStatistics(uint8_t *buffer)
{
    // Without a filler the buffer keeps the caller's bytes. The filler gets no length, so it has
    // to stay within the buffer's fixed size by itself.
    return FakeFilled(core_, "ViEBase::GetNetInfoStatistics", {}, buffer);
}

inline int32_t FakeBase::GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer)
{
    // The filler is chosen by op name alone, so all connections get the same bytes; the log shows
    // which connectionId was asked for.
    return FakeFilled(core_, "ViEBase::GetSendNetInfoStatistics", {connectionId}, buffer);
}

inline int32_t FakeBase::GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer)
{
    // Has its own op name, so the send and receive statistics can be filled and scripted
    // separately.
    return FakeFilled(core_, "ViEBase::GetRecvNetInfoStatistics", {connectionId}, buffer);
}

}  // namespace vme_test

#endif
