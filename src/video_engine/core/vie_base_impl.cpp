// The engine's base interface.
#include "video_engine/core/vie_base_impl.h"

#include <string.h>

#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace vme_engine {

namespace {

// Turns calls on the base interface into work on the engine's channels, encoders and channel
// manager. Calls that act on one channel open a ViEChannelManagerReadScope, look the channel up by
// id and use the pointer while that scope lives; creation, deletion, connection and the network
// settings go to the manager itself. Init has to come before channels can be created, deleted or
// connected here. Failures return -1, and many of them also store a code for LastError. The
// connection and network calls in the second half largely hand their arguments on and return the
// manager's own result.
constexpr int kKey = kTraceKeyLogFlag;

}  // namespace

// The level argument may carry kKey OR'ed in, which marks the message for the key log as well. The
// id is either the instance id or a TraceId, with the channel folded in where one is known.
#define BASE_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

// sysInfo_ is built with the object, not in Init, and may be null; SetAppState and GetAppState
// test it before use.
ViEBaseImpl::ViEBaseImpl() : sysInfo_(SysInfoGetWrapper::Create())
{
    BASE_TRACE(kTraceInfo, InstanceId(), "ViEBaseImpl::ViEBaseImpl() Ctor");
}

ViEBaseImpl::~ViEBaseImpl()
{
    BASE_TRACE(kTraceInfo, InstanceId(), "ViEBaseImpl::~ViEBaseImpl() Dtor");
}

