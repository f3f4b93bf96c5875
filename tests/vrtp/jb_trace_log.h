// The log of a receive-path trace test: the RTP stack's warnings and above
// into the test log (from info on with JB_DEBUG set, and then printed when
// the test failed).
#ifndef DODADA_TESTS_VRTP_JB_TRACE_LOG_H
#define DODADA_TESTS_VRTP_JB_TRACE_LOG_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vrtp_test_log.h"

namespace vrtp_test {

// Base is the gtest fixture class the test derives from.
template <typename Base>
class TraceLogFixture : public Base {
protected:
    void SetUp() override { TestLog::Install(std::getenv("JB_DEBUG") != nullptr ? VRTP_LOG_INFO : VRTP_LOG_WARNING); }
    void TearDown() override
    {
        if (this->HasFailure() && std::getenv("JB_DEBUG") != nullptr) {
            for (const std::string &line : TestLog::Get().Lines()) {
                std::printf("%s\n", line.c_str());
            }
        }
        TestLog::Install(VRTP_LOG_NONE);
    }
};

}  // namespace vrtp_test

#endif
