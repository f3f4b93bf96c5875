#include "media_transport/media_frame_crypt.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "media_transport/nal_escape.h"
#include "media_transport/nal_unit_parser.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kAudioClear = 3;
constexpr uint32_t kMinAudioFrame = 4;
constexpr uint32_t kUnitClear = 16;
constexpr uint32_t kKeyTextSize = MEDIA_FRAME_KEY_LEN + 1;
constexpr uint8_t kEscapeByte = 0x03;
// Encryption and the count for escaping run over pieces of this size.
constexpr uint32_t kCryptPiece = 8192;

// A frame key: the 16-character text and its zero. Media threads take a
// copy under the lock, so a key changed while frames are processed is seen
// whole, old or new, never half of each.
struct FrameKey {
    std::mutex mutex;
    char text[kKeyTextSize] = {};

    uint32_t Set(const char *key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return strcpy_s(text, sizeof(text), key) == 0 ? 0U : 5U;
    }
    // False when no key is set.
    bool Get(uint8_t out[MEDIA_FRAME_KEY_LEN])
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (text[0] == '\0') {
            return false;
        }
        std::memcpy(out, text, MEDIA_FRAME_KEY_LEN);
        return true;
    }
};

FrameKey g_audioKey;
FrameKey g_videoKey;

std::atomic<MediaFrameIvSource> g_ivSource{&RAND_bytes};

bool DrawIv(uint8_t iv[MEDIA_FRAME_IV_LEN])
{
    return g_ivSource.load(std::memory_order_acquire)(iv, static_cast<int>(MEDIA_FRAME_IV_LEN)) == 1;
}

void LogError(const char *func, const char *text, uint32_t a, uint32_t b)
{
    RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, func, __FILE__, static_cast<uint32_t>(__LINE__), "%s (%u, %u)", text,
                       a, b);
}

// One AES-128-CTR key stream over a whole frame.
class CtrStream {
public:
    CtrStream(const uint8_t *key, const uint8_t *iv, bool encrypt) : ctx_(EVP_CIPHER_CTX_new()), encrypt_(encrypt)
    {
        ok_ = ctx_ != nullptr &&
              (encrypt ? EVP_EncryptInit_ex(ctx_, EVP_aes_128_ctr(), nullptr, key, iv)
                       : EVP_DecryptInit_ex(ctx_, EVP_aes_128_ctr(), nullptr, key, iv)) == 1;
    }
    ~CtrStream() { EVP_CIPHER_CTX_free(ctx_); }
    CtrStream(const CtrStream &) = delete;
    CtrStream &operator=(const CtrStream &) = delete;

    bool ok() const { return ok_; }
    bool Apply(uint8_t *data, uint32_t length)
    {
        int out = 0;
        const int ret = encrypt_ ? EVP_EncryptUpdate(ctx_, data, &out, data, static_cast<int>(length))
                                 : EVP_DecryptUpdate(ctx_, data, &out, data, static_cast<int>(length));
        return ret == 1 && out == static_cast<int>(length);
    }

private:
    EVP_CIPHER_CTX *ctx_;
    bool encrypt_;
    bool ok_ = false;
};

int32_t AesCtrPass(bool encrypt, const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *outLength,
                   const uint8_t *key, const uint8_t *iv, uint32_t ivLength)
{
    if (in == nullptr || out == nullptr || outLength == nullptr || key == nullptr || iv == nullptr ||
        ivLength != MEDIA_FRAME_IV_LEN) {
        return -1;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return -1;
    }
    int len = 0;
    int tail = 0;
    const bool ok = encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv) == 1 &&
                                  EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(inLength)) == 1 &&
                                  EVP_EncryptFinal_ex(ctx, out + len, &tail) == 1
                            : EVP_DecryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key, iv) == 1 &&
                                  EVP_DecryptUpdate(ctx, out, &len, in, static_cast<int>(inLength)) == 1 &&
                                  EVP_DecryptFinal_ex(ctx, out + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return -1;
    }
    *outLength = static_cast<uint32_t>(len + tail);
    return 0;
}

// The first and the last byte of a video frame's IV have their top bit
// set (126 random bits remain): the escaped IV then never starts with an
// inserted byte, which could not be told from a clear 00 00 03 in front of
// it, and never ends in 00 or 03, so the frame needs no end byte.
constexpr uint8_t kIvMark = 0x80;

void MarkVideoIv(uint8_t iv[MEDIA_FRAME_IV_LEN])
{
    iv[0] |= kIvMark;
    iv[MEDIA_FRAME_IV_LEN - 1] |= kIvMark;
}

