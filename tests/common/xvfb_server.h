// Test peer: an X server without a screen (Xvfb) started by the test on a
// display number it chooses itself (-displayfd), reachable only through
// its local socket. While the object lives DISPLAY names it; the old value
// comes back at the end. A server that cannot start fails a test, never
// skips it: Ok() says whether it answers.
#ifndef DODADA_TESTS_COMMON_XVFB_SERVER_H
#define DODADA_TESTS_COMMON_XVFB_SERVER_H

#include <sys/types.h>

#include <string>

#include "common/temp_dir.h"

namespace dodada_test {

class XvfbServer {
public:
    // A screen of width x height at 24 bits.
    XvfbServer(int width = 640, int height = 480);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool Ok() const { return ok_; }
    // ":N".
    const std::string &Display() const { return display_; }
    // What the server printed.
    std::string Log() const;

private:
    TempDir dir_;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace dodada_test

#endif
