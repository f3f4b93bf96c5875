// The server's upload-log command to a joined client: the loopback signalling
// server sends UPLOAD_LOG_NOTIFY to the user's connection, the client zips
// its log folders and carries them to the loopback log server (HTTPS, test
// CA made here), and the application's callback sees progress 25, 50, 75,
// 100 and then the result 0. The command id is hostile: the archive must
// stay in the log folder and be named after the cleaned id.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/zip_reader.h"
#include "dodada/rtc_msg_id.h"
#include "http/http_tls.h"
#include "http/rtc_logserver_util.h"
#include "log_server.h"
#include "room_harness.h"
#include "test_pki.h"

namespace {

using room_test::RoomHarness;

std::vector<int32_t> Codes(uint32_t id)
{
    std::vector<int32_t> codes;
    for (const auto &n : RoomHarness::Of(id)) {
        codes.push_back(n.infoCode);
    }
    return codes;
}

// Every file under root, outside the folder skip, as a path relative to root.
std::vector<std::string> FilesOutside(const std::string &root, const std::string &skip)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == fs::path(skip)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory()) {
            found.push_back(fs::relative(it->path(), root).string());
        }
    }
    return found;
}

class RoomLogUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca_.Make());
        ASSERT_TRUE(ca_.IssueServer(&identity_, "IP:127.0.0.1"));
        ASSERT_TRUE(dodada_test::WriteFileText(dir_.Join("ca.pem"), ca_.CertPem()));
        ASSERT_EQ(HTTP_SetDefaultTrust(dir_.Join("ca.pem").c_str(), nullptr), 0u);
        // Two levels below the temporary folder, so that a command id
        // climbing "../../" out of the log folder would land in sight.
        std::filesystem::create_directories(logDir_);
        RtcLogParam logParam{};
        logParam.level = 2;
        std::snprintf(logParam.path, sizeof(logParam.path), "%s", logDir_.c_str());
        ASSERT_EQ(VL_RTC_SetLogParam(1, &logParam), 0U);
        room_ = std::make_unique<RoomHarness>();
        ASSERT_TRUE(room_->Up());
        // The log server's TLS context is made after the service's and freed
        // first: libwebsockets frees a context's OpenSSL state in that order.
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = identity_.certPem;
        options.keyPem = identity_.keyPem;
        http_ = std::make_unique<http_server::HttpServer>(options);
        ASSERT_TRUE(http_->Start());
        logServer_ = std::make_unique<http_server::LogServer>(*http_, kSecret, "room-token");
        ASSERT_EQ(RtcLogServerSetBaseUrl(http_->BaseUrl().c_str()), 0u);
        ASSERT_EQ(RtcLogServerSetSecret(kSecret), 0u);
    }
    void TearDown() override
    {
        logServer_.reset();
        http_.reset();
        room_.reset();
        RtcLogServerSetBaseUrl("");
        RtcLogServerSetSecret("");
        HTTP_SetDefaultTrust(nullptr, nullptr);
        (void)VL_RTC_SetLogParam(0, nullptr);
    }

    static constexpr const char *kSecret = "RoomTestSecret0123456789abcdefgh";
    test_pki::CertAuthority ca_;
    test_pki::Identity identity_;
    dodada_test::TempDir dir_{"room_log_upload"};
    const std::string logDir_ = dir_.Join("app/data/logs");
    std::unique_ptr<RoomHarness> room_;
    std::unique_ptr<http_server::HttpServer> http_;
    std::unique_ptr<http_server::LogServer> logServer_;
};

TEST_F(RoomLogUpload, ServerCommandCarriesTheLogsToTheLogServer)
{
    room_->Join("room-log", "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    const int conn = room_->Host().ConnectionOf("room-log", "alice");
    ASSERT_NE(conn, 0);

    // A command without an id is refused; the one after it goes through.
    room_->Server().Push(conn, signal_server::UploadLogNotify("srv-log-0", ""));
    room_->Server().Push(conn, signal_server::UploadLogNotify("srv-log-1", "../../x&y=1"));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LOG_UPLOAD_RESULT, 1, 30000));
    EXPECT_EQ(Codes(RTC_NOTIFY_LOG_UPLOAD_PROGRESS), (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_EQ(Codes(RTC_NOTIFY_LOG_UPLOAD_RESULT), (std::vector<int32_t>{0}));
    EXPECT_TRUE(logServer_->Faults().empty()) << logServer_->Faults().front();
    for (const auto &frame : room_->FramesOfType("RESPONSE")) {
        EXPECT_NE(frame.value("requestId", ""), "srv-log-1") << "the command is received only, never answered";
    }

    const auto objects = logServer_->Objects();
    ASSERT_EQ(objects.size(), 1u);
    // "<command id>##<instance>##<application>##<local time>.zip"
    const std::string &name = objects[0].fileName;
    ASSERT_EQ(name.rfind(".._.._x_y_1##", 0), 0u) << name;
    const size_t instanceAt = std::string(".._.._x_y_1##").size();
    const size_t instanceEnd = name.find("##", instanceAt);
    ASSERT_NE(instanceEnd, std::string::npos) << name;
    const std::string instance = name.substr(instanceAt, instanceEnd - instanceAt);
    EXPECT_FALSE(instance.empty()) << name;
    EXPECT_EQ(name.find("##room-test##", instanceEnd), instanceEnd) << name;
    const std::string zip = dir_.Join("stored.zip");
    ASSERT_TRUE(dodada_test::WriteFileText(zip, objects[0].body));
    // The instance's folder is "<instance>#<start time>", its logs inside.
    size_t instanceFiles = 0;
    for (const auto &entry : dodada_test::ZipEntries(zip)) {
        instanceFiles += (entry.first.rfind("rtcLog/" + instance + "#", 0) == 0 && entry.first.back() != '/') ? 1 : 0;
    }
    EXPECT_GT(instanceFiles, 0u) << "the instance's log folder is in the archive";
    std::filesystem::remove(zip);
    EXPECT_EQ(FilesOutside(dir_.Path(), logDir_), (std::vector<std::string>{"ca.pem"}))
        << "nothing written outside the log folder";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(logDir_)) {
        EXPECT_NE(entry.path().extension(), ".zip") << entry.path() << " left after the upload";
    }
}

}  // namespace
