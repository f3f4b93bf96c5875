// Audio SEI messages (see media_audio_sei.h).
#include "media_layer/audio/media_audio_sei.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "media_layer/audio/media_audio.h"
#include "media_layer/common/media_counter_limiter.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"

namespace {

// One queued text. remaining starts at the repeat count (1 to 10) and drops by one per packet
// built; an entry leaves the queue as it reaches 0.
struct PendingSei {
    std::string text;
    int32_t remaining;
};

// The queue and its two limiters live and die together, so dropping the holder also resets the
// rate accounting.
struct SeiHolder {
    CounterLimiter bytes;
    CounterLimiter sends;
    std::deque<PendingSei> fifo;
};

// Guards g_holder and everything inside it. It is not recursive, so no event may be raised while
// it is held.
std::mutex g_seiLock;
std::unique_ptr<SeiHolder> g_holder;

// "12*****9": the first two digits and the last, as user ids are written in
// every log.
void MaskUserNo(uint64_t userNo, char *out, size_t size)
{
    // The largest 64-bit number has 20 digits, which fits with the terminating zero.
    char digits[24] = {0};
    const int n = snprintf(digits, sizeof(digits), "%" PRIu64, userNo);
    // One or two digits leave nothing to hide in the middle, so only the first is shown: 42
    // becomes "4******".
    if (n <= 2) {
        (void)snprintf(out, size, "%c******", digits[0]);
        return;
    }
    (void)snprintf(out, size, "%c%c*****%c", digits[0], digits[1], digits[n - 1]);
}

// 0 when both limiters take the message; the byte limiter is asked first
// and the message limiter only when it agreed.
int32_t CheckLimiters(SeiHolder &holder, size_t length, int32_t repeatCount)
{
    // Cannot overflow: the caller has already capped the length at 500 and the repeats at 10, so
    // the product is at most 5000. A 200-byte text sent 3 times counts as 600.
    const auto amount = static_cast<uint32_t>(length * static_cast<size_t>(repeatCount));
    if (holder.bytes.CheckLimiter(amount) == 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg size over");
        return AUDIO_SEI_ERR_REFUSED;
    }
    if (holder.sends.CheckLimiter(static_cast<uint32_t>(repeatCount)) == 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg counter over, repeatCount %d", repeatCount);
        return AUDIO_SEI_ERR_REFUSED;
    }
    return AUDIO_SEI_OK;
}

}  // namespace

// The checks run in a fixed order, which decides the result code: an overlong text gives
// AUDIO_SEI_ERR_TOO_LONG even with a repeat count of 0, and only then are empty input and too many
// repeats looked at.
int32_t AddAudioSeiMsg(const uint8_t *text, size_t length, int32_t repeatCount)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "AddAudioSeiMsg msglen %zu, repeatCount %d", length, repeatCount);
    if (length > AUDIO_SEI_TEXT_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg len over %zu", static_cast<size_t>(AUDIO_SEI_TEXT_MAX));
        return AUDIO_SEI_ERR_TOO_LONG;
    }
    if (text == nullptr || length == 0 || repeatCount <= 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg count err count:%d msglen:%zu", repeatCount, length);
        return AUDIO_SEI_ERR_EMPTY;
    }
    if (repeatCount > AUDIO_SEI_REPEAT_MAX) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg repeat over %d", AUDIO_SEI_REPEAT_MAX);
        return AUDIO_SEI_ERR_REFUSED;
    }
    std::lock_guard<std::mutex> lock(g_seiLock);
    // The first message builds the holder locally and publishes it only once the limiters agree,
    // so a refusal here leaves g_holder null and the next call starts with new limiters.
    if (g_holder == nullptr) {
        auto holder = std::make_unique<SeiHolder>();
        (void)holder->bytes.Init(AUDIO_SEI_LIMIT_WINDOW_MS, AUDIO_SEI_BYTES_PER_SECOND, AUDIO_SEI_LIMIT_SUB_WINDOWS);
        (void)holder->sends.Init(AUDIO_SEI_LIMIT_WINDOW_MS, AUDIO_SEI_SENDS_PER_SECOND, AUDIO_SEI_LIMIT_SUB_WINDOWS);
        if (CheckLimiters(*holder, length, repeatCount) != AUDIO_SEI_OK) {
            return AUDIO_SEI_ERR_REFUSED;
        }
        holder->fifo.push_back({std::string(reinterpret_cast<const char *>(text), length), repeatCount});
        g_holder = std::move(holder);
        return AUDIO_SEI_OK;
    }
    if (CheckLimiters(*g_holder, length, repeatCount) != AUDIO_SEI_OK) {
        return AUDIO_SEI_ERR_REFUSED;
    }
    // The test is made before the push, so with 100 waiting one more is accepted; at 101 the next
    // is refused.
    if (g_holder->fifo.size() > AUDIO_SEI_QUEUE_MAX) {
        // The limiters keep the amounts counted.
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "send SEI Msg (msgsize: %zu count: %d) queue over %zu", length, repeatCount,
                   static_cast<size_t>(AUDIO_SEI_QUEUE_MAX));
        return AUDIO_SEI_ERR_REFUSED;
    }
    g_holder->fifo.push_back({std::string(reinterpret_cast<const char *>(text), length), repeatCount});
    return AUDIO_SEI_OK;
}