// Returns the references left after this call. A negative count means more releases than
// acquisitions and is turned into -1 with kViEErrorReleasedTooOften, so a caller can tell it from
// a valid 0, the last reference given back.
int32_t ViEBaseImpl::Release()
{
    BASE_TRACE(kTraceInfo, InstanceId(), "ViEBase::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        BASE_TRACE(kTraceWarning | kKey, InstanceId(), "ViEBase release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    BASE_TRACE(kTraceInfo, InstanceId(), "ViEBase reference count: %d", count);
    return count;
}

// Gate for the calls that need Init first: 0 to go on, or -1 with kViEErrorNotInitialized already
// stored, so callers just return -1. keyed decides whether the error also goes to the key log;
// GetChannelNum passes false to keep it out.
int32_t ViEBaseImpl::CheckInitialized(bool keyed)
{
    if (IsInitialized()) {
        return 0;
    }
    SetLastError(kViEErrorNotInitialized);
    BASE_TRACE(kTraceError | (keyed ? kKey : 0), TraceId(), "ViE instance %d not initialized", InstanceId());
    return -1;
}

// Shared frame for single-channel calls: trace, look up, then run op on the channel and return its
// result unchanged. entry is used as the trace format and must hold exactly one %d, for the
// channel id. op runs inside the read scope, so it must not keep the ViEChannel reference after it
// returns; its captures by reference are fine because it is called before this method ends.
template <typename Op>
int32_t ViEBaseImpl::WithChannel(int32_t channel, const char *entry, Op op)
{
    BASE_TRACE(kTraceInfo, TraceId(channel), entry, channel);
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d does not exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    return op(*found);
}

// A second call changes nothing and returns -1, but stores no last error, so the return value is
// the only sign of it apart from the trace.
int32_t ViEBaseImpl::Init()
{
    BASE_TRACE(kTraceInfo, TraceId(), "Init");
    if (IsInitialized()) {
        BASE_TRACE(kTraceWarning | kKey, TraceId(), "Init called twice");
        return -1;
    }
    SetInitialized();
    return 0;
}

uint32_t ViEBaseImpl::LastError()
{
    return static_cast<uint32_t>(TakeLastError());
}

// Common end of the create calls. created is the manager's result, and only -1 counts as failure;
// then channel is forced to -1, so that a caller never keeps a stale id, and
// kViEBaseChannelCreationFailed is stored.
int32_t ViEBaseImpl::EndCreation(int32_t created, int32_t &channel)
{
    if (created == -1) {
        BASE_TRACE(kTraceError | kKey, TraceId(), "Could not create channel");
        channel = -1;
        SetLastError(kViEBaseChannelCreationFailed);
        return -1;
    }
    BASE_TRACE(kTraceInfo, TraceId(channel), "channel created: %d", channel);
    return 0;
}

int32_t ViEBaseImpl::CreateChannel(int32_t &channel, int32_t dataType)
{
    if (CheckInitialized() != 0) {
        return -1;
    }
    // EndCreation takes channel by reference and reads it in its body, after the manager has
    // filled it in. Passing the id by value could hand over the old one, since the order in which
    // arguments are evaluated is not fixed.
    return EndCreation(channel_manager()->CreateChannel(channel, dataType), channel);
}

// Creates a channel based on an existing one, which must be found first. If it is missing, or the
// engine is not initialized, channel keeps the caller's value; only a failed creation sets it to
// -1.
int32_t ViEBaseImpl::CreateChannel(int32_t &channel, ViEOriginalChannel original)
{
    BASE_TRACE(kTraceInfo, TraceId(), "originalChannel:%d", original.channelId);
    if (CheckInitialized() != 0) {
        return -1;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    if (scope.Channel(original.channelId) == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(), "originalChannel does not exist.");
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    return EndCreation(channel_manager()->CreateChannel(channel, original), channel);
}

// Works in two stages. Inside the read scope the channel is checked and its encoder quieted; then
// the scope is closed and the manager removes the channel.
int32_t ViEBaseImpl::DeleteChannel(int32_t channel)
{
    BASE_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    if (CheckInitialized() != 0) {
        return -1;
    }
    {
        ViEChannelManagerReadScope scope(*channel_manager());
        if (scope.Channel(channel) == nullptr) {
            BASE_TRACE(kTraceError | kKey, TraceId(channel), "channel %d doesn't exist", channel);
            SetLastError(kViEBaseInvalidChannelId);
            return -1;
        }
        // A channel may have no encoder, in which case there is nothing to pause or detach.
        ViEEncoder *encoder = scope.Encoder(channel);
        if (encoder != nullptr) {
            // Paused before the frame callback is removed and before the manager deletes the
            // channel, so the encoder is at rest while its surroundings are taken apart.
            encoder->Pause();
            // The last channel of an encoder takes it off its capture.
            if (!scope.ChannelUsingViEEncoder(channel)) {
                // The capture side has a manager of its own, so the provider feeding this encoder
                // is looked up in a second scope, nested in the channel one. No provider means the
                // encoder was not attached to a source.
                ViEInputManagerReadScope inputScope(*input_manager());
                ViEFrameProviderBase *provider = inputScope.FrameProvider(encoder);
                if (provider != nullptr) {
                    (void)provider->DeregisterFrameCallback(encoder);
                }
            }
        }
    }
    // The inner block has ended by now, and with it the read scope and the channel and encoder
    // pointers taken from it. Keep the deletion outside: those pointers must not be used once the
    // manager removes the channel.
    if (channel_manager()->DeleteChannel(channel) == -1) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not delete channel %d", channel);
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    BASE_TRACE(kTraceInfo, TraceId(channel), "channel deleted: %d", channel);
    return 0;
}

int32_t ViEBaseImpl::CreateDecChannel(int32_t &channel, int32_t dataType)
{
    if (CheckInitialized() != 0) {
        return -1;
    }
    return EndCreation(channel_manager()->CreateDecChannel(channel, dataType), channel);
}

// Variant for callers that hold a record whose first four bytes are the channel id, used for both
// input and output. A null record gives -1 with no last error stored.
int32_t ViEBaseImpl::CreateDecChannel(void *decoderRecord, int32_t dataType)
{
    if (decoderRecord == nullptr) {
        return -1;
    }
    int32_t channel = -1;
    // The id is moved with memcpy because a void pointer promises neither the alignment nor the
    // type of an int32_t.
    memcpy(&channel, decoderRecord, sizeof(channel));
    // The int32_t variable selects the reference overload above, not this one again.
    const int32_t result = CreateDecChannel(channel, dataType);
    // Written back whatever the result. After a failed creation the record holds -1; when the
    // engine is not initialized, channel was never changed and the record gets its own bytes back.
    memcpy(decoderRecord, &channel, sizeof(channel));
    return result;
}

// Same two stages as DeleteChannel, without the encoder steps: confirm the channel under a read
// scope, close the scope, then let the manager delete it.
int32_t ViEBaseImpl::DeleteDecChannel(int32_t channel)
{
    BASE_TRACE(kTraceWarning, TraceId(channel), "videoChannel: %d", channel);
    if (CheckInitialized() != 0) {
        return -1;
    }
    {
        ViEChannelManagerReadScope scope(*channel_manager());
        if (scope.Channel(channel) == nullptr) {
            BASE_TRACE(kTraceError | kKey, TraceId(channel), "channel %d doesn't exist", channel);
            SetLastError(kViEBaseInvalidChannelId);
            return -1;
        }
    }
    if (channel_manager()->DeleteDecChannel(channel) == -1) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not delete decode channel %d", channel);
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    BASE_TRACE(kTraceInfo, TraceId(channel), "decode channel deleted: %d", channel);
    return 0;
}

// Takes the encode channel first and the decode channel second. The ids are not looked up here;
// any non-zero answer from the manager is reported as kViEBaseUnknownError.
int32_t ViEBaseImpl::ConnectEncDecChannel(int32_t encoder, int32_t decoder)
{
    BASE_TRACE(kTraceInfo, TraceId(), "encChannel:%d decChannel:%d", encoder, decoder);
    if (CheckInitialized() != 0) {
        return -1;
    }
    if (channel_manager()->ConnectEncDecChannel(encoder, decoder) != 0) {
        // The message names the decode channel first, so the two ids are passed in the opposite
        // order to the parameters.
        BASE_TRACE(kTraceError | kKey, TraceId(), "Could not connect decode channel(%d) with encode channel(%d)",
                   decoder, encoder);
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    BASE_TRACE(kTraceInfo, TraceId(), "decode channel(%d) is connect with encode channel(%d)", decoder, encoder);
    return 0;
}

int32_t ViEBaseImpl::DisconnectEncDecChannel(int32_t encoder, int32_t decoder)
{
    BASE_TRACE(kTraceInfo, TraceId(), "encChannel:%d decChannel:%d", encoder, decoder);
    if (CheckInitialized() != 0) {
        return -1;
    }
    if (channel_manager()->DisconnectEncDecChannel(encoder, decoder) != 0) {
        BASE_TRACE(kTraceError | kKey, TraceId(),
                   "Could not disconnect decode channel(%d) with encode channel(%d)", decoder, encoder);
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    BASE_TRACE(kTraceInfo, TraceId(), "decode channel(%d) is disconnect with encode channel(%d)", decoder, encoder);
    return 0;
}

// Both counts are outputs and stay untouched when the engine is not initialized.
int32_t ViEBaseImpl::GetChannelNum(uint32_t &encoders, uint32_t &decoders)
{
    if (CheckInitialized(false) != 0) {
        return -1;
    }
    channel_manager()->GetChannelNum(encoders, decoders);
    return 0;
}

// Starts sending with the encoder held still: mark it started, pause it, start the channel, ask
// for a key frame, restart it. Once paused, the encoder is restarted on both the failing and the
// successful path; a new early return after the pause would have to do the same.
int32_t ViEBaseImpl::StartSend(int32_t channel, uint8_t dataType)
{
    BASE_TRACE(kTraceInfo, TraceId(channel), "channel: %d", channel);
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d does not exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder != nullptr) {
        encoder->SetSendStarted(dataType);
        encoder->Pause();
    } else if (found->DataType() != 2) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not find encoder for channel %d", channel);
        SetLastError(kViEBaseNoEncoder);
        return -1;
    }
    // The channel starts while the encoder is paused. If it fails, the encoder is set running
    // again before the error is stored.
    if (found->StartSend(dataType) != 0) {
        if (encoder != nullptr) {
            encoder->Restart();
        }
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not start sending on channel %d", channel);
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    if (encoder != nullptr) {
        (void)encoder->SendKeyFrame();
        // Restarted after the key frame request, so that the request is in place when encoding
        // resumes; a receiver cannot begin decoding from a frame that depends on earlier ones it
        // never got. The request's result is dropped, so it cannot make StartSend fail.
        encoder->Restart();
    }
    return 0;
}

// Any non-zero result from the channel becomes -1 with kViEBaseUnknownError; the original number
// appears only in the second trace. The other stop calls built on WithChannel return the channel's
// result as it is.
int32_t ViEBaseImpl::StopSend(int32_t channel)
{
    return WithChannel(channel, "channel: %d", [&](ViEChannel &found) {
        const int32_t result = found.StopSend();
        if (result != 0) {
            BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not stop sending on channel %d", channel);
            BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not stop sending on channel %d. error:%d",
                       channel, result);
            SetLastError(kViEBaseUnknownError);
            return -1;
        }
        return 0;
    });
}

// Common body of StartReceive and StartSocketReceive; socket picks which start method of the
// channel runs. Starting a channel that already receives is an error with its own code, not a
// silent success, so stop it first.
int32_t ViEBaseImpl::StartReceiving(int32_t channel, bool socket)
{
    BASE_TRACE(kTraceInfo, TraceId(channel), "channel: %d", channel);
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d does not exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    if (found->Receiving()) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d already receive.", channel);
        SetLastError(kViEBaseAlreadyReceiving);
        return -1;
    }
    if ((socket ? found->StartSocketReceive() : found->StartReceive()) != 0) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "StartReceive failed");
        SetLastError(kViEBaseUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViEBaseImpl::StartReceive(int32_t channel)
{
    return StartReceiving(channel, false);
}

int32_t ViEBaseImpl::StartSocketReceive(int32_t channel)
{
    return StartReceiving(channel, true);
}

// Returns the channel's own result. WithChannel stores a last error only for an unknown channel,
// so a failure inside StopReceive leaves none from here; StartDecode, StopDecode and
// StopSocketReceive below work the same way.
int32_t ViEBaseImpl::StopReceive(int32_t channel)
{
    return WithChannel(channel, "videoChannel: %d", [](ViEChannel &found) { return found.StopReceive(); });
}

int32_t ViEBaseImpl::StartDecode(int32_t channel)
{
    return WithChannel(channel, "videoChannel: %d", [](ViEChannel &found) { return found.StartDecode(); });
}

int32_t ViEBaseImpl::StopDecode(int32_t channel)
{
    return WithChannel(channel, "videoChannel: %d", [](ViEChannel &found) { return found.StopDecode(); });
}

// Does its own lookup instead of using WithChannel, whose trace format has room for the channel id
// alone, while this one logs both depths and also goes to the key log.
int32_t ViEBaseImpl::SetJBParam(int32_t channel, int32_t minDepth, int32_t maxDepth)
{
    BASE_TRACE(kTraceInfo | kKey, TraceId(channel), "videoChannel: %d minDepth: %d maxDepth: %d", channel, minDepth,
               maxDepth);
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d does not exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    // The depths must not be negative: no range is checked here, and the cast would turn -1 into
    // 4294967295.
    return found->SetJBParam(static_cast<uint32_t>(minDepth), static_cast<uint32_t>(maxDepth));
}

int32_t ViEBaseImpl::SetSTGParam(int32_t channel, uint32_t frameBuildDelay)
{
    return WithChannel(channel, "videoChannel: %d",
                       [&](ViEChannel &found) { return found.SetSTGParam(frameBuildDelay); });
}

int32_t ViEBaseImpl::IsDecodeThreadAlive(int32_t channel)
{
    return WithChannel(channel, "videoChannel: %d", [](ViEChannel &found) { return found.IsDecodeThreadAlive(); });
}

int32_t ViEBaseImpl::StopSocketReceive(int32_t channel)
{
    return WithChannel(channel, "videoChannel: %d", [](ViEChannel &found) { return found.StopSocketReceive(); });
}

// encoderSide picks whose recording ends: non-zero stops the one on the channel's encoder, zero
// the one on the channel itself. A missing encoder is reported with the same
// kViEBaseInvalidChannelId as a missing channel, so the code alone does not tell them apart.
int32_t ViEBaseImpl::StopRecord(int32_t channel, int32_t encoderSide)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    if (encoderSide != 0) {
        ViEEncoder *encoder = scope.Encoder(channel);
        if (encoder == nullptr) {
            BASE_TRACE(kTraceWarning | kKey, TraceId(channel), "channel  encoder(%d) doesn't exist", channel);
            SetLastError(kViEBaseInvalidChannelId);
            return -1;
        }
        encoder->StopRecord();
        return 0;
    }
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "channel decoder(%d) doesn't exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    (void)found->StopRecord();
    // The channel's own result is dropped, so on this side 0 means the channel was found, not that
    // a recording was running.
    return 0;
}

int32_t ViEBaseImpl::SetAppState(uint8_t state)
{
    if (CheckInitialized() != 0) {
        return -1;
    }
    // Without a system-info object the state goes nowhere and the call still returns 0.
    if (sysInfo_ != nullptr) {
        (void)sysInfo_->SetAppState(state);
    }
    return 0;
}

// Returns 0 even when there is no system-info object, and then state keeps the caller's value.
// Give it a defined value before calling.
int32_t ViEBaseImpl::GetAppState(uint8_t &state)
{
    if (CheckInitialized() != 0) {
        return -1;
    }
    if (sysInfo_ != nullptr) {
        (void)sysInfo_->GetAppState(state);
    }
    return 0;
}

// Traces with id 0 rather than a TraceId, which is why it checks for initialization itself instead
// of calling CheckInitialized.
int32_t ViEBaseImpl::GetVideoProfile(int32_t channel, uint16_t &profile)
{
    if (IsInitialized() == false) {
        SetLastError(kViEErrorNotInitialized);
        BASE_TRACE(kTraceError | kKey, 0, "ViE instance %d not initialized", InstanceId());
        return -1;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        BASE_TRACE(kTraceError | kKey, 0, "channel %d doesn't exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    int32_t value = 0;
    const int32_t result = found->GetVideoProfile(value);
    // Stored whatever the result, so profile is 0 if the channel fails without setting value; only
    // the two early returns leave it untouched. The cast keeps the low 16 bits, so 65537 would
    // arrive as 1.
    profile = static_cast<uint16_t>(value);
    return result;
}

int32_t ViEBaseImpl::SetEnable16BitCrop(int32_t channel, int32_t enable)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    if (scope.Channel(channel) == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Channel %d does not exist", channel);
        SetLastError(kViEBaseInvalidChannelId);
        return -1;
    }
    ViEEncoder *encoder = scope.Encoder(channel);
    // Unlike the missing channel above, a missing encoder stores no last error.
    if (encoder == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "Could not find encoder for channel %d", channel);
        return -1;
    }
    encoder->SetEnable16BitCrop(enable);
    return 0;
}

// Hands the padding type to the manager first, and for type 2 also makes the channel's encoder
// start delivering its last frame. None of the failures here stores a last error; the trace tells
// them apart.
int32_t ViEBaseImpl::UpdateRtpStreamTypePadding(int32_t channel, int32_t padding)
{
    if (channel_manager() == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), " channelManager is null");
        return -1;
    }
    if (channel_manager()->UpdateRtpStreamTypePadding(channel, padding) != 0) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "update rtp stream type failed");
        return -1;
    }
    // Other padding types are done once the manager accepts them, so they need neither a channel
    // lookup nor an encoder. With 2, a -1 from the steps below can follow an update the manager
    // has already accepted.
    if (padding != 2) {
        return 0;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    if (scope.Channel(channel) == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "channel %d doesn't exist", channel);
        return -1;
    }
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "encoder doesn't exist");
        return -1;
    }
    if (encoder->StartDeliverLastFrame() != 0) {
        BASE_TRACE(kTraceError | kKey, TraceId(channel), "start deliver no stream frames failed");
        return -1;
    }
    return 0;
}

