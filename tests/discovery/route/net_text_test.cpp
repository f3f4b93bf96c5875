// The network-common texts: CtString's buffer rules, the three splitting
// rules, trimming, upper-casing and the space-padded SHA-256 text.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "discovery/route/ct_string.h"
#include "discovery/route/string_util.h"

namespace netcradle {
namespace {

using Fields = std::vector<std::string>;

TEST(CtStringTest, NullEmptyAndShortTextsAndCopies)
{
    const CtString fromNull(nullptr);
    EXPECT_TRUE(fromNull.IsEmpty());
    // EXPECT_STREQ treats a null pointer as different from "", so this also proves that GetData
    // returns a real, terminated text.
    EXPECT_STREQ(fromNull.GetData(), "");
    const CtString fromEmpty("");
    EXPECT_TRUE(fromEmpty.IsEmpty());
    const CtString one("x");
    EXPECT_FALSE(one.IsEmpty());
    EXPECT_STREQ(one.GetData(), "x");

    CtString copy(one);
    EXPECT_STREQ(copy.GetData(), "x");
    // On char pointers EXPECT_NE compares addresses and EXPECT_STREQ compares characters; together
    // they show equal text in separate storage.
    EXPECT_NE(copy.GetData(), one.GetData());  // its own block
    const CtString copyOfEmpty(fromEmpty);
    EXPECT_TRUE(copyOfEmpty.IsEmpty());

    // A text with a NUL inside ends there.
    const char withNul[] = {'a', 'b', '\0', 'c', '\0'};
    // The pointer carries no length, so the "c" behind the first NUL cannot be seen. The temporary
    // lives until the end of this statement, which is long enough for the comparison.
    EXPECT_STREQ(CtString(withNul).GetData(), "ab");
}

TEST(CtStringTest, AssignmentKeepsTheLargerBlockAndGrowsOnlyForLongerTexts)
{
    CtString text("a longer text");
    // Kept only for comparing addresses: once text has grown into another block, this pointer must
    // not be read through.
    const char *block = text.GetData();
    // Five characters fit where thirteen were, so the characters are overwritten in place.
    text = CtString("short");
    EXPECT_STREQ(text.GetData(), "short");
    EXPECT_EQ(text.GetData(), block);  // no new block for a shorter text

    text = CtString("");
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetData(), block);  // the buffer stays, emptied

    text = CtString("a longer text!");  // one more than the block holds
    EXPECT_STREQ(text.GetData(), "a longer text!");
    EXPECT_NE(text.GetData(), block);

    CtString empty;
    // Taken while the object has never held a text, so this is the address an empty assignment has
    // to preserve.
    const char *local = empty.GetData();
    empty = CtString("");
    EXPECT_EQ(empty.GetData(), local);  // the local buffer is kept
    // Self-assignment (through references, as it happens in real code)
    // changes nothing.
    const CtString &sameEmpty = empty;
    empty = sameEmpty;
    EXPECT_TRUE(empty.IsEmpty());
    const CtString &sameText = text;
    // An assignment that emptied or released its target before copying would destroy its own
    // source here.
    text = sameText;
    EXPECT_STREQ(text.GetData(), "a longer text!");
}

// One text and delimiter with the results of all three functions side by side, since they part
// ways only on empty fields and empty arguments.
struct SplitCase {
    const char *name;
    std::string text;
    std::string delimiter;
    // Split keeps every empty field, also after a trailing delimiter, but an empty text yields no
    // fields at all, so the first element may not exist.
    Fields split;
    // SplitOnce cuts at the first delimiter and leaves later ones in the rest: "k: v: w" gives "k"
    // and "v: w". Without a match there is one field, so a caller must check the size before
    // taking the second. An empty delimiter matches at position 0 and gives an empty first field.
    Fields splitOnce;
    // SplitAll drops the empty field after a trailing delimiter but keeps inner ones: "a>" gives
    // "a", while "a>>b" keeps its middle. An empty text still gives one empty field, unlike Split.
    Fields splitAll;
};

TEST(StringSplitTest, EveryRuleOverOneTable)
{
    const std::vector<SplitCase> cases = {
        {"three fields", "a>b>c", ">", {"a", "b", "c"}, {"a", "b>c"}, {"a", "b", "c"}},
        {"empty middle", "a>>b", ">", {"a", "", "b"}, {"a", ">b"}, {"a", "", "b"}},
        {"leading delimiter", ">a", ">", {"", "a"}, {"", "a"}, {"", "a"}},
        {"trailing delimiter", "a>", ">", {"a", ""}, {"a", ""}, {"a"}},
        {"two trailing", "a,b,", ",", {"a", "b", ""}, {"a", "b,"}, {"a", "b"}},
        {"no delimiter", "abc", ",", {"abc"}, {"abc"}, {"abc"}},
        {"text shorter than delimiter", "a", "::", {"a"}, {"a"}, {"a"}},
        {"empty text", "", ",", {}, {""}, {""}},
        {"only the delimiter", ",", ",", {"", ""}, {"", ""}, {""}},
        {"long delimiter", "k: v: w", ": ", {"k", "v", "w"}, {"k", "v: w"}, {"k", "v", "w"}},
        {"empty delimiter", "a,b", "", {"a,b"}, {"", "a,b"}, {"a,b"}},
        {"empty text and delimiter", "", "", {}, {"", ""}, {""}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.text, c.delimiter), c.split);
        EXPECT_EQ(SplitOnce(c.text, c.delimiter), c.splitOnce);
        EXPECT_EQ(SplitAll(c.text, c.delimiter), c.splitAll);
    }
}

