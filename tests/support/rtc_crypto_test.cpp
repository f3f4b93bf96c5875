/*
 * Checks the HMAC, base64, record encryption, user-id encryption and random helpers against known
 * results and against an independent reader. That reader, the Peer functions, decodes and decrypts
 * with OpenSSL directly, so an error shared by the encrypting and decrypting halves would still
 * show. Failure tests set up a LogCapture before the call they examine, then match the return
 * code, the untouched output and the logged text. Buffers handed out through a pointer argument
 * belong to the caller and go back through KAVO_FREE. The user-id key outlives a single test, so
 * tests that depend on it share a fixture that restores the default.
 */
#include "support/rtc_crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 32 characters are themselves the 32 key bytes of AES-256; they are not hex to be decoded
// into 16. The tests decrypt with this text before setting any key, so it has to equal the key
// that the code under test starts with.
constexpr char kDefaultUserIdKey[] = "5E8B0A93D47C16F2B08E9D3A6C1F5724";

// Reads two digits per byte, so "0102" gives {1, 2}. A last digit without a partner is dropped,
// and a pair that does not start with a hex digit makes std::stoul throw.
Bytes FromHex(const std::string &hex)
{
    Bytes out;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge value for an empty
    // string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Takes the characters without a terminator: "Jefe" becomes a key of 4 bytes, not 5.
Bytes FromText(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// The digits are lower case because the result is compared as text with the lower-case digests in
// the case table. The byte 0xb0 gives "b0", high half first.
std::string ToHex(const uint8_t *data, size_t len)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

// Strict standard base64 decoding through the crypto library, as a reader of
// the texts would do it.
std::optional<Bytes> PeerBase64Decode(const std::string &text)
{
    // Base64 text comes in groups of four characters, so any other length is cut or damaged. An
    // empty text is refused here as well and does not decode to zero bytes.
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts three bytes for each group and decodes padding as zero bits. For
    // "YQ==" it returns 3; the two '=' are subtracted and one byte, 'a', is left.
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++pad;
    }
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// AES-256-GCM decryption with tag verification, written directly against
// the crypto library: the view of whoever reads the records.
std::optional<Bytes> PeerGcmDecrypt(const uint8_t *key, const Bytes &iv, const Bytes &cipher,
                                    const Bytes &tag)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The 16 spare bytes keep the buffer non-empty even for an empty cipher text; the resize at
    // the end cuts them off.
    Bytes plain(cipher.size() + 16);
    int len = 0;
    int finalLen = 0;
    // The control call takes a non-const pointer, so it gets a copy instead of the caller's
    // constant tag.
    Bytes tagCopy = tag;
    // The order matters: the cipher is chosen first, then the IV length, and only then are key and
    // IV loaded, since the length decides how many IV bytes are read. The tag must be in place
    // before the final call, which does the comparison. The chain stops at the first step that
    // fails.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()),
                                  nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, iv.data()) == 1 &&
              EVP_DecryptUpdate(ctx, plain.data(), &len, cipher.data(),
                                static_cast<int>(cipher.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagCopy.size()),
                                  tagCopy.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, plain.data() + len, &finalLen) == 1;
    // Released before the result is examined, so the failing path frees the context too.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return std::nullopt;
    }
    plain.resize(static_cast<size_t>(len + finalLen));
    return plain;
}

// Splits a user-id text "base64(IV):base64(cipher||tag)" and decrypts it
// with the given key as a peer would.
std::optional<std::string> PeerDecryptUserId(const std::string &text, const char *key32)
{
    // A colon is not in the base64 alphabet, so the first one can only be the separator.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    auto iv = PeerBase64Decode(text.substr(0, colon));
    auto sealed = PeerBase64Decode(text.substr(colon + 1));
    // The size checks also protect the iterator arithmetic below: with fewer than 16 sealed bytes,
    // end() - 16 would point in front of the buffer.
    if (!iv || !sealed || iv->size() != 12 || sealed->size() < 16) {
        return std::nullopt;
    }
    // The tag is the last 16 bytes. A 17-byte id gives 33 sealed bytes: 17 of cipher text followed
    // by the tag.
    Bytes cipher(sealed->begin(), sealed->end() - 16);
    Bytes tag(sealed->end() - 16, sealed->end());
    // Exactly 32 bytes are read from key32 and its terminator plays no part, so a shorter key text
    // would be read past its end.
    auto plain = PeerGcmDecrypt(reinterpret_cast<const uint8_t *>(key32), *iv, cipher, tag);
    if (!plain) {
        return std::nullopt;
    }
    return std::string(plain->begin(), plain->end());
}