// Forwards.

int32_t ViEBaseImpl::CreateConnection(uint32_t *connectionId, int32_t type)
{
    // The id is both input and output, so a null pointer is refused before it is read. The calls
    // from here on do not go through CheckInitialized.
    if (connectionId == nullptr) {
        return -1;
    }
    // The manager works with signed ids and the interface with unsigned ones, so the id goes
    // through a local copy. The bits survive both casts: 0xFFFFFFFF goes in as -1, and -1 comes
    // back as 0xFFFFFFFF. It is written back whatever the result, so check that before using the
    // id.
    int32_t id = static_cast<int32_t>(*connectionId);
    const int32_t result = channel_manager()->CreateConnection(id, type);
    *connectionId = static_cast<uint32_t>(id);
    return result;
}

int32_t ViEBaseImpl::DeleteConnection(uint32_t connectionId, int32_t type)
{
    return channel_manager()->DeleteConnection(static_cast<int32_t>(connectionId), type);
}

int32_t ViEBaseImpl::AddConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder)
{
    return channel_manager()->AddConnectionStream(static_cast<int32_t>(connectionId), type, encoder, decoder);
}

int32_t ViEBaseImpl::RemoveConnectionStream(uint32_t connectionId, int32_t type, int32_t encoder, int32_t decoder)
{
    return channel_manager()->RemoveConnectionStream(static_cast<int32_t>(connectionId), type, encoder, decoder);
}

