// Asynchronous requests, uploads and downloads against the loopback server:
// the callback's thread, reuse of a handle, uploads by PUT and multipart
// POST, part uploads, ranged and continued downloads, releases mid-way.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "http/http_api.h"
#include "http/http_trans.h"
#include "http_fixture.h"
#include "http_server.h"

namespace {

// What the callbacks of one transfer saw.
struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    uint32_t result = 99;
    uint64_t status = 0;
    std::string body;
    bool nullRecord = false;
    pthread_t thread{};
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // When set, run inside the callback (lock held by the transport).
    std::function<void(uint64_t)> inside;

    bool Wait(int count, int seconds = 10)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(seconds), [&] { return calls >= count; });
    }
    static int OnResponse(uint64_t handle, uint32_t result, HTTP_SynRsp *rsp, void *user)
    {
        // User data is null when the handle was released (result 2).
        Watch *w = user != nullptr ? static_cast<Watch *>(user) : g_released;
        {
            std::lock_guard<std::mutex> g(w->lock);
            w->result = result;
            w->nullRecord = rsp == nullptr;
            w->status = rsp != nullptr ? rsp->ulStatusCode : 0;
            w->body = rsp != nullptr && rsp->pcRspBody != nullptr ? std::string(rsp->pcRspBody, rsp->ulRspBodyLen) : "";
            w->thread = pthread_self();
        }
        if (w->inside) {
            auto inside = w->inside;
            w->inside = nullptr;
            inside(handle);
        }
        std::lock_guard<std::mutex> g(w->lock);
        ++w->calls;
        w->changed.notify_all();
        return 0;
    }
    static int OnProgress(uint64_t, uint64_t total, uint64_t done, void *user)
    {
        Watch *w = static_cast<Watch *>(user);
        std::lock_guard<std::mutex> g(w->lock);
        w->progress.emplace_back(total, done);
        return 0;
    }
    static Watch *g_released;
};
Watch *Watch::g_released = nullptr;

bool IdleUnderLock(uint64_t h)
{
    HTTP_MutexLock(g_httpMutex);
    bool idle = g_pstHttpSessionCB[h].enState == EN_HTTP_SESSION_IDLE;
    HTTP_MutexUnlock(g_httpMutex);
    return idle;
}

class HttpTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HTTP_InitConfig config = {8};
        ASSERT_EQ(HTTPAPI_Init(&config), 0u);
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override
    {
        HTTPAPI_UnInit();
        // A request thread that still runs releases the transport when it
        // ends.
        for (int i = 0; i < 500 && HTTP_GetInitState() != 0; ++i) {
            usleep(10000);
        }
        EXPECT_EQ(HTTP_GetInitState(), 0u);
        server_.Stop();
        Watch::g_released = nullptr;
    }
    uint64_t Handle(Watch *w, const std::string &method, const std::string &path)
    {
        HTTP_HandleConfig config{};
        config.requestTimeout = 10;
        config.connectTimeout = 5;
        uint64_t h = 0;
        EXPECT_EQ(HTTPAPI_CreateHandle(&config, w, &h), 0u);
        std::string url = server_.BaseUrl() + path;
        HTTP_RequestLine line = {method.c_str(), url.c_str()};
        EXPECT_EQ(HTTPAPI_SetRequestLine(h, &line), 0u);
        return h;
    }
    std::string WriteFile(const std::string &name, const std::string &content)
    {
        std::string path = dir_.Join(name);
        EXPECT_TRUE(dodada_test::WriteFileText(path, content));
        return path;
    }
    static std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) {
            s[i] = (char)('a' + (i * 7 + i / 26) % 26);
        }
        return s;
    }
    http_server::HttpServer server_;
    dodada_test::TempDir dir_{"http_transfer"};
};

