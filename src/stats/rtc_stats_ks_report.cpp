// The analytics adapter: the process-wide ReportUtil with its builder and
// instance, the RtcKs entry points the statistics service calls, and the
// data and log folders.
#include "stats/rtc_stats_ks_report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "analytics/sdk/ksw.h"
#include "control_base/rtc_log_state.h"
#include "stats/rtc_stats_store.h"
#include "stats/rtc_stats_upload.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#ifndef DODADA_KS_DEFAULT_URL
#define DODADA_KS_DEFAULT_URL "https://localhost:443"
#endif

namespace {

constexpr int64_t kMaintType = 1;
constexpr char kServiceTag[] = "TAG_KS_INSTANCE_FOR_RTC_IOS";
constexpr char kAppId[] = "com.velora.rtcsdk";
constexpr char kAppVersion[] = "v1.0.0";
constexpr char kDeviceType[] = "iOS";
constexpr char kLogName[] = "rtc_Keenstat.log";
constexpr int kLogLevel = 3;
constexpr int kDefaultLogSizeKiB = 2048;

enum class ReportUtilOp { AddAndReport = 0, Add = 1, Report = 2 };

// The cached folders: worked out on first use under a lock, forgotten only
// by the test seam.
struct KsPaths {
    std::mutex lock;
    bool appDone = false;
    bool logDone = false;
    char app[RTC_KS_APP_PATH_LEN] = {0};
    char log[RTC_KS_LOG_PATH_LEN] = {0};
};

KsPaths &Paths()
{
    static KsPaths paths;
    return paths;
}

// dest = first + second + third with the bounded functions; false (and an
// empty dest) when any step fails.
bool Join(char *dest, size_t size, const char *first, const char *second, const char *third)
{
    if (strcpy_s(dest, size, first) != 0 || strcat_s(dest, size, second) != 0 || strcat_s(dest, size, third) != 0) {
        RTC_LOG_AS("GetKsAppPathSub", RTC_LOG_ERROR, "strcpy_s failed");
        dest[0] = '\0';
        return false;
    }
    return true;
}

class ReportUtil {
public:
    // Made on first use and kept to the end of the process: it is made
    // before the SDK's own process-wide objects (its engine, the HTTP
    // manager, the logger), so a destructor run at exit would release the
    // instance after them. A process that ends without RtcKsUnInit leaves
    // the instance to the end of the process instead.
    static ReportUtil &GetInstance()
    {
        static ReportUtil *const instance = new ReportUtil();
        return *instance;
    }
    virtual ~ReportUtil()
    {
        instance_ = ksw::Instance();
        builder_.reset();
    }

    int32_t InitKeenstat();
    uint32_t UnInit();
    // Builds at once; a failure arms the retry with the first wait.
    void InitWithRetry();
    // At a record or an upload moment of an unbuilt adapter: builds again
    // once the wait has passed, doubling the wait on each failure.
    void RetryWhenDue();
    int32_t Dispatch(ReportUtilOp op, const std::string &eventName, const std::map<std::string, std::string> &properties);

    // Written on the service main thread, read on the statistics thread.
    std::atomic<bool> inited {false};
    std::string url;
    int32_t uploadThreshold = 0;
    std::atomic<int32_t> trackCount {0};

private:
    ReportUtil() = default;

