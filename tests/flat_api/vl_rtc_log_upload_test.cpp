// The application's log upload through the real service: VL_RTC_LogUpload
// zips the instance's log folder and carries it to the loopback log server
// (HTTPS, test CA made here); the application's callback sees progress 25,
// 50, 75, 100 and then the result 0.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "common/bus_app.h"
#include "common/service_fakes.h"
#include "common/temp_dir.h"
#include "common/zip_reader.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "http/http_tls.h"
#include "http/rtc_logserver_util.h"
#include "log_server.h"
#include "test_pki.h"

namespace {

using dodada_test::NotifyRecorder;

// Runs StopTimerTaskAtExit() before main, as a side effect of initializing a constant that nothing
// reads.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

TEST(LogUploadThroughTheService, ApplicationRequestReachesTheLogServer)
{
    test_pki::CertAuthority ca;
    test_pki::Identity identity;
    ASSERT_TRUE(ca.Make());
    // The certificate is issued for the loopback address because the client connects by that
    // address and checks the certificate against it.
    ASSERT_TRUE(ca.IssueServer(&identity, "IP:127.0.0.1"));
    dodada_test::TempDir dir("vl_log_upload");
    const std::string caFile = dir.Join("ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(caFile, ca.CertPem()));
    // The trust setting is shared by the process, so it must be in place before the upload and is
    // cleared at the end of the test.
    ASSERT_EQ(HTTP_SetDefaultTrust(caFile.c_str(), nullptr), 0u);
    http_server::ServerOptions options;
    options.tls = true;
    options.certPem = identity.certPem;
    options.keyPem = identity.keyPem;
    const std::string secret = "ServiceTestSecret0123456789abcd";

    // The recorder is a singleton, and leftover notifications would upset the exact progress list
    // checked below.
    NotifyRecorder::Get().Clear();
    RtcLogParam logParam{};
    logParam.level = 2;
    const std::string logDir = dir.Join("logs");
    std::snprintf(logParam.path, sizeof(logParam.path), "%s", logDir.c_str());
    // Set before the service starts, so that the log folder to be zipped lies in the temporary
    // folder.
    ASSERT_EQ(VL_RTC_SetLogParam(1, &logParam), 0U);
    RtcInitConfig config{};
    config.domain = "real.example.invalid";
    config.appId = "log-upload-test";
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    // The server's TLS context is made after the service's and freed first:
    // libwebsockets frees a context's OpenSSL state only in that order.
    auto server = std::make_unique<http_server::HttpServer>(options);
    ASSERT_TRUE(server->Start());
    // Gets the same secret that is handed to the client side below; the two have to agree.
    http_server::LogServer logServer(*server, secret, "service-token");
    ASSERT_EQ(RtcLogServerSetBaseUrl(server->BaseUrl().c_str()), 0u);
    ASSERT_EQ(RtcLogServerSetSecret(secret.c_str()), 0u);

    EXPECT_EQ(VL_RTC_LogUpload(), 0U);
    // The upload runs on after VL_RTC_LogUpload has returned. The result is the last notification,
    // so once it is here the progress list is complete.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_LOG_UPLOAD_RESULT, 1, std::chrono::seconds(30)));
    std::vector<int32_t> progress;
    for (const auto &n : NotifyRecorder::Get().Notifies(RTC_NOTIFY_LOG_UPLOAD_PROGRESS)) {
        progress.push_back(n.infoCode);
    }
    EXPECT_EQ(progress, (std::vector<int32_t>{25, 50, 75, 100}));
    const auto results = NotifyRecorder::Get().Notifies(RTC_NOTIFY_LOG_UPLOAD_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].infoCode, 0);
    // Copied out while the server still exists, because logServer works on a reference to it.
    const auto objects = logServer.Objects();
    const auto faults = logServer.Faults();
    // Freed before VL_RTC_UnInit to keep the order described above. The archive checks come after
    // both, so a failed ASSERT there does not leave the service running.
    server.reset();
    EXPECT_EQ(VL_RTC_UnInit(), 0U);

    ASSERT_EQ(objects.size(), 1u);
    EXPECT_NE(objects[0].fileName.find("##log-upload-test##"), std::string::npos) << objects[0].fileName;
    const std::string zip = dir.Join("stored.zip");
    ASSERT_TRUE(dodada_test::WriteFileText(zip, objects[0].body));
    const auto entries = dodada_test::ZipEntries(zip);
    bool instanceFolder = false;
    for (const auto &entry : entries) {
        // rfind with position 0 tests for a prefix. It stands first so that back() is not called
        // on an empty name; a trailing slash marks a folder entry.
        instanceFolder = instanceFolder || (entry.first.rfind("rtcLog/", 0) == 0 && entry.first.back() == '/');
    }
    EXPECT_TRUE(instanceFolder) << "the instance's log folder is in the archive";
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Puts the process-wide settings back for tests that run later in the same process.
    RtcLogServerSetBaseUrl("");
    RtcLogServerSetSecret("");
    HTTP_SetDefaultTrust(nullptr, nullptr);
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
}

}  // namespace
