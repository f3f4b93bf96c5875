// The stand-alone pre-analysis interface: every check and code, and the
// results on synthetic pictures (static, moving, intra-only calls).
#include "dodada/vl264_prea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Level 0 lines that Log has captured, in the order they were logged. The list is global and
// outlives a test, so a test clears it right before the calls whose lines it counts.
std::vector<std::string> g_log;

void *Alloc(void *, int32_t size)
{
    return std::malloc(static_cast<size_t>(size));
}

void Free(void *, void *block)
{
    std::free(block);
}

// Formats the line as printf would, cutting it at 511 characters, and keeps it when the level is
// 0. Lines of other levels are dropped, so the size checks on g_log count level 0 lines alone.
void Log(void *, int32_t level, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (level == 0) {
        g_log.emplace_back(line);
    }
}

// A valid parameter set, filled by position, so the order must follow the members of the struct.
// CreateChecks starts from it and spoils one thing per case.
IVL264PreA_INIT_PARAM Init(int w, int h)
{
    return IVL264PreA_INIT_PARAM{nullptr, w, h, Alloc, Free, Log};
}

// A planar 4:2:0 picture that owns its samples. The pointers in the input record point into data,
// so a copied Picture would still refer to the samples of the one it was copied from.
struct Picture {
    std::vector<uint8_t> data;
    IVL264PreA_INARGS in{};
    Picture(int w, int h, int dx, int isIdr)
    {
        // Luma takes w * h bytes and each chroma plane a quarter of that: at 100x66 U starts at
        // 6600, V at 8250, and the planes end at 9900. Both chroma planes keep the fill value 128.
        data.assign(static_cast<size_t>(w) * h * 3 / 2 + 64, 128);
        uint8_t *y = data.data();
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                const double u = c - dx;
                const double val = 128 + 50 * std::sin(u * 0.21) * std::cos(r * 0.17) + 25 * std::sin((u + 2 * r) * 0.09);
                // The two waves add at most 75 to either side of 128, so the value stays within 53
                // to 203 and the cast cannot wrap.
                y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(std::lround(val));
            }
        }
        in.pY = y;
        in.pU = y + static_cast<size_t>(w) * h;
        in.pV = in.pU + static_cast<size_t>(w) * h / 4;
        in.isIdr = isIdr;
    }
};

TEST(PreAInterface, CreateChecks)
{
    IVL264PreA_HANDLE h = nullptr;
    IVL264PreA_INIT_PARAM p = Init(176, 144);
    EXPECT_EQ(IVL264PreA_Create(nullptr, &p), 0xF0101000U);
    EXPECT_EQ(IVL264PreA_Create(&h, nullptr), 0xF0101000U);
    // Each edit spoils a valid set, and line is the full text expected, or null where the logger
    // itself is missing. A width of 62 is even and is still refused with the code and text of the
    // odd 175.
    const struct {
        void (*edit)(IVL264PreA_INIT_PARAM *);
        uint32_t code;
        const char *line;
    } cases[] = {
        {[](IVL264PreA_INIT_PARAM *q) { q->LogFxn = nullptr; }, 0xF0102011U, nullptr},
        {[](IVL264PreA_INIT_PARAM *q) { q->MallocFxn = nullptr; }, 0xF010200EU,
         "CheckPreAInitParam : MallocFxn is null!\n"},
        {[](IVL264PreA_INIT_PARAM *q) { q->FreeFxn = nullptr; }, 0xF010200FU,
         "CheckPreAInitParam : FreeFxn is null!\n"},
        {[](IVL264PreA_INIT_PARAM *q) { q->iMaxWidth = 62; }, 0xF0102003U,
         "CheckPreAInitParam : Invalid iMaxWidth : 62, it must be divided by 2!\n"},
        {[](IVL264PreA_INIT_PARAM *q) { q->iMaxWidth = 175; }, 0xF0102003U,
         "CheckPreAInitParam : Invalid iMaxWidth : 175, it must be divided by 2!\n"},
        {[](IVL264PreA_INIT_PARAM *q) { q->iMaxHeight = 63; }, 0xF0102004U,
         "CheckPreAInitParam : Invalid iMaxHeight : 63, it must be divided by 2!\n"},
        {[](IVL264PreA_INIT_PARAM *q) {
             // Both sizes are even here; it is the combination that is refused, under the height
             // code but with a text of its own.
             q->iMaxWidth = 4096;
             q->iMaxHeight = 2304;
         },
         0xF0102004U, "CheckPreAInitParam : Invalid resolution 4096 x 2304!\n"},
    };
    for (const auto &c : cases) {
        g_log.clear();
        IVL264PreA_INIT_PARAM q = Init(176, 144);
        c.edit(&q);
        EXPECT_EQ(IVL264PreA_Create(&h, &q), c.code);
        if (c.line != nullptr) {
            ASSERT_EQ(g_log.size(), 1U);
            EXPECT_EQ(g_log[0], c.line);
        }
    }
}

