// One video channel of the engine.
#include "video_engine/channel/vie_channel.h"

#include <libyuv/convert_argb.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/channel_thread.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_times.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

// Runs a decoder channel's picture path between the coding module, the application's hooks and the
// renderers. The decoding thread drives the coding module, which calls back into FrameToRender
// with each picture; that runs the decoded-data hooks and, unless the RGB or YUY2 hook takes the
// picture, parks it in a one-place pending slot and signals an event. The delivery thread wakes on
// the event, exchanges the slot with its own frame and calls the sinks with no lock of this
// channel held. callbackCrit_ covers the hooks and picture statistics, deliverCrit_ the pending
// slot, decodeCrit_ starting and stopping the decoder, streamCrit_ the size and stream reports.
// Init must follow construction, and teardown ends both threads before anything they use is
// released.
constexpr uint32_t kDecodeWaitMs = 50;
constexpr uint32_t kDeliverWaitMs = 1000;
constexpr uint32_t kRenderDelayMs = 10;
// Polls of 1 ms each, so a stop waits about 31 ms for a running decode before it goes on to end
// the thread.
constexpr int kDecoderStopPolls = 31;
// Keeps a converted size within a positive int32_t: the converter returns its byte count as one,
// with negative values meaning failure.
constexpr uint32_t kMaxConvertedSize = 0x7FFFFFFFu - 16;

// Exchanges the buffers and the picture fields of two frames.
void ExchangeFrames(VideoFrame &a, VideoFrame &b)
{
    uint8_t *buffer = b.Buffer();
    uint32_t length = b.Length();
    uint32_t size = b.Size();
    // Swap takes its arguments by reference and leaves the frame's former buffer, length and size
    // in them, which is why the same three variables can feed the second call. No picture data is
    // copied.
    a.Swap(buffer, length, size);  // a holds b's buffer; buffer is a's old one
    b.Swap(buffer, length, size);  // b holds a's old buffer
    // Swap is given only the buffer, so the picture fields are exchanged by hand; a's values are
    // saved before b's overwrite them.
    const uint32_t width = a.Width();
    const uint32_t height = a.Height();
    const uint32_t timeStamp = a.TimeStamp();
    const int64_t renderTime = a.RenderTimeMs();
    a.SetWidth(b.Width());
    a.SetHeight(b.Height());
    a.SetTimeStamp(b.TimeStamp());
    a.SetRenderTimeMs(b.RenderTimeMs());
    b.SetWidth(width);
    b.SetHeight(height);
    b.SetTimeStamp(timeStamp);
    b.SetRenderTimeMs(renderTime);
}

}  // namespace

// The adapter the coding module calls with each coded frame before it is
// decoded; it hands the frame to the application's decoding-data hook.
class ViEChannel::DecodingDataHookImpl : public ChannelDecodingHook {
public:
    // The lock is borrowed, not owned: it is the channel's callbackCrit_, the same one
    // FrameToRender holds.
    explicit DecodingDataHookImpl(CriticalSectionWrapper *lock) : lock_(lock) {}
    void SetHook(DataHook *hook)
    {
        // A hook in the middle of a frame holds this lock, so once SetHook returns the former hook
        // is no longer running and will not be called again.
        CriticalSectionScope scope(lock_);
        hook_ = hook;
    }
    void OnCodedFrame(ChannelCodedFrame &frame) override
    {
        CriticalSectionScope scope(lock_);
        if (hook_ == nullptr) {
            return;
        }
        // The hook works on the coded data in place and may rewrite the record; the codec type and
        // the length are the two fields read back below.
        DataHookFrame record = DataHookFrameOf(99, frame.firstField, 0, 0, frame.data, frame.size, frame.length);
        hook_->OutputHookData(record);
        frame.firstField = record.codecType;
        // The coded data stays within its buffer.
        if (record.length <= frame.size) {
            frame.length = record.length;
        }
    }

private:
    CriticalSectionWrapper *lock_;
    DataHook *hook_ = nullptr;
};