int32_t ViEBaseImpl::SetNetATESendParam(int32_t channel, const NetATESendParam &param)
{
    return channel_manager()->SetNetATESendParam(channel, param);
}

int32_t ViEBaseImpl::SetSTGConnectModeParam(int32_t channel, int32_t local, int32_t remote)
{
    return channel_manager()->SetSTGConnectModeParam(channel, local, remote);
}

int32_t ViEBaseImpl::EnableRTCP(int32_t channel, int32_t value)
{
    return channel_manager()->EnableRTCP(channel, value);
}

// The maximum comes before the minimum, here and in the manager's call. Both are uint32_t, so the
// compiler will not notice if they are swapped.
int32_t ViEBaseImpl::SetNetATESendBitrateRange(int32_t channel, uint32_t maximum, uint32_t minimum)
{
    return channel_manager()->SetNetATESendBitrateRange(channel, maximum, minimum);
}

int32_t ViEBaseImpl::SetNetATEFlowCtrlBitrate(int32_t channel, uint32_t bitrate)
{
    return channel_manager()->SetNetATEFlowCtrlBitrate(channel, bitrate);
}

// The manager takes a double. Widening keeps the float's exact value, so 0.1f arrives as about
// 0.1000000015, which matters if it is compared with a double literal.
int32_t ViEBaseImpl::SetOverAdjRate(int32_t channel, float rate)
{
    return channel_manager()->SetOverAdjRate(channel, static_cast<double>(rate));
}

