/*
 * Checks a Base64 encoder and decoder and, after them, a small linked list that frees its contents
 * through a callback. The table cases for decoding, the round trip and the refusal cases go
 * through the Decode helper, which turns the returned heap buffer into a std::string and frees it.
 * Error cases load the output pointer with a dummy address first, so a null afterwards proves that
 * the call wrote it. The list tests share one global counter of freed data blocks, which has to be
 * set to zero before the destroy call being measured.
 */
#include "support/base64.h"

#include <gtest/gtest.h>

#include "common/case_name.h"

#include <ostream>
#include <string>
#include <vector>

#include "support/dlink_list.h"
#include "support/kavo_mem.h"

namespace {

// Returns a copy of the decoded bytes and passes the length and the null state back separately. An
// empty string can therefore mean either a refused text (isNull true) or a text that decodes to
// nothing (isNull false).
std::string Decode(const std::string &text, unsigned int *n, bool *isNull)
{
    unsigned char *out = reinterpret_cast<unsigned char *>(0x1);  // must be overwritten
    *n = QSP_BASE64Decode(text.data(), static_cast<int>(text.size()), &out);
    *isNull = (out == nullptr);
    // A refusal has to leave here, because the terminator check below reads through the pointer.
    if (out == nullptr) {
        return std::string();
    }
    // This reads one byte past the reported length, so the decoder has to allocate at least n + 1
    // bytes, even for a result of length 0.
    EXPECT_EQ(out[*n], '\0') << "decoded bytes are not terminated";
    // The explicit length keeps zero bytes inside the data; building from the pointer alone would
    // stop at the first one.
    std::string bytes(reinterpret_cast<char *>(out), *n);
    QSP_BASE64Free(reinterpret_cast<void **>(&out));
    EXPECT_EQ(out, nullptr);
    return bytes;
}

// ---------------------------------------------------------------- encode

struct EncodeCase {
    // A std::string rather than a char pointer, so that data with zero bytes keeps its real
    // length.
    std::string data;
    std::string text;
};

class QspBase64Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(QspBase64Encode, GivesPaddedTextAndItsLength)
{
    const EncodeCase &c = GetParam();
    char *out = nullptr;
    const unsigned int n = QSP_BASE64Encode(reinterpret_cast<const unsigned char *>(c.data.data()),
                                            static_cast<int>(c.data.size()), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, c.text.size());
    EXPECT_EQ(std::string(out), c.text);
    QSP_BASE64Free(reinterpret_cast<void **>(&out));
    EXPECT_EQ(out, nullptr);
}

// The cases cover the three possible tails. Two bytes are 16 bits, which need three symbols and
// one '='; one byte needs two symbols and two '='. The bytes fb ff bf split into the six-bit
// values 62, 63, 62, 63, which gives "+/+/" and so reaches the last two symbols of the alphabet.
INSTANTIATE_TEST_SUITE_P(Texts, QspBase64Encode,
                         ::testing::Values(EncodeCase{"ABC", "QUJD"}, EncodeCase{"AB", "QUI="},
                                           EncodeCase{"A", "QQ=="},
                                           EncodeCase{"user:password", "dXOdmcazLCVlf29zKA=="},
                                           EncodeCase{std::string("\xfb\xff\xbf", 3), "+/+/"},
                                           EncodeCase{std::string("\0\0\0\0", 4), "AAAAAA=="}),
    [](const ::testing::TestParamInfo<EncodeCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(info.index, c.text);
    });

TEST(QspBase64EncodeEdges, NoDataGivesZeroAndNull)
{
    char *out = reinterpret_cast<char *>(0x1);
    const unsigned char byte = 'x';
    EXPECT_EQ(QSP_BASE64Encode(&byte, 0, &out), 0u);
    EXPECT_EQ(out, nullptr);
    // The call before has already set the pointer to null, so it is loaded again; otherwise the
    // next null check would pass on the old value.
    out = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(QSP_BASE64Encode(nullptr, 3, &out), 0u);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(QSP_BASE64Encode(&byte, -1, &out), 0u);
    EXPECT_EQ(out, nullptr);
}

TEST(QspBase64EncodeEdges, AllByteValuesRoundTrip)
{
    std::vector<unsigned char> data(256 * 3 + 1);
    for (size_t i = 0; i < data.size(); ++i) {
        // 7 is odd, so i * 7 runs through all 256 byte values in each block of 256, and i / 256
        // shifts the following block by one.
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    }
    // Lengths 1, 2 and 3 cover the three remainders of a division by 3. The full 769 bytes leave
    // remainder 1 and give 771 / 3 * 4 = 1028 characters.
    for (size_t len : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, data.size()}) {
        char *text = nullptr;
        const unsigned int n = QSP_BASE64Encode(data.data(), static_cast<int>(len), &text);
        ASSERT_EQ(n, (len + 2) / 3 * 4);
        unsigned int decodedLen = 0;
        bool isNull = true;
        const std::string bytes = Decode(std::string(text, n), &decodedLen, &isNull);
        ASSERT_FALSE(isNull);
        EXPECT_EQ(bytes, std::string(reinterpret_cast<char *>(data.data()), len));
        QSP_BASE64Free(reinterpret_cast<void **>(&text));
    }
}

