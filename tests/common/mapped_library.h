// Test helper: whether the process has a shared object mapped whose path
// contains a name (/proc/self/maps), for checks that a library is opened on
// first use and not before.
#ifndef DODADA_TESTS_COMMON_MAPPED_LIBRARY_H
#define DODADA_TESTS_COMMON_MAPPED_LIBRARY_H

#include <fstream>
#include <string>

namespace dodada_test {

inline bool Mapped(const std::string &name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace dodada_test

#endif
