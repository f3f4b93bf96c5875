// libFuzzer target for the HTTP transport's response header line parser and
// the auth-name reader of 401 challenges: arbitrary lines (no terminator),
// every name and value handed back must be terminated copies within the
// line's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http/http_syn_send.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The parser sees exactly the bytes libcurl hands over: no NUL after
    // them.
    char *line = static_cast<char *>(std::malloc(size != 0 ? size : 1));
    if (line == nullptr) {
        return 0;
    }
    if (size != 0) {
        std::memcpy(line, data, size);
    }
    uint64_t status = 0;
    char *name = nullptr;
    char *value = nullptr;
    uint32_t ret = http_GetHeadTypeAndHeadValue(line, size, &status, &name, &value);
    if (ret == 0 && name != nullptr) {
        if (value == nullptr || std::strlen(name) > size || std::strlen(value) > size) {
            std::abort();
        }
        char authName[128];
        std::memcpy(authName, "unchanged", 10);
        if (httpGetAuthName(value, authName, sizeof(authName)) == 0 && std::strlen(authName) >= sizeof(authName)) {
            std::abort();
        }
    }
    if (status != 0 && (status < 100 || status > 599)) {
        std::abort();
    }
    std::free(name);
    std::free(value);
    std::free(line);
    return 0;
}