TEST_F(HttpTransfer, AsynchronousRequestOnItsOwnThreadAndReuse)
{
    server_.Script("/a", http_server::Response::Text(200, "first"));
    Watch w;
    uint64_t h = Handle(&w, "GET", "/a");
    ASSERT_EQ(HTTPAPI_ReqAsynSend(h, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(1));
    EXPECT_EQ(w.result, 0u);
    EXPECT_EQ(w.status, 200u);
    EXPECT_EQ(w.body, "first");
    EXPECT_FALSE(pthread_equal(w.thread, pthread_self()));
    // The handle serves again.
    std::string url = server_.BaseUrl() + "/a";
    HTTP_RequestLine line = {"GET", url.c_str()};
    ASSERT_EQ(HTTPAPI_SetRequestLine(h, &line), 0u);
    ASSERT_EQ(HTTPAPI_ReqAsynSend(h, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(2));
    EXPECT_EQ(w.body, "first");
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), 0u);
}

TEST_F(HttpTransfer, CallbackThatStartsTheNextRequest)
{
    server_.Script("/one", http_server::Response::Text(200, "one"));
    server_.Script("/two", http_server::Response::Text(200, "two"));
    Watch w;
    uint64_t h = Handle(&w, "GET", "/one");
    std::string next = server_.BaseUrl() + "/two";
    w.inside = [&next](uint64_t handle) {
        ASSERT_EQ(HTTPAPI_RestoreToReuse(handle), 0u);
        HTTP_RequestLine line = {"GET", next.c_str()};
        ASSERT_EQ(HTTPAPI_SetRequestLine(handle, &line), 0u);
        ASSERT_EQ(HTTPAPI_ReqAsynSend(handle, Watch::OnResponse), 0u);
    };
    ASSERT_EQ(HTTPAPI_ReqAsynSend(h, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(2));
    EXPECT_EQ(w.body, "two");
    ASSERT_TRUE(server_.WaitForRequests(2, 2000));
    EXPECT_EQ(server_.Requests()[1].path, "/two");
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), 0u);
}

TEST_F(HttpTransfer, StartOnARunningHandleAndReleaseDuringARequest)
{
    http_server::Response slow = http_server::Response::Text(200, "slow");
    slow.delayMs = 300;
    server_.Script("/slow", slow);
    Watch w;
    uint64_t h = Handle(&w, "GET", "/slow");
    ASSERT_EQ(HTTPAPI_ReqAsynSend(h, Watch::OnResponse), 0u);
    EXPECT_EQ(HTTP_SessionCBReqAsynSend(h, Watch::OnResponse), 6u);
    EXPECT_EQ(HTTPAPI_ReqAsynSend(h, Watch::OnResponse), 5u);
    std::string url = server_.BaseUrl() + "/slow";
    HTTP_RequestLine line = {"GET", url.c_str()};
    EXPECT_EQ(HTTPAPI_SetRequestLine(h, &line), 5u) << "no new request line while one runs";
    ASSERT_TRUE(server_.WaitForRequests(1, 3000));
    EXPECT_EQ(HTTPAPI_ReleaseHandle(h), 0u);
    // The request runs to its end; no callback, the block ends idle.
    for (int i = 0; i < 100 && !IdleUnderLock(h); ++i) {
        usleep(20000);
    }
    EXPECT_TRUE(IdleUnderLock(h));
    EXPECT_FALSE(w.Wait(1, 0));
}

