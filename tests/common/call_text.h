// Test helper: a call as text, "name(arg,arg,...)", for recording fakes.
// Texts stand as they are (null: "null"), flags read true/false, pointers
// ptr/null, numbers in decimal.
#ifndef DODADA_TESTS_COMMON_CALL_TEXT_H
#define DODADA_TESTS_COMMON_CALL_TEXT_H

#include <sstream>
#include <string>
#include <type_traits>

namespace dodada_test {

inline void Put(std::ostringstream &os, const char *text)
{
    os << (text != nullptr ? text : "null");
}
inline void Put(std::ostringstream &os, bool value)
{
    os << (value ? "true" : "false");
}
template <typename T>
void Put(std::ostringstream &os, T value)
{
    if constexpr (std::is_pointer_v<T>) {
        os << (value != nullptr ? "ptr" : "null");
    } else {
        os << value;
    }
}

template <typename... A>
std::string Call(const char *name, A... args)
{
    std::ostringstream os;
    os << name << '(';
    bool first = true;
    ((os << (first ? "" : ","), Put(os, args), first = false), ...);
    os << ')';
    return os.str();
}

}  // namespace dodada_test

#endif
