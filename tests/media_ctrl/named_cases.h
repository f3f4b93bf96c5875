// Test helper for tables of cases: a case record with a `name` member prints
// as its name (instead of a byte dump) and names its test instance.
//
//     using dodada_test::PrintTo;   // in the namespace of the case records
//     INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::ValuesIn(kCases), dodada_test::CaseName());
#ifndef DODADA_TESTS_MEDIA_CTRL_NAMED_CASES_H
#define DODADA_TESTS_MEDIA_CTRL_NAMED_CASES_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dodada_test {

template <typename Case>
    requires requires(const Case &c) { std::string(c.name); }
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

}  // namespace dodada_test

#endif
