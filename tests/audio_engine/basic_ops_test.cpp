/*
 * Runs a table of fixed-point operations and checks each one's result together with the overflow
 * flag it leaves behind. Each table row becomes its own test, which clears the shared flag, calls
 * the row's operation once and then compares both outcomes.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio_engine/signal/basic_ops.h"

namespace {

using namespace vme_ops;

struct OpCase {
    std::string name;
    // A plain function pointer, so the table's lambdas must stay captureless; 16-bit results are
    // widened to fit the one signature.
    int32_t (*op)();
    int32_t expected;
    // Clamping alone does not imply true: the rows negating or taking the absolute value of -32768
    // expect 32767 with the flag clear.
    bool overflows;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const OpCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicOps : public ::testing::TestWithParam<OpCase> {};

TEST_P(BasicOps, SaturatesAsTheStandardDefines)
{
    // The flag outlives a call, so one left set by an earlier row would fail rows expecting none,
    // such as MultHalf.
    Overflow() = 0;
    EXPECT_EQ(GetParam().op(), GetParam().expected);
    EXPECT_EQ(Overflow() != 0, GetParam().overflows);
}

// Row names become test names, so they must be unique and use only letters, digits or underscores.
// Fractions are scaled by 32768: DivThird expects 1000 * 32768 / 3000 = 10922.67, truncated to
// 10922.
INSTANTIATE_TEST_SUITE_P(
    Cases, BasicOps,
    ::testing::Values(
        OpCase{"AddSaturatesHigh", [] { return int32_t{add(30000, 10000)}; }, 32767, true},
        OpCase{"SubSaturatesLow", [] { return int32_t{sub(-30000, 10000)}; }, -32768, true},
        OpCase{"MultMinusOneSquared", [] { return int32_t{mult(-32768, -32768)}; }, 32767, true},
        OpCase{"MultHalf", [] { return int32_t{mult(16384, 16384)}; }, 8192, false},
        OpCase{"LMultMinusOneSquared", [] { return L_mult(-32768, -32768); }, 0x7FFFFFFF, true},
        OpCase{"LAddSaturates", [] { return L_add(0x7FFFFFF0, 0x100); }, 0x7FFFFFFF, true},
        OpCase{"LSubSaturates", [] { return L_sub(static_cast<int32_t>(0x80000010), 0x100); },
               static_cast<int32_t>(0x80000000), true},
        OpCase{"ShlSaturates", [] { return int32_t{shl(0x4000, 2)}; }, 32767, true},
        OpCase{"ShlNegativeShiftsRight", [] { return int32_t{shl(-64, -3)}; }, -8, false},
        OpCase{"ShrBeyondFifteen", [] { return int32_t{shr(-5, 20)}; }, -1, false},
        OpCase{"LShlSaturates", [] { return L_shl(0x40000000, 1); }, 0x7FFFFFFF, true},
        OpCase{"AbsOfMinimum", [] { return int32_t{abs_s(-32768)}; }, 32767, false},
        OpCase{"NegateMinimum", [] { return int32_t{negate(-32768)}; }, 32767, false},
        OpCase{"NormSOne", [] { return int32_t{norm_s(1)}; }, 14, false},
        OpCase{"NormSMinusOne", [] { return int32_t{norm_s(-1)}; }, 15, false},
        OpCase{"NormLOne", [] { return int32_t{norm_l(1)}; }, 30, false},
        OpCase{"NormLZero", [] { return int32_t{norm_l(0)}; }, 0, false},
        OpCase{"RoundUp", [] { return int32_t{round_q(0x00018000)}; }, 2, false},
        OpCase{"DivHalf", [] { return int32_t{div_s(1, 2)}; }, 16384, false},
        OpCase{"DivEqual", [] { return int32_t{div_s(7, 7)}; }, 32767, false},
        OpCase{"DivThird", [] { return int32_t{div_s(1000, 3000)}; }, 10922, false},
        OpCase{"DivNumeratorAboveDenominator", [] { return int32_t{div_s(3, 2)}; }, 0, false},
        OpCase{"DivByZero", [] { return int32_t{div_s(1, 0)}; }, 0, false}),
    [](const auto &info) { return info.param.name; });

}  // namespace
