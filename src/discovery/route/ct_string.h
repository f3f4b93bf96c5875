// The owning text of the route-service client's interfaces: a NUL-terminated
// byte string that never holds a NUL character. The empty text lives in a
// one-byte local buffer; any other text in a heap block of exactly its length
// plus one, which is replaced only by a longer text and never shrinks.
#ifndef DODADA_DISCOVERY_ROUTE_CT_STRING_H
#define DODADA_DISCOVERY_ROUTE_CT_STRING_H

#include <cstdint>

namespace netcradle {

class CtString {
public:
    CtString();
    // A null pointer gives the empty text; the text ends at its first NUL
    // (at most 2,147,483,647 characters are taken).
    CtString(const char *text);  // NOLINT: implicit on purpose, like a text literal
    CtString(const CtString &other);
    CtString &operator=(const CtString &other);
    virtual ~CtString();

    const char *GetData() const { return text_; }
    bool IsEmpty() const { return text_[0] == '\0'; }

private:
    void Assign(const char *text, uint64_t length);

    char *text_;
    char local_[1];
    uint64_t capacity_;
};

}  // namespace netcradle

#endif
