// The standard headers most of the library's C++ files include, compiled
// once per area when DODADA_PCH is on (the sanitizer and thread-checker
// builds). Parsing these headers was about half of a library file's compile
// time at -O0. Every file still includes what it uses: the plain builds
// compile without this header and catch a missing include.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>