bool IsVideoIv(const uint8_t iv[MEDIA_FRAME_IV_LEN])
{
    return (iv[0] & kIvMark) != 0 && (iv[MEDIA_FRAME_IV_LEN - 1] & kIvMark) != 0;
}

// Where each unit's bytes lie in the frame.
struct UnitSpan {
    uint32_t start;  // first byte of the unit (after its prefix)
    uint32_t end;    // one past its last byte
};

// The unit spans of a table; false when the table does not fit the frame.
bool UnitSpans(const NalUnitInfo *info, uint32_t length, std::array<UnitSpan, kNalUnitMax> *spans)
{
    if (info->count == 0 || info->count > kNalUnitMax) {
        return false;
    }
    uint64_t pos = 0;
    for (uint32_t i = 0; i < info->count; ++i) {
        pos += info->units[i].prefixLen;
        const uint64_t end = pos + info->units[i].length;
        if (end > length) {
            return false;
        }
        (*spans)[i] = {static_cast<uint32_t>(pos), static_cast<uint32_t>(end)};
        pos = end;
    }
    return pos == length;
}

// A byte range of the frame that is escaped as one.
struct Region {
    uint32_t start;
    uint32_t end;
};

// Escapes the regions of data (*length bytes) in place, extra being the
// bytes that adds; the escaped frame must fit capacity. False (frame
// unusable) when it does not.
bool EscapeRegions(uint8_t *data, uint32_t *length, uint32_t capacity, const Region *regions, uint32_t count,
                   uint64_t extra)
{
    if (extra == 0) {
        return true;
    }
    if (*length + extra > capacity) {
        LogError(__func__, "escaped frame exceeds the buffer", *length + static_cast<uint32_t>(extra), capacity);
        return false;
    }
    // Rare: the inserted bytes' positions, then the frame is moved apart
    // from its end backwards, in place.
    std::vector<uint32_t> at;
    at.reserve(static_cast<size_t>(extra));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t zeros = NalEscapeZerosBefore(data, regions[i].start, 0);
        NalEscapePositions(data + regions[i].start, regions[i].end - regions[i].start, zeros, regions[i].start, &at);
    }
    uint32_t end = *length;
    auto shift = static_cast<uint32_t>(at.size());
    for (size_t k = at.size(); k-- > 0;) {
        const uint32_t pos = at[k];
        std::memmove(data + pos + shift, data + pos, end - pos);
        data[pos + shift - 1] = kEscapeByte;
        --shift;
        end = pos;
    }
    *length += static_cast<uint32_t>(at.size());
    return true;
}

// Splits the frame into units and runs step on the table; -1 when the
// frame cannot be split.
template <typename Step>
int32_t WithUnits(const uint8_t *data, const uint32_t *length, Step step)
{
    if (data == nullptr || length == nullptr) {
        return -1;
    }
    NalUnitParser parser;
    NalUnitParserInit(&parser);
    const NalUnitInfo *info = nullptr;
    int32_t ret = -1;
    if (parser.GetInfo(data, *length, &info) != 0) {
        RTC_LOG_ERR("h264Parse.GetInfo failed");
    } else {
        ret = step(info);
    }
    NalUnitParserRelease(&parser);
    return ret;
}

}  // namespace

void MediaFrameSetIvSource(MediaFrameIvSource source)
{
    g_ivSource.store(source != nullptr ? source : &RAND_bytes, std::memory_order_release);
}

int32_t SetEncryptSec(const char *key, uint32_t length)
{
    if (key == nullptr || length != MEDIA_FRAME_KEY_LEN) {
        return -1;
    }
    return static_cast<int32_t>(g_videoKey.Set(key));
}

uint32_t AudioSetEncryptSec(const char *key, uint32_t length)
{
    if (key == nullptr || length != MEDIA_FRAME_KEY_LEN) {
        return 2;
    }
    return g_audioKey.Set(key);
}

int32_t AesCtrEncrypt(const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *outLength, const uint8_t *key,
                      const uint8_t *iv, uint32_t ivLength)
{
    return AesCtrPass(true, in, inLength, out, outLength, key, iv, ivLength);
}

int32_t AesCtrDecrypt(const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *outLength, const uint8_t *key,
                      const uint8_t *iv, uint32_t ivLength)
{
    return AesCtrPass(false, in, inLength, out, outLength, key, iv, ivLength);
}