// ---------------------------------------------------------------- decode

struct DecodeCase {
    // Becomes the last part of the test name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char *name;
    std::string text;
    std::string bytes;  // expected bytes
};

// GoogleTest finds this overload by the argument's namespace. It prints the name alone because the
// text may hold line breaks and zero bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class QspBase64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(QspBase64Decode, GivesTheBytesFollowedByNul)
{
    const DecodeCase &c = GetParam();
    unsigned int n = 0;
    bool isNull = true;
    const std::string bytes = Decode(c.text, &n, &isNull);
    ASSERT_FALSE(isNull);
    EXPECT_EQ(n, c.bytes.size());
    EXPECT_EQ(bytes, c.bytes);
}

// The characters '=', CR, LF and NUL are skipped wherever they stand, and the symbols left over
// are grouped in fours. A tail of two symbols carries 12 bits and yields one byte, so "QQ" gives
// "A"; a single symbol has 6 bits and yields nothing. A text of skipped characters alone still
// returns a buffer, with length 0, which sets it apart from a refusal.
INSTANTIATE_TEST_SUITE_P(
    Texts, QspBase64Decode,
    ::testing::Values(DecodeCase{"Full", "QUJD", "ABC"}, DecodeCase{"OnePad", "QUI=", "AB"},
                      DecodeCase{"TwoPads", "QQ==", "A"},
                      // '=' does not end the data: Q Q Q U form one group, J D another.
                      // Symbols Q Q Q U -> 0x41 0x04 0x14, then J D -> 0x24.
                      DecodeCase{"PaddingInTheMiddle", "QQ==QUJD",
                                 std::string("\x41\x04\x14\x24", 4)},
                      DecodeCase{"CrLfBetweenGroups", "QUJD\r\nQUJD\r\n", "ABCABC"},
                      DecodeCase{"LineBreakInsideAGroup", "QU\nJD", "ABC"},
                      DecodeCase{"UrlSafeAlphabet", "-_-_", std::string("\xfb\xff\xbf", 3)},
                      DecodeCase{"StandardAlphabet", "+/+/", std::string("\xfb\xff\xbf", 3)},
                      DecodeCase{"UnpaddedTail", "QUJDQQ", "ABCA"},
                      DecodeCase{"SingleSymbolGivesNothing", "QUJDQ", "ABC"},
                      DecodeCase{"EmbeddedNul", std::string("QU\0JD", 5), "ABC"},
                      DecodeCase{"OnlySkippedCharacters", "==\r\n", ""}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(QspBase64DecodeEdges, CharactersOutsideTheAlphabetRefuseTheText)
{
    // Several of these sit right beside valid symbols in ASCII: '*' before '+', ',' between '+'
    // and '-', '.' between '-' and '/', and '{' after 'z'. Space and tab refuse the whole text,
    // unlike CR and LF.
    for (const std::string text : {"QU JD", " QUJD", "QUJD ", "QUJ.", "QU\tJD", "QUJD!", "QU,D",
                                   "QUJ\x80", "QUJ{", "QUJ*"}) {
        unsigned int n = 99;
        bool isNull = false;
        Decode(text, &n, &isNull);
        EXPECT_EQ(n, 0u) << text;
        EXPECT_TRUE(isNull) << text;
    }
}

TEST(QspBase64DecodeEdges, LengthBoundsTheText)
{
    unsigned int n = 0;
    unsigned char *out = nullptr;
    n = QSP_BASE64Decode("QUJDQUJD", 4, &out);  // only the first group is read
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), "ABC");
    QSP_BASE64Free(reinterpret_cast<void **>(&out));

    out = reinterpret_cast<unsigned char *>(0x1);
    EXPECT_EQ(QSP_BASE64Decode("QUJD", 0, &out), 0u);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<unsigned char *>(0x1);
    EXPECT_EQ(QSP_BASE64Decode(nullptr, 4, &out), 0u);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<unsigned char *>(0x1);
    EXPECT_EQ(QSP_BASE64Decode("QUJD", -4, &out), 0u);
    EXPECT_EQ(out, nullptr);
}

