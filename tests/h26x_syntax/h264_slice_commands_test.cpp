// The slice header's command lists over a plain reader: reordering commands
// and marking operations as written, where each list must end, the bounds on
// their values, and the saturation of values above int32.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h264_slice_commands.h"
#include "h26x_syntax/h26x_bit_reader.h"
#include "h26x_syntax/h26x_exp_golomb.h"

namespace {

using dodada::h26x::H264Mmco;
using dodada::h26x::H264ReorderCmd;

// ue(v) of up to 32 leading zeros (UINT32_MAX when unreadable or above).
class TestReader {
public:
    // Copies the bytes because the bit reader works on a raw pointer, and the tests pass the
    // temporary that Codes() returns. m_bits points into the copy, so m_bytes must stay declared
    // before it.
    explicit TestReader(const std::vector<uint8_t> &bytes)
        : m_bytes(bytes), m_bits(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()))
    {
    }
    uint32_t U(uint32_t n) { return m_bits.ReadBitsPadded(n); }
    // Both kinds of failure give the same result as a genuine code of 4294967295, so a caller
    // can't tell them apart. The marking case with 1 << 32 relies on this: the value arrives as
    // UINT32_MAX and is then expected as INT32_MAX.
    uint32_t Ue()
    {
        View view{m_bits};
        // Held in 64 bits because a prefix of 32 zeros codes numbers from 4294967295 up to
        // 8589934590, which a uint32_t can't hold.
        uint64_t code = 0;
        if (!dodada::h26x::H26X_ReadCodeNum(view, dodada::h26x::H26xGolombForm{32, false, false}, code) ||
            code > UINT32_MAX) {
            return UINT32_MAX;
        }
        return static_cast<uint32_t>(code);
    }

private:
    // Holds a reference, so the bits that the Exp-Golomb reading takes also advance m_bits and the
    // next U() or Ue() goes on after them.
    struct View {
        dodada::h26x::H26xBitReader &bits;
        bool ReadBit(uint32_t &bit) { return bits.ReadBit(bit); }
        bool ReadBits(uint32_t n, uint32_t &value) { return bits.ReadBits(n, value); }
    };
    std::vector<uint8_t> m_bytes;
    dodada::h26x::H26xBitReader m_bits;
};

// Takes 64-bit values so that a case can write a code above UINT32_MAX.
std::vector<uint8_t> Codes(const std::vector<uint64_t> &values)
{
    dodada_fixture::BitWriter w;
    for (uint64_t v : values) {
        w.Ue(v);
    }
    w.Trailing();
    return w.Bytes();
}

struct ReorderCase {
    const char *name;
    std::vector<uint64_t> codes;
    int32_t numRefIdxL0ActiveMinus1;
    bool ok;
    std::vector<H264ReorderCmd> expected;  // the commands up to the last one read
};

TEST(H264SliceCommands, ReorderingCommands)
{
    // Fields that a command doesn't code are expected as 0, and the end is stored as a command of
    // its own. In the first case 0, 4 gives {0, 4, 0}, 2, 7 gives {2, 0, 7} and the closing 3
    // gives {3, 0, 0}.
    const ReorderCase cases[] = {
        {"short-term then long-term then end", {0, 4, 1, 0, 2, 7, 3}, 3, true, {{0, 4, 0}, {1, 0, 0}, {2, 0, 7}, {3, 0, 0}}},
        {"end first", {3}, 3, false, {}},
        {"idc 4", {0, 1, 4}, 3, false, {{0, 1, 0}}},
        {"difference of MaxFrameNum", {0, 16}, 3, false, {}},
        {"difference of MaxFrameNum - 1", {1, 15, 3}, 3, true, {{1, 15, 0}, {3, 0, 0}}},
        // One reference index allows two commands before the end must come.
        {"end past numRefIdx + 2", {0, 0, 0, 0, 3}, 0, false, {{0, 0, 0}, {0, 0, 0}}},
        {"end at numRefIdx + 2", {0, 0, 3}, 0, true, {{0, 0, 0}, {3, 0, 0}}},
        {"long-term number above int32", {2, uint64_t{1} << 31, 3}, 3, true, {{2, 0, INT32_MAX}, {3, 0, 0}}},
    };
    for (const ReorderCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestReader reader(Codes(c.codes));
        H264ReorderCmd cmds[dodada::h26x::kH264MaxReorderCmds];
        for (H264ReorderCmd &cmd : cmds) {
            cmd = {9, 9, 9};  // not left over from an earlier header
        }
        // The 16 is MaxFrameNum for these cases, so a difference of 15 is the largest accepted and
        // 16 is refused.
        EXPECT_EQ(dodada::h26x::H264_ReadReorderCmds(reader, 16, c.numRefIdxL0ActiveMinus1, cmds), c.ok);
        // Entries past the expected ones are not compared, so a refused case checks just the
        // commands completed before the refusal.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(cmds[i].reordering_of_pic_nums_idc, c.expected[i].reordering_of_pic_nums_idc) << i;
            EXPECT_EQ(cmds[i].abs_diff_pic_num_minus1, c.expected[i].abs_diff_pic_num_minus1) << i;
            EXPECT_EQ(cmds[i].long_term_pic_num, c.expected[i].long_term_pic_num) << i;
        }
    }
}

