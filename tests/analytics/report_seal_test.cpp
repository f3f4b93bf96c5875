// Report sealing and compression, opened by independent readers: the
// openssl command (RSA-OAEP, AES-128-CBC) and zlib's uncompress.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <zlib.h>

#include <regex>
#include <string>
#include <vector>

#include "analytics/sdk/compression.h"
#include "analytics/sdk/crypto.h"
#include "analytics/sdk/keenstat.h"
#include "analytics_test_util.h"

namespace {

using analytics_test::LogTap;
using analytics_test::OpenWithOpenssl;
using analytics_test::TestKeys;
using keenstat::KsErrc;
using keenstat::detail::Bytes;
using keenstat::detail::UniquePkey;

const std::error_code kCryptoFailure = keenstat::make_error_code(KsErrc::crypto_failure);

Bytes Text(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// Returns an empty result when the stream is damaged or holds more than expectedSize + 1 bytes.
// The spare byte lets a result that is one too long come back with its real size and fail the
// comparison, and gives a valid buffer when expectedSize is 0.
Bytes Uncompress(const Bytes &stream, size_t expectedSize)
{
    Bytes out(expectedSize + 1);
    uLongf outLen = out.size();
    if (uncompress(out.data(), &outLen, stream.data(), stream.size()) != Z_OK) {
        return {};
    }
    out.resize(outLen);
    return out;
}

UniquePkey LoadKey(const std::string &path)
{
    std::error_code ec;
    UniquePkey key = keenstat::detail::read_pubkey(path, ec);
    // EXPECT rather than ASSERT, because googletest's fatal assertions work only in functions that
    // return void. A failed load therefore returns to the caller.
    EXPECT_FALSE(ec) << path;
    return key;
}

class ReportSeal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestKeys::Get().ok) << "openssl could not make the test keys"; }
    const TestKeys &keys_ = TestKeys::Get();
};

TEST_F(ReportSeal, TheCollectorOpensASealWithOpensslAndZlib)
{
    UniquePkey key = LoadKey(keys_.rsaPublic);
    ASSERT_NE(key, nullptr);
    std::string payload;
    for (int i = 0; i < 300; ++i) {
        payload += R"({"event":"e)" + std::to_string(i) + R"(","properties":{"k":"v"}},)";
    }
    const Bytes compressed = keenstat::detail::deflate(Text(payload));
    ASSERT_GE(compressed.size(), 2u);
    // The two bytes of a zlib header with a 32 KB window and the default level.
    EXPECT_EQ(compressed[0], 0x78);
    EXPECT_EQ(compressed[1], 0x9C);

    std::error_code ec;
    const auto [encryptedKey, sealed] = keenstat::detail::envelope_seal(key.get(), compressed, ec);
    ASSERT_FALSE(ec);
    // RSA output is as long as the modulus, so 2048 bits give 256 bytes whatever the size of the
    // content key.
    EXPECT_EQ(encryptedKey.size(), 256u);
    const auto opened = OpenWithOpenssl(keys_.rsaPrivate, encryptedKey, sealed);
    ASSERT_TRUE(opened.ok);
    // The content key travels as text: 32 hex digits that stand for the 16 bytes of an AES-128
    // key. A reader must decode them before use.
    EXPECT_TRUE(std::regex_match(opened.keyText, std::regex("[0-9a-f]{32}"))) << opened.keyText;
    // Compared before inflating too, so that a failure shows whether the sealing or the
    // compression is at fault.
    EXPECT_EQ(opened.plain, compressed);
    EXPECT_EQ(Uncompress(opened.plain, payload.size()), Text(payload));
}

TEST_F(ReportSeal, SealedSizesFollowTheBlockPadding)
{
    UniquePkey key = LoadKey(keys_.rsaPublic);
    ASSERT_NE(key, nullptr);
    // Pairs of plain and sealed size. The sealed size is the 16-byte vector plus the padded text:
    // 15 bytes pad to 16 and give 32, while 16 bytes get a whole extra block and give 48. For 100
    // bytes it is 16 + 112 = 128.
    const std::vector<std::pair<size_t, size_t>> cases = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {17, 48}, {100, 128}};
    for (const auto &[plainSize, sealedSize] : cases) {
        SCOPED_TRACE(plainSize);
        Bytes plain(plainSize);
        for (size_t i = 0; i < plainSize; ++i) {
            // Neighbouring bytes differ, so a shifted or repeated block would show in the
            // comparison.
            plain[i] = static_cast<uint8_t>(i * 7);
        }
        std::error_code ec;
        const auto [encryptedKey, sealed] = keenstat::detail::envelope_seal(key.get(), plain, ec);
        ASSERT_FALSE(ec);
        EXPECT_EQ(sealed.size(), sealedSize);
        const auto opened = OpenWithOpenssl(keys_.rsaPrivate, encryptedKey, sealed);
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.plain, plain);
    }
}