// Looks at the form only and decodes nothing: whole groups of four, the standard alphabet, and
// padding at the end. A line break or a character of the URL alphabet such as '-' makes it fail.
bool IsBase64Text(const std::string &s)
{
    if (s.empty() || s.size() % 4 != 0) {
        return false;
    }
    size_t padStart = s.find('=');
    // At most two '=' are allowed, with nothing else behind the first. "YQ==" has its first at
    // index 2 and 4 - 2 = 2 passes; "Y===" gives 3 and is refused.
    if (padStart != std::string::npos &&
        (s.size() - padStart > 2 || s.find_first_not_of('=', padStart) != std::string::npos)) {
        return false;
    }
    for (size_t i = 0; i < (padStart == std::string::npos ? s.size() : padStart); ++i) {
        const char c = s[i];
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char may hold.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) {
            return false;
        }
    }
    return true;
}

// Error records of the capture logged under the given function.
bool LoggedError(const dodada_test::LogCapture &capture, const std::string &func,
                 const std::string &text)
{
    // The text is compared as a whole, not searched for a part, so rewording a message in the code
    // under test breaks the tests that name it.
    for (const auto &r : capture.Records()) {
        if (r.module == "rtc" && r.level == RTC_LOG_ERROR && r.func == func && r.text == text) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- HMAC

struct HmacCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits and underscores.
    const char *name;
    Bytes key;
    Bytes data;
    const char *digestHex;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HmacCase. Failures then show the case name instead of a dump of the vectors.
void PrintTo(const HmacCase &c, std::ostream *os)
{
    *os << c.name;
}

class RtcHmacSHA256Vectors : public ::testing::TestWithParam<HmacCase> {};

// The digest comes back as raw bytes, hence the conversion before comparing. The test reads all 64
// bytes of the buffer although outLen reports 32, so the unused half must be allocated and zeroed
// as well.
TEST_P(RtcHmacSHA256Vectors, GivesTheRawDigestInA64ByteBuffer)
{
    const HmacCase &c = GetParam();
    uint8_t *out = nullptr;
    int outLen = 0;
    ASSERT_EQ(RtcHmacSHA256(c.key.data(), static_cast<int>(c.key.size()), c.data.data(),
                            static_cast<int>(c.data.size()), &out, &outLen),
              0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outLen, 32);
    EXPECT_EQ(ToHex(out, 32), c.digestHex);
    for (int i = 32; i < 64; ++i) {
        EXPECT_EQ(out[i], 0) << "byte " << i;
    }
    KAVO_FREE(out);
}

// RFC 4231 test cases 1-4, 6 and 7, plus the empty key and message.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, RtcHmacSHA256Vectors,
    ::testing::Values(
        HmacCase{"Case1", Bytes(20, 0x0b), FromText("Hi There"),
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HmacCase{"Case2", FromText("Jefe"), FromText("what do ya want for nothing?"),
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HmacCase{"Case3", Bytes(20, 0xaa), Bytes(50, 0xdd),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HmacCase{"Case4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
                 Bytes(50, 0xcd),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        HmacCase{"Case6", Bytes(131, 0xaa),
                 FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HmacCase{"Case7", Bytes(131, 0xaa),
                 FromText("This is a test using a larger than block-size key and a larger "
                          "than block-size data. The key needs to be hashed before being "
                          "used by the HMAC algorithm."),
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        HmacCase{"EmptyKeyAndData", Bytes(), Bytes(),
                 "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}),
    [](const ::testing::TestParamInfo<HmacCase> &info) { return std::string(info.param.name); });

// Covers a negative key length and null data with a positive length. The output pointer stays null
// after both, so there is nothing to free. One matching log record is enough for the last check,
// whichever call wrote it.
TEST(RtcHmacSHA256, RefusedLengthsFailInsteadOfReportingAnEmptyDigest)
{
    dodada_test::LogCapture capture;
    const uint8_t key[4] = {1, 2, 3, 4};
    uint8_t *out = nullptr;
    int outLen = 0;
    EXPECT_EQ(RtcHmacSHA256(key, -1, key, 4, &out, &outLen), 1);
    EXPECT_EQ(RtcHmacSHA256(key, 4, nullptr, 4, &out, &outLen), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(LoggedError(capture, "RtcHmacSHA256", "HMAC-SHA256 computation failed"));
}

// ---------------------------------------------------------------- base64

struct Base64Case {
    // A std::string with its own length, because the input may contain zero bytes.
    std::string data;
    std::string text;
};

class RtcBase64EncodeTable : public ::testing::TestWithParam<Base64Case> {};

TEST_P(RtcBase64EncodeTable, GivesPaddedTerminatedText)
{
    const Base64Case &c = GetParam();
    char *out = nullptr;
    uint32_t outLen = 0;
    ASSERT_EQ(RtcBase64Encode(reinterpret_cast<const uint8_t *>(c.data.data()),
                              static_cast<int>(c.data.size()), &out, &outLen),
              0);
    ASSERT_NE(out, nullptr);
    // The reported length leaves out the terminator: 4 for "YWJj".
    EXPECT_EQ(outLen, c.text.size());
    EXPECT_EQ(std::string(out), c.text);  // terminated right behind the text
    KAVO_FREE(out);
}

// The first three cases give no, two and one padding characters. The last needs its explicit
// length of 3, as the literal starts with a zero byte; 00 ff fe splits into the values 0, 15, 63
// and 62, which are 'A', 'P', '/' and '+'.
INSTANTIATE_TEST_SUITE_P(Texts, RtcBase64EncodeTable,
                         ::testing::Values(Base64Case{"abc", "YWJj"}, Base64Case{"a", "YQ=="},
                                           Base64Case{"ab", "YWI="},
                                           Base64Case{std::string("\0\xff\xfe", 3), "AP/+"}),
    [](const ::testing::TestParamInfo<Base64Case> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(info.index, c.text);
    });

TEST(RtcBase64Encode, LongInputHasNoLineBreaks)
{
    const Bytes data(100, 0x5a);
    char *out = nullptr;
    uint32_t outLen = 0;
    ASSERT_EQ(RtcBase64Encode(data.data(), static_cast<int>(data.size()), &out, &outLen), 0);
    // 100 bytes are 33 full groups and one byte over, so 34 groups of four characters. Line breaks
    // would raise the count and also fail IsBase64Text.
    EXPECT_EQ(outLen, 136u);
    const std::string text(out);
    EXPECT_EQ(text.size(), 136u);
    EXPECT_TRUE(IsBase64Text(text)) << text;
    EXPECT_EQ(PeerBase64Decode(text), data);
    KAVO_FREE(out);
}

// Empty input is an error here, not an empty text. The data pointer is valid, so the refusal comes
// from the length alone, and the output stays null.
TEST(RtcBase64Encode, EmptyInputFailsOnTheZeroCapacityCopy)
{
    dodada_test::LogCapture capture;
    const uint8_t byte = 0;
    char *out = nullptr;
    uint32_t outLen = 7;
    EXPECT_EQ(RtcBase64Encode(&byte, 0, &out, &outLen), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(LoggedError(capture, "RtcBase64Encode", "memcpy_s fail"));
}

// ---------------------------------------------------------------- secret record

std::string Pattern(size_t len)
{
    // The letters repeat after 26 bytes, so shifted or cut content does not compare equal. No byte
    // is zero, which keeps the text distinct from zero-filled buffers.
    std::string s(len, '\0');
    for (size_t i = 0; i < len; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

class RtcCryptoRoundTrip : public ::testing::TestWithParam<size_t> {};

TEST_P(RtcCryptoRoundTrip, DecryptGivesBackExactlyTheStoredBytes)
{
    const std::string plain = Pattern(GetParam());
    RtcCryptoParam param{};
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &param), 0);
    ASSERT_EQ(param.cipherTextLen, plain.size());
    // A short cipher text may equal its plain text by chance (1 in 256 for
    // one byte); from 16 bytes on that chance is negligible.
    if (plain.size() >= 16) {
        EXPECT_NE(std::memcmp(param.cipherText, plain.data(), plain.size()), 0);
    }

    // Larger than any tested length, so that bytes written behind the text land inside the vector,
    // where the loop below finds them.
    std::vector<char> out(1025, '\0');
    ASSERT_EQ(RtcCryptoDeCrypt(&param, out.data(), static_cast<uint32_t>(out.size())), 0);
    EXPECT_EQ(std::string(out.data(), plain.size()), plain);
    for (size_t i = plain.size(); i < out.size(); ++i) {
        ASSERT_EQ(out[i], '\0') << "byte " << i << " written past the stored length";
    }

    // The record is standard AES-256-GCM with its tag.
    auto peer = PeerGcmDecrypt(param.key, Bytes(param.iv, param.iv + 12),
                               Bytes(param.cipherText, param.cipherText + param.cipherTextLen),
                               Bytes(param.tag, param.tag + 16));
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(std::string(peer->begin(), peer->end()), plain);
}

// Covers the empty text, a single byte, one whole AES block, a length that is not a multiple of
// the block, and 513, the longest text a record takes; 514 is refused in
// TextAbove513BytesFailsOnTheCopy.
INSTANTIATE_TEST_SUITE_P(Lengths, RtcCryptoRoundTrip,
                         ::testing::Values(size_t{0}, size_t{1}, size_t{16}, size_t{100},
                                           size_t{512}, size_t{513}),
    [](const ::testing::TestParamInfo<size_t> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c, "Bytes");
    });

// GCM loses its protection when a key and IV pair is used twice: equal plain texts would give
// equal cipher texts. Encrypting one text twice and finding three different fields shows that
// nothing is carried over between calls.
TEST(RtcCryptoEnCrypt, EachEncryptionDrawsAFreshKeyAndIv)
{
    const std::string plain = "room-authorization-signature";
    RtcCryptoParam a{};
    RtcCryptoParam b{};
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &a), 0);
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &b), 0);
    EXPECT_NE(std::memcmp(a.key, b.key, sizeof(a.key)), 0);
    EXPECT_NE(std::memcmp(a.iv, b.iv, sizeof(a.iv)), 0);
    EXPECT_NE(std::memcmp(a.cipherText, b.cipherText, plain.size()), 0);
}

TEST(RtcCryptoEnCrypt, TextAbove513BytesFailsOnTheCopy)
{
    dodada_test::LogCapture capture;
    const std::string plain = Pattern(514);
    RtcCryptoParam param{};
    EXPECT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &param), 1);
    // The length stays zero after a failure, so the record does not pass for a filled one.
    EXPECT_EQ(param.cipherTextLen, 0u);
    EXPECT_TRUE(LoggedError(capture, "RtcCryptoEnCrypt", "memcpy_s fail"));
}

// The text pointer and the record are valid, so only the length can cause the refusal. It has to
// fail before anything is stored in the record.
TEST(RtcCryptoEnCrypt, NegativeLengthIsRefused)
{
    dodada_test::LogCapture capture;
    RtcCryptoParam param{};
    EXPECT_EQ(RtcCryptoEnCrypt("abc", -3, &param), 1);
    EXPECT_EQ(param.cipherTextLen, 0u);
    EXPECT_TRUE(LoggedError(capture, "RtcCryptoEnCrypt", "EVP_CipherUpdate fail"));
}

// One capture serves both directions; the function name in each record tells them apart, as the
// texts are the same.
TEST(RtcCryptoParamNull, BothDirectionsRefuseANullRecord)
{
    dodada_test::LogCapture capture;
    char out[8] = {0};
    EXPECT_EQ(RtcCryptoEnCrypt("abc", 3, nullptr), 1);
    EXPECT_TRUE(LoggedError(capture, "RtcCryptoEnCrypt", "cryptoParam is null"));
    EXPECT_EQ(RtcCryptoDeCrypt(nullptr, out, sizeof(out)), 1);
    EXPECT_TRUE(LoggedError(capture, "RtcCryptoDeCrypt", "cryptoParam is null"));
}

// 40 bytes do not fit into 39 but do fit into exactly 40, which shows that no terminator is added.
// Callers must keep the length themselves or start from a zeroed buffer.
TEST(RtcCryptoDeCrypt, OutputShorterThanTheTextFailsOnTheCopy)
{
    const std::string plain = Pattern(40);
    RtcCryptoParam param{};
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &param), 0);
    dodada_test::LogCapture capture;
    char out[39];
    EXPECT_EQ(RtcCryptoDeCrypt(&param, out, sizeof(out)), 1);
    EXPECT_TRUE(LoggedError(capture, "RtcCryptoDeCrypt", "memcpy_s fail"));
    char exact[40];
    EXPECT_EQ(RtcCryptoDeCrypt(&param, exact, sizeof(exact)), 0);
    EXPECT_EQ(std::string(exact, sizeof(exact)), plain);
}

// One way of altering a filled record.
struct Tamper {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(RtcCryptoParam &);
};

void PrintTo(const Tamper &t, std::ostream *os)
{
    *os << t.name;
}

class RtcCryptoTamper : public ::testing::TestWithParam<Tamper> {};

TEST_P(RtcCryptoTamper, AlteredRecordIsRejectedAndNothingIsWritten)
{
    const std::string plain = "authorization:" + Pattern(60);
    RtcCryptoParam param{};
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &param), 0);
    GetParam().apply(param);

    dodada_test::LogCapture capture;
    // The filler is a backslash, which does not occur in the plain text, so even a partly written
    // result is noticed. Text that failed authentication must not reach the caller.
    std::vector<char> out(1025, '\x5c');
    EXPECT_EQ(RtcCryptoDeCrypt(&param, out.data(), static_cast<uint32_t>(out.size())), 1);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], '\x5c') << "byte " << i << " of the output was written";
    }
    // Only some record is required, because the cases need not fail at the same step or with the
    // same text.
    EXPECT_FALSE(capture.Records().empty());
}

