// The report document: byte-exact header and payload texts, opened the way
// the collector opens them (openssl command, zlib).
#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>
#include <vector>

#include "analytics/sdk/compression.h"
#include "analytics/sdk/report_format.h"
#include "analytics_test_util.h"

namespace {

using analytics_test::LogTap;
using analytics_test::OpenWithOpenssl;
using analytics_test::TestKeys;
using keenstat::EventType;
using keenstat::KsErrc;
using keenstat::detail::Bytes;
using keenstat::detail::EventRecord;
using keenstat::detail::EventRecords;
using keenstat::detail::HttpReporterConf;

// The exact text of the common part for the values in Conf(): keys sorted by name, no spaces,
// unset fields present as empty strings. A change to the events_common values in Conf() must be
// repeated here.
const char kEventsCommon[] =
    R"({"androidid":"","events_global_properties":"","imei":"","oaid":"","properties":{"_app_ver":"1.2.3",)"
    R"("_carrier":"","_channel":"","_lib_name":"KeenstatCppSDK","_lib_ver":"1.0.0.305","_mcc":"","_mnc":"",)"
    R"("_model":"","_net_type":"","_oaid_tracking_flag":"","_ovra_ver":"","_package_name":"","_rom_ver":""},)"
    R"("sn":"","udid":"","upid":"","uuid":""})";

// A valid configuration that tests copy and then spoil one field at a time.
HttpReporterConf Conf()
{
    HttpReporterConf conf;
    conf.service_tag = "rtc-tag";
    conf.app_id = "app-7";
    conf.app_version = "1.2.3";
    conf.device_type = "phone";
    // The public half of the pair whose private half Read() uses to open the report.
    conf.pubkey_path = TestKeys::Get().rsaPublic;
    conf.events_common.properties._app_ver = "1.2.3";
    conf.events_common.properties._lib_ver = "1.0.0.305";
    conf.events_common.properties._lib_name = "KeenstatCppSDK";
    return conf;
}

EventRecord Record(int64_t id, int64_t type, const std::string &name, const std::string &data)
{
    EventRecord r;
    r.id = id;
    r.serviceTag = "rtc-tag";
    r.eventType = type;
    r.eventName = name;
    // A fixed time, so that payload texts can be compared whole.
    r.eventTime = "1765700000123";
    r.eventData = data;
    return r;
}

// Turns two digits into one byte, so "0aff" gives 0x0a and 0xff. A single digit left at the end is
// ignored. std::stoi throws on text that is not hex, but Read() passes only what its patterns
// matched as [0-9a-f]*.
Bytes FromHex(const std::string &hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string Uncompress(const Bytes &stream)
{
    // The inflated size is not known beforehand, so the buffer is a generous guess: a 100-byte
    // stream gets 3024 bytes. Output that does not fit makes uncompress fail like a damaged stream
    // does.
    std::string out(stream.size() * 20 + 1024, '\0');
    uLongf len = out.size();
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &len, stream.data(), stream.size()) != Z_OK) {
        // A visible marker rather than an empty string, so a failed comparison shows the cause.
        return "<not a zlib stream>";
    }
    // uncompress has replaced len with the number of bytes written; the unused rest of the buffer
    // is cut off.
    out.resize(len);
    return out;
}

// A report split into its parts as read from the raw text.
struct ReadReport {
    // Set only after the shape matched and the decryption worked. On an early return the fields
    // filled so far remain, which helps when a test fails. A bad zlib stream does not clear it but
    // shows up in payload.
    bool ok = false;
    std::string chifer;
    std::string event;
    std::string header;  // the header object's text
    std::string payload; // decrypted and inflated
    // Size after decryption and before inflating, used to predict the length of the event text.
    size_t compressedSize = 0;
};

ReadReport Read(const std::string &text)
{
    ReadReport r;
    // Fixes the layout of the whole document: event before header, nothing else around them,
    // lower-case hex, and a header without nested braces. regex_match must cover the full text, so
    // extra bytes at either end fail.
    const std::regex shape(R"re(\{"event":"([0-9a-f]*)","header":(\{[^{}]*\})\})re");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) {
        return r;
    }
    r.event = m[1];
    r.header = m[2];
    std::smatch c;
    if (!std::regex_search(r.header, c, std::regex(R"re("chifer":"([0-9a-f]*)")re"))) {
        return r;
    }
    r.chifer = c[1];
    // chifer holds the encrypted content key and event the data sealed under it, so both are
    // needed to get the payload back.
    const auto opened = OpenWithOpenssl(TestKeys::Get().rsaPrivate, FromHex(r.chifer), FromHex(r.event));
    if (!opened.ok) {
        return r;
    }
    r.compressedSize = opened.plain.size();
    r.payload = Uncompress(opened.plain);
    r.ok = true;
    return r;
}

class ReportFormat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestKeys::Get().ok) << "openssl could not make the test keys"; }
};

