// The headers nearly every test file includes, and those that cost the most
// to parse where they are included (the JSON library alone took some 3 s of
// each of the 45 test files that include it), compiled once for all test
// programs (each test program reuses this precompiled header).
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nlohmann {
// gtest prints a JSON value (in a failed comparison) as its text. Without
// these, gtest walks the value as a container of values, and the printers
// it instantiates for that took about half a second of every test file that
// compares a JSON value.
inline void PrintTo(const json &value, std::ostream *os)
{
    *os << value.dump();
}

inline void PrintTo(const ordered_json &value, std::ostream *os)
{
    *os << value.dump();
}
} // namespace nlohmann