// A XOR with a non-zero mask is sure to change the byte. The last bytes of tag and key, 15 and 31,
// show that these fields count in full. The two length cases leave the bytes alone: one less than
// the stored length, and 514, one more than a record takes.
INSTANTIATE_TEST_SUITE_P(
    Fields, RtcCryptoTamper,
    ::testing::Values(
        Tamper{"CipherTextFirstByte", [](RtcCryptoParam &p) { p.cipherText[0] ^= 0x01; }},
        Tamper{"CipherTextLastByte",
               [](RtcCryptoParam &p) { p.cipherText[p.cipherTextLen - 1] ^= 0x80; }},
        Tamper{"Tag", [](RtcCryptoParam &p) { p.tag[15] ^= 0x01; }},
        Tamper{"Iv", [](RtcCryptoParam &p) { p.iv[0] ^= 0x01; }},
        Tamper{"Key", [](RtcCryptoParam &p) { p.key[31] ^= 0x01; }},
        Tamper{"TruncatedLength", [](RtcCryptoParam &p) { p.cipherTextLen -= 1; }},
        Tamper{"LengthBeyondRecord", [](RtcCryptoParam &p) { p.cipherTextLen = 514; }}),
    [](const ::testing::TestParamInfo<Tamper> &info) { return std::string(info.param.name); });