TEST(StringTrimTest, WhiteSpaceBelow128OnlyAtBothEnds)
{
    // The last two columns are the results of TrimLeft and TrimRight, so left still carries the
    // white space at the right end, and right that at the left end.
    struct TrimCase {
        std::string text;
        std::string trimmed;
        std::string left;
        std::string right;
    };
    // Latin-1 uses this byte for a no-break space, but in UTF-8 it can be the tail of a letter:
    // "à" is C3 A0. Trimming it would cut such a letter in half.
    const std::string nbsp = "\xA0";
    const std::vector<TrimCase> cases = {
        {"", "", "", ""},
        {"    ", "", "", ""},
        {" \t\n\v\f\r value \r\n", "value", "value \r\n", " \t\n\v\f\r value"},
        {"in side", "in side", "in side", "in side"},
        {nbsp + " x " + nbsp, nbsp + " x " + nbsp, nbsp + " x " + nbsp, nbsp + " x " + nbsp},
        {" " + nbsp + " ", nbsp, nbsp + " ", " " + nbsp},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        // The trimming functions change their argument, so each gets a fresh copy of the row's
        // text.
        std::string both = c.text;
        Trim(both);
        EXPECT_EQ(both, c.trimmed);
        std::string left = c.text;
        // The returned reference is the argument itself, which lets calls be nested without
        // copying.
        EXPECT_EQ(&TrimLeft(left), &left);
        EXPECT_EQ(left, c.left);
        std::string right = c.text;
        EXPECT_EQ(TrimRight(right), c.right);
    }
}

TEST(StringUpperTest, EveryAsciiLetterAndNothingElse)
{
    EXPECT_EQ(ToUpper("de"), "DE");
    EXPECT_EQ(ToUpper("Cn-x_9z"), "CN-X_9Z");
    EXPECT_EQ(ToUpper(""), "");
    // The hex escapes end at "t" and "T", which are not hexadecimal digits, so each literal holds
    // three bytes.
    EXPECT_EQ(ToUpper("\xE9t\xE9"), "\xE9T\xE9");  // bytes above 127 stay in the C locale
}

// Standard hexadecimal of a digest into the padded form: every byte below 16
// loses its leading zero to a space.
std::string PadHex(const std::string &hex)
{
    std::string padded = hex;
    // Steps over the high digit of each pair only: "01" becomes " 1" and "00" becomes " 0", while
    // "10" keeps its zero. Testing i + 1 against the size also avoids a subtraction that would
    // wrap on an empty string.
    for (size_t i = 0; i + 1 < padded.size(); i += 2) {
        if (padded[i] == '0') {
            padded[i] = ' ';
        }
    }
    return padded;
}

TEST(Sha256HexTest, KnownDigestsWithSpacePaddedBytes)
{
    struct Known {
        std::string input;
        // The digest in its usual zero-padded form; PadHex turns it into the form Sha256Hex
        // returns.
        std::string hex;
    };
    const std::vector<Known> known = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // holds the bytes 01, 03, 00 and 10
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Known &k : known) {
        SCOPED_TRACE(k.input);
        const std::string hex =
            Sha256Hex(reinterpret_cast<const uint8_t *>(k.input.data()), k.input.size());
        EXPECT_EQ(hex, PadHex(k.hex));
        // The space takes the zero's place, so 32 bytes still fill 64 characters and byte n still
        // starts at position 2n.
        EXPECT_EQ(hex.size(), 64U);
    }
    // Written out by hand, so this check does not depend on PadHex: the usual digits are
    // "8f01cfea", and the 01 shows as " 1".
    EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t *>("abc"), 3).substr(8, 8), "8f 1cfea");
}

TEST(Sha256HexTest, MatchesOpenSslOverRandomInputs)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 64; ++round) {
        // Lengths run from 0 to 299, from the empty input to more than four of SHA-256's 64-byte
        // blocks.
        std::vector<uint8_t> bytes(static_cast<size_t>(random() % 300));
        for (uint8_t &b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(bytes.data(), bytes.size(), digest);
        std::string hex;
        for (unsigned char d : digest) {
            static const char kDigits[] = "0123456789abcdef";
            // The high four bits come first, then the low four: 0x0a gives "0a", which PadHex
            // turns into " a".
            hex += kDigits[d >> 4];
            hex += kDigits[d & 15];
        }
        EXPECT_EQ(Sha256Hex(bytes.data(), bytes.size()), PadHex(hex)) << "round " << round;
    }
}

}  // namespace
}  // namespace netcradle