TEST_F(HttpTransfer, PutUploadArrivesIntactWithRisingProgress)
{
    server_.Script("/put", http_server::Response::Text(201, "stored"));
    std::string content = Pattern(300000);
    std::string path = WriteFile("up.bin", content);
    Watch w;
    uint64_t h = Handle(&w, "PUT", "/put");
    ASSERT_EQ(HTTPAPI_UploadFile(h, path.c_str(), Watch::OnProgress, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(1));
    EXPECT_EQ(w.result, 0u);
    EXPECT_EQ(w.status, 201u);
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    EXPECT_EQ(server_.Requests()[0].body, content);
    ASSERT_FALSE(w.progress.empty());
    int hundreds = 0;
    for (size_t i = 1; i < w.progress.size(); ++i) {
        EXPECT_GT(w.progress[i].second * 100 / w.progress[i].first, w.progress[i - 1].second * 100 / w.progress[i - 1].first);
    }
    for (const auto &p : w.progress) {
        hundreds += p.first == p.second ? 1 : 0;
        EXPECT_EQ(p.first, content.size());
    }
    EXPECT_EQ(hundreds, 1) << "100 % is reported once";
    HTTPAPI_ReleaseHandle(h);
}

TEST_F(HttpTransfer, MultipartPostAndMethodCheck)
{
    server_.Script("/form", http_server::Response::Text(200, "ok"));
    std::string path = WriteFile("log.zip", "zip-bytes-here");
    for (bool withField : {true, false}) {
        Watch w;
        HTTP_HandleConfig config{};
        config.requestTimeout = 10;
        config.connectTimeout = 5;
        if (withField) {
            config.multipartName = "token";
            config.multipartValue = "abc123";
        }
        uint64_t h = 0;
        ASSERT_EQ(HTTPAPI_CreateHandle(&config, &w, &h), 0u);
        std::string url = server_.BaseUrl() + "/form";
        HTTP_RequestLine get = {"GET", url.c_str()};
        ASSERT_EQ(HTTPAPI_SetRequestLine(h, &get), 0u);
        EXPECT_EQ(HTTPAPI_UploadFile(h, path.c_str(), nullptr, Watch::OnResponse), 3u);
        EXPECT_EQ(HTTPAPI_UploadFile(h, dir_.Join("missing").c_str(), nullptr, Watch::OnResponse), 14u);
        HTTP_RequestLine post = {"POST", url.c_str()};
        ASSERT_EQ(HTTPAPI_SetRequestLine(h, &post), 0u) << "the handle is still usable";
        ASSERT_EQ(HTTPAPI_UploadFile(h, path.c_str(), nullptr, Watch::OnResponse), 0u);
        ASSERT_TRUE(w.Wait(1));
        EXPECT_EQ(w.result, 0u);
        HTTPAPI_ReleaseHandle(h);
    }
    ASSERT_TRUE(server_.WaitForRequests(2, 2000));
    auto got = server_.Requests();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(got[i].Header("content-type").find("multipart/form-data"), std::string::npos);
        EXPECT_NE(got[i].body.find("name=\"file\"; filename=\"log.zip\""), std::string::npos);
        EXPECT_NE(got[i].body.find("zip-bytes-here"), std::string::npos);
    }
    EXPECT_NE(got[0].body.find("name=\"token\"\r\n\r\nabc123"), std::string::npos);
    EXPECT_EQ(got[1].body.find("name=\"token\""), std::string::npos);
}

TEST_F(HttpTransfer, PartUploadSendsItsBytes)
{
    server_.Script("/part", http_server::Response::Text(200, "ok"));
    const uint32_t partSize = 1048576;
    std::string content = Pattern(2 * partSize + 5000);
    std::string path = WriteFile("parts.bin", content);
    Watch w;
    uint64_t h = Handle(&w, "PUT", "/part");
    HTTP_FilePartInfo part = {3, partSize, 1000};
    ASSERT_EQ(HTTPAPI_UploadFilePart(h, path.c_str(), &part, nullptr, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(1));
    EXPECT_EQ(w.result, 0u);
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    EXPECT_EQ(server_.Requests()[0].body, content.substr(2u * partSize, 1000));
    HTTPAPI_ReleaseHandle(h);
}

TEST_F(HttpTransfer, PartBeyondFourGibibytes)
{
    // A sparse file: the part at 4 GiB + 1 MiB holds a marker.
    server_.Script("/far", http_server::Response::Text(200, "ok"));
    std::string path = dir_.Join("sparse.bin");
    const uint64_t partSize = 1048576;
    const uint64_t offset = 4097 * partSize;
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, (off_t)offset, SEEK_SET), 0);
        fputs("far-away-part", f);
        fclose(f);
    }
    Watch w;
    uint64_t h = Handle(&w, "PUT", "/far");
    HTTP_FilePartInfo part = {4098, (uint32_t)partSize, 13};
    ASSERT_EQ(HTTPAPI_UploadFilePart(h, path.c_str(), &part, nullptr, Watch::OnResponse), 0u);
    ASSERT_TRUE(w.Wait(1));
    ASSERT_TRUE(server_.WaitForRequests(1, 2000));
    EXPECT_EQ(server_.Requests()[0].body, "far-away-part");
    HTTPAPI_ReleaseHandle(h);
}