TEST(RtcCryptoDeCrypt, AlteredCipherTextLogsTheAuthenticationFailure)
{
    const std::string plain = "secret";
    RtcCryptoParam param{};
    ASSERT_EQ(RtcCryptoEnCrypt(plain.data(), static_cast<int>(plain.size()), &param), 0);
    param.cipherText[2] ^= 0x04;
    dodada_test::LogCapture capture;
    // With 16 bytes for a 6-byte text the buffer is large enough, so the failure can only come
    // from the changed cipher text.
    char out[16] = {0};
    EXPECT_EQ(RtcCryptoDeCrypt(&param, out, sizeof(out)), 1);
    EXPECT_TRUE(
        LoggedError(capture, "RtcCryptoDeCrypt",
                    "EVP_CipherFinal_ex fail: authentication failed, cipher text rejected"));
}

// ---------------------------------------------------------------- user id

class UserIdKeyTest : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early, so a key set by one test cannot make the
    // next one fail.
    void TearDown() override
    {
        ASSERT_EQ(RtcCryptoSetUserIdKey(kDefaultUserIdKey), 0);
    }
};

// Returns the text as a string and frees the C buffer. A failure shows as an empty string; the
// return code is passed on through ret when a caller asks for it.
std::string EncryptUserId(const std::string &id, int *ret = nullptr)
{
    char *out = nullptr;
    int rc = RtcUserIdGcmEncrypt(id.data(), static_cast<int>(id.size()), &out);
    if (ret != nullptr) {
        *ret = rc;
    }
    // A failed call leaves out null, and building a std::string from a null pointer is undefined.
    std::string text = out != nullptr ? std::string(out) : std::string();
    KAVO_FREE(out);
    return text;
}

