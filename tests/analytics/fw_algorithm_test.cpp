// The framework's base64, hexadecimal and random helpers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analytics/framework/fw_algorithm.h"
#include "analytics/sdk/keenstat.h"

namespace {

const framework::Algorithm &Alg()
{
    return framework::Algorithm::GetInstance();
}

TEST(FwAlgorithm, Base64FollowsTheRfc4648VectorsBothWays)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, encoded] : vectors) {
        EXPECT_EQ(Alg().Base64Encode(plain), encoded) << plain;
        EXPECT_EQ(Alg().Base64Decode(encoded), plain) << encoded;
    }
    // Every byte value, and the alphabet's last two characters.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Alg().Base64Decode(Alg().Base64Encode(all)), all);
    EXPECT_EQ(Alg().Base64Encode("\xFB\xFF"), "+/8=");
}

TEST(FwAlgorithm, Base64DecodingStopsAtTheFirstForeignCharacter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zm9v Zm9v", "foo"},     // a blank ends the input
        {"Zm9vYmFy\nZm9v", "foobar"},
        {"Zm9=Zm9v", "fo"},       // so does padding
        {"Zm9vY", "foo"},         // a lone last character gives nothing
        {"Zm-9v", "f"},           // '-' is not in the alphabet
        {"Zm\xC3\xA9", "f"},     // neither is anything beyond ASCII
        {"-Zm9v", ""},
    };
    for (const auto &[text, bytes] : cases) {
        EXPECT_EQ(Alg().Base64Decode(text), bytes) << text;
    }
}

TEST(FwAlgorithm, HexEncodesLowerCaseAndDecodesLeniently)
{
    const std::string bytes("\x00\x9F\xA0\xFF", 4);
    EXPECT_EQ(Alg().HexEncode(bytes), "009fa0ff");
    EXPECT_EQ(Alg().HexDecode("009fa0ff"), bytes);
    // A non-digit keeps what the same position of the previous pair had.
    EXPECT_EQ(Alg().HexDecode("009FA0FF"), std::string("\x00\x90\x90\x90", 4));
    EXPECT_EQ(Alg().HexDecode("zz"), std::string("\x00", 1));
    EXPECT_EQ(Alg().HexDecode("abc"), "\xAB");
    EXPECT_EQ(Alg().HexDecode(""), "");
    EXPECT_EQ(keenstat::to_hex(std::vector<uint8_t> {0x00, 0x0A, 0xFF}), "000aff");
}

TEST(FwAlgorithm, RandomTextAndBytes)
{
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    std::set<char> seen;
    for (int round = 0; round < 40; ++round) {
        const std::string text = Alg().RandomString(32);
        ASSERT_EQ(text.size(), 32u);
        for (const char c : text) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << text;
            seen.insert(c);
        }
    }
    // 1280 draws from 63 characters reach nearly all of them.
    EXPECT_GT(seen.size(), 55u);
    EXPECT_NE(Alg().RandomString(32), Alg().RandomString(32));
    EXPECT_EQ(Alg().RandomString(0), "");

    for (const uint32_t n : {0u, 1u, 4u, 5u, 9u}) {
        EXPECT_EQ(Alg().RandomBytes(n).size(), n);
    }
    EXPECT_NE(Alg().RandomBytes(5), Alg().RandomBytes(5));
    EXPECT_NE(Alg().RandomUInt32(), Alg().RandomUInt32());
}

}  // namespace