int32_t AudioFrameCrypt(uint8_t *data, uint32_t *length, uint32_t capacity, uint32_t isEncrypt)
{
    if (data == nullptr || length == nullptr) {
        return -1;
    }
    const uint32_t len = *length;
    if (len < kMinAudioFrame) {
        return 0;
    }
    uint8_t key[MEDIA_FRAME_KEY_LEN];
    if (!g_audioKey.Get(key)) {
        return 0;
    }
    uint32_t out = 0;
    if (isEncrypt != 0) {
        if (capacity < len || capacity - len < MEDIA_FRAME_IV_LEN) {
            LogError(__func__, "audio frame has no room for the IV", len, capacity);
            return -1;
        }
        uint8_t iv[MEDIA_FRAME_IV_LEN];
        if (!DrawIv(iv) || AesCtrEncrypt(data + kAudioClear, len - kAudioClear, data + kAudioClear, &out, key, iv,
                                         MEDIA_FRAME_IV_LEN) != 0) {
            return -1;
        }
        std::memcpy(data + len, iv, MEDIA_FRAME_IV_LEN);
        *length = len + MEDIA_FRAME_IV_LEN;
        return 0;
    }
    // An encrypted frame holds at least one encrypted byte and the IV.
    if (len < kMinAudioFrame + MEDIA_FRAME_IV_LEN) {
        return len <= MEDIA_FRAME_IV_LEN ? 0 : -1;
    }
    const uint32_t body = len - MEDIA_FRAME_IV_LEN;
    if (AesCtrDecrypt(data + kAudioClear, body - kAudioClear, data + kAudioClear, &out, key, data + body,
                      MEDIA_FRAME_IV_LEN) != 0) {
        return -1;
    }
    *length = body;
    return 0;
}

int32_t AudioFrameEncrypt(uint8_t *data, uint32_t *length, uint32_t capacity)
{
    return AudioFrameCrypt(data, length, capacity, 1);
}

int32_t AudioFrameDecrypt(uint8_t *data, uint32_t *length, uint32_t capacity)
{
    return AudioFrameCrypt(data, length, capacity, 0);
}

int32_t VideoFrameEncrypt(uint8_t *data, uint32_t *length, uint32_t capacity, const NalUnitInfo *info)
{
    if (data == nullptr || length == nullptr || info == nullptr) {
        return -1;
    }
    uint8_t key[MEDIA_FRAME_KEY_LEN];
    if (!g_videoKey.Get(key)) {
        return 0;
    }
    const uint32_t len = *length;
    std::array<UnitSpan, kNalUnitMax> spans{};
    if (!UnitSpans(info, len, &spans)) {
        return -1;
    }
    bool any = false;
    for (uint32_t i = 0; i < info->count; ++i) {
        any = any || NalUnitNeedsCrypt(info, i);
    }
    if (!any) {
        return 0;
    }
    if (capacity < len || capacity - len < MEDIA_FRAME_IV_LEN) {
        LogError(__func__, "video frame has no room for the IV", len, capacity);
        return -1;
    }
    // A start code in the last two bytes is part of the last unit only as
    // long as nothing follows it: behind it the IV would become a unit of
    // its own. Such a frame is not well formed; it is refused.
    const uint32_t lastIndex = info->count - 1U;
    if (!NalUnitNeedsCrypt(info, lastIndex) && len >= 3 && data[len - 3] == 0 && data[len - 2] == 0 &&
        data[len - 1] == 1) {
        LogError(__func__, "video frame ends in a start code", len, capacity);
        return -1;
    }
    uint8_t iv[MEDIA_FRAME_IV_LEN];
    if (!DrawIv(iv)) {
        return -1;
    }
    MarkVideoIv(iv);
    CtrStream stream(key, iv, true);
    if (!stream.ok()) {
        return -1;
    }
    // Each unit is encrypted piece by piece and each piece is counted for
    // escaping while it is still in the cache.
    std::array<Region, kNalUnitMax + 1> regions{};
    uint32_t regionCount = 0;
    uint64_t extra = 0;
    const uint32_t last = info->count - 1U;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < info->count; ++i) {
        if (!NalUnitNeedsCrypt(info, i)) {
            continue;
        }
        const uint32_t from = spans[i].start + kUnitClear;
        zeros = NalEscapeZerosBefore(data, from, 0);
        for (uint32_t pos = from; pos < spans[i].end; pos += kCryptPiece) {
            const uint32_t n = std::min(kCryptPiece, spans[i].end - pos);
            if (!stream.Apply(data + pos, n)) {
                return -1;
            }
            extra += NalEscapeCount(data + pos, n, &zeros);
        }
        if (i != last && NalEscapeNeedsEndByte(data + from, spans[i].end - from)) {
            ++extra;
        }
        // The IV is escaped together with a last unit that is encrypted.
        regions[regionCount++] = {from, i == last ? len + MEDIA_FRAME_IV_LEN : spans[i].end};
    }
    std::memcpy(data + len, iv, MEDIA_FRAME_IV_LEN);
    if (!NalUnitNeedsCrypt(info, last)) {
        regions[regionCount++] = {len, len + MEDIA_FRAME_IV_LEN};
        zeros = NalEscapeZerosBefore(data, len, 0);
    }
    // The IV's last byte is above 3: its region never gets the end byte.
    extra += NalEscapeCount(data + len, MEDIA_FRAME_IV_LEN, &zeros);
    uint32_t newLength = len + MEDIA_FRAME_IV_LEN;
    if (!EscapeRegions(data, &newLength, capacity, regions.data(), regionCount, extra)) {
        return -1;
    }
    *length = newLength;
    return 0;
}

