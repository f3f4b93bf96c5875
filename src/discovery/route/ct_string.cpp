#include "discovery/route/ct_string.h"

#include <cstring>

#include "support/securec.h"

namespace netcradle {

namespace {

constexpr uint64_t kMaxTextLength = 2147483647U;

uint64_t TextLength(const char *text)
{
    return text == nullptr ? 0 : strnlen(text, kMaxTextLength);
}

}  // namespace

CtString::CtString() : text_(local_), local_{'\0'}, capacity_(1) {}

CtString::CtString(const char *text) : CtString()
{
    Assign(text, TextLength(text));
}

CtString::CtString(const CtString &other) : CtString()
{
    Assign(other.text_, TextLength(other.text_));
}

CtString &CtString::operator=(const CtString &other)
{
    if (this != &other) {
        Assign(other.text_, TextLength(other.text_));
    }
    return *this;
}

CtString::~CtString()
{
    if (text_ != local_) {
        delete[] text_;
    }
}

void CtString::Assign(const char *text, uint64_t length)
{
    if (length == 0) {
        text_[0] = '\0';
        return;
    }
    if (capacity_ - 1 < length) {
        char *block = new char[length + 1];
        if (text_ != local_) {
            delete[] text_;
        }
        text_ = block;
        capacity_ = length + 1;
    }
    (void)memcpy_s(text_, capacity_, text, length);
    text_[length] = '\0';
}

}  // namespace netcradle