// Creates the objects but starts nothing: the delivery thread is only prepared here, and Init
// starts it. A coding module, transport or event that could not be created is detected in Init,
// since a constructor has no return value.
ViEChannel::ViEChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores,
                       ProcessThread &moduleProcessThread, int32_t channelType, int32_t dataType)
    : ViEFrameProviderBase(channelId, engineId),
      channelId_(channelId),
      engineId_(engineId),
      numberOfCores_(numberOfCores),
      traceId_(ViEId(engineId, channelId)),
      moduleProcessThread_(moduleProcessThread),
      channelType_(channelType),
      dataType_(dataType),
      callbackCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      decodeCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      deliverCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      encoderCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      streamCrit_(CriticalSectionWrapper::CreateCriticalSection())
{
    uint8_t socketThreads = 1;
    socketTransport_ = UdpTransport::Create(traceId_, socketThreads);
    decodingHook_ = std::make_unique<DecodingDataHookImpl>(callbackCrit_.get());
    deliverThread_ = ThreadWrapper::CreateThread(DeliverThreadRun, this, kNormalPriority, "DeliverToRender");
    deliverEvent_.reset(EventWrapper::Create());
    // Opens the first frame-rate window, so the first rate is not computed from time zero.
    rateWindowStartMs_ = ChannelNowMs();
    vcm_ = ChannelCodingModule::Create(traceId_, channelType_);
    curVieChannel_ = this;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "ViEChannel::ViEChannel(channelId: %d, engineId: %d) - Constructor",
              channelId_, engineId_);
}

// Wires the channel up and registers its modules. A failure returns -1 and leaves the earlier
// steps in place; the two registered flags tell the destructor which of them to undo. Contexts
// bound before this call are handed to the sender and receiver here.
int32_t ViEChannel::Init()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "Init");
    if ((channelType_ == 0 && sendNetATE_ == nullptr) || (channelType_ != 0 && recvNetATE_ == nullptr)) {
        // A channel made without NetATE (the RTP stack's connections carry
        // its packets) works without it.
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "Is not supported NetATE!");
    }
    if (vcm_ == nullptr || socketTransport_ == nullptr || deliverEvent_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "channel objects could not be created");
        return -1;
    }
    receiver_ = std::make_unique<ViEReceiver>(engineId_, channelId_, vcm_);
    sender_ = std::make_unique<ViESender>(engineId_, channelId_);
    if (sendNetATE_ != nullptr && sendNetATELock_ != nullptr) {
        sender_->SetSendNetATE(sendNetATE_, sendNetATELock_);
    }
    if (recvNetATE_ != nullptr && recvNetATELock_ != nullptr) {
        receiver_->SetNetATE(recvNetATE_, recvNetATELock_);
    }
    // A missing receive context or a refused registration is only traced; Init goes on in both
    // cases.
    if (recvNetATE_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, traceId_, "Call VME_V_NetATE_RecvStreamIdChangeCallback failed");
    } else if (NetATE().RecvStreamIdChangeCallback(recvNetATE_, curVieChannel_, StreamIdChangeCallback) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Call VME_V_NetATE_RecvStreamIdChangeCallback failed");
    }
    vcm_->InitializeReceiver();
    // The callbacks are set before the module is registered with the process thread, so the module
    // is fully connected by the time that thread can drive it.
    vcm_->RegisterReceiveCallback(this);
    vcm_->RegisterFrameTypeCallback(this);
    vcm_->SetRenderDelay(kRenderDelayMs);
    vcm_->RegisterDecodeFrameChangedCallback(this);
    if (moduleProcessThread_.RegisterModule(vcm_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "VCM::RegisterModule(vcm) failure");
        return -1;
    }
    vcmRegistered_ = true;
    if (moduleProcessThread_.RegisterModule(socketTransport_) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "VCM::RegisterModule(_socketTransport) failure");
        return -1;
    }
    transportRegistered_ = true;
    // Only a decoder channel that carries media needs the delivery thread. A start that fails is
    // traced and does not fail Init; the flag stays false, so StopDeliverThread then just deletes
    // the wrapper.
    if (channelType_ == 1 && dataType_ != 2 && deliverThread_ != nullptr) {
        unsigned int threadId = 0;
        if (deliverThread_->Start(threadId)) {
            deliverThreadStarted_ = true;
        } else {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "could not start _deliverFrameThread thread");
        }
    }
    return 0;
}

