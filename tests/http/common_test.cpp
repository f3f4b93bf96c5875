// The transport's small services: IPv4 test, URL and path splitting, base64,
// header lists, the password seal and the transport log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/temp_dir.h"
#include "http/http_common.h"
#include "http/http_list.h"
#include "http/http_trans_log.h"
#include "http_fixture.h"

namespace {

TEST(HttpCommon, Ipv4TextTest)
{
    // The whole text must be four decimal parts from 0 to 255, with no sign, blank or trailing
    // character. 4294967297 is 2^32 + 1 and would wrap to a valid 1 in 32 bits, so it shows that
    // overflow is refused as well.
    const struct {
        const char *text;
        uint32_t expected;
    } cases[] = {
        {"10.0.0.1", 1},       {"255.255.255.255", 1}, {"0.0.0.0", 1},       {"256.1.1.1", 0},
        {"1.2.3", 0},          {"1.2.3.4 ", 0},        {"1.2.3.4a", 0},      {" 1.2.3.4", 0},
        {"+1.2.3.4", 0},       {"1..2.3", 0},          {"4294967297.1.1.1", 0}, {"", 0},
        {"1.2.3.4.5", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HTTP_IsIpV4Address(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(HTTP_IsIpV4Address(nullptr), 0u);
}

// The host result is not cut at the first slash: it is everything after the scheme, with port,
// path and query still attached. A URL without a path gives an empty string and not null, and a
// text without a scheme is taken as it stands.
TEST(HttpCommon, ParseUrlSplitsHostAndPath)
{
    const struct {
        const char *url;
        const char *host;
        const char *path;
    } cases[] = {
        {"http://a.test:80/x/y?q=1", "a.test:80/x/y?q=1", "/x/y?q=1"},
        {"https://a.test", "a.test", ""},
        {"a.test/p", "a.test/p", "/p"},
        {"/only/path", "/only/path", "/only/path"},
    };
    for (const auto &c : cases) {
        const char *host = nullptr;
        const char *path = nullptr;
        EXPECT_EQ(HTTP_ParseUrl(c.url, &host, &path), 0u);
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
    }
}

TEST(HttpCommon, ParseFileNameAndPathExists)
{
    char dir[MAX_PATH_MEM_LEN] = "unchanged";
    char file[MAX_PATH_MEM_LEN] = "unchanged";
    // Backslashes count as separators and come out as slashes. The split is at the last one, so
    // "a\b\c.txt" gives "a/b" and "c.txt".
    HTTP_ParseFileName("a\\b\\c.txt", dir, sizeof(dir), file, sizeof(file));
    EXPECT_STREQ(dir, "a/b");
    EXPECT_STREQ(file, "c.txt");

    char dir2[MAX_PATH_MEM_LEN] = "unchanged";
    char file2[MAX_PATH_MEM_LEN] = "unchanged";
    // Without a separator neither buffer is written, so a caller must fill both with a default
    // beforehand.
    HTTP_ParseFileName("bare.txt", dir2, sizeof(dir2), file2, sizeof(file2));
    EXPECT_STREQ(dir2, "unchanged");
    EXPECT_STREQ(file2, "unchanged");

    // The separator at position 0 leaves an empty folder. The buffers still hold "unchanged" from
    // the call before, so the empty result proves that the folder was written.
    HTTP_ParseFileName("/root.txt", dir2, sizeof(dir2), file2, sizeof(file2));
    EXPECT_STREQ(dir2, "");
    EXPECT_STREQ(file2, "root.txt");

    dodada_test::TempDir tmp("http_path");
    // The answer concerns the folder, not the file: a file that does not exist gives 1 as long as
    // its parent folder does. A name without any folder part gives 0.
    EXPECT_EQ(HTTP_FilePathExists(tmp.Join("not-there.bin").c_str()), 1u);
    EXPECT_EQ(HTTP_FilePathExists(tmp.Join("missing/file.bin").c_str()), 0u);
    EXPECT_EQ(HTTP_FilePathExists("file-without-dir.bin"), 0u);
    EXPECT_EQ(HTTP_FilePathExists(std::string(800, 'a').c_str()), 0u);
}

TEST(HttpCommon, Base64LengthsAndRoundTrip)
{
    const uint8_t one[] = {0xFB};
    const uint8_t three[] = {1, 2, 3};
    // The length includes the terminator. One byte and three bytes both encode to four characters,
    // so both need 5, while empty or null input needs 0.
    EXPECT_EQ(HTTP_Base64EncodeLen(one, 1), 5u);
    EXPECT_EQ(HTTP_Base64EncodeLen(three, 3), 5u);
    EXPECT_EQ(HTTP_Base64EncodeLen(three, 0), 0u);
    EXPECT_EQ(HTTP_Base64EncodeLen(nullptr, 3), 0u);

    // The inputs cover two, one and no padding characters. The bytes FB FF split into the six-bit
    // values 62, 63 and 60, which brings in "+" and "/", the two characters outside letters and
    // digits.
    const struct {
        std::string plain;
        std::string encoded;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (const auto &c : cases) {
        const uint8_t *data = reinterpret_cast<const uint8_t *>(c.plain.data());
        uint32_t need = HTTP_Base64EncodeLen(data, (uint32_t)c.plain.size());
        std::string out(need, '\0');
        // The needed length is returned even when the buffer is one byte short, so a caller must
        // compare it with the buffer size to learn whether anything was written.
        EXPECT_EQ(HTTP_Base64Encode(&out[0], need - 1, data, (uint32_t)c.plain.size()), need);
        EXPECT_EQ(out[0], '\0') << "too small a buffer is not written";
        EXPECT_EQ(HTTP_Base64Encode(&out[0], need, data, (uint32_t)c.plain.size()), need);
        EXPECT_STREQ(out.c_str(), c.encoded.c_str());

        uint32_t textLen = 0;
        uint32_t size = HTTP_Base64DecodeLen(c.encoded.c_str(), &textLen);
        // The decoded size also counts a terminator: "Zg==" holds one byte and gives 2. The text
        // length comes back through the second argument, which may be null, as the last call of
        // this test shows.
        EXPECT_EQ(size, c.plain.size() + 1) << c.encoded;
        EXPECT_EQ(textLen, c.encoded.size());
        std::string decoded(size, '\0');
        HTTP_Base64Decode(reinterpret_cast<uint8_t *>(&decoded[0]), size, c.encoded.c_str());
        EXPECT_EQ(decoded.substr(0, c.plain.size()), c.plain);
    }
    // A blank inside the text is skipped.
    char spaced[] = "Zm9v YmFy";
    uint8_t out[16] = {0};
    HTTP_Base64Decode(out, sizeof(out), spaced);
    EXPECT_STREQ(reinterpret_cast<char *>(out), "foobar");
    EXPECT_EQ(HTTP_Base64DecodeLen("", nullptr), 0u);
}

TEST(HttpCommon, HeadListAppendAndFailures)
{
    HTTP_HeadList *list = HTTP_HeadlistAppend(nullptr, "A", "1");
    ASSERT_NE(list, nullptr);
    // Appending to an existing list returns its head, not the new node.
    EXPECT_EQ(HTTP_HeadlistAppend(list, "B", "2"), list);
    // A failed append returns null but leaves the list as it was. Assigning the result straight
    // back to the list variable would therefore lose the list.
    EXPECT_EQ(HTTP_HeadlistAppend(list, "C", nullptr), nullptr);
    EXPECT_EQ(HTTP_HeadlistAppend(list, nullptr, "3"), nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "B");
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(http_headlist_get_last(list), list->next);
    EXPECT_EQ(http_headlist_get_last(nullptr), nullptr);
    HTTP_HeadlistFreeAll(list);
}

TEST(HttpCommon, PasswordSealRoundTripAndTamper)
{
    const std::string password = "pr0xy secret";
    uint8_t key[32];
    uint8_t iv[16];
    uint8_t sealed[64];
    // The length goes in as the capacity of the buffer and comes back as the number of bytes
    // written. Key and iv are filled in by the call, so they must be kept for decryption.
    uint32_t sealedLen = sizeof(sealed);
    ASSERT_EQ(HTTPTRANS_Encrypt(reinterpret_cast<const uint8_t *>(password.data()), (uint32_t)password.size(), key,
                                sizeof(key), iv, sizeof(iv), sealed, &sealedLen),
              0u);
    // The password has 12 bytes and is padded to one AES block of 16.
    EXPECT_EQ(sealedLen, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sealed), sealedLen).find("secret"), std::string::npos);
    uint8_t clear[64] = {0};
    // Holding back the last byte of the zeroed buffer keeps the result terminated, which the
    // string comparison below relies on.
    ASSERT_EQ(HTTPTRANS_Decrypt(clear, sizeof(clear) - 1, key, sizeof(key), iv, sizeof(iv), sealed, &sealedLen), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(clear)), password);
    // Seven bytes are not a whole AES block, so decryption has to fail.
    uint32_t cut = 7;
    EXPECT_EQ(HTTPTRANS_Decrypt(clear, sizeof(clear) - 1, key, sizeof(key), iv, sizeof(iv), sealed, &cut), 1u);
    uint32_t outLen = sizeof(sealed);
    EXPECT_EQ(CipherWithAES(2, iv, key, 32, sealed, 16, clear, &outLen, 1), 0);
}

TEST(HttpCommon, LogOpenedTwiceKeepsTheFirst)
{
    dodada_test::TempDir first("http_log1");
    dodada_test::TempDir second("http_log2");
    // Level 5, a missing folder and a folder name of 300 characters are each refused, and the
    // index of 0 afterwards shows that none of them opened a log.
    EXPECT_EQ(HTTP_LogInit(5, 100, (first.Path() + "/").c_str()), 3u);
    EXPECT_EQ(HTTP_LogInit(3, 100, nullptr), 3u);
    EXPECT_EQ(HTTP_LogInit(3, 100, std::string(300, 'd').c_str()), 35u);
    EXPECT_EQ(HTTP_LogIndex(), 0);
    ASSERT_EQ(HTTP_LogInit(3, 100, (first.Path() + "/").c_str()), 0u);
    int32_t index = HTTP_LogIndex();
    EXPECT_NE(index, 0);
    // The second call reports success but keeps the first log: the index is the same and nothing
    // is written to the second folder.
    EXPECT_EQ(HTTP_LogInit(3, 100, (second.Path() + "/").c_str()), 0u);
    EXPECT_EQ(HTTP_LogIndex(), index);
    HTTP_LOG(HTTP_LOG_ERR, "marker %d", 42);
    HTTP_LOG(HTTP_LOG_DEBUG, "debug line above the level");
    // Flush before reading the file, or the marker may not have reached it yet.
    LogOne_Flush(index);
    std::string text = dodada_test::ReadFileText(first.Join("rtc_http.log"));
    EXPECT_NE(text.find("marker 42"), std::string::npos);
    EXPECT_NE(text.find("[http]"), std::string::npos) << text;
    EXPECT_EQ(text.find("debug line"), std::string::npos);
    EXPECT_EQ(dodada_test::ReadFileText(second.Join("rtc_http.log")), "");
    // One exit closes the log although two openings returned 0, so openings are not counted.
    EXPECT_EQ(HTTP_LogExit(), 0u);
    EXPECT_EQ(HTTP_LogIndex(), 0);
}

// Type 1 gives the environment's proxy while the environment names one
// (the request then leaves its choice to the client library); type 0 never
// gives a proxy.
TEST(HttpCommon, GlobalProxyTypeOneGivesTheEnvironmentsProxy)
{
    const char *const names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
    // A proxy set on the machine running the test would break the "no proxy" check below, so each
    // name is removed first.
    for (const char *name : names) {
        unsetenv(name);
    }
    EXPECT_EQ(http_GlobalProxyInfoInit(), 0);
    uint32_t type = 1;
    EXPECT_EQ(http_SetGlobalProxyInfo(&type), 0);
    EXPECT_EQ(http_SetGlobalProxyInfo(nullptr), -1);
    HTTP_ProxyInfo proxy{};
    EXPECT_EQ(http_GetGlobalProxyInfo(&proxy), -1) << "no proxy in the environment";
    EXPECT_EQ(http_GetGlobalProxyInfo(nullptr), -1);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        setenv(name, "http://127.0.0.1:3128", 1);
        // Reset the record each round, so that a flag left by the previous name cannot satisfy the
        // check.
        proxy = HTTP_ProxyInfo{};
        type = 1;
        EXPECT_EQ(http_SetGlobalProxyInfo(&type), 0);
        EXPECT_EQ(http_GetGlobalProxyInfo(&proxy), 0);
        EXPECT_EQ(proxy.fromEnvironment, 1u);
        EXPECT_EQ(proxy.address[0], '\0') << "the address is the client library's to read";
        // The variable is still set at this point, so the failure comes from the type alone.
        type = 0;
        EXPECT_EQ(http_SetGlobalProxyInfo(&type), 0);
        EXPECT_EQ(http_GetGlobalProxyInfo(&proxy), -1) << "type 0 never looks at the environment";
        // Removing the name lets the next round prove that its own variable is enough.
        unsetenv(name);
    }
    // After the release even a valid type is refused with -1.
    http_GlobalProxyInfoUnInit();
    EXPECT_EQ(http_SetGlobalProxyInfo(&type), -1);
}

}  // namespace
