// Test helper: TZ set for the lifetime of an object, the previous zone put
// back afterwards.
#ifndef DODADA_TESTS_COMMON_TIME_ZONE_H
#define DODADA_TESTS_COMMON_TIME_ZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

namespace dodada_test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone)
    {
        const char *old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace dodada_test

#endif