// Serves both threads. The wrapper must not be null, and the caller's pointer is null afterwards.
// Because the loop ends only when the thread has, neither thread may stop itself through it.
void ViEChannel::StopAndFreeThread(ThreadWrapper *&thread, const char *warning)
{
    // The thread runs code of this channel: nothing of it may go before the
    // thread ended, however many of the wrapper's waits that takes.
    for (;;) {
        thread->SetNotAlive();
        if (deliverEvent_ != nullptr) {
            // Cuts short the delivery thread's wait of up to a second. When the decoding thread is
            // being stopped the signal does no harm: a delivery pass with nothing pending just
            // returns.
            deliverEvent_->Set();
        }
        if (thread->Stop()) {
            break;
        }
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "%s", warning);
    }
    delete thread;
    thread = nullptr;
}

void ViEChannel::StopDeliverThread()
{
    if (deliverThread_ == nullptr) {
        return;
    }
    // Only a started thread has to be waited for; one that never ran is simply deleted. Both ways
    // leave the pointer null, which makes a repeated call return at the top.
    if (deliverThreadStarted_) {
        StopAndFreeThread(deliverThread_, "could not stop _deliverFrameThread thread");
        deliverThreadStarted_ = false;
    } else {
        delete deliverThread_;
        deliverThread_ = nullptr;
    }
}

// Tears down in dependency order: the threads that run this object's code, then callbacks and
// module registrations, then the sockets, then the sender and receiver, and last the module,
// transport and SRTP sessions these work with.
ViEChannel::~ViEChannel()
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "ViEChannel Destructor, channelId: %d, engineId: %d", channelId_,
              engineId_);
    StopDeliverThread();
    // Checked here because StopDecodeThread traces a warning when there is no thread to stop.
    if (decodeThread_ != nullptr) {
        StopDecodeThread();
    }
    if (vcm_ != nullptr) {
        vcm_->RegisterReceiveCallback(nullptr);
        vcm_->RegisterDecodeFrameChangedCallback(nullptr);
        vcm_->RegisterDecodingHook(nullptr);
        if (vcmRegistered_) {
            moduleProcessThread_.DeRegisterModule(vcm_);
        }
    }
    if (transportRegistered_) {
        moduleProcessThread_.DeRegisterModule(socketTransport_);
    }
    if (socketTransport_ != nullptr) {
        socketTransport_->StopReceiving();
        if (channelType_ == 1 && receiver_ != nullptr) {
            // Gives packets still being handled up to 10 polls of 10 ms, about 100 ms in all, to
            // finish before the sockets close. IsIdle answers 0 while the receiver is busy; after
            // the last poll the teardown goes on regardless.
            for (int poll = 0; poll < 10 && receiver_->IsIdle() == 0; ++poll) {
                SleepMS(10);
            }
        }
        socketTransport_->CloseReceiveSockets();
    }
    // The sender stops its thread before anything it sends through goes.
    sender_.reset();
    // The receiver was given the coding module's pointer in Init, so it goes before the module is
    // destroyed.
    receiver_.reset();
    if (vcm_ != nullptr) {
        ChannelCodingModule::Destroy(vcm_);
        vcm_ = nullptr;
    }
    if (socketTransport_ != nullptr) {
        UdpTransport::Destroy(socketTransport_);
        socketTransport_ = nullptr;
    }
    // Sessions are freed last, when neither the sender nor the receiver exists to use them.
    for (int slot = 0; slot < 4; ++slot) {
        if (sessions_[slot] != nullptr) {
            (void)srtp_dealloc(sessions_[slot]);
            sessions_[slot] = nullptr;
        }
    }
}

// The call is virtual, so a derived channel can supply its own decoding pass; such a channel has
// to end the thread before its own part is destroyed.
bool ViEChannel::DecodeThreadRun(void *object)
{
    return static_cast<ViEChannel *>(object)->ChannelDecodeProcess();
}