TEST_F(ReportSeal, EveryKeyOfAListGetsTheSameContentKey)
{
    UniquePkey first = LoadKey(keys_.rsaPublic);
    // The same public key loaded twice, so that one private key can open both entries of the list.
    UniquePkey second = LoadKey(keys_.rsaPublic);
    std::error_code ec;
    const auto [keys, sealed] =
        keenstat::detail::envelope_seal(std::vector<EVP_PKEY *> {first.get(), second.get()}, Text("event"), ec);
    ASSERT_FALSE(ec);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);  // OAEP is randomised
    const auto a = OpenWithOpenssl(keys_.rsaPrivate, keys[0], sealed);
    const auto b = OpenWithOpenssl(keys_.rsaPrivate, keys[1], sealed);
    ASSERT_TRUE(a.ok && b.ok);
    // The text is encrypted once and only the content key is wrapped per recipient, so both
    // entries must open the one sealed body.
    EXPECT_EQ(a.keyText, b.keyText);
    EXPECT_EQ(a.plain, Text("event"));
}

TEST_F(ReportSeal, TwoSealsOfOneTextDiffer)
{
    UniquePkey key = LoadKey(keys_.rsaPublic);
    std::error_code ec;
    const auto one = keenstat::detail::envelope_seal(key.get(), Text("same"), ec);
    const auto two = keenstat::detail::envelope_seal(key.get(), Text("same"), ec);
    ASSERT_FALSE(ec);
    EXPECT_NE(one.first, two.first);
    // The first 16 bytes are the vector. They are compared on their own because a new content key
    // alone would already make the rest of the sealed text differ.
    EXPECT_NE(Bytes(one.second.begin(), one.second.begin() + 16), Bytes(two.second.begin(), two.second.begin() + 16));
    // The wrapped keys differ even for equal content keys, as OAEP is randomised, so the keys must
    // be unwrapped to show that each seal draws a new one.
    EXPECT_NE(OpenWithOpenssl(keys_.rsaPrivate, one.first, one.second).keyText,
              OpenWithOpenssl(keys_.rsaPrivate, two.first, two.second).keyText);
}

