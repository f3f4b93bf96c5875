// Masking of secrets in application JSON texts.
#include "flat_api/rtc_api_secret_mask.h"

#include <cctype>
#include <cstring>
#include <string>

#include "control_base/rtc_api_json.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

constexpr const char *kSecretParts[] = {"key", "token", "secret", "password", "passwd", "pwd", "signature", "auth"};
// Deepest nesting walked; the parser accepts no deeper text.
constexpr int kMaxDepth = RTC_JSON_MAX_PARSE_DEPTH;

// Replaces the value of every secret member below item.
void MaskBelow(RtcJson *item, int depth)
{
    if (depth > kMaxDepth) {
        return;
    }
    for (RtcJson *child = item->child; child != nullptr; child = child->next) {
        if (child->key != nullptr && RtcApiIsSecretName(child->key) != 0) {
            // Whatever the value was (text, number, object), only the mask
            // remains: the node becomes a string node without children.
            RtcJsonFree(child->child);
            child->child = nullptr;
            if (child->valueString != nullptr) {
                std::memset(child->valueString, 0, std::strlen(child->valueString));
                KAVO_FREE(child->valueString);
            }
            child->type = RTC_JSON_STRING;
            child->valueInt = 0;
            child->valueLong = 0;
            child->valueFloat = 0;
            child->valueString = RtcJsonStrDup(rtc_api::kHiddenSecret);
            continue;
        }
        if (child->type == RTC_JSON_OBJECT || child->type == RTC_JSON_ARRAY) {
            MaskBelow(child, depth + 1);
        }
    }
}

}  // namespace

extern "C" {

uint32_t RtcApiIsSecretName(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    std::string lower(name);
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char *part : kSecretParts) {
        if (lower.find(part) != std::string::npos) {
            return 1;
        }
    }
    return 0;
}

char *RtcApiMaskSecretsInJson(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    RtcJson *root = RtcJsonParse(text);
    if (root == nullptr) {
        return nullptr;
    }
    if (root->type == RTC_JSON_OBJECT || root->type == RTC_JSON_ARRAY) {
        MaskBelow(root, 1);
    }
    char *masked = RtcJsonPrintUnformatted(root);
    RtcJsonFree(root);
    return masked;
}

}  // extern "C"