bool ViEChannel::DeliverThreadRun(void *object)
{
    return static_cast<ViEChannel *>(object)->DeliverFrameProcess();
}

// Answers 0 without starting anything when a thread already exists or the channel carries only
// RTCP. It takes no lock itself; StartDecode calls it under decodeCrit_.
int32_t ViEChannel::StartDecodeThread()
{
    if (decodeThread_ != nullptr || dataType_ == 2) {
        return 0;
    }
    ThreadWrapper *thread = StartChannelThread(DecodeThreadRun, this, kHighestPriority, "DecodingThread", traceId_,
                                               " could not create decode thread", " could not start decode thread");
    if (thread == nullptr) {
        return -1;
    }
    // Stored only after a successful start, so a non-null decodeThread_ means a thread that has to
    // be stopped.
    decodeThread_ = thread;
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, " decode thread with id started");
    return 0;
}

// One pass of the decoding thread. The wait is bounded, so the thread regularly gets back to its
// wrapper; the result is dropped, and a failed decode just leads to the next pass.
bool ViEChannel::ChannelDecodeProcess()
{
    (void)vcm_->Decode(kDecodeWaitMs);
    return true;
}

// Works in two stages: a bounded wait for the decode in progress, then an unbounded wait for the
// thread itself. Giving up on the first only moves the remaining waiting to StopAndFreeThread.
int32_t ViEChannel::StopDecodeThread()
{
    if (decodeThread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "decode thread not running");
        return 0;
    }
    for (int pass = 0; vcm_->DecodeInProgress(); ++pass) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_, "wait stop decoder !");
        // The stop flag is raised once, and only if a decode is actually running; with an idle
        // decoder the loop body never runs.
        if (pass == 0) {
            vcm_->SetThreadStopFlag(true);
        }
        SleepMS(1);
        if (pass + 1 >= kDecoderStopPolls) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "wait stop decoder too long! break");
            break;
        }
    }
    // Woken out of its wait for a frame, the thread sees at once that it is
    // to end.
    decodeThread_->SetNotAlive();
    // Must come after SetNotAlive: a thread woken while still marked alive could go straight into
    // another wait.
    vcm_->WakeDecoder();
    StopAndFreeThread(decodeThread_, "stop the decode thread failed!");
    // Lowered only after the thread has ended, so that a later StartDecode does not begin with the
    // stop flag still raised.
    vcm_->SetThreadStopFlag(false);
    return 0;
}

// Tells whether a thread wrapper exists, not whether the thread is making progress. It takes
// decodeCrit_, so it waits while StartDecode or StopDecode is at work.
int32_t ViEChannel::IsDecodeThreadAlive()
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "IsDecodeThreadAlive");
    CriticalSectionScope scope(decodeCrit_.get());
    return decodeThread_ != nullptr ? 1 : 0;
}

bool ViEChannel::DeliverFrameProcess()
{
    // A timeout is a normal empty pass that lets the thread wrapper regain control. One signal may
    // stand for several pictures, so the pending slots, not the event, decide what is delivered.
    if (deliverEvent_->Wait(kDeliverWaitMs) != kEventSignaled) {
        return true;
    }
    bool deliver = false;
    bool deliverTexture = false;
    ViETextureFrame texture{};
    {
        CriticalSectionScope scope(deliverCrit_.get());
        if (texturePending_) {
            texture = pendingTexture_;
            pendingTexture_ = ViETextureFrame{};
            texturePending_ = false;
            deliverTexture = true;
        }
        // A length of zero marks the slot as empty. The exchange hands the thread's previous
        // buffer back to the slot, so buffers circulate between the threads without copying.
        if (pendingFrame_.Length() != 0) {
            ExchangeFrames(pendingFrame_, deliveryFrame_);
            if (deliveryFrame_.RenderTimeMs() != 0) {
                // FrameToRender stamped the picture when it arrived, so this covers its hooks plus
                // the wait in the slot: stamped at 5000 and picked up at 5012 gives 12 ms.
                deliveryDelayMs_ = ChannelNowMs() - deliveryFrame_.RenderTimeMs();
            }
            (void)pendingFrame_.SetLength(0);
            deliver = true;
        }
    }
    // The delivery frame belongs to this thread alone: the sinks run outside
    // the pending-frame lock, so the decoding thread never waits for them
    // (it replaces a frame still pending instead).
    if (deliverTexture) {
        DeliverTextureFrame(&texture);
    }
    if (deliver) {
        DeliverFrame(deliveryFrame_);
    }
    return true;
}