// ---------------------------------------------------------------- linked list

int g_freed = 0;

// Given to the list as its data destructor. It must free with KAVO_FREE, since AddNodes allocates
// the data with KAVO_MALLOC.
void FreeData(void *data)
{
    ++g_freed;
    KAVO_FREE(data);
}

int SamePointer(const void *a, const void *b)
{
    return a == b ? 0 : 1;
}

// Puts nodes holding heap data at the front of the list, as an owner of the
// list would.
std::vector<void *> AddNodes(DLinkList *list, int count)
{
    std::vector<void *> data;
    for (int i = 0; i < count; ++i) {
        auto *node = static_cast<DLinkNode *>(KAVO_MALLOC_ZERO(sizeof(DLinkNode)));
        node->data = KAVO_MALLOC(16);
        // The old head has to be saved in the new node before the head is replaced, or the rest of
        // the list would be lost. The list ends up in the reverse order of the returned vector.
        node->next = list->first;
        list->first = node;
        data.push_back(node->data);
    }
    return data;
}

TEST(DLinkList, CreateChecksItsArguments)
{
    DLinkList *list = nullptr;
    EXPECT_EQ(DLinkListCreate(SamePointer, nullptr, &list), DLINK_LIST_ERR_PARAM);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(DLinkListCreate(SamePointer, FreeData, nullptr), DLINK_LIST_ERR_PARAM);
    EXPECT_EQ(DLinkListDestroy(nullptr, 0), DLINK_LIST_ERR_PARAM);

    // A missing compare function is accepted while a missing free function is refused above.
    ASSERT_EQ(DLinkListCreate(nullptr, FreeData, &list), DLINK_LIST_OK);  // no compare is fine
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->reserved[0], 0u);
    EXPECT_EQ(list->reserved[1], 0u);
    EXPECT_EQ(list->reserved[2], 0u);
    EXPECT_EQ(list->compare, nullptr);
    EXPECT_EQ(list->freeData, &FreeData);
    g_freed = 0;
    EXPECT_EQ(DLinkListDestroy(list, 0), DLINK_LIST_OK);  // empty: only the record
    EXPECT_EQ(g_freed, 0);
}

TEST(DLinkList, DestroyFreesNodesAndDataUnlessKept)
{
    DLinkList *list = nullptr;
    ASSERT_EQ(DLinkListCreate(SamePointer, FreeData, &list), DLINK_LIST_OK);
    EXPECT_EQ(list->compare, &SamePointer);
    AddNodes(list, 3);
    g_freed = 0;
    EXPECT_EQ(DLinkListDestroy(list, 0), DLINK_LIST_OK);
    EXPECT_EQ(g_freed, 3);  // ASan reports any node or record left behind

    ASSERT_EQ(DLinkListCreate(SamePointer, FreeData, &list), DLINK_LIST_OK);
    std::vector<void *> kept = AddNodes(list, 2);
    g_freed = 0;
    // A non-zero second argument makes destroy free the nodes and the list record but leave the
    // data alone, so the counter stays at 0 and the pointers saved in kept remain valid.
    EXPECT_EQ(DLinkListDestroy(list, 1), DLINK_LIST_OK);
    EXPECT_EQ(g_freed, 0);
    for (void *data : kept) {
        KAVO_FREE(data);  // still owned by the caller
    }
}

}  // namespace
