// The engine's SRTP interface.
#include "video_engine/core/vie_encryption_impl.h"

#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_channel_manager.h"

namespace vme_engine {

// Forwards SRTP and MKI requests to the channel with the given id and flattens the outcome to 0 or
// -1. Each operation looks the channel up through a read scope on the channel manager and calls it
// while that scope is still open. Enabling SRTP and both MKI operations first go through Ready(),
// while DisableSRTP goes straight to the lookup. A last error is set here by Release and
// DisableSRTP; the other failures are told apart by their traces.
#define ENC_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

ViEEncryptionImpl::ViEEncryptionImpl()
{
    ENC_TRACE(kTraceInfo, InstanceId(), "ViEEncryptionImpl::ViEEncryptionImpl() Ctor");
}

ViEEncryptionImpl::~ViEEncryptionImpl()
{
    ENC_TRACE(kTraceInfo, InstanceId(), "ViEEncryptionImpl::~ViEEncryptionImpl() Dtor");
}

// Gives back one reference. A negative count means more releases than acquisitions; a count of 0
// is an ordinary result, and nothing is deleted here.
int32_t ViEEncryptionImpl::Release()
{
    ENC_TRACE(kTraceInfo, InstanceId(), "ViEEncryptionImpl::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        ENC_TRACE(kTraceWarning, InstanceId(), "ViEEncryptionImpl release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    ENC_TRACE(kTraceInfo, InstanceId(), "ViEEncryptionImpl reference count: %d", count);
    return count;
}

bool ViEEncryptionImpl::Ready()
{
    if (IsInitialized()) {
        return true;
    }
    ENC_TRACE(kTraceError, InstanceId(), "- ViE instance %d not initialized", InstanceId());
    return false;
}

int32_t ViEEncryptionImpl::EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth,
                                      int32_t authKeyLength, int32_t tagLength, const uint8_t *key, int32_t rtp,
                                      int32_t encoder, int32_t allowRepeat, uint32_t replayWindow)
{
    if (!Ready()) {
        return -1;
    }
    // The scope is declared before the channel pointer and lives until the function returns, so
    // the pointer is used only while the scope is held.
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        ENC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        return -1;
    }
    // Any non-zero answer of the channel becomes -1, so its own error code does not reach the
    // caller.
    if (found->EnableSRTP(cipher, cipherKeyLength, auth, authKeyLength, tagLength, key, rtp, encoder, allowRepeat,
                          replayWindow) != 0) {
        ENC_TRACE(kTraceError, InstanceId(), "Failed to configure SRTP Encryption for sending");
        return -1;
    }
    ENC_TRACE(kTraceInfo, TraceId(channel), "SRTP Enabled for sending");
    return 0;
}

int32_t ViEEncryptionImpl::DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder)
{
    ENC_TRACE(kTraceInfo, TraceId(channel), "DisableSRTP(videoChannel=%d)", channel);
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        ENC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        // The last error separates the two -1 results: 12700 for an unknown channel, 12701 when
        // the channel itself fails.
        SetLastError(kViEEncryptionInvalidChannelId);
        return -1;
    }
    // Only 1 selects the sending direction; any other value the receiving.
    if (found->DisableSRTP(rtp, encoder == 1 ? 1 : 0) != 0) {
        SetLastError(kViEEncryptionUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViEEncryptionImpl::EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki,
                                         int32_t encoder)
{
    if (!Ready()) {
        return -1;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        ENC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        return -1;
    }
    // A refused MKI is reported: answering 0 would let the caller believe
    // its packets carry an MKI they do not.
    return found->EnableSRTPMKI(rtp, mkiLength, mki, encoder) != 0 ? -1 : 0;
}

// The channel's answer is dropped, so 0 says that the engine was ready and the channel existed,
// not that an MKI was in use.
int32_t ViEEncryptionImpl::DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder)
{
    if (!Ready()) {
        return -1;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        ENC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        return -1;
    }
    (void)found->DisableSRTPMKI(rtp, encoder);
    return 0;
}

}  // namespace vme_engine