int32_t ViEBaseImpl::SetNetATEWIFIInfo(int32_t channel, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                       char *bssid)
{
    return channel_manager()->SetNetATEWIFIInfo(channel, rssi, linkSpeed, frequency, bssid);
}

int32_t ViEBaseImpl::GetNetATESendParam(int32_t channel, NetATESendParam &param)
{
    return channel_manager()->GetNetATESendParam(channel, param);
}

// The manager's third argument is fixed at 0; callers of this interface cannot choose it.
int32_t ViEBaseImpl::SetAssignedTMMBR(int32_t channel, uint32_t bitrate)
{
    return channel_manager()->SetAssignedTMMBR(channel, bitrate, 0);
}

int32_t ViEBaseImpl::SetStreamIDLastest(int32_t channel, uint64_t streamId)
{
    return channel_manager()->SetStreamIDLastest(channel, streamId);
}

int32_t ViEBaseImpl::GetAssignedTMMBR(int32_t channel, uint32_t &bitrate)
{
    return channel_manager()->GetAssignedTMMBR(channel, bitrate);
}

// Shared by the two TMMBR registrations; sender picks the manager's method. The manager expects a
// NetATETmmbrFunction while the caller supplies a ChannelMsgCallback, so the caller's callback and
// user id go to the relay table, and the manager is given ViETmmbrRelays::Deliver with the relay
// value in place of the user id.
int32_t ViEBaseImpl::RegisterTmmbr(bool sender, void *handle, uint64_t userId, int32_t channel,
                                   ChannelMsgCallback callback)
{
    const uint64_t relay = tmmbr_relays().Relay(channel, sender, userId, callback);
    // A null callback is passed on as a null function, not as Deliver, so the manager sees that no
    // receiver is wanted. The relay table is still called first and sees the null as well.
    const NetATETmmbrFunction function = callback == nullptr ? nullptr : &ViETmmbrRelays::Deliver;
    return sender ? channel_manager()->SenderTmmbrCallback(handle, relay, channel, function)
                  : channel_manager()->RecvTmmbrCallback(handle, relay, channel, function);
}

