// Send-failure statistics: failed bytes per one-second slot, unsent bytes
// of the send buffer, and the TMMBR steps down and up they lead to.
#include "media_transport/rtc_media_send_error.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_stats_sink.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "support/rtc_log.h"

namespace rtc_media {
namespace {

// A backward clock step counts as longer than each window below (995, 1000 and 10 ms), so the open
// slot or sampling window closes at the next packet instead of staying open until the clock has
// caught up.
constexpr int32_t kBackwardStepMs = 9950;
constexpr int32_t kSlotMs = 995;
constexpr int32_t kUnsentWindowMs = 1000;
constexpr int32_t kSuccessCheckMs = 10;
constexpr int64_t kBytesPerPercent = 5000;  // 1 % of the 500000-byte send buffer
constexpr int64_t kUnsentTooMuch = 80;
constexpr uint32_t kFailRateLimit = 30;
// Clean slots needed before a step up. Times the multiplier of 1 to 8 this asks for 6 to 48 slots,
// which has to stay within the 58 of the ring.
constexpr uint32_t kCleanSpan = 6;
constexpr uint32_t kMaxMultiplier = 8;
constexpr uint32_t kStatusTop = 3;
constexpr uint32_t kStatusRefresh = MEDIA_TMMBR_STATUS_REFRESH_TOP;
constexpr uint32_t kStatusRaised = 2;
constexpr uint32_t kErrorLogEvery = 50;

uint64_t MonotonicMs()
{
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000U + static_cast<uint64_t>(ts.tv_nsec) / 1000000U;
}

int32_t UnsentBytes(int sock)
{
    int value = 0;
    if (sock < 0 || ioctl(sock, SIOCOUTQ, &value) != 0) {
        return -1;
    }
    return value;
}

constexpr uint32_t kNoStep = 1;

std::atomic<RtcMediaTmmbrAdjustHook> g_tmmbrAdjustHook{nullptr};

uint32_t AdjustTmmbr(uint32_t sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    const RtcMediaTmmbrAdjustHook hook = g_tmmbrAdjustHook.load(std::memory_order_acquire);
    return hook != nullptr ? hook(sessionId, adjust, status) : kNoStep;
}

const SendErrorHooks kDefaultHooks = {&MonotonicMs, &UnsentBytes, &AdjustTmmbr,
                                      &RtcStatsSinkForward<&RtcStatsSink::RtcServiceTrackProcessSendError>::Call};
SendErrorHooks g_hooks = kDefaultHooks;

// Guards g_objects and g_hooks. ProcessSendResult holds it for the whole report, hooks included,
// so a hook must not call a function here that takes it again: std::mutex is not recursive.
std::mutex g_lock;
// One object per media session and kind: two rooms sending at once keep
// their own statistics.
std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<MediaRtpVideoError>> g_objects;  // (session, kind)

MediaRtpVideoError *GetLocked(uint32_t sessionId, uint32_t kind, uint64_t nowMs, int sock)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr || (kind != kRtpErrorVideo && kind != kRtpErrorAux)) {
        return nullptr;
    }
    const uint32_t active = kind == kRtpErrorVideo ? block->isVideoSending : block->auxOpen;
    if (active == 0) {
        g_objects.erase({sessionId, kind});
        return nullptr;
    }
    // operator[] adds a null entry for a new key. That entry and an object bound to another socket
    // are both replaced below, and in the second case the old socket's statistics are lost on
    // purpose of the rule of one socket per object.
    std::unique_ptr<MediaRtpVideoError> &object = g_objects[{sessionId, kind}];
    if (object != nullptr && object->Socket() == sock) {
        return object.get();
    }
    RTC_LOG_INF("initRtpError sessionId:%u", sessionId);
    object = std::make_unique<MediaRtpVideoError>(kind, sock, sessionId, nowMs);
    object->init();
    return object.get();
}

}  // namespace

int32_t ElapsedMs(uint64_t from, uint64_t now)
{
    // The difference is cut to 32 bits and read as signed. From 5000 to 4000 it is -1000 and
    // becomes 9950; a forward gap of 2^31 ms, about 24.8 days, turns negative too and gets the
    // same value.
    const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now - from));
    return elapsed < 0 ? kBackwardStepMs : elapsed;
}

