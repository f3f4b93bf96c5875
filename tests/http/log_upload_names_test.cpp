// The static upload's names: escaping of the query's file name, and the zip
// and file names made from an item at a given time in a given zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/time_zone.h"
#include "http/rtc_log_upload.h"

namespace {

TEST(LogUploadEscape, EscapeSetAndPassThrough)
{
    const std::string set = "#$%&+:;<=>?@[]^{}|,";
    for (char c : set) {
        char out[8] = {0};
        const std::string in(1, c);
        // Every character goes through alone, so a failure names the one that was not escaped.
        // Holding back one byte of the zeroed buffer keeps the output terminated.
        ASSERT_EQ(RtcLogUploadCharEscape(in.c_str(), 1, out, sizeof(out) - 1), 0u) << c;
        char expected[8];
        // The escape is a percent sign and two upper-case hex digits, so "#", which is 0x23,
        // becomes "%23".
        snprintf(expected, sizeof(expected), "%%%02X", static_cast<unsigned char>(c));
        EXPECT_STREQ(out, expected) << c;
    }
    // Everything else, upper-case hex in particular, passes unchanged.
    const std::string plain = "azAZ09-_.~/ !*'()\"`\\\x7f\xc3\xa9";
    char out[64] = {0};
    ASSERT_EQ(RtcLogUploadCharEscape(plain.c_str(), static_cast<uint32_t>(plain.size()), out, sizeof(out) - 1), 0u);
    EXPECT_EQ(std::string(out), plain);
    char mixed[64] = {0};
    // Four of the eight characters are escaped and each grows by two, which gives 16 characters.
    // The two neighbouring "#" are escaped separately.
    ASSERT_EQ(RtcLogUploadCharEscape("u#1&x##d", 8, mixed, sizeof(mixed) - 1), 0u);
    EXPECT_STREQ(mixed, "u%231%26x%23%23d");
}

TEST(LogUploadEscape, LimitsOfTheWalk)
{
    struct Case {
        const char *in;
        uint32_t srcLen;
        uint32_t dstSize;
        uint32_t result;
        const char *out;
    };
    // Two kinds of shortage differ. An escape that does not fit returns 1 and leaves what was
    // written before it, while plain text that fills the size is cut off and still returns 0. A
    // caller cannot detect that cut from the result.
    const Case cases[] = {
        {"ab#", 3, 4, 1, "ab"},        // "%23" needs positions 2..4: no room
        {"a#", 2, 4, 0, "a%23"},       // just fits
        {"abcdef", 6, 3, 0, "abc"},    // output reaching the size ends the walk
        {"abcdef", 2, 10, 0, "ab"},    // the source length ends it
        {"ab\0cd", 5, 10, 0, "ab"},    // so does the source's NUL
        {"", 0, 10, 0, ""},
    };
    for (const Case &c : cases) {
        // The output may fill the whole given size, as "abc" does with 3, so the terminator has to
        // come from the zeroed and larger buffer.
        char out[16] = {0};
        EXPECT_EQ(RtcLogUploadCharEscape(c.in, c.srcLen, out, c.dstSize), c.result) << c.in << " " << c.dstSize;
        EXPECT_STREQ(out, c.out) << c.in << " " << c.dstSize;
    }
    char out[4] = {0};
    EXPECT_EQ(RtcLogUploadCharEscape(nullptr, 1, out, sizeof(out)), 1u);
    EXPECT_EQ(RtcLogUploadCharEscape("a", 1, nullptr, 4), 1u);
}

// Device id, room id and log server stay empty on purpose: the name functions have to put "null"
// in their place.
RtcLogUploadParam StaticItem(const char *userId)
{
    RtcLogUploadParam item{};
    snprintf(item.userId, sizeof(item.userId), "%s", userId);
    snprintf(item.domain, sizeof(item.domain), "%s", "d.example");
    snprintf(item.appId, sizeof(item.appId), "%s", "app1");
    item.uploadType = RTC_LOG_UPLOAD_TYPE_STATIC;
    return item;
}

TEST(LogUploadNames, ZoneTimeAndNullFields)
{
    // 2023-11-14 22:13:20 UTC.
    const int64_t now = 1700000000;
    struct Case {
        const char *zone;
        const char *userId;
        const char *fileName;
        const char *zipName;
    };
    // In these zone strings the sign is reversed: "EST5" lies five hours behind UTC and "JST-9"
    // nine hours ahead. 22:13:20 therefore becomes 17:13:20 on the same day, or 07:13:20 on the
    // next. In the zip name the colons turn into dots and slashes into underscores, while the file
    // name keeps both.
    const Case cases[] = {
        {"UTC0", "u#1&x", "null_u#1&x##d.example##app1##2023-11-14T22:13:20+00:00",
         "null_u#1&x_null_type5##2023-11-14T22.13.20+00.00.zip"},
        // West of UTC: a minus sign right after the "+".
        {"EST5", "u1", "null_u1##d.example##app1##2023-11-14T17:13:20+-5:00",
         "null_u1_null_type5##2023-11-14T17.13.20+-5.00.zip"},
        {"JST-9", "u1", "null_u1##d.example##app1##2023-11-15T07:13:20+09:00",
         "null_u1_null_type5##2023-11-15T07.13.20+09.00.zip"},
        // A "/" of the user id never reaches the zip's path.
        {"UTC0", "../up/x", "null_../up/x##d.example##app1##2023-11-14T22:13:20+00:00",
         "null_.._up_x_null_type5##2023-11-14T22.13.20+00.00.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone + std::string(" ") + c.userId);
        dodada_test::ScopedTimeZone zone(c.zone);
        // A new item for every case, because the call changes the item it is given.
        RtcLogUploadParam item = StaticItem(c.userId);
        char zipName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
        char fileName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
        ASSERT_EQ(RtcLogUploadCreateZipNameByParam(zipName, sizeof(zipName), fileName, sizeof(fileName), &item, now),
                  0u);
        EXPECT_STREQ(fileName, c.fileName);
        EXPECT_STREQ(zipName, c.zipName);
        // The placeholder is written into the item itself, not just into the names, so a caller
        // finds "null" in its empty fields afterwards.
        EXPECT_STREQ(item.deviceId, "null");
        EXPECT_STREQ(item.roomId, "null");
        EXPECT_STREQ(item.logServer, "null");
    }
}

TEST(LogUploadNames, BadBuffersAndNamesThatDoNotFit)
{
    RtcLogUploadParam item = StaticItem("u");
    char zipName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
    char fileName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(nullptr, 10, fileName, sizeof(fileName), &item, 0), 1u);
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(zipName, 0, fileName, sizeof(fileName), &item, 0), 1u);
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(zipName, sizeof(zipName), nullptr, 10, &item, 0), 1u);
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(zipName, sizeof(zipName), fileName, sizeof(fileName), nullptr, 0), 1u);
    // The buffer is larger than the size given. "null_u_null_type5##" alone takes 19 characters,
    // so 20 leaves no room for the time, and the call must fail instead of returning a shortened
    // name.
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(zipName, 20, fileName, sizeof(fileName), &item, 0), 1u);
    // Here the file name is the one that is too long: "null_u##d.example##app1" already has 23
    // characters.
    EXPECT_EQ(RtcLogUploadCreateZipNameByParam(zipName, sizeof(zipName), fileName, 20, &item, 0), 1u);
}

}  // namespace