int32_t ViEBaseImpl::RecvTmmbrCallback(void *handle, uint64_t userId, int32_t channel, ChannelMsgCallback callback)
{
    return RegisterTmmbr(false, handle, userId, channel, callback);
}

int32_t ViEBaseImpl::SenderTmmbrCallback(void *handle, uint64_t userId, int32_t channel,
                                         ChannelMsgCallback callback)
{
    return RegisterTmmbr(true, handle, userId, channel, callback);
}

// No relay is needed here: the manager accepts a ChannelMsgCallback directly, so the caller's own
// user id reaches it unchanged. The next two registrations do the same.
int32_t ViEBaseImpl::RecvStreamIdChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                                ChannelMsgCallback callback)
{
    return channel_manager()->RecvStreamIdChangeCallback(handle, userId, channel, callback);
}

int32_t ViEBaseImpl::RecvDecoderFrameChgCallback(void *handle, uint64_t userId, int32_t channel,
                                                 ChannelMsgCallback callback)
{
    return channel_manager()->RecvDecoderFrameChgCallback(handle, userId, channel, callback);
}

int32_t ViEBaseImpl::RecvStreamChangeCallback(void *handle, uint64_t userId, int32_t channel,
                                              ChannelMsgCallback callback)
{
    return channel_manager()->RecvStreamChangeCallback(handle, userId, channel, callback);
}