int32_t ViEChannel::StartDecode()
{
    CriticalSectionScope scope(decodeCrit_.get());
    // Forgets the reported size, so the first size after a restart counts as a change: 1280x720
    // before and after the restart is still reported, because it is compared with 0x0.
    reportedWidth_ = 0;
    reportedHeight_ = 0;
    if (StartDecodeThread() != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "could not start decoder thread");
        return -1;
    }
    return 0;
}

int32_t ViEChannel::StopDecode()
{
    // Held until the thread has ended. Code running on the decoding thread must therefore not call
    // StartDecode, StopDecode or IsDecodeThreadAlive, or each side could wait for the other.
    CriticalSectionScope scope(decodeCrit_.get());
    StopDecodeThread();
    // The decoder is reset only once the thread is gone, so no decode pass of that thread overlaps
    // the reset.
    vcm_->ResetDecoder();
    reportedWidth_ = 0;
    reportedHeight_ = 0;
    return 0;
}

// Runs the hook in one of two ways, under FrameToRender's callback lock. With a buffer callback
// registered, the hook gets a copy in the application's buffer and its changes do not reach the
// frame; without one, it edits the frame in place and may change its length and size. -1 means no
// buffer was supplied, and the caller then drops the picture.
int32_t ViEChannel::DecodedDataHookStep(VideoFrame &frame)
{
    const uint32_t width = frame.Width();
    const uint32_t height = frame.Height();
    uint8_t *data = frame.Buffer();
    uint32_t capacity = frame.Size();
    uint32_t length = frame.Length();
    if (getBufPtr_ != nullptr) {
        // Bytes of an I420 picture, 460800 for 640x480. The callback receives the number by
        // pointer and may change it; the value it leaves is used as the buffer's capacity.
        uint32_t request = width * height * 3 / 2;
        void *buffer = getBufPtr_->GetBufPtr(&request);
        if (buffer == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "_pDecYUVBuf is NULL");
            return -1;
        }
        // The smaller of the two bounds the copy, so it neither reads past the picture nor writes
        // past the stated capacity.
        const uint32_t copied = length < request ? length : request;
        memcpy(buffer, frame.Buffer(), copied);
        data = static_cast<uint8_t *>(buffer);
        capacity = request;
        length = copied;
    }
    DataHookFrame record = DataHookFrameOf(99, 23, width, height, data, capacity, length);
    decodedDataHook_->OutputHookData(record);
    // The hook saw the application's copy, so there is nothing to take back into the frame.
    if (data != frame.Buffer()) {
        return 0;
    }
    if (record.length <= frame.Size()) {
        (void)frame.SetLength(record.length);
    }
    // A size the hook hands back is taken only when the picture it names
    // fits the bytes the frame holds.
    const uint64_t needed = static_cast<uint64_t>(record.width) * record.height * 3 / 2;
    // Checked against the length the hook may just have changed. With 1382400 bytes (1280x720), a
    // returned 640x360 needs 345600 and is taken, while 1920x1080 needs 3110400 and is refused,
    // leaving the old size.
    if (record.width != 0 && record.height != 0 && needed <= frame.Length()) {
        frame.SetWidth(record.width);
        frame.SetHeight(record.height);
    } else if (record.width != width || record.height != height) {
        VME_TRACE(kTraceModule, kTraceWarning, traceId_,
                  "decoded-data hook size %ux%u does not fit %u bytes, kept %ux%u", record.width, record.height,
                  frame.Length(), width, height);
    }
    return 0;
}

