// Test helper: an on-the-spot leak check. DODADA_TEST_LEAK_CHECK is defined
// when the program runs under AddressSanitizer (with its leak checker), for
// gcc and clang alike; NoLeaks() asks LeakSanitizer now and is true when it
// finds nothing (always true without it).
#ifndef DODADA_TESTS_COMMON_LEAK_CHECK_H
#define DODADA_TESTS_COMMON_LEAK_CHECK_H

#if defined(__SANITIZE_ADDRESS__)
#define DODADA_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DODADA_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef DODADA_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace dodada_test {

inline bool NoLeaks()
{
#ifdef DODADA_TEST_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

}  // namespace dodada_test

#endif