// Takes one repeat off the front message under the lock, then copies and notifies without it. The
// repeat is used up even when the buffer turns out too small. A message sends all its repeats
// before the next one starts.
int32_t BuildSeiMsg(uint8_t *buffer, uint32_t capacity, uint32_t *length)
{
    std::string text;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(g_seiLock);
        if (g_holder != nullptr && !g_holder->fifo.empty()) {
            PendingSei &front = g_holder->fifo.front();
            // Copied because pop_front below may destroy the entry, and another thread may clear
            // the queue once the lock is gone.
            text = front.text;
            --front.remaining;
            if (front.remaining < 1) {
                g_holder->fifo.pop_front();
                last = true;
            }
        }
    }
    // Empty can only mean that no message waits, since AddAudioSeiMsg refuses zero-length texts.
    // *length is left untouched.
    if (text.empty()) {
        return 0;
    }
    if (buffer == nullptr || length == nullptr || static_cast<size_t>(capacity) < text.size() + 1) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "mem cpy pszHeadExtData fail");
        return -1;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    *length = static_cast<uint32_t>(text.size());
    MEDIA_LOGD(MEDIA_MODULE_AUDIO, "BuildSeiMsg bufLen = %u *len = %u", capacity, *length);
    // Raised after the lock is released, so a handler may queue its next message from here without
    // deadlocking.
    if (last) {
        RTCAudioRaiseEvent(MEDIA_EVENT_A_SEI_SENT, 0, text.data(), static_cast<uint32_t>(text.size()));
    }
    return 0;
}

int32_t ParseSeiMsg(uint64_t userNo, const uint8_t *text, int32_t length)
{
    if (length <= 0) {
        return 0;
    }
    char masked[16] = {0};
    MaskUserNo(userNo, masked, sizeof(masked));
    MEDIA_LOGD(MEDIA_MODULE_AUDIO, " userNo %s ParseSeiMsg len %d;", masked, length);
    MediaSeiRecvInfo info{};
    info.ulUserNo = userNo;
    // The strict bound keeps at least one byte of the zeroed record behind the text as its
    // terminator.
    if (text == nullptr || static_cast<size_t>(length) >= sizeof(info.message)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "mem cpy seimsg fail");
        return -1;
    }
    // The received bytes by their length; the record keeps its zero after
    // them.
    std::memcpy(info.message, text, static_cast<size_t>(length));
    RTCAudioRaiseEvent(MEDIA_EVENT_A_SEI_RECEIVED, 0, &info, sizeof(info));
    return 0;
}

void ClearAudioSeiMsg(void)
{
    std::lock_guard<std::mutex> lock(g_seiLock);
    // Messages dropped here never raise the sent event.
    g_holder.reset();
}

size_t AudioSeiPending(void)
{
    std::lock_guard<std::mutex> lock(g_seiLock);
    return g_holder != nullptr ? g_holder->fifo.size() : 0U;
}

// The engine gets 0 whatever BuildSeiMsg returned; a failed copy shows in the log only.
int32_t RTCAudioSeiBuildCallBack(uint8_t *buffer, uint32_t capacity, uint32_t *length)
{
    (void)BuildSeiMsg(buffer, capacity, length);
    return 0;
}

int32_t RTCAudioSeiRecvCallBack(const uint8_t *text, uint32_t length, uint64_t userNo)
{
    if (text == nullptr) {
        return -1;
    }
    // Without the clamp a huge length would turn negative and pass for an empty text; clamped, it
    // is refused as too long.
    const int32_t given = length > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
    (void)ParseSeiMsg(userNo, text, given);
    return 0;
}

uint32_t RTCAudioSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTCAudioSendAudioSEIMsg msglen=%u", length);
    // Clamped for the same reason: 0xFFFFFFFF stays a large count and is refused as over the
    // repeat limit, instead of becoming -1.
    const int32_t count = repeatCount > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(repeatCount);
    (void)AddAudioSeiMsg(data, length, count);
    return 0;
}