// Converts into a temporary buffer that is freed as soon as the hook returns, so the hook must
// copy what it wants to keep. The frame itself is not changed. On -1 the hook was not called.
int32_t ViEChannel::DeliverConvertedFrame(DataHook *hook, VideoType type, uint32_t format, const VideoFrame &frame)
{
    const uint32_t size = CalcBufferSize(type, frame.Width(), frame.Height());
    if (size == 0 || size > kMaxConvertedSize) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "VerifyAndAllocate fail");
        return -1;
    }
    uint8_t *buffer = static_cast<uint8_t *>(AlignedMalloc(size));
    if (buffer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "VerifyAndAllocate fail");
        return -1;
    }
    memset(buffer, 0, size);
    const int32_t converted = ConvertFromI420(type, frame.Buffer(), frame.Width(), frame.Height(), buffer, 0, 0);
    if (converted < 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "ConvertFromI420(%d, %d, %d, %p) failed!",
                  static_cast<int>(type), static_cast<int>(frame.Width()), static_cast<int>(frame.Height()),
                  static_cast<void *>(buffer));
        AlignedFree(buffer);
        return -1;
    }
    // The record carries both figures: the allocated size as capacity and the converter's byte
    // count as length.
    DataHookFrame record =
        DataHookFrameOf(format, 23, frame.Width(), frame.Height(), buffer, size, static_cast<uint32_t>(converted));
    hook->OutputHookData(record);
    AlignedFree(buffer);
    return 0;
}

// Width and height are tracked separately, so the extremes need not belong to one picture: 640x480
// followed by 320x640 gives a minimum of 320x480 and a maximum of 640x640.
void ViEChannel::UpdateSizeStatistics(uint32_t width, uint32_t height)
{
    if (width != curWidth_ || height != curHeight_) {
        // Stays set until the YUY2 path of FrameToRender consumes it. The first picture sets it
        // too, as the size before it is 0x0.
        sizeChanged_ = true;
    }
    curWidth_ = width;
    curHeight_ = height;
    // A zero means no picture has been counted yet, and the first one then seeds both extremes;
    // otherwise the minimum would stay at zero.
    if (minWidth_ != 0 && minHeight_ != 0 && maxWidth_ != 0 && maxHeight_ != 0) {
        minWidth_ = width < minWidth_ ? width : minWidth_;
        minHeight_ = height < minHeight_ ? height : minHeight_;
        maxWidth_ = width > maxWidth_ ? width : maxWidth_;
        maxHeight_ = height > maxHeight_ ? height : maxHeight_;
    } else {
        minWidth_ = maxWidth_ = width;
        minHeight_ = maxHeight_ = height;
    }
}