    std::shared_ptr<ksw::Builder> builder_;
    ksw::Instance instance_;
    // The build, its retry and the release, on whichever thread asks.
    std::mutex buildLock_;
    bool retryArmed_ = false;
    uint64_t retryWaitMs_ = 0;
    uint64_t retryAtMs_ = 0;
};

uint64_t SystemClockMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::atomic<RtcKsClock> g_clock {&SystemClockMs};

void ReportUtil::InitWithRetry()
{
    std::lock_guard<std::mutex> guard(buildLock_);
    if (inited.load()) {
        return;
    }
    retryArmed_ = InitKeenstat() != 0;
    retryWaitMs_ = RTC_KS_RETRY_FIRST_MS;
    retryAtMs_ = g_clock.load()() + retryWaitMs_;
}

void ReportUtil::RetryWhenDue()
{
    // The statistics thread does not wait for a build on another thread.
    std::unique_lock<std::mutex> guard(buildLock_, std::try_to_lock);
    if (!guard.owns_lock() || !retryArmed_ || inited.load()) {
        return;
    }
    const uint64_t now = g_clock.load()();
    if (now < retryAtMs_) {
        return;
    }
    if (InitKeenstat() == 0) {
        retryArmed_ = false;
        RTC_LOG_AS("InitKeenstat", RTC_LOG_INFO, "ks built on a retry");
        return;
    }
    retryWaitMs_ = std::min<uint64_t>(retryWaitMs_ * 2, RTC_KS_RETRY_MAX_MS);
    retryAtMs_ = now + retryWaitMs_;
    RTC_LOG_AS("InitKeenstat", RTC_LOG_WARNING, "ks build retried in %llu ms",
               static_cast<unsigned long long>(retryWaitMs_));
}

int32_t ReportUtil::InitKeenstat()
{
    const std::string dataFolder = GetKsAppPathSub();
    const std::string logFolder = GetKsLogPath();
    builder_ = std::make_shared<ksw::Builder>(logFolder, kLogName, kLogLevel, RtcKsLogSizeKiB());
    const std::string base = url.empty() ? std::string(RtcKsDefaultUrl()) : url;
    RTC_LOG_AS("InitKeenstat", RTC_LOG_DEBUG, "url :%s", base.c_str());
    if (dataFolder.empty()) {
        // Without a folder the three files would be looked up relative to
        // the working directory.
        RTC_LOG_AS("InitKeenstat", RTC_LOG_ERROR, "ks data folder unavailable");
        builder_.reset();
        ksw::Builder::shutdown();
        return -1;
    }
    builder_->serviceTag(kServiceTag).appId(kAppId).appVersion(kAppVersion).deviceType(kDeviceType);
    builder_->reportUrlMap({{0, base + "/common/zorvioperqrt"},
                            {1, base + "/common/zorvimaintqrt"},
                            {2, base + "/common/common2"}});
    builder_->dbPath(dataFolder + "keenstat.sqlite")
        .pubkeyPath(dataFolder + "ks_pubkey.pem")
        .caCertPath(dataFolder + "cacert.pem");
    ksw::ErrorCode error;
    instance_ = builder_->build(error);
    if (error.failed()) {
        // The call runs on without statistics reports.
        RTC_LOG_AS("InitKeenstat", RTC_LOG_WARNING, "ks Build error , errorCode: %d, msg: %s", error.value(),
                   error.message().c_str());
        builder_.reset();
        // The engine the builder started has nothing to run: it ends with
        // the failed build instead of outliving the service.
        ksw::Builder::shutdown();
        return -1;
    }
    inited.store(true);
    return 0;
}

uint32_t ReportUtil::UnInit()
{
    RTC_LOG_AS("ReportUtil::UnInit", RTC_LOG_INFO, "enter..");
    std::lock_guard<std::mutex> guard(buildLock_);
    retryArmed_ = false;
    if (!inited.load()) {
        return 0;
    }
    ksw::Builder::shutdown();
    builder_.reset();
    instance_ = ksw::Instance();
    inited.store(false);
    return 0;
}

int32_t ReportUtil::Dispatch(ReportUtilOp op, const std::string &eventName,
                             const std::map<std::string, std::string> &properties)
{
    if (builder_ == nullptr) {
        return -1;
    }
    ksw::ErrorCode error;
    switch (op) {
        case ReportUtilOp::AddAndReport: instance_.AddEventAndReport(kMaintType, eventName, properties, error); break;
        case ReportUtilOp::Add: instance_.AddEvent(kMaintType, eventName, properties, error); break;
        case ReportUtilOp::Report: instance_.Report(kMaintType, error); break;
    }
    return 0;
}

void CountAndMaybeUpload(ReportUtil &util)
{
    const int32_t count = ++util.trackCount;
    if (static_cast<uint32_t>(count) >= static_cast<uint32_t>(util.uploadThreshold)) {
        (void)RtcKsUpload();
    }
}

}  // namespace

