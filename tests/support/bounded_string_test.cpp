#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/securec.h"

namespace {

// A buffer pre-filled with a guard byte so that untouched bytes show.
struct Buf {
    char bytes[32];
    explicit Buf(const char *init = "")
    {
        std::memset(bytes, '#', sizeof(bytes));
        std::memcpy(bytes, init, std::strlen(init) + 1);
    }
};

TEST(Strcpy, Table)
{
    struct Case {
        size_t destMax;
        const char *src;
        int expect;
        const char *result;  // string at dest afterwards (null: not checked)
    };
    const Case cases[] = {
        {5, "abcde", 162, ""},       // no room for the terminator
        {6, "abcde", 0, "abcde"},
        {1, "", 0, ""},
        {0, "a", 34, "old"},         // capacity 0: untouched
        {size_t{0x80000000}, "a", 34, "old"},
    };
    for (const Case &c : cases) {
        Buf b("old");
        EXPECT_EQ(strcpy_s(b.bytes, c.destMax, c.src), c.expect) << c.destMax << " " << c.src;
        EXPECT_STREQ(b.bytes, c.result) << c.destMax << " " << c.src;
    }
    Buf b("old");
    EXPECT_EQ(strcpy_s(nullptr, 4, "a"), 22);
    EXPECT_EQ(strcpy_s(b.bytes, 4, nullptr), 150);
    EXPECT_EQ(b.bytes[0], '\0');
    EXPECT_EQ(b.bytes[1], 'l');  // only the first byte is reset
}

TEST(Strcpy, OverlapAndSamePointer)
{
    char buf[16] = "abcdef";
    EXPECT_EQ(strcpy_s(buf, sizeof(buf), buf), 0);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(strcpy_s(buf + 2, 8, buf), 182);
    EXPECT_EQ(buf[2], '\0');
    EXPECT_EQ(buf[0], 'a');
}

TEST(Strncpy, Table)
{
    struct Case {
        size_t destMax;
        const char *src;
        size_t count;
        int expect;
        const char *result;
    };
    const Case cases[] = {
        {4, "abcdef", 3, 0, "abc"},
        {4, "abcdef", 4, 162, ""},
        {4, "ab", 100, 0, "ab"},      // count above capacity is fine for a short string
        {4, "ab", 0, 0, ""},
        {4, "ab", size_t{0x80000000}, 162, ""},
        {0, "ab", 1, 34, "old"},
    };
    for (const Case &c : cases) {
        Buf b("old");
        EXPECT_EQ(strncpy_s(b.bytes, c.destMax, c.src, c.count), c.expect) << c.src << " " << c.count;
        EXPECT_STREQ(b.bytes, c.result) << c.src << " " << c.count;
    }
}

TEST(Strncpy, SamePointerCutsInPlaceAndOverlapResets)
{
    char buf[16] = "abcdef";
    EXPECT_EQ(strncpy_s(buf, sizeof(buf), buf, 3), 0);
    EXPECT_STREQ(buf, "abc");
    char buf2[16] = "abcdef";
    EXPECT_EQ(strncpy_s(buf2 + 1, 8, buf2, 4), 182);
    EXPECT_EQ(buf2[1], '\0');
}

TEST(Strcat, AppendsOrResetsFirstByteOnly)
{
    {
        Buf b("abcd");
        EXPECT_EQ(strcat_s(b.bytes, 8, "efg"), 0);
        EXPECT_STREQ(b.bytes, "abcdefg");
    }
    {
        // Appending 4 characters to 4 in 8 bytes: 162, byte 0 reset, bytes
        // 1..3 as before, the 4 appended characters in bytes 4..7.
        Buf b("abcd");
        EXPECT_EQ(strcat_s(b.bytes, 8, "efgh"), 162);
        EXPECT_EQ(std::string(b.bytes, 8), std::string("\0bcdefgh", 8));
        EXPECT_EQ(b.bytes[8], '#');
    }
    {
        // No terminator within the capacity.
        char raw[8];
        std::memset(raw, 'x', sizeof(raw));
        EXPECT_EQ(strcat_s(raw, sizeof(raw), "a"), 150);
        EXPECT_EQ(raw[0], '\0');
        EXPECT_EQ(raw[1], 'x');
    }
    {
        Buf b("ab");
        EXPECT_EQ(strcat_s(b.bytes, 8, nullptr), 150);
        EXPECT_EQ(strcat_s(nullptr, 8, "a"), 22);
        EXPECT_EQ(strcat_s(b.bytes, 0, "a"), 34);
    }
}

TEST(Strcat, OverlapIsDetectedBothWays)
{
    {
        // src lies inside dest's own string: the terminator search reaches it.
        char buf[16] = "abcdef";
        EXPECT_EQ(strcat_s(buf, sizeof(buf), buf + 2), 182);
        EXPECT_EQ(buf[0], '\0');
    }
    {
        // src starts right behind dest's terminator: the first byte written
        // lands just before src.
        char buf[16] = "ab\0cdef";
        EXPECT_EQ(strcat_s(buf, 4, buf + 3), 182);
        EXPECT_EQ(buf[0], '\0');
        char buf2[16] = "ab\0cdefgh";
        EXPECT_EQ(strcat_s(buf2, 16, buf2 + 3), 182);
        EXPECT_EQ(buf2[0], '\0');
    }
    {
        // src below dest whose text runs into dest: reading reaches the
        // byte before dest.
        char buf[16] = "xyab";
        EXPECT_EQ(strcat_s(buf + 2, 8, buf), 182);
        EXPECT_EQ(buf[2], '\0');
        // src below dest but terminated before it: no overlap.
        char apart[16] = "xy\0ab";
        EXPECT_EQ(strcat_s(apart + 3, 8, apart), 0);
        EXPECT_STREQ(apart + 3, "abxy");
    }
    {
        // Same pointer: empty succeeds, non-empty fills up and gives 162.
        char empty[8] = "";
        EXPECT_EQ(strcat_s(empty, sizeof(empty), empty), 0);
        char self[8] = "ab";
        EXPECT_EQ(strcat_s(self, sizeof(self), self), 162);
        EXPECT_EQ(self[0], '\0');
    }
}

TEST(Strncat, Table)
{
    struct Case {
        const char *init;
        size_t destMax;
        const char *src;
        size_t count;
        int expect;
        const char *result;
    };
    const Case cases[] = {
        {"abc", 8, "defgh", 0, 0, "abc"},       // count 0 keeps the destination
        {"abc", 8, "defgh", 2, 0, "abcde"},     // NUL written behind count chars
        {"abc", 8, "de", 10, 0, "abcde"},       // stops after src's terminator
        {"abc", 8, "defgh", 4, 0, "abcdefg"},
        {"abc", 8, "defgh", 5, 162, ""},
        {"abc", 8, "x", size_t{0x80000000}, 162, ""},
    };
    for (const Case &c : cases) {
        Buf b(c.init);
        EXPECT_EQ(strncat_s(b.bytes, c.destMax, c.src, c.count), c.expect) << c.src << " " << c.count;
        EXPECT_STREQ(b.bytes, c.result) << c.src << " " << c.count;
    }
}

TEST(Strtok, TokensAndContext)
{
    char text[] = "a,,b,";
    char *ctx = nullptr;
    char *tok = strtok_s(text, ",", &ctx);
    ASSERT_NE(tok, nullptr);
    EXPECT_STREQ(tok, "a");
    tok = strtok_s(nullptr, ",", &ctx);
    ASSERT_NE(tok, nullptr);
    EXPECT_STREQ(tok, "b");
    EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(*ctx, '\0');
    EXPECT_EQ(ctx, text + 5);

    char commas[] = ",,,";
    ctx = nullptr;
    EXPECT_EQ(strtok_s(commas, ",", &ctx), nullptr);
    EXPECT_EQ(ctx, commas + 3);

    char whole[] = "x y";
    ctx = nullptr;
    EXPECT_STREQ(strtok_s(whole, "", &ctx), "x y");

    char *untouched = whole;
    EXPECT_EQ(strtok_s(whole, nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched, whole);
    EXPECT_EQ(strtok_s(whole, ",", nullptr), nullptr);
    char *nullCtx = nullptr;
    EXPECT_EQ(strtok_s(nullptr, ",", &nullCtx), nullptr);
}

}  // namespace
