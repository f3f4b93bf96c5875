// The server logic over one table of route-server behaviours: urls tried in
// turn with a time-out each, failure records, the 300-second hold-off, an
// unwritable or emptied cache file, Cache-Control forms, redirects, statuses
// other than 200, bodies that are refused, an answer past the answer bound,
// and a server certificate from another CA. Every case runs a client's Init
// (cache file, route server, local answer) and checks the requests, the
// cache file and the answer.
#include <sys/stat.h>

#include <functional>

#include "discovery/route/krs_http_logic.h"
#include "discovery/route/route_client_fixture.h"
#include "discovery/route/string_util.h"

namespace route_test {
namespace {

using http_server::HttpServer;
using http_server::Response;

// Runs each row of a table through one parameterised test. A row scripts the server and may seed
// the cache file; the test then makes a client, calls Init once and compares request counts, the
// url in memory, the file's text and the log with the row. The head builders serve both sides, as
// seeded input and as expected output, so a change of the file format is made in one place. The
// server must be started before the script and the cache path are made, since both use its
// address, and the file must be in place before Init.
const std::string kQuery = "app_name=demo&ser_country=DE";
const std::string kServiceListBody = R"({"services":["rtc_signal","rtc_analytics","rtc_log"]})";

// Builds the head of a cache file up to and including the blank line before the body. Each line of
// extra must bring its own line end: "Cache-Control: 10\r\n" gives "Cache-status:
// success\r\nCache-Control: 10\r\n\r\n". The order of the lines matters, because failure records
// are compared as whole texts.
std::string Head(int64_t cacheTime, const std::string &status, const std::string &extra = "")
{
    return "Rule: " + kQuery + "\r\nService-List: " + kServiceListBody + "\r\nCache-time: " +
           std::to_string(cacheTime) + "\r\nCache-status: " + status + "\r\n" + extra + "\r\n";
}

std::string FailureRecord(int64_t cacheTime)
{
    return Head(cacheTime, "failure") + krs::kFailedCacheBody;
}

// The caller can still append headers to the result, as the row with a max-age on the redirect
// itself does.
Response Redirect(const std::string &location)
{
    Response response = Response::Text(302, "moved");
    response.headers.emplace_back("Location", location);
    return response;
}

// Works on its own copy of the response. The delay has to exceed the row's time-out to force one:
// 2500 ms against 1 s.
Response Delayed(Response response, int delayMs)
{
    response.delayMs = delayMs;
    return response;
}

// What the test demands of the file after Init: kAnswer looks at its start only, kFailureRecord at
// the whole text, kEmpty at a length of zero with a failure record also accepted, and kNone at
// nothing.
enum class CacheState { kAnswer, kFailureRecord, kEmpty, kNone };

// Rows are filled by position, so the order of the fields is part of the table. A new field
// belongs at the end with a default value, as the last two have, or the rows shift.
struct ServerCase {
    const char *name;
    // Paths below the server's address, in the order they are tried. The first one also goes into
    // the name of the cache file.
    std::vector<std::string> bases;
    int timeoutSeconds;
    std::function<void(HttpServer &)> script;
    // Gets the test clock's time, so that a record's age is exact: now - 100 lies within the
    // 300-second hold-off, now - 1000 is past it and the server is asked again.
    std::function<std::string(int64_t now)> cacheBefore;  // written before Init when set
    // Needs one entry for each base, as the test indexes both lists together.
    std::vector<size_t> requests;                         // per base
    std::string signalUrl;                                // rtc_signal's "websocket" after Init ("" none)
    CacheState cache;
    std::vector<std::string> cacheHas;
    std::vector<std::string> cacheLacks;
    std::vector<std::string> logs;
    // When false, the connection ends before a request is sent, so the row expects 0 requests
    // although the url was tried.
    bool trusted = true;
    // Puts a folder at the cache file's path, which makes opening it for writing fail whatever
    // rights the test's user has.
    bool cacheIsFolder = false;
};

std::vector<ServerCase> Cases()
{
    return {
        {"the first of three urls times out: two requests, the second answers",
         {"/a", "/b", "/c"}, 1,
         [](HttpServer &s) {
             // /a is given up after 1 s and /b answers at once, so /c is scripted only to show
             // that it is not asked: the counts are 1, 1, 0.
             s.Script(RoutePath("/a"), Delayed(AnswerMaxAge(SignalBody("wss://a"), 600), 2500));
             s.Script(RoutePath("/b"), AnswerMaxAge(SignalBody("wss://b"), 600));
             s.Script(RoutePath("/c"), AnswerMaxAge(SignalBody("wss://c"), 600));
         },
         nullptr, {1, 1, 0}, "wss://b", CacheState::kAnswer, {"Cache-Control: 600\r\n\r\n" + SignalBody("wss://b")},
         {}, {}},
        {"every url fails: a failure record and the local answer",
         {"/a", "/b"}, 3,
         [](HttpServer &s) {
             // Both bodies are valid answers, so ending up with the local url shows that the
             // status alone rejects them.
             s.Script(RoutePath("/a"), Response::Text(500, SignalBody("wss://a")));
             s.Script(RoutePath("/b"), Response::Text(500, SignalBody("wss://b")));
         },
         nullptr, {1, 1}, kLocalSignalUrl, CacheState::kFailureRecord, {}, {},
         {"] http code=500", "] Failed to access the server", "GetAllServiceUrlFromServer, Get All KRS server Failure"}},
        {"a success less than 300 s old holds back the server past its max-age",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600)); },
         [](int64_t now) { return Head(now - 100, "success", "Cache-Control: 10\r\n") + SignalBody("wss://old"); },
         {0}, kLocalSignalUrl, CacheState::kAnswer, {"wss://old"}, {}, {"cache has expired."}},
        {"a failure record asks the server at once",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600)); },
         [](int64_t now) { return FailureRecord(now - 10); }, {1}, "wss://a", CacheState::kAnswer, {"wss://a"}, {},
         {"parse the local cache head failure: failed to access the server"}},
        {"a cache file that cannot be written keeps the answer out of memory",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600)); },
         nullptr, {1}, kLocalSignalUrl, CacheState::kNone, {}, {},
         {"Get All KRS server Success", "cannot read the local cache file"}, true, true},
        {"every url times out: the cache file is emptied",
         {"/a"}, 1,
         [](HttpServer &s) { s.Script(RoutePath("/a"), Delayed(AnswerMaxAge(SignalBody("wss://a"), 600), 2500)); },
         [](int64_t now) { return Head(now - 1000, "success", "Cache-Control: 10\r\n") + SignalBody("wss://old"); },
         {1}, kLocalSignalUrl, CacheState::kEmpty, {}, {}, {}},
        {"max-age among other directives",
         {"/a"}, 3,
         [](HttpServer &s) {
             // The record keeps what follows the "=", to the end of the header: "public, max-age="
             // is dropped and "600, must-revalidate" stays.
             s.Script(RoutePath("/a"),
                      Answer(SignalBody("wss://a"), {{"Cache-Control", "public, max-age=600, must-revalidate"}}));
         },
         nullptr, {1}, "wss://a", CacheState::kAnswer, {"\r\nCache-Control: 600, must-revalidate\r\n\r\n"}, {}, {}},
        {"a Cache-Control without \"=\" is copied whole and read as 0",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), Answer(SignalBody("wss://a"), {{"Cache-Control", "no-cache"}})); },
         nullptr, {1}, "wss://a", CacheState::kAnswer, {"\r\nCache-Control: Cache-Control: no-cache\r\n\r\n"}, {}, {}},
        {"a lower-case cache-control is not taken",
         {"/a"}, 3,
         [](HttpServer &s) { s.Script(RoutePath("/a"), Answer(SignalBody("wss://a"), {{"cache-control", "max-age=600"}})); },
         nullptr, {1}, "wss://a", CacheState::kAnswer, {}, {"Cache-Control", "cache-control"}, {}},
        {"a gzip answer is stored decoded",
         {"/a"}, 3,
         [](HttpServer &s) {
             Response response = AnswerMaxAge(SignalBody("wss://gzip"), 600);
             response.encoding = Response::Encoding::kGzip;
             s.Script(RoutePath("/a"), response);
         },
         nullptr, {1}, "wss://gzip", CacheState::kAnswer, {"\r\n\r\n" + SignalBody("wss://gzip")}, {}, {}},
        {"a gzip answer decoding past the answer bound fails its url: the next answers",
         {"/a", "/b"}, 3,
         [](HttpServer &s) {
             // Going past the bound counts as a failure of this url only, so the round goes on to
             // /b and the file holds the body of /b.
             s.Script(RoutePath("/a"), GzipBombAnswer());
             s.Script(RoutePath("/b"), AnswerMaxAge(SignalBody("wss://b"), 600));
         },
         nullptr, {1, 1}, "wss://b", CacheState::kAnswer, {"\r\n\r\n" + SignalBody("wss://b")}, {},
         {"the answer is above 8388608 bytes, refused"}},
        {"one redirect is followed and the final head counts",
         {"/a"}, 3,
         [](HttpServer &s) {
             Response moved = Redirect(s.BaseUrl() + "/final");
             // A value different from the final answer's 700, so that a head taken from the
             // redirect would show up in the file.
             moved.headers.emplace_back("Cache-Control", "max-age=5");
             s.Script(RoutePath("/a"), moved);
             s.Script("/final", AnswerMaxAge(SignalBody("wss://final"), 700));
         },
         nullptr, {1}, "wss://final", CacheState::kAnswer, {"\r\nCache-Control: 700\r\n\r\n"}, {"Cache-Control: 5"},
         {}},
        {"a second redirect fails",
         {"/a"}, 3,
         [](HttpServer &s) {
             s.Script(RoutePath("/a"), Redirect(s.BaseUrl() + "/r1"));
             s.Script("/r1", Redirect(s.BaseUrl() + "/r2"));
             // A good answer waits here, so the failure comes from the limit on redirects and not
             // from the target.
             s.Script("/r2", AnswerMaxAge(SignalBody("wss://r2"), 600));
         },
         nullptr, {1}, kLocalSignalUrl, CacheState::kFailureRecord, {}, {}, {"] Failed to access the server"}},
        {"a redirect to plain http fails",
         {"/a"}, 3,
         [](HttpServer &s) {
             s.Script(RoutePath("/a"), Redirect("http://127.0.0.1:" + std::to_string(s.Port()) + "/plain"));
             s.Script("/plain", AnswerMaxAge(SignalBody("wss://plain"), 600));
         },
         nullptr, {1}, kLocalSignalUrl, CacheState::kFailureRecord, {}, {}, {"] Failed to access the server"}},
        {"a 304 fails",
         {"/a"}, 3,
         [](HttpServer &s) {
             Response response;
             response.status = 304;
             s.Script(RoutePath("/a"), response);
         },
         nullptr, {1}, kLocalSignalUrl, CacheState::kFailureRecord, {}, {}, {"] http code=304"}},
        {"a url given as a number refuses the whole body",
         {"/a"}, 3,
         [](HttpServer &s) {
             // The transfer itself succeeds, so the file gets the answer and not a failure record;
             // the body is refused afterwards, when it is parsed. That is why this row pairs
             // kAnswer with the local url.
             s.Script(RoutePath("/a"),
                      AnswerMaxAge(R"({"resultCode":0,"services":{"rtc_signal":{"websocket":5}}})", 600));
         },
         nullptr, {1}, kLocalSignalUrl, CacheState::kAnswer, {}, {}, {"parse response body failure"}},
        {"a body that is no JSON is refused after the transfer",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge("<html>", 600)); }, nullptr, {1},
         kLocalSignalUrl, CacheState::kAnswer, {"\r\n\r\n<html>"}, {}, {"parse response body failure"}},
        {"a resultCode other than 0 is refused",
         {"/a"}, 3,
         [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(R"({"resultCode":7,"services":{}})", 600)); },
         nullptr, {1}, kLocalSignalUrl, CacheState::kAnswer, {}, {}, {"resultCode return error:7."}},
        {"an answer without services is an empty answer",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(R"({"resultCode":0})", 600)); },
         nullptr, {1}, "", CacheState::kAnswer, {}, {}, {}},
        {"a server certificate from another CA fails",
         {"/a"}, 3, [](HttpServer &s) { s.Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://a"), 600)); },
         nullptr, {0}, kLocalSignalUrl, CacheState::kFailureRecord, {}, {}, {"] Failed to access the server"},
         false},
    };
}