extern "C" {

const char *GetKsAppPathSub(void)
{
    KsPaths &paths = Paths();
    std::lock_guard<std::mutex> guard(paths.lock);
    if (!paths.appDone) {
        paths.appDone = true;
        const char *xdg = getenv("XDG_DATA_HOME");
        const char *home = getenv("HOME");
        if (xdg != nullptr && xdg[0] != '\0') {
            (void)Join(paths.app, sizeof(paths.app), xdg, "/dodadadirev", "/ks/");
        } else if (home != nullptr && home[0] != '\0') {
            (void)Join(paths.app, sizeof(paths.app), home, "/.local/share", "/dodadadirev/ks/");
        }
    }
    return paths.app;
}

const char *GetKsLogPath(void)
{
    KsPaths &paths = Paths();
    std::lock_guard<std::mutex> guard(paths.lock);
    if (!paths.logDone) {
        paths.logDone = true;
        (void)memset(paths.log, 0, sizeof(paths.log));
        (void)RtcLogGetLogPath(paths.log, sizeof(paths.log));
        const size_t len = strlen(paths.log);
        if (len == 0) {
            // No folder yet: no log file, and asked again next time.
            paths.logDone = false;
        } else if (paths.log[len - 1] != '/' && strcat_s(paths.log, sizeof(paths.log), "/") != 0) {
            RTC_LOG_ERR("strcat_s failed");
            paths.log[0] = '\0';
        }
    }
    return paths.log;
}

int32_t RtcKsLogSizeKiB(void)
{
    const int32_t size = RtcLogGetLogState()->maxFileSize;
    return size > 0 ? size : kDefaultLogSizeKiB;
}

void RtcKsSetClockForTest(RtcKsClock clock)
{
    g_clock.store(clock != nullptr ? clock : &SystemClockMs);
}

void RtcKsResetPathsForTest(void)
{
    KsPaths &paths = Paths();
    std::lock_guard<std::mutex> guard(paths.lock);
    paths.appDone = false;
    paths.logDone = false;
    paths.app[0] = '\0';
    paths.log[0] = '\0';
}

const char *RtcKsDefaultUrl(void)
{
    // Read on the service main thread when the adapter builds its instance.
    const char *setting = getenv(RTC_KS_DEFAULT_URL_ENV);
    return setting != nullptr && setting[0] != '\0' ? setting : DODADA_KS_DEFAULT_URL;
}

uint32_t RtcKsInit(int32_t threshold, const char *baseUrl)
{
    if (RtcKsIsEnable() == 0) {
        RTC_LOG_INF("not used ks");
        return 0;
    }
    ReportUtil &util = ReportUtil::GetInstance();
    if (util.inited.load()) {
        RTC_LOG_INF("ks has inited");
        return 0;
    }
    util.url = baseUrl != nullptr ? baseUrl : "";
    // Set before the build: the statistics thread reads it once the build
    // has set inited.
    util.uploadThreshold = threshold;
    util.InitWithRetry();
    return 0;
}

void RtcKsUnInit(void)
{
    (void)ReportUtil::GetInstance().UnInit();
}

uint32_t RtcKsAddUserTrack(uint32_t eventId, const char *text, uint32_t length)
{
    ReportUtil &util = ReportUtil::GetInstance();
    util.RetryWhenDue();
    if (!util.inited.load() || text == nullptr) {
        return 0;
    }
    const std::map<std::string, std::string> properties {{"native_sdk", std::string(text, strnlen(text, length))}};
    (void)util.Dispatch(ReportUtilOp::Add, std::to_string(eventId), properties);
    CountAndMaybeUpload(util);
    return 0;
}

uint32_t RtcKsUpload(void)
{
    ReportUtil &util = ReportUtil::GetInstance();
    util.RetryWhenDue();
    if (!util.inited.load()) {
        return 0;
    }
    RTC_LOG_DBG("upload..");
    (void)util.Dispatch(ReportUtilOp::Report, "", {});
    util.trackCount = 0;
    return 0;
}

uint32_t RtcKsAddUserTrackAndUpload(uint32_t eventId, const char *text, uint32_t length)
{
    ReportUtil &util = ReportUtil::GetInstance();
    util.RetryWhenDue();
    if (!util.inited.load() || text == nullptr) {
        return 0;
    }
    const std::map<std::string, std::string> properties {{"native_sdk", std::string(text, strnlen(text, length))}};
    RTC_LOG_DBG("event[%u] report immediately..", eventId);
    (void)util.Dispatch(ReportUtilOp::AddAndReport, std::to_string(eventId), properties);
    return 0;
}

uint32_t RtcKsIsInited(void)
{
    return ReportUtil::GetInstance().inited.load() ? 1U : 0U;
}

int32_t RtcKsTrackCount(void)
{
    return ReportUtil::GetInstance().trackCount.load();
}

}  // extern "C"

uint32_t RtcKsAddTrackProperties(const std::map<std::string, std::string> &properties)
{
    ReportUtil &util = ReportUtil::GetInstance();
    if (!util.inited.load()) {
        return 0;
    }
    (void)util.Dispatch(ReportUtilOp::Add, "24", properties);
    CountAndMaybeUpload(util);
    return 0;
}