MediaRtpError::MediaRtpError(uint32_t kind, int sock, uint32_t sessionId, uint64_t nowMs)
    : kind_(kind), socket_(sock), sessionId_(sessionId), slotStartMs_(nowMs)
{
}

uint16_t MediaRtpError::ErrorCount(int error) const
{
    return errorCounts_[(error > 0 && error < static_cast<int>(kErrorNumbers)) ? error : 0];
}

MediaRtpVideoError::MediaRtpVideoError(uint32_t kind, int sock, uint32_t sessionId, uint64_t nowMs)
    : MediaRtpError(kind, sock, sessionId, nowMs)
{
}

void MediaRtpVideoError::init()
{
    std::fill(std::begin(slots_), std::end(slots_), ErrorSlot{});
    current_ = 0;
    // With a start of 0, a first packet more than 995 ms into the clock takes the closing branch
    // of UpdateSlot. The slot's total is still 0, so nothing is judged and slot 0 is opened with a
    // real start time.
    slotStartMs_ = 0;
    lastUnsentMs_ = 0;
    lastSuccessCheckMs_ = 0;
    unsentSum_ = 0;
    unsentSamples_ = 0;
    status_ = 0;
    totalErrors_ = 0;
    multiplier_ = 1;
}

void MediaRtpVideoError::OnSendFailed(int error, uint64_t nowMs, uint32_t length)
{
    ProcessSendError(error);
    UpdateSlot(nowMs, length, true);
    StatUnSendBufOnFailed(nowMs);
}

void MediaRtpVideoError::OnSendSuccess(uint64_t nowMs, uint32_t length)
{
    UpdateSlot(nowMs, length, false);
    CheckUnSendBufOnSuccess(nowMs);
}

void MediaRtpVideoError::ProcessSendError(int error)
{
    ++totalErrors_;
    uint16_t &count = errorCounts_[(error > 0 && error < static_cast<int>(kErrorNumbers)) ? error : 0];
    ++count;
    if (totalErrors_ % kErrorLogEvery == 1) {
        RTC_LOG_INF("totalErrNum:%llu", static_cast<unsigned long long>(totalErrors_));
    }
}

// No timer closes a slot: the first packet later than 995 ms after its start does, and that packet
// already counts in the next slot. After a pause in sending the old slot is therefore judged late.
void MediaRtpVideoError::UpdateSlot(uint64_t nowMs, uint32_t length, bool failed)
{
    ErrorSlot &slot = slots_[current_];
    if (ElapsedMs(slotStartMs_, nowMs) <= kSlotMs) {
        slot.total += length;
        if (failed) {
            slot.failed += length;
        }
        return;
    }
    slotStartMs_ = nowMs;
    const auto nowSec = static_cast<uint32_t>(nowMs / 1000U);
    if (slot.total != 0) {
        // The rate has to be stored before the next call, which reads it from this slot as the
        // newest of its window; current_ moves on only after both.
        slot.rate = StatCurrentFailed(current_);
        StatLongTimeInLowFailed(kCleanSpan * multiplier_, nowSec);
        current_ = (current_ + 1U) % kErrorSlots;
    }
    slots_[current_] = ErrorSlot{nowSec, length, failed ? length : 0U, 0};
}

void MediaRtpVideoError::CheckUnSendBufOnSuccess(uint64_t nowMs)
{
    if (ElapsedMs(lastSuccessCheckMs_, nowMs) >= kSuccessCheckMs) {
        lastSuccessCheckMs_ = nowMs;
        StatUnSendBufOnFailed(nowMs);
    }
}