TEST_F(ReportSeal, KeysThatCannotSealGiveError2)
{
    struct Case {
        const char *what;
        std::string path;
        // Tells the step at which the key fails: false at reading, true only once it is used for
        // sealing.
        bool loads;           // read_pubkey succeeds
        const char *logLine;  // expected in the log
        bool opensslLine;     // an "OpenSSL:" line is logged
    };
    dodada_test::TempDir dir("analytics_badkeys");
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("garbage.pem"), "-----BEGIN PUBLIC KEY-----\nnot base64!\n"));
    // The PKCS#1 file has another PEM label and structure than the general public key form, and is
    // refused at reading. The missing file fails while its path is resolved, before OpenSSL is
    // involved, so no OpenSSL line is expected for it.
    const std::vector<Case> cases = {
        {"EC public key", keys_.ecPublic, true, "OpenSSL:", true},
        {"PKCS#1 RSA PUBLIC KEY", keys_.rsaPublicPkcs1, false, "OpenSSL:", true},
        {"garbage", dir.Join("garbage.pem"), false, "OpenSSL:", true},
        {"missing file", dir.Join("missing.pem"), false, "Can't canonicalize filepath:", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogTap tap;
        std::error_code ec;
        UniquePkey key = keenstat::detail::read_pubkey(c.path, ec);
        EXPECT_EQ(key != nullptr, c.loads);
        if (c.loads) {
            EXPECT_FALSE(ec);
            const auto [encryptedKey, sealed] = keenstat::detail::envelope_seal(key.get(), Text("event"), ec);
            EXPECT_TRUE(encryptedKey.empty());
            EXPECT_TRUE(sealed.empty());
        }
        // Whichever step failed, the caller sees the same error code; only the log tells the cases
        // apart.
        EXPECT_EQ(ec, kCryptoFailure);
        EXPECT_EQ(ec.message(), "OpenSSL RAND_* or EVP_* encountered an error.");
        EXPECT_TRUE(tap.Contains(c.logLine));
        EXPECT_EQ(tap.Contains("OpenSSL:"), c.opensslLine);
        // OpenSSL keeps a queue of errors per thread. It must be left empty, or a later unrelated
        // call could appear to have failed.
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST_F(ReportSeal, ASetErrorCodeOrAnEmptyKeyListSealsNothing)
{
    UniquePkey key = LoadKey(keys_.rsaPublic);
    {
        LogTap tap;
        // An error already set makes envelope_seal do nothing and leave the code as it was, though
        // the key itself is good.
        std::error_code ec = std::make_error_code(std::errc::invalid_argument);
        const auto sealed = keenstat::detail::envelope_seal(key.get(), Text("event"), ec);
        EXPECT_TRUE(sealed.first.empty() && sealed.second.empty());
        EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
        EXPECT_TRUE(tap.Contains("envelope_seal]param error"));
    }
    // One null entry refuses the whole list, even with a good key before it, so a caller never
    // gets a seal that only some recipients can open.
    for (const std::vector<EVP_PKEY *> &list : {std::vector<EVP_PKEY *> {}, std::vector<EVP_PKEY *> {key.get(), nullptr}}) {
        std::error_code ec;
        const auto sealed = keenstat::detail::envelope_seal(list, Text("event"), ec);
        EXPECT_EQ(ec, kCryptoFailure);
        EXPECT_TRUE(sealed.first.empty() && sealed.second.empty());
    }
}

TEST(ReportRandom, RandomBytesCountsAndRefusals)
{
    std::error_code ec;
    const Bytes a = keenstat::detail::random_bytes(16, ec);
    const Bytes b = keenstat::detail::random_bytes(16, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);

    LogTap tap;
    // A count of 0 gives an empty result and a log line, yet the error code stays clear. Callers
    // that may ask for 0 must look at the size.
    EXPECT_TRUE(keenstat::detail::random_bytes(0, ec).empty());
    EXPECT_FALSE(ec);
    EXPECT_TRUE(tap.Contains("param error"));
}

TEST(ReportOpensslErrors, TwoQueuedErrorsGiveOneLineWithTheSecond)
{
    // Drops whatever earlier tests left in this thread's queue, so that it holds just the two
    // errors raised here.
    ERR_clear_error();
    ERR_raise_data(ERR_LIB_USER, 101, "first queued error");
    ERR_raise_data(ERR_LIB_USER, 102, "second queued error");
    LogTap tap;
    keenstat::detail::log_openssl_error();
    // One call writes one line, for the newest error, and still empties the whole queue.
    EXPECT_EQ(tap.Count("OpenSSL:"), 1u);
    EXPECT_EQ(tap.Count("second queued error"), 1u);
    EXPECT_FALSE(tap.Contains("first queued error"));
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(ReportDeflate, StreamsThatZlibRestores)
{
    // Empty input gives an empty result, not the short valid stream that zlib itself would make of
    // it.
    EXPECT_TRUE(keenstat::detail::deflate(Bytes {}).empty());

    // Incompressible input of sizes around the 16384-byte output chunk,
    // including one whose stream is exactly two chunks long.
    Bytes noise(40000);
    // A fixed seed gives the same bytes on each run, so the sizes found below are repeatable with
    // one zlib.
    uint32_t x = 12345;
    for (auto &b : noise) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, as the low bits of such a generator repeat after a short period and
        // would compress.
        b = static_cast<uint8_t>(x >> 24);
    }
    std::vector<size_t> sizes = {1, 100, 16384, 20000, 40000};
    // The noise grows by a few bytes when compressed, so an input a little below 32768 is sought
    // whose stream has exactly that length. There the output buffer is full just as the stream
    // ends, which is the edge case for a chunked loop.
    for (size_t n = 32600; n <= 32768; ++n) {
        // Set anew each turn, because compress2 overwrites it with the actual size.
        uLongf len = compressBound(n);
        Bytes ref(len);
        ASSERT_EQ(compress2(ref.data(), &len, noise.data(), n, Z_DEFAULT_COMPRESSION), Z_OK);
        if (len == 32768) {
            sizes.push_back(n);
            break;
        }
    }
    // Five fixed sizes plus the one found. If the search came up empty, the edge case would go
    // untested without notice.
    ASSERT_EQ(sizes.size(), 6u) << "no input compresses to exactly two chunks";
    for (const size_t n : sizes) {
        SCOPED_TRACE(n);
        const Bytes in(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(n));
        const Bytes out = keenstat::detail::deflate(in);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], 0x78);
        EXPECT_EQ(out[1], 0x9C);
        EXPECT_EQ(Uncompress(out, n), in);
    }
}

int FailingInit(z_stream_s *, int)
{
    return Z_MEM_ERROR;
}

TEST(ReportDeflate, AFailedInitialisationGivesNothingAndIsLogged)
{
    // The hook stays set for later calls, so it is removed before the last check, which shows that
    // compression works again.
    keenstat::detail::set_deflate_init_hook(FailingInit);
    LogTap tap;
    EXPECT_TRUE(keenstat::detail::deflate(Text("payload")).empty());
    keenstat::detail::set_deflate_init_hook(nullptr);
    // -4 is the value of Z_MEM_ERROR, which FailingInit returns, so the log passes on zlib's own
    // code.
    EXPECT_TRUE(tap.Contains("init failed, ret = -4"));
    EXPECT_FALSE(keenstat::detail::deflate(Text("payload")).empty());
}

}  // namespace