TEST(H264SliceCommands, ThirtyTwoCommandsAtMost)
{
    std::vector<uint64_t> codes;
    for (int i = 0; i < 32; ++i) {
        // Idc 0 with a difference of 0, so one command takes two codes.
        codes.insert(codes.end(), {0, 0});
    }
    codes.push_back(3);
    H264ReorderCmd cmds[dodada::h26x::kH264MaxReorderCmds];
    TestReader reader(Codes(codes));
    // An index limit of 40 would allow the end as late as entry 42, so the refusal here comes from
    // the bound of 32 entries.
    EXPECT_FALSE(dodada::h26x::H264_ReadReorderCmds(reader, 16, 40, cmds));
    codes.erase(codes.begin(), codes.begin() + 2);  // 31 commands and the end
    TestReader fits(Codes(codes));
    EXPECT_TRUE(dodada::h26x::H264_ReadReorderCmds(fits, 16, 40, cmds));
    // The end takes the last of the 32 entries, which is why 31 real commands are the most that
    // fit.
    EXPECT_EQ(cmds[31].reordering_of_pic_nums_idc, 3);
}

struct MmcoCase {
    const char *name;
    std::vector<uint64_t> codes;
    bool ok;
    std::vector<H264Mmco> expected;
};

TEST(H264SliceCommands, MarkingOperations)
{
    // The number of operands depends on the operation: 1, 2, 4 and 6 take one, 3 takes two, 5 and
    // 0 take none. The first list therefore splits as 1 5, 2 6, 3 7 8, 4 2, 5, 6 1, 0.
    const MmcoCase cases[] = {
        {"every operation",
         {1, 5, 2, 6, 3, 7, 8, 4, 2, 5, 6, 1, 0},
         true,
         {{1, 5, 0, 0, 0}, {2, 0, 6, 0, 0}, {3, 7, 0, 8, 0}, {4, 0, 0, 0, 2}, {5, 0, 0, 0, 0}, {6, 0, 0, 1, 0}, {0, 0, 0, 0, 0}}},
        {"operation 7", {1, 0, 7}, false, {{1, 0, 0, 0, 0}}},
        {"value above int32", {1, uint64_t{1} << 32, 0}, true, {{1, INT32_MAX, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    };
    for (const MmcoCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestReader reader(Codes(c.codes));
        H264Mmco ops[dodada::h26x::kH264MaxMmcoCmds];
        for (H264Mmco &op : ops) {
            // The nines show that the reading itself clears the fields an operation doesn't code.
            op = {9, 9, 9, 9, 9};
        }
        EXPECT_EQ(dodada::h26x::H264_ReadMmcos(reader, ops), c.ok);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ops[i].memory_management_control_operation, c.expected[i].memory_management_control_operation) << i;
            EXPECT_EQ(ops[i].difference_of_pic_nums_minus1, c.expected[i].difference_of_pic_nums_minus1) << i;
            EXPECT_EQ(ops[i].long_term_pic_num, c.expected[i].long_term_pic_num) << i;
            EXPECT_EQ(ops[i].long_term_frame_idx, c.expected[i].long_term_frame_idx) << i;
            EXPECT_EQ(ops[i].max_long_term_frame_idx_plus1, c.expected[i].max_long_term_frame_idx_plus1) << i;
        }
    }
}

TEST(H264SliceCommands, SixtyThreeOperationsBeforeTheEndAtMost)
{
    // Operation 5 has no operand, so each code is one entry. With the end this makes 64 entries,
    // one more than is accepted.
    std::vector<uint64_t> codes(63, 5);
    codes.push_back(0);
    H264Mmco ops[dodada::h26x::kH264MaxMmcoCmds];
    TestReader reader(Codes(codes));
    EXPECT_FALSE(dodada::h26x::H264_ReadMmcos(reader, ops));
    codes.erase(codes.begin());  // 62 operations and the end
    TestReader fits(Codes(codes));
    EXPECT_TRUE(dodada::h26x::H264_ReadMmcos(fits, ops));
    // The end is entry 62, the last of the 63 that a readable list may fill.
    EXPECT_EQ(ops[62].memory_management_control_operation, 0);
}

}  // namespace
