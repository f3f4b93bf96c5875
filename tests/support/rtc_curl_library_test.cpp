// libcurl is opened by the first call, not at start, and every call reaches
// the library with its value intact whatever the option's type.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/mapped_library.h"

namespace {

using dodada_test::Mapped;

size_t Append(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

TEST(CurlLibrary, OpenedOnFirstUse)
{
    EXPECT_FALSE(Mapped("libcurl.so")) << "linked or opened before first use";
    const std::string version = curl_version();
    EXPECT_EQ(version.rfind("libcurl/", 0), 0U) << version;
    EXPECT_TRUE(Mapped("libcurl.so"));
}

// A file:// transfer touches one option of every value type: a string (the
// URL), an object pointer (the sink), a function pointer (the writer), a
// long (the time-out) and a 64-bit offset (where the transfer resumes); the
// information calls read a long and a 64-bit count back.
TEST(CurlLibrary, OptionsOfEveryTypeReachTheLibrary)
{
    char path[] = "/tmp/curl_forward_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string content = "0123456789abcdefghij";
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);

    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL *curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    const std::string url = std::string("file://") + path;
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(7)), CURLE_OK);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    EXPECT_EQ(body, content.substr(7));

    long code = -1;
    curl_off_t size = -1;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, static_cast<curl_off_t>(content.size() - 7));

    // A refused value comes back as the library's own code.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, 999L), CURLE_UNSUPPORTED_PROTOCOL);

    struct curl_slist *headers = curl_slist_append(nullptr, "X-One: 1");
    ASSERT_NE(headers, nullptr);
    EXPECT_STREQ(headers->data, "X-One: 1");
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    unlink(path);
}

}  // namespace