void MediaRtpVideoError::StatUnSendBufOnFailed(uint64_t nowMs)
{
    const int32_t elapsed = ElapsedMs(lastUnsentMs_, nowMs);
    const int32_t queried = g_hooks.unsentBytes(socket_);
    const int64_t unsent = queried < 0 ? 0 : queried;
    if (elapsed <= kUnsentWindowMs) {
        unsentSum_ += unsent;
        ++unsentSamples_;
        return;
    }
    lastUnsentMs_ = nowMs;
    // Nothing has been sampled since init(): returning here avoids a division by zero, and the
    // reading just taken is dropped.
    if (unsentSamples_ == 0) {
        return;
    }
    // Integer average, then percent: 100 samples adding up to 42500000 give 425000 bytes, which is
    // 85 and asks for a step down; an average of 399999 gives 79 and does not.
    const int64_t percent = unsentSum_ / unsentSamples_ / kBytesPerPercent;
    if (percent >= kUnsentTooMuch) {
        RTC_LOG_WARN("Unsendbuf(%lld%%) is too much, set Tmmbr down.", static_cast<long long>(percent));
        // A copy goes out, so that UpdateTmmbrStatus can still compare the new status with the old
        // one in status_.
        uint32_t status = status_;
        if (Adjust(MEDIA_TMMBR_ADJUST_UNSENT_BUFFER, MEDIA_TMMBR_ADJUST_DOWN, &status)) {
            UpdateTmmbrStatus(status);
            (void)g_hooks.track(MEDIA_TMMBR_ADJUST_DOWN, MEDIA_TMMBR_ADJUST_UNSENT_BUFFER, kind_);
        }
    }
    unsentSum_ = unsent;
    unsentSamples_ = 1;
}

uint32_t MediaRtpVideoError::StatCurrentFailed(uint32_t index)
{
    const ErrorSlot &slot = slots_[index];
    // The product needs 64 bits: 5000000 failed bytes times 1000 is beyond 32. Of 100000 bytes,
    // 4000 failed give 40 and a step down, 3000 give 30 and none; 50 give 0, which the clean-slot
    // check takes as no failure.
    const uint32_t rate =
        slot.total == 0 ? 0U : static_cast<uint32_t>(static_cast<uint64_t>(slot.failed) * 1000U / slot.total);
    if (rate > kFailRateLimit) {
        RTC_LOG_WARN("send fail. set Tmmbr down.");
        uint32_t status = status_;
        if (Adjust(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN, &status)) {
            UpdateTmmbrStatus(status);
            (void)g_hooks.track(MEDIA_TMMBR_ADJUST_DOWN, MEDIA_TMMBR_ADJUST_SEND_FAILURE, kind_);
        }
    }
    return rate;
}

void MediaRtpVideoError::StatLongTimeInLowFailed(uint32_t span, uint64_t nowSec)
{
    // At the top status a step up is asked for first, without a look at the slots. If it is made
    // and the status returned is not the refresh one, the call ends; otherwise the slots are
    // examined as usual.
    if (status_ == kStatusTop) {
        uint32_t status = kStatusTop;
        if (Adjust(MEDIA_TMMBR_ADJUST_TOP_STATUS, MEDIA_TMMBR_ADJUST_UP, &status) && status != kStatusRefresh) {
            return;
        }
    }
    span = std::min(span, kErrorSlots);
    // Half a span of slack for slots that ran longer than a second: at second 1000 with span 6 the
    // limit is 1000 - 6 - 3 = 991, and older slots do not count. Signed, so that a clock below the
    // span gives a negative limit and not a huge one.
    const int64_t threshold = static_cast<int64_t>(nowSec) - span - span / 2U;
    // The window: span slots ending with the current one, backwards around
    // the ring, as up to two index ranges.
    struct Range {
        uint32_t first;
        uint32_t last;
    };
    Range ranges[2];
    uint32_t rangeCount = 0;
    // With span 6, current_ 10 gives the one range 5 to 10; current_ 2 gives 0 to 2 and 55 to 57,
    // again six slots.
    if (current_ + 1U >= span) {
        ranges[rangeCount++] = {current_ + 1U - span, current_};
    } else {
        ranges[rangeCount++] = {0, current_};
        ranges[rangeCount++] = {kErrorSlots - (span - current_ - 1U), kErrorSlots - 1U};
    }
    uint32_t count = 0;
    for (uint32_t r = 0; r < rangeCount; ++r) {
        uint32_t inRange = 0;
        bool failedSlot = false;
        for (uint32_t i = ranges[r].first; i <= ranges[r].last; ++i) {
            const ErrorSlot &slot = slots_[i];
            if (static_cast<int64_t>(slot.start) >= threshold && slot.total != 0) {
                ++inRange;
                failedSlot = failedSlot || slot.rate > 0;
            }
        }
        // One failed slot voids its whole range. As the ranges hold exactly span slots, the count
        // reaches span only when all of them are recent, carried bytes and have rate 0.
        count += failedSlot ? 0U : inRange;
    }
    if (count < span) {
        return;
    }
    RTC_LOG_WARN("send success. continueInLow(%u) time is too long, set Tmmbr up.", count);
    uint32_t status = status_;
    if (Adjust(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_UP, &status)) {
        UpdateTmmbrStatus(status);
        (void)g_hooks.track(MEDIA_TMMBR_ADJUST_UP, MEDIA_TMMBR_ADJUST_SEND_FAILURE, kind_);
    }
}