int32_t VideoFrameDecrypt(uint8_t *data, uint32_t *length, const NalUnitInfo *info)
{
    if (data == nullptr || length == nullptr || info == nullptr) {
        return -1;
    }
    uint8_t key[MEDIA_FRAME_KEY_LEN];
    if (!g_videoKey.Get(key)) {
        return 0;
    }
    const uint32_t len = *length;
    if (len <= MEDIA_FRAME_IV_LEN) {
        return 0;
    }
    std::array<UnitSpan, kNalUnitMax> spans{};
    if (!UnitSpans(info, len, &spans)) {
        return -1;
    }
    // The IV: the last 16 raw bytes of the frame, behind the last unit's
    // own bytes. Its first and last bytes are above 3, so its escaped form
    // neither starts with an inserted byte nor needs an end byte.
    const uint32_t last = info->count - 1U;
    const uint32_t lastStart = spans[last].start;
    const uint32_t trimmedEnd = len;
    uint8_t iv[MEDIA_FRAME_IV_LEN];
    const int64_t ivStart = NalEscapeFindTail(data, lastStart, trimmedEnd, MEDIA_FRAME_IV_LEN, iv);
    if (ivStart < 0 || !IsVideoIv(iv)) {
        return 0;  // no IV of an encrypted frame: a clear frame
    }
    const auto lastOwn = static_cast<uint32_t>(ivStart) - lastStart;
    const auto selected = [&](uint32_t i) {
        return i == last ? NalUnitTypeNeedsCrypt(info->units[i].type, lastOwn) : NalUnitNeedsCrypt(info, i);
    };
    bool any = false;
    for (uint32_t i = 0; i < info->count; ++i) {
        any = any || selected(i);
    }
    if (!any) {
        return 0;
    }
    CtrStream stream(key, iv, false);
    if (!stream.ok()) {
        return -1;
    }
    // Forward compaction: w never passes the read position.
    uint32_t w = 0;
    uint32_t r = 0;
    const auto keep = [&](uint32_t to) {
        if (w != r) {
            std::memmove(data + w, data + r, to - r);
        }
        w += to - r;
        r = to;
    };
    for (uint32_t i = 0; i < info->count; ++i) {
        if (!selected(i)) {
            keep(i == last ? static_cast<uint32_t>(ivStart) : spans[i].end);
            continue;
        }
        keep(spans[i].start + kUnitClear);
        const uint32_t from = spans[i].start + kUnitClear;
        const uint32_t regionEnd = i == last ? trimmedEnd : from + NalEscapeTrimEnd(data + from, spans[i].end - from);
        const uint32_t zeros = NalEscapeZerosBefore(data, w, 0);
        if (w != r) {
            std::memmove(data + w, data + r, regionEnd - r);
        }
        uint32_t raw = NalUnescapeInPlace(data + w, regionEnd - r, zeros);
        if (i == last) {
            raw -= MEDIA_FRAME_IV_LEN;  // the IV follows the last unit's bytes
        }
        if (!stream.Apply(data + w, raw)) {
            return -1;
        }
        w += raw;
        r = i == last ? len : spans[i].end;
    }
    *length = w;
    return 0;
}

int32_t VideoFrameEncryptFrame(uint8_t *data, uint32_t *length, uint32_t capacity)
{
    return WithUnits(data, length, [&](const NalUnitInfo *info) { return VideoFrameEncrypt(data, length, capacity, info); });
}

int32_t VideoFrameDecryptFrame(uint8_t *data, uint32_t *length, uint32_t capacity)
{
    (void)capacity;  // decryption only shrinks the frame
    return WithUnits(data, length, [&](const NalUnitInfo *info) { return VideoFrameDecrypt(data, length, info); });
}