// Takes a picture through the hooks in a fixed order, with callbackCrit_ held throughout, so a
// slow hook holds up decoding. It returns 0 even when the picture is dropped on the way, so the
// coding module does not see such a drop as a failure.
int32_t ViEChannel::FrameToRender(VideoFrame &frame)
{
    CriticalSectionScope scope(callbackCrit_.get());
    const int64_t now = ChannelNowMs();
    VideoTimesNote("decoded", frame.TimeStamp());
    // A render time of zero means none was set, and the delay is then left alone. Otherwise the
    // stamp is replaced with the current time, which is where the delivery delay starts.
    if (frame.RenderTimeMs() != 0) {
        decodeToRenderDelayMs_ = now - frame.RenderTimeMs();
        frame.SetRenderTimeMs(now);
    }
    UpdateSizeStatistics(frame.Width(), frame.Height());
    ++framesInWindow_;
    if (now - rateWindowStartMs_ >= 1000) {
        // Pictures times 1000 over the real window length: 31 in 1033 ms gives 30. A window closes
        // only when a picture arrives, so the last rate stands while none come, and a long gap
        // lowers the next one.
        decodedFrameRate_ = static_cast<uint32_t>(framesInWindow_ * 1000 / (now - rateWindowStartMs_));
        framesInWindow_ = 0;
        rateWindowStartMs_ = now;
    }
    if (decodedDataHook_ != nullptr && DecodedDataHookStep(frame) != 0) {
        return 0;
    }
    if (decodedI420Hook_ != nullptr) {
        DataHookFrame record =
            DataHookFrameOf(99, 23, frame.Width(), frame.Height(), frame.Buffer(), frame.Size(), frame.Length());
        decodedI420Hook_->OutputHookData(record);
    }
    // A failed conversion ends the picture's way here: neither the later hooks nor the renderers
    // get it.
    if (rgbaHook_ != nullptr && DeliverConvertedFrame(rgbaHook_, kRGBA, 15, frame) != 0) {
        return 0;
    }
    if (bgraHook_ != nullptr && DeliverConvertedFrame(bgraHook_, kBGRA, 19, frame) != 0) {
        return 0;
    }
    // Read only now because the decoded-data hook may have changed the frame's size.
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    // The RGB hook takes the picture for itself: every path in this block returns, so the YUY2
    // hook and the renderers get nothing while it is set.
    if (rgbHook_ != nullptr) {
        if (getBufPtr_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "_pGetBufPtrCallBack is NULL");
            return 0;
        }
        // Four bytes per pixel, 1228800 for 640x480. The callback may change the number, which is
        // passed on as the buffer's capacity.
        uint32_t request = w * h * 4;
        uint8_t *rgb = static_cast<uint8_t *>(getBufPtr_->GetBufPtr(&request));
        if (rgb == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, traceId_, "_pDecRGBBuf is NULL");
            return 0;
        }
        // The converter reads all three planes by width and height alone, so a frame holding fewer
        // bytes than they need is dropped first.
        if (static_cast<uint64_t>(w) * h * 3 / 2 > frame.Length()) {
            return 0;
        }
        const uint8_t *y = frame.Buffer();
        const uint8_t *u = y + I420UOffset(w, h);
        const uint8_t *v = y + I420VOffset(w, h);
        // In libyuv, ARGB names a little-endian word, so the bytes lie in memory as B, G, R, A.
        libyuv::I420ToARGB(y, static_cast<int>(w), u, static_cast<int>(w / 2), v, static_cast<int>(w / 2), rgb,
                           static_cast<int>(w * 4), static_cast<int>(w), static_cast<int>(h));
        DataHookFrame record = DataHookFrameOf(5, 23, w, h, rgb, request, w * h * 4);
        rgbHook_->OutputHookData(record);
        return 0;
    }
    if (yuy2Hook_ != nullptr) {
        // Shrinking a vector keeps its allocation, so the memory is released explicitly when the
        // size changes; at a steady size the buffer is reused from picture to picture.
        if (sizeChanged_) {
            yuy2Buffer_.clear();
            yuy2Buffer_.shrink_to_fit();
            sizeChanged_ = false;
        }
        // YUY2 takes two bytes per pixel, 614400 for 640x480.
        const size_t needed = static_cast<size_t>(w) * h * 2;
        if (yuy2Buffer_.size() != needed) {
            yuy2Buffer_.resize(needed);
        }
        if (static_cast<uint64_t>(w) * h * 3 / 2 > frame.Length()) {
            return 0;
        }
        const int32_t converted = ConvertFromI420(kYUY2, frame.Buffer(), w, h, yuy2Buffer_.data(), 0, 0);
        if (converted < 0) {
            return 0;
        }
        DataHookFrame record = DataHookFrameOf(2, 23, w, h, yuy2Buffer_.data(), static_cast<uint32_t>(needed),
                                          static_cast<uint32_t>(converted));
        yuy2Hook_->OutputHookData(record);
        return 0;
    }
    {
        // Taken inside callbackCrit_, so code holding deliverCrit_ must not go on to take
        // callbackCrit_. The lock covers just the exchange.
        CriticalSectionScope deliver(deliverCrit_.get());
        // The newest picture wins: one still pending comes back in frame and is discarded when its
        // length is cleared, while its buffer returns to the caller for reuse.
        ExchangeFrames(pendingFrame_, frame);
        (void)frame.SetLength(0);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it.
    deliverEvent_->Set();
    return 0;
}