void MediaRtpVideoError::UpdateTmmbrStatus(uint32_t status)
{
    if (status == status_) {
        return;
    }
    // A move from the raised status to 1 or 4 doubles the clean run needed for the next step up:
    // 6, 12, 24, then 48 slots, where it stays. Reaching the top status brings it back to 6.
    if (status == kStatusTop) {
        multiplier_ = 1;
    } else if ((status == 1 || status == 4) && status_ == kStatusRaised) {
        multiplier_ = std::min(multiplier_ * 2U, kMaxMultiplier);
    }
    status_ = status;
}

bool MediaRtpVideoError::Adjust(uint32_t adjustType, uint32_t direction, uint32_t *status)
{
    const MediaTmmbrAdjustParam param{kind_, adjustType, direction};
    return g_hooks.adjustTmmbr(sessionId_, &param, status) == 0;
}

MediaRtpVideoError *GetRtpErrorObject(uint32_t sessionId, uint32_t kind, uint64_t nowMs, int sock)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    return GetLocked(sessionId, kind, nowMs, sock);
}

void DropRtpErrorObject(uint32_t sessionId, uint32_t kind)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_objects.erase({sessionId, kind});
}

void SetSendErrorHooks(const SendErrorHooks *hooks)
{
    // Under the lock, so that no report runs on a half-replaced table. A replaced adjustTmmbr also
    // bypasses the hook of RtcMediaSetTmmbrAdjustHook, which only the default entry consults.
    const std::lock_guard<std::mutex> hold(g_lock);
    if (hooks == nullptr) {
        g_hooks = kDefaultHooks;
        return;
    }
    g_hooks.nowMs = hooks->nowMs != nullptr ? hooks->nowMs : kDefaultHooks.nowMs;
    g_hooks.unsentBytes = hooks->unsentBytes != nullptr ? hooks->unsentBytes : kDefaultHooks.unsentBytes;
    g_hooks.adjustTmmbr = hooks->adjustTmmbr != nullptr ? hooks->adjustTmmbr : kDefaultHooks.adjustTmmbr;
    g_hooks.track = hooks->track != nullptr ? hooks->track : kDefaultHooks.track;
}

}  // namespace rtc_media

using namespace rtc_media;

extern "C" void RtcMediaSetTmmbrAdjustHook(RtcMediaTmmbrAdjustHook hook)
{
    g_tmmbrAdjustHook.store(hook, std::memory_order_release);
}

extern "C" void ProcessSendResult(uint32_t sessionId, uint32_t socketType, uint32_t mediaKind, int32_t error,
                                  uint32_t length, uint32_t success)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        RTC_LOG_ERR("RtcMediaSocketGetSession not correct, sessionId[%u]", sessionId);
        return;
    }
    const SocketInfo *pair = socketType == RTC_MEDIA_VIDEO_RTP ? &session->infos[kInfoVideo]
                             : socketType == RTC_MEDIA_AUX_RTP ? &session->infos[kInfoAux]
                             : socketType == RTC_MEDIA_MIXED   ? &session->infos[kInfoMixed]
                                                               : nullptr;
    if (pair == nullptr) {
        return;
    }
    uint32_t kind = 0;
    if (mediaKind == RTC_MEDIA_VIDEO_RTP) {
        kind = kRtpErrorVideo;
    } else if (mediaKind == RTC_MEDIA_AUX_RTP) {
        kind = kRtpErrorAux;
    } else {
        return;
    }
    // Held until the result is recorded, so that a close on another thread, which drops the object
    // through DropRtpErrorObject, waits instead of deleting it in use. GetLocked is called because
    // GetRtpErrorObject would take the lock again.
    const std::lock_guard<std::mutex> hold(g_lock);
    const uint64_t now = g_hooks.nowMs();
    MediaRtpVideoError *object = GetLocked(sessionId, kind, now, pair->rtpSocket.load());
    if (object == nullptr) {
        return;
    }
    if (success == 1) {
        object->OnSendSuccess(now, length);
    } else {
        object->OnSendFailed(error, now, length);
    }
}