TEST_F(HttpTransfer, RangedContinuedAndFailedDownloads)
{
    std::string content = Pattern(1000);
    http_server::Response file;
    file.body = content;
    file.ranges = true;
    server_.Script("/file", file);
    // Range 100-199 lands at offsets 100 to 199.
    {
        Watch w;
        uint64_t h = Handle(&w, "GET", "/file");
        std::string path = dir_.Join("ranged.bin");
        ASSERT_EQ(HTTPAPI_SetPartDownloadInfo(h, 100, 199), 0u);
        ASSERT_EQ(HTTPAPI_DownloadFile(h, path.c_str(), Watch::OnProgress, Watch::OnResponse), 0u);
        ASSERT_TRUE(w.Wait(1));
        EXPECT_EQ(w.status, 206u);
        std::string got = dodada_test::ReadFileText(path);
        ASSERT_EQ(got.size(), 200u);
        EXPECT_EQ(got.substr(100), content.substr(100, 100));
        EXPECT_EQ(server_.Requests().back().Header("range"), "bytes=100-199");
        HTTPAPI_ReleaseHandle(h);
    }
    // A continued download extends the file in place.
    {
        std::string path = WriteFile("resume.bin", content.substr(0, 500));
        Watch w;
        RTC_HTTPTRANS_DownloadParam p{};
        std::string url = server_.BaseUrl() + "/file";
        p.url = url.c_str();
        p.filePath = path.c_str();
        p.downloadMode = 1;
        p.partFileLength = 500;
        p.rspCallBack = Watch::OnResponse;
        p.progressCallBack = Watch::OnProgress;
        p.userData = &w;
        uint64_t h = 0;
        ASSERT_EQ(RTC_HTTPTRANS_DownloadFile(&p, &h), 0u);
        ASSERT_TRUE(w.Wait(1));
        EXPECT_EQ(w.result, 0u);
        EXPECT_EQ(dodada_test::ReadFileText(path), content);
        EXPECT_EQ(server_.Requests().back().Header("range"), "bytes=500-");
        ASSERT_FALSE(w.progress.empty());
        EXPECT_EQ(w.progress.back().first, 1000u) << "the part on disk counts in the figures";
        EXPECT_EQ(w.progress.back().second, 1000u);
        RTC_HTTPTRANS_ReleaseHandle(h);
    }
    // A 404: body in the response, no file, no progress.
    {
        Watch w;
        uint64_t h = Handle(&w, "GET", "/none");
        std::string path = dir_.Join("never.bin");
        ASSERT_EQ(HTTPAPI_DownloadFile(h, path.c_str(), Watch::OnProgress, Watch::OnResponse), 0u);
        ASSERT_TRUE(w.Wait(1));
        EXPECT_EQ(w.result, 0u);
        EXPECT_EQ(w.status, 404u);
        EXPECT_EQ(w.body, "not found");
        EXPECT_TRUE(w.progress.empty());
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        EXPECT_EQ(HTTPAPI_DownloadFile(h, dir_.Join("no/dir.bin").c_str(), nullptr, Watch::OnResponse), 14u);
        HTTPAPI_ReleaseHandle(h);
    }
}