TEST_F(ReportFormat, HeaderAndPayloadAreByteExact)
{
    // The data texts have spaces and keys out of order on purpose. The expected payload shows them
    // parsed and written anew: sorted, without spaces, so "native_sdk", "b" becomes "b",
    // "native_sdk".
    const EventRecords records = {
        Record(5, 1, "join", R"({ "native_sdk" : "{\"a\":1}", "b":"2" })"),
        Record(9, 1, "leave", R"({"z":"é","a":"x"})"),
    };
    std::error_code ec;
    const std::string text =
        keenstat::detail::assemble_event_report(Conf(), EventType::Maint, records, "0123456789abcdefABCDEF_xyz012345", ec);
    ASSERT_FALSE(ec) << ec.message();
    const ReadReport r = Read(text);
    ASSERT_TRUE(r.ok) << text.substr(0, 300);
    // The encrypted key and the timestamp change on each run, so they are matched by form: 512 hex
    // digits are the 256 bytes of a 2048-bit RSA result, and 13 digits are a time in milliseconds.
    EXPECT_TRUE(std::regex_match(
        r.header, std::regex(R"(\{"appid":"app-7","chifer":"[0-9a-f]{512}","compress_mode":"1","hmac":"",)"
                             R"("protocol_version":"1","requestid":"0123456789abcdefABCDEF_xyz012345",)"
                             R"("serviceid":"zorvimaintqrt","servicetag":"rtc-tag","timestamp":"[1-9][0-9]{12}"\})")))
        << r.header;
    EXPECT_EQ(r.payload,
              std::string(R"({"events":[)") +
                  R"({"event":"join","event_session_name":"","eventtime":"1765700000123","first_session_event":"",)"
                  R"("nc_common_flag":"","properties":{"b":"2","native_sdk":"{\"a\":1}"},"type":"maint"},)"
                  R"({"event":"leave","event_session_name":"","eventtime":"1765700000123","first_session_event":"",)"
                  R"("nc_common_flag":"","properties":{"a":"x","z":"é"},"type":"maint"}],)"
                  R"("events_common":)" +
                  kEventsCommon + "}");
    // "event" holds the vector and whole blocks of the compressed payload.
    EXPECT_EQ(r.event.size(), 32 + 2 * 16 * (r.compressedSize / 16 + 1));
}

TEST_F(ReportFormat, ServiceIdAndEventTypeNameFollowTheType)
{
    // The last pair covers a number outside the known types, which falls back to "oper".
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "oper"}, {1, "maint"}, {2, "diffprivacy"}, {7, "oper"}};
    for (const auto &[type, name] : cases) {
        SCOPED_TRACE(type);
        std::error_code ec;
        // The type goes in twice, as the argument for the service id and in the record for the
        // event's type name; each gets its own check below.
        const std::string text = keenstat::detail::assemble_event_report(
            Conf(), static_cast<EventType>(type), {Record(1, type, "e", "{}")}, "rid", ec);
        ASSERT_FALSE(ec);
        const ReadReport r = Read(text);
        ASSERT_TRUE(r.ok);
        EXPECT_NE(r.header.find(R"("serviceid":"zorvi)" + name + R"(qrt")"), std::string::npos) << r.header;
        // The closing brace in the pattern also pins "type" as the last key of the event.
        EXPECT_NE(r.payload.find(R"("type":")" + name + R"("})"), std::string::npos) << r.payload;
    }
}

TEST_F(ReportFormat, AnEmptyBatchStillCarriesTheCommonPart)
{
    std::error_code ec;
    // No records is not an error: the events array is written empty and the report is still
    // sealed.
    const ReadReport r = Read(keenstat::detail::assemble_event_report(Conf(), EventType::Oper, {}, "rid", ec));
    ASSERT_FALSE(ec);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.payload, std::string(R"({"events":[],"events_common":)") + kEventsCommon + "}");
}

TEST_F(ReportFormat, RecordsWithInvalidDataAreLeftOut)
{
    // Records 2 to 4 each fail in another way: broken JSON, a bad byte pair in the data (0xC3
    // opens a two-byte sequence that 0x28 cannot continue), and 0xFF, which never occurs in UTF-8,
    // in the name.
    const EventRecords records = {
        Record(1, 0, "good-1", R"({"k":"v"})"),
        Record(2, 0, "not-json", "{broken"),
        Record(3, 0, "bad-utf8-data", "{\"k\":\"\xC3\x28\"}"),
        Record(4, 0, "bad-utf8-name-\xFF", "{}"),
        Record(5, 0, "good-2", "{}"),
    };
    LogTap tap;
    std::error_code ec;
    const ReadReport r = Read(keenstat::detail::assemble_event_report(Conf(), EventType::Oper, records, "rid", ec));
    // Bad records must not spoil the batch, so the call succeeds with the good ones on either side
    // of them.
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.payload.find(R"("event":"good-1")"), std::string::npos);
    EXPECT_NE(r.payload.find(R"("event":"good-2")"), std::string::npos);
    for (const char *left : {"not-json", "bad-utf8-data", "bad-utf8-name"}) {
        EXPECT_EQ(r.payload.find(left), std::string::npos) << left;
    }
    // The trailing space ends the number, so "id:2 " cannot match an id such as 20. Each dropped
    // record is logged exactly once.
    for (const char *id : {"id:2 ", "id:3 ", "id:4 "}) {
        EXPECT_EQ(tap.Count(std::string("event left out of the report, ") + id), 1u) << id;
    }
}