// GoogleTest finds this through the namespace of ServerCase and shows the row's name in failure
// messages; without it the row would be printed as raw bytes.
void PrintTo(const ServerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerLogicTest : public RouteClientTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ServerLogicTest, InitFollowsTheServerAndTheCacheFile)
{
    const ServerCase &c = GetParam();
    StartWith(c.bases, c.timeoutSeconds, false, c.trusted);
    c.script(*server_);
    // Neither writing the file nor mkdir below is relied on to create the parent folder, so it has
    // to exist first.
    ASSERT_TRUE(work_.MakeFolder("cache"));
    // The name is the hash of this text, which must match the client's own key byte for byte;
    // otherwise the seeded file is not found and the checks read another path.
    const std::string key = "demoVlRtcDE" + server_->BaseUrl() + c.bases.front() + kEndpoint;
    const std::string cachePath =
        work_.Join("cache/" + netcradle::Sha256Hex(reinterpret_cast<const uint8_t *>(key.data()), key.size()));
    if (c.cacheBefore) {
        ASSERT_TRUE(dodada_test::WriteFileText(cachePath, c.cacheBefore(TestClock::Get())));
    }
    if (c.cacheIsFolder) {
        ASSERT_EQ(mkdir(cachePath.c_str(), 0700), 0);
    }

    auto client = MakeClient();
    // Init succeeds in the rows where the server fails too, because the local answer then stands
    // in.
    EXPECT_EQ(client->Init(), netcradle::KRS_SUCCESS) << RouteLogCapture::Dump();
    for (size_t i = 0; i < c.bases.size(); ++i) {
        // Only the bases are counted; requests to redirect targets such as /final do not appear in
        // the numbers.
        EXPECT_EQ(CountRequests(*server_, RoutePath(c.bases[i])), c.requests[i]) << c.bases[i];
    }
    EXPECT_EQ(std::string(client->GetKrsUrl("rtc_signal", "websocket").GetData()), c.signalUrl);

    const std::string text = dodada_test::ReadFileText(cachePath);
    switch (c.cache) {
        case CacheState::kFailureRecord:
            // The time is the clock's start value, since nothing in the test moves the clock
            // before this point.
            EXPECT_EQ(text, FailureRecord(TestClock::kStart));
            break;
        case CacheState::kEmpty: {
            // libcurl's own time-out equals the wait's: when it ends first
            // (a loaded machine may start the request late), the request
            // fails before the wait does and its failure record is written.
            if (!text.empty()) {
                EXPECT_EQ(text, FailureRecord(TestClock::kStart));
                break;
            }
            struct stat info {};
            // The text read above is empty here; stat proves that the file exists with length 0
            // and was not just removed.
            ASSERT_EQ(stat(cachePath.c_str(), &info), 0);
            EXPECT_EQ(info.st_size, 0);
            // The next cache read finds nothing.
            RouteLogCapture::Clear();
            // The log was cleared just before, so the line looked for below can only come from
            // this second read and not from Init.
            krs::KrsServerLogic reader(log_.Context(), HelperOf(client)->Instance());
            EXPECT_EQ(reader.GetAllServiceUrlFromCache(), 1);
            EXPECT_TRUE(RouteLogCapture::Contains("cannot read the local cache file"));
            break;
        }
        case CacheState::kAnswer:
            // The 20 characters are "Rule: app_name=demo&", which come before time and status. The
            // old record kept by the hold-off row therefore passes as well; the rest of the
            // content is left to cacheHas and cacheLacks.
            EXPECT_EQ(text.rfind(Head(TestClock::kStart, "success").substr(0, 20), 0), 0u) << text;
            break;
        case CacheState::kNone:
            break;
    }
    for (const std::string &piece : c.cacheHas) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    }
    for (const std::string &piece : c.cacheLacks) {
        EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in " << text;
    }
    // The kEmpty branch may have cleared the lines of Init, so a row with that state should leave
    // logs empty.
    for (const std::string &piece : c.logs) {
        EXPECT_TRUE(RouteLogCapture::Contains(piece)) << piece << "\n" << RouteLogCapture::Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ServerLogicTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ServerCase> &info) {
                             // Test names allow no spaces or punctuation, so the index stands in
                             // for the row's name: the third row is "case2". Inserting a row
                             // renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace route_test
