// Media transport: send-failure statistics of video and aux sends and the
// TMMBR steps they ask the media layer for. One object per media session
// and kind, bound to one socket at a time.
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SEND_ERROR_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SEND_ERROR_H

#include <cstdint>

#include "dodada/export.h"
#include "media_layer/common/media_strategy_records.h"

namespace rtc_media {

enum RtpErrorKind : uint32_t { kRtpErrorVideo = 1, kRtpErrorAux = 2 };

constexpr uint32_t kErrorSlots = 58;
constexpr uint32_t kErrorNumbers = 256;

struct ErrorSlot {
    uint32_t start;  // seconds
    uint32_t total;  // bytes offered
    uint32_t failed; // bytes that failed
    uint32_t rate;   // per mille, written when the slot closes
};

class MediaRtpError {
public:
    MediaRtpError(uint32_t kind, int sock, uint32_t sessionId, uint64_t nowMs);
    virtual ~MediaRtpError() = default;
    MediaRtpError(const MediaRtpError &) = delete;
    MediaRtpError &operator=(const MediaRtpError &) = delete;
    virtual void init() {}

    uint32_t Kind() const { return kind_; }
    int Socket() const { return socket_; }
    uint32_t SessionId() const { return sessionId_; }
    uint16_t ErrorCount(int error) const;

protected:
    uint16_t errorCounts_[kErrorNumbers] = {};
    uint32_t kind_;
    int socket_;
    uint32_t sessionId_;
    uint64_t slotStartMs_;
};

class MediaRtpVideoError : public MediaRtpError {
public:
    MediaRtpVideoError(uint32_t kind, int sock, uint32_t sessionId, uint64_t nowMs);
    void init() override;

    void OnSendFailed(int error, uint64_t nowMs, uint32_t length);
    void OnSendSuccess(uint64_t nowMs, uint32_t length);

    uint32_t Status() const { return status_; }
    uint32_t Multiplier() const { return multiplier_; }
    uint64_t TotalErrors() const { return totalErrors_; }
    const ErrorSlot &Slot(uint32_t index) const { return slots_[index % kErrorSlots]; }
    uint32_t CurrentIndex() const { return current_; }

private:
    void ProcessSendError(int error);
    void UpdateSlot(uint64_t nowMs, uint32_t length, bool failed);
    void StatUnSendBufOnFailed(uint64_t nowMs);
    void CheckUnSendBufOnSuccess(uint64_t nowMs);
    uint32_t StatCurrentFailed(uint32_t index);
    void StatLongTimeInLowFailed(uint32_t span, uint64_t nowSec);
    void UpdateTmmbrStatus(uint32_t status);
    // Asks the media layer for a step; true when it made one.
    bool Adjust(uint32_t adjustType, uint32_t direction, uint32_t *status);

    ErrorSlot slots_[kErrorSlots] = {};
    uint32_t current_ = 0;
    uint64_t lastUnsentMs_ = 0;
    uint64_t lastSuccessCheckMs_ = 0;
    int64_t unsentSum_ = 0;
    int32_t unsentSamples_ = 0;
    uint32_t multiplier_ = 1;
    uint32_t status_ = 0;
    uint64_t totalErrors_ = 0;
};

// Elapsed milliseconds from `from` to `now` as a signed 32-bit value; a
// backward step counts as 9950 ms.
int32_t ElapsedMs(uint64_t from, uint64_t now);

// The object of a session and kind: reused while the socket stays, replaced
// otherwise, deleted (null) while the kind is not active in the session's
// control block. Each session has its own, so that two rooms sending at
// once never replace each other's. Sends report under one lock, so that a
// socket closed on the main thread never deletes an object in use.
MediaRtpVideoError *GetRtpErrorObject(uint32_t sessionId, uint32_t kind, uint64_t nowMs, int sock);
void DropRtpErrorObject(uint32_t sessionId, uint32_t kind);

// What the statistics call outside: the clock (monotonic ms), the unsent
// bytes of a socket's send buffer (-1 when the query fails), the media
// layer's TMMBR step and its tracking event. Null entries keep the
// defaults; SetSendErrorHooks(nullptr) restores them all.
struct SendErrorHooks {
    uint64_t (*nowMs)();
    int32_t (*unsentBytes)(int sock);
    uint32_t (*adjustTmmbr)(uint32_t sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status);
    uint32_t (*track)(uint32_t direction, uint32_t adjustType, uint32_t mediaType);
};
void SetSendErrorHooks(const SendErrorHooks *hooks);

}  // namespace rtc_media

DODADA_EXTERN_C_BEGIN

/* The media layer's TMMBR step the statistics ask for by default: media
 * control installs its caller (MEDIA_AdjustTmmbr_Caller, through its media
 * layer table) when the library is loaded. Without one (null) no step is
 * made (result 1). */
typedef uint32_t (*RtcMediaTmmbrAdjustHook)(uint32_t sessionId, const MediaTmmbrAdjustParam *adjust,
                                            uint32_t *status);
void RtcMediaSetTmmbrAdjustHook(RtcMediaTmmbrAdjustHook hook);

/* The outcome of one video or aux send: socket type 2, 4 or 6 selects the
 * pair, media kind 2 (video) or 4 (aux) the statistics; success 1 when the
 * whole packet left. */
void ProcessSendResult(uint32_t sessionId, uint32_t socketType, uint32_t mediaKind, int32_t error,
                       uint32_t length, uint32_t success);

DODADA_EXTERN_C_END

#endif