TEST(PreAInterface, AnalyseAndDeleteChecks)
{
    IVL264PreA_HANDLE h = nullptr;
    IVL264PreA_INIT_PARAM p = Init(176, 144);
    ASSERT_EQ(IVL264PreA_Create(&h, &p), 0U);
    Picture pic(176, 144, 0, 0);
    double out[2] = {};
    EXPECT_EQ(IVL264_PreAnalyse(nullptr, &pic.in, out), 0xF0101001U);
    // Drops whatever the null handle call may have logged, so that the four calls below account
    // for exactly four lines.
    g_log.clear();
    EXPECT_EQ(IVL264_PreAnalyse(h, nullptr, out), 0xF0101000U);
    EXPECT_EQ(IVL264_PreAnalyse(h, &pic.in, nullptr), 0xF0101000U);
    // Gives the same code as a null argument, so the logged text is what tells the two apart.
    pic.in.isIdr = 2;
    EXPECT_EQ(IVL264_PreAnalyse(h, &pic.in, out), 0xF0101000U);
    // Back to a valid value, so that the missing plane is the one thing wrong with the next call.
    pic.in.isIdr = 0;
    pic.in.pV = nullptr;
    EXPECT_EQ(IVL264_PreAnalyse(h, &pic.in, out), 0xF0104000U);
    ASSERT_EQ(g_log.size(), 4U);
    EXPECT_EQ(g_log[0], "IVL264_PreAnalyse : input/output args is NULL!\n");
    EXPECT_EQ(g_log[2], "IVL264_PreAnalyse : input args isIdr =2 is error!\n");
    EXPECT_EQ(g_log[3], "IVL264_PreAnalyse : input YUV Addresses is NULL!\n");
    EXPECT_EQ(IVL264PreA_Delete(nullptr), 0xF0101001U);
    EXPECT_EQ(IVL264PreA_Delete(h), 0U);
}

TEST(PreAInterface, StaticMovingAndIntraOnlyCalls)
{
    // 352x288: the normalisation factor is 1, so a shift of 4 luma pixels
    // (8 lowres quarter pels per block) gives a motion near 2.
    IVL264PreA_HANDLE h = nullptr;
    IVL264PreA_INIT_PARAM p = Init(352, 288);
    ASSERT_EQ(IVL264PreA_Create(&h, &p), 0U);
    double out[2] = {};
    Picture still(352, 288, 0, 0);
    ASSERT_EQ(IVL264_PreAnalyse(h, &still.in, out), 0U);
    EXPECT_EQ(out[0], 1.0);  // the first call is intra only
    EXPECT_EQ(out[1], 0.0);
    ASSERT_EQ(IVL264_PreAnalyse(h, &still.in, out), 0U);
    EXPECT_LE(out[0], 0.05);
    EXPECT_EQ(out[1], 0.0);
    Picture moved(352, 288, 4, 0);
    ASSERT_EQ(IVL264_PreAnalyse(h, &moved.in, out), 0U);
    EXPECT_NEAR(out[1], 2.0, 0.5);
    // Saved because the next call writes to out again.
    const double motion = out[1];
    // Shifted by 4 more pixels against the picture before, so a motion measured here would not
    // have to match the old one exactly.
    Picture idr(352, 288, 8, 1);
    ASSERT_EQ(IVL264_PreAnalyse(h, &idr.in, out), 0U);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], motion);  // kept from the call before
    EXPECT_EQ(IVL264PreA_Delete(h), 0U);
}

TEST(PreAInterface, SizesNotMultipleOf16AreCopied)
{
    IVL264PreA_HANDLE h = nullptr;
    // 100 is 6 * 16 + 4 and 66 is 4 * 16 + 2, so neither side fills whole 16-pixel blocks, while
    // both are even as creation demands.
    IVL264PreA_INIT_PARAM p = Init(100, 66);
    ASSERT_EQ(IVL264PreA_Create(&h, &p), 0U);
    double out[2] = {};
    Picture a(100, 66, 0, 0);
    ASSERT_EQ(IVL264_PreAnalyse(h, &a.in, out), 0U);
    ASSERT_EQ(IVL264_PreAnalyse(h, &a.in, out), 0U);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(IVL264PreA_Delete(h), 0U);
}

}  // namespace