TEST_F(UserIdKeyTest, TextIsIvColonSealedIdAndAPeerDecryptsItWithTheDefaultKey)
{
    const std::string id = "user-0042@example";
    // Starts at a value that is neither the success nor the failure code, so a code that was never
    // stored is noticed.
    int rc = -5;
    const std::string text = EncryptUserId(id, &rc);
    ASSERT_EQ(rc, 0);
    const size_t colon = text.find(':');
    // 12 IV bytes are four full base64 groups, so the first part is 16 characters without padding
    // and the colon sits at index 16.
    ASSERT_EQ(colon, 16u) << text;
    EXPECT_TRUE(IsBase64Text(text.substr(0, 16))) << text;
    const std::string sealed = text.substr(17);
    EXPECT_TRUE(IsBase64Text(sealed)) << text;
    EXPECT_EQ(PeerBase64Decode(sealed)->size(), id.size() + 16);
    EXPECT_EQ(PeerDecryptUserId(text, kDefaultUserIdKey), id);

    // A fresh IV each time.
    const std::string again = EncryptUserId(id);
    // The key is the same for both calls, so the IV is what has to make the texts differ.
    EXPECT_NE(again, text);
    EXPECT_EQ(PeerDecryptUserId(again, kDefaultUserIdKey), id);
}