int32_t ViEBaseImpl::SetNetATERecvParam(int32_t channel, const NetATERecvParam &param)
{
    return channel_manager()->SetNetATERecvParam(channel, param);
}

// A null pointer is valid and means an interval of 0. SetSendNetChrParams takes its interval by
// value instead.
int32_t ViEBaseImpl::SetRecvNetChrParams(int32_t channel, const uint32_t *intervalMs)
{
    return channel_manager()->SetRecvNetChrParams(channel, intervalMs == nullptr ? 0 : *intervalMs);
}

int32_t ViEBaseImpl::SetSendNetChrParams(int32_t channel, uint32_t intervalMs)
{
    return channel_manager()->SetSendNetChrParams(channel, intervalMs);
}

int32_t ViEBaseImpl::GetNetATERecvParam(int32_t channel, NetATERecvParam &param)
{
    return channel_manager()->GetNetATERecvParam(channel, param);
}

int32_t ViEBaseImpl::SetNetATERTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id)
{
    return channel_manager()->SetNetATERTPExtHeadHARQID(channel, kind, id);
}

int32_t ViEBaseImpl::SetNetATERTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id, uint64_t streamId)
{
    return channel_manager()->SetNetATERTPExtHeadStreamID(channel, kind, id, streamId);
}

int32_t ViEBaseImpl::SetNetATESendRtpSeq(int32_t channel, uint16_t sequence)
{
    return channel_manager()->SetNetATESendRtpSeq(channel, sequence);
}

int32_t ViEBaseImpl::SetNetATERecvCVOID(int32_t channel, int32_t id)
{
    return channel_manager()->SetNetATERecvCVOID(channel, id);
}

int32_t ViEBaseImpl::SetNetATERtpExtHeader(int32_t channel, int32_t enable)
{
    return channel_manager()->SetNetATERtpExtHeader(channel, enable);
}

int32_t ViEBaseImpl::SetNetATEFirRespondInterval(int32_t channel, uint32_t intervalMs)
{
    return channel_manager()->SetNetATEFirRespondInterval(channel, intervalMs);
}

int32_t ViEBaseImpl::SetNETATERecvRTPExtHeadHARQID(int32_t channel, int32_t kind, int32_t id)
{
    return channel_manager()->SetNETATERecvRTPExtHeadHARQID(channel, kind, id);
}

int32_t ViEBaseImpl::SetNETATERecvRTPExtHeadStreamID(int32_t channel, int32_t kind, int32_t id)
{
    return channel_manager()->SetNETATERecvRTPExtHeadStreamID(channel, kind, id);
}

int32_t ViEBaseImpl::SetNETATERecvTMMBR(int32_t channel, int32_t kind, uint32_t bitrate)
{
    return channel_manager()->SetNETATERecvTMMBR(channel, kind, bitrate);
}

// Only the low eight bits are kept: 255 stays 255, 256 becomes 0 and 257 becomes 1.
int32_t ViEBaseImpl::SetInitFirSeq(int32_t channel, uint32_t value)
{
    return channel_manager()->SetInitFirSeq(channel, static_cast<uint8_t>(value));
}

// params has no type, so its exact size decides which structure it is read as. Anything that
// matches neither layout returns -1, as does a null pointer. Adding a field to either structure
// changes the size callers have to pass.
int32_t ViEBaseImpl::SetBWEParams(const void *params, uint32_t size)
{
    if (params == nullptr) {
        return -1;
    }
    if (size == sizeof(VME_V_BWE_PARAMS)) {
        // Copied into a local first, as the caller's pointer need not be aligned for the
        // structure.
        VME_V_BWE_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        return channel_manager()->SetBweParams(copy);
    }
    // The second layout is accepted only when the manager is a VieVrtpChannelManager; with another
    // kind dynamic_cast gives null and the call falls through to -1. The first layout is tested
    // earlier, so it would win if the two sizes were ever equal.
    auto *vrtp = dynamic_cast<VieVrtpChannelManager *>(channel_manager());
    if (vrtp != nullptr && size == sizeof(VrtpConnectionBweSettings)) {
        VrtpConnectionBweSettings copy;
        memcpy(&copy, params, sizeof(copy));
        return vrtp->SetBweParams(copy);
    }
    return -1;
}

int32_t ViEBaseImpl::SetDataChannelStatus(int32_t active)
{
    return channel_manager()->SetDataChannelStatus(active);
}

