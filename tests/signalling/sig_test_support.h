// Helpers of the signalling message tests: request heads, fixture files next
// to the tests, and owned texts.
#ifndef DODADA_TESTS_SIGNALLING_SIG_TEST_SUPPORT_H
#define DODADA_TESTS_SIGNALLING_SIG_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/json_tree.h"
#include "control_base/rtc_service_event.h"

namespace sig_test {

// A head with every text field set to a recognisable value.
inline RtcServiceEventParam MakeHead(uint32_t kind)
{
    RtcServiceEventParam head;
    std::memset(&head, 0, sizeof(head));
    head.kind = kind;
    std::strcpy(head.roomId, "room-1");
    std::strcpy(head.userId, "user-local");
    std::strcpy(head.traceId, "trace-0001");
    std::strcpy(head.requestId, "trace-000111111");
    std::strcpy(head.version, "v3");
    std::strcpy(head.tracingTraceId, "0123456789abcdef0123456789abcdef");
    std::strcpy(head.tracingSpanId, "fedcba9876543210");
    return head;
}

inline std::filesystem::path FixtureDir()
{
    return std::filesystem::path(__FILE__).parent_path() / "fixtures";
}

// The fixture file's content, or nullopt when it cannot be read.
inline std::optional<std::string> ReadFixture(const std::string &relative)
{
    std::ifstream in(FixtureDir() / relative, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

using dodada_test::TakeText;

}  // namespace sig_test

#endif
