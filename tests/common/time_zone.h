// Test helpers: the process's time zone (TZ) set before any thread starts,
// or for the lifetime of an object in a program that starts no thread.
// Changing the environment while another thread reads it (a library thread
// reading a setting, or making its local time) races with that read.
#ifndef DODADA_TESTS_COMMON_TIME_ZONE_H
#define DODADA_TESTS_COMMON_TIME_ZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

namespace dodada_test {

// The zone of the whole test program: made at namespace scope, it is set
// while the process loads, before main() and so before any thread runs.
class ProcessTimeZone {
public:
    explicit ProcessTimeZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
};

// TZ for the lifetime of the object, the previous zone put back afterwards;
// only for programs that start no thread of the library's or their own.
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