int32_t ViEBaseImpl::RegisterBWEChangedCallback(BWEChangedCallback *callback)
{
    return channel_manager()->RegisterBWEChangedCallback(callback);
}

int32_t ViEBaseImpl::RegisterConnectionBandwidthNotifyCallback(int32_t connectionId, int32_t type, uint64_t userId,
                                                               void *callback)
{
    return channel_manager()->RegisterConnectionBandwidthNotifyCallback(connectionId, type, userId, callback);
}

void ViEBaseImpl::ReservedBweOperation(int32_t value)
{
    channel_manager()->ReservedBweOperation(value);
}

// buffer must have room for a whole ViENetInfoStatistics; its size is not passed, so it cannot be
// checked here.
int32_t ViEBaseImpl::GetNetInfoStatistics(uint8_t *buffer)
{
    if (buffer == nullptr) {
        return -1;
    }
    // Zeroed first, so fields the manager does not fill reach the caller as 0 rather than as
    // leftover stack bytes.
    ViENetInfoStatistics statistics{};
    channel_manager()->GetNetInfoStatistics(statistics);
    memcpy(buffer, &statistics, sizeof(statistics));
    return 0;
}

// Needs a VieVrtpChannelManager; with another manager, or a null buffer, it returns -1 and writes
// nothing. buffer must hold a whole VrtpConnectionSendStatistic.
int32_t ViEBaseImpl::GetSendNetInfoStatistics(uint32_t connectionId, uint8_t *buffer)
{
    auto *vrtp = dynamic_cast<VieVrtpChannelManager *>(channel_manager());
    if (buffer == nullptr || vrtp == nullptr) {
        return -1;
    }
    VrtpConnectionSendStatistic statistics{};
    const int32_t result = vrtp->GetSendNetInfoStatistics(static_cast<int32_t>(connectionId), &statistics);
    // Copied even when the manager reports failure, so the earlier contents of buffer are lost
    // either way. Go by the result, not by the zeros.
    memcpy(buffer, &statistics, sizeof(statistics));
    return result;
}

// The receiving counterpart of GetSendNetInfoStatistics, with the same rules, but buffer must hold
// a VrtpConnectionRecvStatistic.
int32_t ViEBaseImpl::GetRecvNetInfoStatistics(uint32_t connectionId, uint8_t *buffer)
{
    auto *vrtp = dynamic_cast<VieVrtpChannelManager *>(channel_manager());
    if (buffer == nullptr || vrtp == nullptr) {
        return -1;
    }
    VrtpConnectionRecvStatistic statistics{};
    const int32_t result = vrtp->GetRecvNetInfoStatistics(static_cast<int32_t>(connectionId), &statistics);
    memcpy(buffer, &statistics, sizeof(statistics));
    return result;
}

// Does nothing when there is no channel manager; with no return value, the caller is not told.
void ViEBaseImpl::SetCodingModuleUser(void *user)
{
    if (channel_manager() != nullptr) {
        channel_manager()->SetCodingModuleUser(user);
    }
}

// Reduces the flag to 0 or 1 before it reaches the manager, so 5 and -1 both arrive as 1.
int32_t ViEBaseImpl::SetChannelFlag(int32_t channel, int32_t flag)
{
    return channel_manager()->SetChannelFlag(channel, flag != 0 ? 1 : 0);
}

int32_t ViEBaseImpl::UpdateRemoteStreamStatus(int32_t channel, int32_t status)
{
    return channel_manager()->UpdateRemoteStreamStatus(channel, status);
}

int32_t ViEBaseImpl::SetNoStreamFramesSentCB(uint64_t userId, int32_t channel, ChannelMsgCallback callback)
{
    // The manager takes both values as void pointers. The user id goes through uintptr_t, so it
    // has to fit in a pointer: where pointers have 32 bits, the upper half would be cut off. The
    // callback loses its type here and must be cast back to ChannelMsgCallback before it is
    // called.
    return channel_manager()->SetNoStreamFramesSentCB(reinterpret_cast<void *>(static_cast<uintptr_t>(userId)),
                                                      channel, reinterpret_cast<void *>(callback));
}

int32_t ViEBaseImpl::SetPaddingSwitch(int32_t channel, int32_t enable)
{
    // Sets the very same flag as SetChannelFlag, so the two calls overwrite each other and the
    // last one counts.
    return SetChannelFlag(channel, enable);
}

}  // namespace vme_engine