TEST_F(ReportFormat, TwoReportsOfTheSameRecordsDiffer)
{
    const EventRecords records = {Record(1, 0, "e", R"({"k":"v"})")};
    std::error_code ec;
    const ReadReport a = Read(keenstat::detail::assemble_event_report(Conf(), EventType::Oper, records, "r1", ec));
    const ReadReport b = Read(keenstat::detail::assemble_event_report(Conf(), EventType::Oper, records, "r2", ec));
    ASSERT_TRUE(a.ok && b.ok);
    // Each report gets a new content key and vector, so equal payloads still seal to different
    // bytes. The differing request ids play no part in this, as they stand in the header only.
    EXPECT_NE(a.event, b.event);
    EXPECT_NE(a.chifer, b.chifer);
    // The payload carries the records' own times and no time of sending, so it is the same in
    // both.
    EXPECT_EQ(a.payload, b.payload);
}

// Stands in for zlib's initialisation through the hook and makes each compression fail at its
// first step.
int FailingInit(z_stream_s *, int)
{
    return Z_STREAM_ERROR;
}

TEST_F(ReportFormat, FailuresGiveNoReport)
{
    const EventRecords records = {Record(1, 0, "e", "{}")};
    const auto crypto = keenstat::make_error_code(KsErrc::crypto_failure);
    {
        SCOPED_TRACE("deflate fails");
        keenstat::detail::set_deflate_init_hook(FailingInit);
        std::error_code ec;
        const std::string text = keenstat::detail::assemble_event_report(Conf(), EventType::Oper, records, "r", ec);
        // The hook outlives this block, so it is taken out before the checks; otherwise the later
        // cases would fail in compression and not for their own reason.
        keenstat::detail::set_deflate_init_hook(nullptr);
        EXPECT_EQ(ec, crypto);
        EXPECT_TRUE(text.empty());
    }
    {
        SCOPED_TRACE("unreadable key");
        HttpReporterConf conf = Conf();
        conf.pubkey_path = "/nonexistent/ks_pubkey.pem";
        std::error_code ec;
        EXPECT_TRUE(keenstat::detail::assemble_event_report(conf, EventType::Oper, records, "r", ec).empty());
        EXPECT_EQ(ec, crypto);
    }
    {
        SCOPED_TRACE("EC key");
        HttpReporterConf conf = Conf();
        // An EC key is a readable public key but cannot do RSA encryption, so this fails at
        // sealing and not at reading.
        conf.pubkey_path = TestKeys::Get().ecPublic;
        std::error_code ec;
        EXPECT_TRUE(keenstat::detail::assemble_event_report(conf, EventType::Oper, records, "r", ec).empty());
        EXPECT_EQ(ec, crypto);
    }
    {
        SCOPED_TRACE("header text not UTF-8");
        HttpReporterConf conf = Conf();
        // Unlike a bad record, a bad header field cannot be left out, so the whole report is
        // refused, with invalid_argument and not the crypto error.
        conf.app_id = "app\xFF";
        std::error_code ec;
        EXPECT_TRUE(keenstat::detail::assemble_event_report(conf, EventType::Oper, records, "r", ec).empty());
        EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
    }
    {
        SCOPED_TRACE("common part not UTF-8");
        HttpReporterConf conf = Conf();
        // 0xC0 is never valid in UTF-8. The common part belongs to the whole batch, so it is
        // refused like the header.
        conf.events_common.imei = "\xC0";
        std::error_code ec;
        EXPECT_TRUE(keenstat::detail::assemble_event_report(conf, EventType::Oper, records, "r", ec).empty());
        EXPECT_EQ(ec, std::make_error_code(std::errc::invalid_argument));
    }
    {
        SCOPED_TRACE("error already set");
        // An error set on entry stops the work and comes back unchanged, so a caller can chain
        // steps on one error code and keep the first cause.
        std::error_code ec = keenstat::make_error_code(KsErrc::database_error);
        EXPECT_TRUE(keenstat::detail::assemble_event_report(Conf(), EventType::Oper, records, "r", ec).empty());
        EXPECT_EQ(ec, keenstat::make_error_code(KsErrc::database_error));
    }
}

}  // namespace