TEST_F(UserIdKeyTest, LengthLimits)
{
    dodada_test::LogCapture capture;
    char *out = nullptr;
    // A zero length is refused without a log record, unlike the texts that are too long.
    EXPECT_EQ(RtcUserIdGcmEncrypt("x", 0, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(capture.Records().empty());

    int rc = -5;
    // 497 bytes and the 16-byte tag make 513, which still fits. 498 makes 514 and fails.
    const std::string longest = Pattern(497);
    const std::string text = EncryptUserId(longest, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(PeerDecryptUserId(text, kDefaultUserIdKey), longest);
    EXPECT_TRUE(capture.Records().empty());

    EXPECT_EQ(EncryptUserId(Pattern(498), &rc), "");
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(LoggedError(capture, "RtcUserIdGcmEncrypt", "memcpy_s error"));

    capture.Clear();
    // At 514 bytes the id is too long even without its tag, and the failure is reported with
    // another text than for 498.
    EXPECT_EQ(EncryptUserId(Pattern(514), &rc), "");
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(LoggedError(capture, "RtcUserIdGcmEncrypt", "memcpy_s fail:162"));
}

TEST_F(UserIdKeyTest, KeySettingAcceptsExactly32BytesAndChangesTheCipher)
{
    dodada_test::LogCapture capture;
    char key[40] = {0};
    ASSERT_EQ(RtcCryptoGetUserIdKey(key, sizeof(key)), 0);
    EXPECT_STREQ(key, kDefaultUserIdKey);
    // The key has 32 characters and is returned with a terminator, so a 32-byte buffer is one byte
    // short.
    EXPECT_EQ(RtcCryptoGetUserIdKey(key, 32), 1);

    EXPECT_EQ(RtcCryptoSetUserIdKey(nullptr), 1);
    EXPECT_EQ(RtcCryptoSetUserIdKey("0123456789ABCDEF0123456789ABCDE"), 1);    // 31
    EXPECT_EQ(RtcCryptoSetUserIdKey("0123456789ABCDEF0123456789ABCDEF0"), 1);  // 33
    EXPECT_EQ(RtcCryptoSetUserIdKey(""), 1);
    EXPECT_TRUE(capture.Contains("user id key refused"));
    // A refused key must leave the current one in force, so the default is read back after the
    // four refusals.
    ASSERT_EQ(RtcCryptoGetUserIdKey(key, sizeof(key)), 0);
    EXPECT_STREQ(key, kDefaultUserIdKey);

    const char *other = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_EQ(RtcCryptoSetUserIdKey(other), 0);
    ASSERT_EQ(RtcCryptoGetUserIdKey(key, sizeof(key)), 0);
    EXPECT_STREQ(key, other);
    const std::string text = EncryptUserId("someone");
    EXPECT_EQ(PeerDecryptUserId(text, other), "someone");
    // The old key no longer matches, so the tag check fails and the peer gets nothing rather than
    // garbled text.
    EXPECT_EQ(PeerDecryptUserId(text, kDefaultUserIdKey), std::nullopt);
}

// ---------------------------------------------------------------- random and ids

void ExpectUuidShape(const std::string &id, size_t len)
{
    // Checked first because the loop indexes up to len. A failing ASSERT leaves only this helper,
    // not the test that called it.
    ASSERT_EQ(id.size(), len) << id;
    for (size_t i = 0; i < len; ++i) {
        // The hyphens separate groups of 8, 4, 4, 4 and 12 digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-') << id;
        } else {
            // std::isxdigit accepts 'A' to 'F' too, so upper case has to be excluded separately.
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) &&
                        !std::isupper(static_cast<unsigned char>(id[i])))
                << id;
        }
    }
}