// Reports a new size first and a new stream second, with streamCrit_ held during both callbacks.
// The records live on the stack, so a callback must copy what it keeps.
void ViEChannel::DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height)
{
    (void)channel;
    CriticalSectionScope scope(streamCrit_.get());
    if (frameChangeCallback_ != nullptr && (width != reportedWidth_ || height != reportedHeight_)) {
        ChannelStreamSizeRecord record{streamIdLastest_, width, height};
        frameChangeCallback_(frameChangeUser_, kMsgDecodeSizeChanged, &record);
        VME_TRACE(kTraceModule, kTraceWarning, traceId_,
                  "[NETATE]CallbackDecodeSizeChange, channel(%d) before (%d*%d) now (%d*%d) streamId: %lld", channelId_,
                  static_cast<int>(reportedWidth_), static_cast<int>(reportedHeight_), static_cast<int>(width),
                  static_cast<int>(height), static_cast<long long>(streamIdLastest_));
    }
    // Recorded even without a callback, so a callback registered later hears only of the next
    // change.
    reportedWidth_ = width;
    reportedHeight_ = height;
    // Checked only when the decoder announces its size, so the message carries the size just
    // decoded for that stream. Unlike the size, the id is marked as reported only once a callback
    // has received it, so a change waits for one to be registered.
    if (streamIdLastest_ != streamIdReported_ && streamChangeCallback_ != nullptr) {
        ChannelStreamSizeRecord record{streamIdLastest_, reportedWidth_, reportedHeight_};
        streamChangeCallback_(streamChangeUser_, kMsgRecvStreamChanged, &record);
        VME_TRACE(kTraceModule, kTraceWarning, traceId_,
                  "[NETATE]CallbackStreamChange, channel(%d) streamId1 :%lld streamId2 :%lld resolution (%d*%d)",
                  channelId_, static_cast<long long>(streamIdReported_), static_cast<long long>(streamIdLastest_),
                  static_cast<int>(reportedWidth_), static_cast<int>(reportedHeight_));
        streamIdReported_ = streamIdLastest_;
    }
}

// Asks the sending side for a key frame through the receive context. The frame type is only traced
// and does not alter the request; without a context the answer is -1.
int32_t ViEChannel::FrameTypeRequest(int32_t frameType)
{
    VME_TRACE(kTraceApi, kTraceInfo, traceId_, "(frameType: %d)", frameType);
    if (recvNetATE_ == nullptr) {
        return -1;
    }
    return NetATE().Recv_ForceFir(recvNetATE_, 1);
}

// Modes 0 and 1 give the current size, 2 the minimum and 3 the maximum. Any other mode leaves the
// outputs untouched and still returns 0. Before the first picture the mode is ignored.
int32_t ViEChannel::GetDecodedSize(int32_t mode, uint32_t &width, uint32_t &height)
{
    {
        CriticalSectionScope scope(callbackCrit_.get());
        if (curWidth_ != 0 && curHeight_ != 0) {
            if (mode == 2) {
                width = minWidth_;
                height = minHeight_;
            } else if (mode == 3) {
                width = maxWidth_;
                height = maxHeight_;
            } else if (mode == 0 || mode == 1) {
                width = curWidth_;
                height = curHeight_;
            }
            return 0;
        }
    }
    // No picture rendered yet: the coding module's last decoded size, asked
    // with the callback lock let go. The coding module takes its receive lock
    // for it, and its decoding thread holds its own callback lock while it
    // hands a picture to this channel, which takes the callback lock: holding
    // ours across the call would order the three locks in a cycle.
    return vcm_ != nullptr ? (vcm_->LastDecodedSize(width, height), 0) : 0;
}

int32_t ViEChannel::RegisterDecodingDataHook(DataHook *hook)
{
    if (decodingHook_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId_, "Register Decoding data hook failed!");
        return -1;
    }
    // The hook is in place before the adapter is registered, so the first coded frame already
    // reaches it. Deregistration goes the other way round.
    decodingHook_->SetHook(hook);
    return vcm_->RegisterDecodingHook(decodingHook_.get());
}

int32_t ViEChannel::DeregisterDecodingDataHook()
{
    (void)vcm_->RegisterDecodingHook(nullptr);
    // Clearing the hook takes the callback lock and so waits for a call in progress; after this
    // the application may release its hook.
    decodingHook_->SetHook(nullptr);
    return 0;
}

}  // namespace vme_engine
