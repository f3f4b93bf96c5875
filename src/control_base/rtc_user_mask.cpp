// Masking of the values of one key in a JSON text, and of single values.
// Keys are matched as plain text. A value runs from the first quote after
// the ':' that follows the key to the next quote, within the member (up to
// the next ',' or, for the last member, the end of the text).
#include "control_base/rtc_user_mask.h"

#include <cstring>
#include <set>
#include <string>

#include "control_base/rtc_log_state.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr const char kFiveStars[] = "*****";
constexpr const char kSixStars[] = "******";

// Masked form of a quoted value (quotes included).
std::string QuotedMask(const std::string &value)
{
    const size_t n = value.size();
    std::string masked;
    if (n > 4) {
        masked.append(value, 0, 3).append(kFiveStars).append(value, n - 2, 2);
    } else {
        masked.append(value, 0, 2).append(kSixStars).push_back('"');
    }
    return masked;
}

// Masked form of a plain value.
std::string PlainMask(const char *value, size_t n)
{
    std::string masked;
    if (n > 2) {
        masked.append(value, 2).append(kFiveStars).push_back(value[n - 1]);
    } else {
        masked.push_back(value[0]);
        masked.append(kSixStars);
    }
    return masked;
}

// Collects the quoted values that follow each occurrence of key and
// replaces every occurrence of each value (in increasing byte order) by its
// masked form. false when a value cannot be found after an occurrence.
bool MaskValues(std::string &text, const std::string &key)
{
    if (key.empty()) {
        return false;
    }
    std::set<std::string> values;
    for (size_t occ = text.find(key); occ != std::string::npos; occ = text.find(key, occ + 1)) {
        const size_t comma = text.find(',', occ);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        const size_t start = occ == 0 ? 0 : occ - 1;
        const std::string member = text.substr(start, end - start);
        const size_t colon = member.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        const size_t open = member.find('"', colon);
        if (open == std::string::npos) {
            return false;
        }
        const size_t close = member.find('"', open + 1);
        if (close == std::string::npos) {
            return false;
        }
        values.insert(member.substr(open, close - open + 1));
    }
    for (const std::string &value : values) {
        const std::string masked = QuotedMask(value);
        for (size_t pos = text.find(value); pos != std::string::npos; pos = text.find(value, pos + 1)) {
            text.replace(pos, value.size(), masked);
        }
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t RtcFilterUserInfo(const char *json, uint32_t jsonLen, const char *key, uint32_t keyLen, char *dst,
                           uint32_t dstSize)
{
    if (RtcLogIsDebugLevel() == 0) {
        return 1;
    }
    if (json == nullptr || key == nullptr || dst == nullptr) {
        return 1;
    }
    std::string text(json, strnlen(json, jsonLen));
    if (!MaskValues(text, std::string(key, strnlen(key, keyLen)))) {
        RTC_LOG_ERR("MaskUserInfo failed");
        return 1;
    }
    if ((size_t)dstSize <= text.size()) {
        RTC_LOG_ERR("maskDstLen is not long enough");
        return 1;
    }
    (void)memset_s(dst, dstSize, 0, dstSize);
    if (memcpy_s(dst, dstSize, text.data(), text.size()) != 0) {
        (void)memset_s(dst, dstSize, 0, dstSize);
        return 1;
    }
    return 0;
}

uint32_t MaskUserInfo(char *text, uint32_t size, const char *key)
{
    if (text == nullptr || key == nullptr || size == 0) {
        return 1;
    }
    std::string work(text, strnlen(text, size));
    if (!MaskValues(work, key)) {
        return 1;
    }
    if (work.size() >= size) {
        return 1;
    }
    return memcpy_s(text, size, work.c_str(), work.size() + 1) == 0 ? 0 : 1;
}

uint32_t RtcMaskUserVal(const char *val, uint32_t valLen, char *dst, uint32_t dstSize)
{
    if (val == nullptr || dst == nullptr) {
        return 1;
    }
    const size_t n = strnlen(val, valLen);
    const std::string masked = PlainMask(val, n);
    if (dstSize < valLen) {
        RTC_LOG_ERR("maskDstLen is not long enough");
        return 1;
    }
    return memcpy_s(dst, dstSize, masked.data(), masked.size()) == 0 ? 0 : 1;
}

}  // extern "C"