TEST_F(HttpTransfer, ReleaseDuringADownload)
{
    http_server::Response stall;
    stall.body = Pattern(200000);
    stall.stall = true;
    server_.Script("/stall", stall);
    for (bool keep : {false, true}) {
        Watch w;
        Watch::g_released = &w;
        uint64_t h = Handle(&w, "GET", "/stall");
        std::string path = dir_.Join(keep ? "kept.bin" : "removed.bin");
        ASSERT_EQ(HTTPAPI_SetDownloadMode(h, keep ? 1 : 0), 0u);
        ASSERT_EQ(HTTPAPI_DownloadFile(h, path.c_str(), nullptr, Watch::OnResponse), 0u);
        for (int i = 0; i < 200 && access(path.c_str(), F_OK) != 0; ++i) {
            usleep(10000);
        }
        ASSERT_EQ(access(path.c_str(), F_OK), 0) << "data arrived";
        EXPECT_EQ(HTTPAPI_ReleaseHandle(h), 0u);
        ASSERT_TRUE(w.Wait(1));
        EXPECT_EQ(w.result, 2u);
        EXPECT_TRUE(w.nullRecord);
        // The transfer's thread frees the block (and removes the file) after
        // the callback.
        for (int i = 0; i < 200 && !IdleUnderLock(h); ++i) {
            usleep(10000);
        }
        EXPECT_TRUE(IdleUnderLock(h));
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, keep);
    }
}

}  // namespace

namespace {

struct ProgressLog {
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    static int Record(uint64_t, uint64_t total, uint64_t done, void *user)
    {
        static_cast<ProgressLog *>(user)->reports.emplace_back(total, done);
        return 0;
    }
};

TEST(HttpProgress, WholePercentReportsOnLibcurlCounters)
{
    http_test::ManagerScope manager(2);
    ProgressLog log;
    uint64_t h = 0;
    ASSERT_EQ(HTTP_AllocSessionCB(&log, 0, 0, &h), 0u);
    HTTP_SessionCB *cb = &g_pstHttpSessionCB[h];
    cb->pfnProgress = ProgressLog::Record;

    // An upload of 1000 bytes: 0 %, 50 % and 100 % once each.
    cb->uiAsynSendType = HTTP_ASYN_UPLOAD_PUT;
    const curl_off_t upload[][2] = {{0, 0}, {1000, 0}, {1000, 0}, {1000, 500}, {1000, 500}, {1000, 1000}, {1000, 1000}};
    for (const auto &u : upload) {
        EXPECT_EQ(http_FileTransProgressFun(cb, 0, 0, u[0], u[1]), 0);
    }
    EXPECT_EQ(log.reports, (std::vector<std::pair<uint64_t, uint64_t>>{{1000, 0}, {1000, 500}, {1000, 1000}}));

    // A continued download: the part on disk counts in the figures, not in
    // the percentage; nothing before a status line or on an error status.
    log.reports.clear();
    cb->ulProgressDone = 0;
    cb->iLastProgress = -1;
    cb->uiAsynSendType = HTTP_ASYN_DOWNLOAD;
    cb->bKeepDownload = 1;
    cb->ulPartFileLength = 1000;
    EXPECT_EQ(http_FileTransProgressFun(cb, 9000, 4500, 0, 0), 0);
    cb->stRsp.ulStatusCode = 404;
    EXPECT_EQ(http_FileTransProgressFun(cb, 9000, 4500, 0, 0), 0);
    EXPECT_TRUE(log.reports.empty());
    cb->stRsp.ulStatusCode = 206;
    EXPECT_EQ(http_FileTransProgressFun(cb, 9000, 4500, 0, 0), 0);
    EXPECT_EQ(log.reports, (std::vector<std::pair<uint64_t, uint64_t>>{{10000, 5500}}));
    EXPECT_EQ(cb->iLastProgress, 50);
    uint64_t total = 0;
    uint64_t done = 0;
    ASSERT_EQ(HTTP_SessionCBGetFiletransInfo(h, &total, &done), 0u);
    EXPECT_EQ(total, 9000u);
    EXPECT_EQ(done, 4500u);

    // A released handle's transfer is aborted at its next call.
    cb->enState = EN_HTTP_SESSION_RELEASEREQ;
    EXPECT_EQ(http_FileTransProgressFun(cb, 9000, 5000, 0, 0), 1);
    cb->enState = EN_HTTP_SESSION_PROCEEDING;
    cb->stRsp.ulStatusCode = 0;
    HTTP_FreeSessionCB(h);
}

}  // namespace