TEST(RtcGenUUID, Writes36LowerCaseHexCharactersWithHyphens)
{
    char a[RTC_UUID_BUF_LEN];
    char b[RTC_UUID_BUF_LEN];
    std::memset(a, 0x7f, sizeof(a));
    ASSERT_EQ(RtcGenUUID(a, sizeof(a)), 36);
    ASSERT_EQ(RtcGenUUID(b, sizeof(b)), 36);
    ExpectUuidShape(a, 36);
    ExpectUuidShape(b, 36);
    EXPECT_STRNE(a, b);

    // The smallest buffer that works: 36 characters and the terminator.
    char exact[37];
    EXPECT_EQ(RtcGenUUID(exact, sizeof(exact)), 36);
    ExpectUuidShape(exact, 36);
}

TEST(RtcGenUUID, AllBitsAreRandom)
{
    // No version or variant nibble is fixed: over many ids every hex digit
    // position takes several values, including the version and variant ones.
    std::vector<std::string> ids;
    for (int i = 0; i < 64; ++i) {
        char id[RTC_UUID_BUF_LEN];
        ASSERT_EQ(RtcGenUUID(id, sizeof(id)), 36);
        ids.emplace_back(id);
    }
    for (size_t pos : {size_t{14}, size_t{19}}) {
        std::string seen;
        for (const auto &id : ids) {
            if (seen.find(id[pos]) == std::string::npos) {
                seen.push_back(id[pos]);
            }
        }
        // A fixed version nibble would show one value, and a standard variant nibble only four (8,
        // 9, a and b). More than four out of 64 draws therefore rules out both.
        EXPECT_GT(seen.size(), 4u) << "position " << pos;
    }
}

// 36 bytes hold 35 characters and the terminator, so the last digit is lost and the result is -1,
// though the cut text is still written. strnlen keeps the read inside the array should the
// terminator be absent.
TEST(RtcGenUUID, ShortBufferGivesMinusOneAndTheCutText)
{
    char id[36];
    EXPECT_EQ(RtcGenUUID(id, sizeof(id)), -1);
    ExpectUuidShape(std::string(id, strnlen(id, sizeof(id))), 35);
    EXPECT_EQ(RtcGenUUID(nullptr, 39), -1);
    EXPECT_EQ(RtcGenUUID(id, 0), -1);
}

TEST(RtcGenRandNumber, FillsTheBuffer)
{
    uint8_t a[32] = {0};
    uint8_t b[32] = {0};
    const uint8_t zero[32] = {0};
    ASSERT_EQ(RtcGenRandNumber(a, sizeof(a)), 0);
    ASSERT_EQ(RtcGenRandNumber(b, sizeof(b)), 0);
    // 32 random bytes are all zero, or equal to another draw, with a chance of 1 in 2^256, so
    // these checks do not fail by accident.
    EXPECT_NE(std::memcmp(a, zero, sizeof(a)), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
    // Asking for nothing succeeds; a null buffer with a positive length does not.
    EXPECT_EQ(RtcGenRandNumber(a, 0), 0);
    EXPECT_EQ(RtcGenRandNumber(nullptr, 4), 1);
}

}  // namespace
