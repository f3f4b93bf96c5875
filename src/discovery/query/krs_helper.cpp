/*
 * Looks up the service's urls through one client shared by the whole process, while each helper
 * object keeps its own flavor, country and url buffers. InitKrs has to come first: until a client
 * is stored, the lookups return an empty string. A lookup takes its own reference to the client,
 * asks it for the base url under a route key, adds path and flavor where they apply, and writes
 * the text into a buffer of the helper. GetWsAndKsUrl runs two lookups in parallel, each with its
 * own buffer. The C functions wrap the class in an opaque handle owned by the caller.
 */
#include "discovery/query/krs_helper.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "discovery/route/krs_client.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

const char *const kRtcServiceName = "com.velora.cloud.videoqtn";
const char *const kKsServiceName = "com.velora.cloud.keenstat.aspg";
const char *const kFlavorRoot = "root";
const char *const kFlavorSecurity = "security";
const char *const kFlavorGreen = "gammagreen";
const char *const kKeyRoot = "ROOT";
const char *const kKeyTest = "TEST";
const char *const kKeySec = "SEC";
const char *const kKeyRootHttps = "ROOTHTTPS";
const char *const kKeyGreen = "GREEN";
const char *const kKeyGlobal = "GLOBAL";
// Level of the route client's lines that are written: FATAL to INFO.
constexpr int kClientLogLevel = 3;

// The client every helper uses; replaced by each InitKrs. The lock only
// guards the pointer itself: lookups run on a copy.
std::mutex g_clientMutex;
std::shared_ptr<netcradle::KrsClient> g_mKrsClient;

std::shared_ptr<netcradle::KrsClient> Client()
{
    // The returned copy keeps the client alive for a running lookup even if InitKrs replaces it or
    // KRSHelperReleaseClient drops it meanwhile.
    std::lock_guard<std::mutex> lock(g_clientMutex);
    return g_mKrsClient;
}

void KRSHelperLogFunc(const char *line)
{
    RTC_LOG_INF("LogFunc netcradle-krs:[%s]", line != nullptr ? line : "");
}

int KRSHelperLogLevelFunc()
{
    return kClientLogLevel;
}

// Clears dest and copies text into it, bounded by the buffer; the copy's
// result (non-zero when refused, dest then empty).
int CopyUrl(char *dest, size_t size, const std::string &text)
{
    (void)memset_s(dest, size, 0, size);
    // The terminator needs a place too: a 2048-byte buffer takes 2047 characters, and a longer url
    // is refused whole rather than cut.
    return strcpy_s(dest, size, text.c_str());
}

}  // namespace

KRSHelper::KRSHelper() = default;

KRSHelper::~KRSHelper()
{
    // Destroying a std::thread that is still joinable ends the process. GetWsAndKsUrl normally
    // joins its worker itself; this covers an exception that left it early, while the worker still
    // uses this object.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void KRSHelper::InitKrs(const char *serCountry, const char *workPath, const char *flavor, const void *proxy)
{
    RTC_LOG_INF("InitKrs begin");
    if (proxy == nullptr) {
        return;
    }
    // A null or empty flavor means root here, whereas SetFlavorCfg stores an empty one as it is.
    flavor_ = flavor != nullptr && flavor[0] != '\0' ? flavor : kFlavorRoot;
    serCountry_ = serCountry != nullptr ? serCountry : "";

    std::shared_ptr<netcradle::KrsBaseInfo> info = netcradle::CreateKrsBaseInfo();
    info->SetPackageName("VlRtc");
    info->SetPackageVersion("1.0");
    info->SetProductName("PC");
    info->SetProductLine("rtc");
    if (!serCountry_.empty()) {
        RTC_LOG_INF("krs SetSerCountry--> %s", serCountry_.c_str());
        info->SetSerCountry(serCountry_.c_str());
    } else {
        // Only the client is told CN. serCountry_ stays empty, and GetKrsKey relies on that to
        // choose GLOBAL instead of ROOT for the root flavor.
        RTC_LOG_INF("krs SetSerCountry: CN default");
        info->SetSerCountry("CN");
    }
    const std::string folder = std::string(workPath != nullptr ? workPath : "") + "/krs-user/";
    info->SetConfigFilePath(folder.c_str());

    std::shared_ptr<netcradle::KrsModuleContext> context = netcradle::CreateKrsModuleContext();
    context->SetLogFunc(&KRSHelperLogFunc);
    context->SetLogLevelFunc(&KRSHelperLogLevelFunc);

    std::shared_ptr<netcradle::KrsClient> client = netcradle::CreateKrsClient(info, context);
    {
        // The lock ends before Init runs, so a slow Init does not hold up other threads in
        // Client().
        std::lock_guard<std::mutex> lock(g_clientMutex);
        g_mKrsClient = client;
    }
    // -1 stands for a client that could not be created. The result goes only to the log, as
    // InitKrs returns nothing.
    const int ret = client ? client->Init() : -1;
    RTC_LOG_DBG("KRSUtil krs init  ret: %d", ret);
    RTC_LOG_INF("InitKrs end");
}

const char *KRSHelper::GetKrsKey() const
{
    // TEST is the fallback. The security and root flavors must match exactly, but green matches as
    // a substring: "gammagreen2" gives GREEN, while "alpha" gives TEST.
    const char *key = kKeyTest;
    if (flavor_ == kFlavorSecurity) {
        key = kKeySec;
    } else if (flavor_ == kFlavorRoot) {
        key = serCountry_.empty() ? kKeyGlobal : kKeyRoot;
    } else if (flavor_.find(kFlavorGreen) != std::string::npos) {
        key = kKeyGreen;
    }
    RTC_LOG_DBG("GetKrsKey flavorcfg:%s, krsKey:%s", flavor_.c_str(), key);
    return key;
}

std::string KRSHelper::FlavorSuffix() const
{
    if (flavor_ == kFlavorRoot || flavor_ == kFlavorSecurity) {
        return std::string();
    }
    return "/" + flavor_;
}

// On success the pointer refers to the helper's own buffer: the next call overwrites it and it
// ends with the helper.
const char *KRSHelper::GetWSUrl()
{
    RTC_LOG_INF("GetWSUrl begin");
    const std::shared_ptr<netcradle::KrsClient> client = Client();
    if (!client) {
        RTC_LOG_ERR("g_mKrsClient is null");
        return "";
    }
    const char *key = GetKrsKey();
    RTC_LOG_INF("flavorcfg key: %s ", key);
    const netcradle::CtString url = client->GetKrsUrl(kRtcServiceName, key);
    if (url.GetData() == nullptr || url.IsEmpty()) {
        RTC_LOG_ERR("get RTC websocket url failed.");
        return "";
    }
    // The flavor comes after the fixed path: root yields base + "/websocket", gammagreen yields
    // base + "/websocket/gammagreen".
    const int ret = CopyUrl(wsUrl_, sizeof(wsUrl_), std::string(url.GetData()) + "/websocket" + FlavorSuffix());
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    RTC_LOG_INF("GetWSUrl end");
    return wsUrl_;
}

const char *KRSHelper::GetKsUrl()
{
    RTC_LOG_INF("GetKsUrl begin");
    const std::shared_ptr<netcradle::KrsClient> client = Client();
    if (!client) {
        RTC_LOG_ERR("g_mKrsClient is null");
        return "";
    }
    // The key is ROOT whatever the flavor and country are, and no suffix is added.
    const netcradle::CtString url = client->GetKrsUrl(kKsServiceName, kKeyRoot);
    if (url.GetData() == nullptr || url.IsEmpty()) {
        RTC_LOG_ERR("get KS url failed.");
        return "";
    }
    const int ret = CopyUrl(ksUrl_, sizeof(ksUrl_), url.GetData());
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    RTC_LOG_INF("GetKsUrl end");
    return ksUrl_;
}

const char *KRSHelper::GetHttpsUrl()
{
    RTC_LOG_INF("GetHttpsUrl begin");
    const std::shared_ptr<netcradle::KrsClient> client = Client();
    if (!client) {
        RTC_LOG_ERR("g_mKrsClient is null");
        return "";
    }
    // The key is fixed here as well, but unlike the analytics url this one gets the flavor suffix.
    const netcradle::CtString url = client->GetKrsUrl(kRtcServiceName, kKeyRootHttps);
    if (url.GetData() == nullptr || url.IsEmpty()) {
        RTC_LOG_ERR("get RTC https url failed.");
        return "";
    }
    RTC_LOG_DBG("GetHttpsUrl httpsUrl:");
    const int ret = CopyUrl(secureUrl_, sizeof(secureUrl_), std::string(url.GetData()) + FlavorSuffix());
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    RTC_LOG_INF("GetHttpsUrl end");
    return secureUrl_;
}

int KRSHelper::GetWsAndKsUrl(char *ws, uint32_t wsLength, char *ks, uint32_t ksLength)
{
    RTC_LOG_INF("GetWsAndKsUrl begin");
    // Assigning a new thread to a joinable std::thread would end the process, so an earlier worker
    // is collected first.
    if (worker_.joinable()) {
        worker_.join();
    }
    try {
        worker_ = std::thread([this] { (void)GetWSUrl(); });
    } catch (const std::system_error &) {
        // Without a worker both lookups run here.
        (void)GetWSUrl();
    }
    (void)GetKsUrl();
    // wsUrl_ is written by the worker and may be read only after this join.
    if (worker_.joinable()) {
        worker_.join();
    }
    int ret = 0;
    if (ws != nullptr && wsLength > 0) {
        // One byte is kept for the terminator: with wsLength 16 at most 15 characters are copied
        // and a longer url is cut.
        ret += strncpy_s(ws, wsLength, wsUrl_, wsLength - 1 < KRS_HELPER_URL_LEN ? wsLength - 1 : KRS_HELPER_URL_LEN);
    }
    if (ks != nullptr && ksLength > 0) {
        ret += strncpy_s(ks, ksLength, ksUrl_, ksLength - 1 < KRS_HELPER_URL_LEN ? ksLength - 1 : KRS_HELPER_URL_LEN);
    }
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    RTC_LOG_INF("GetWsAndKsUrl end");
    // A refused copy is only logged, so callers have to test the texts themselves, as
    // StartFromRoute does for an empty websocket url.
    return 0;
}

void KRSHelper::SetFlavorCfg(const char *flavor)
{
    // A null flavor becomes empty, for which GetKrsKey picks TEST and FlavorSuffix returns "/".
    flavor_ = flavor != nullptr ? flavor : "";
}

extern "C" {

void *KRSHelperCreate(void)
{
    // Null when memory runs out; StartFromRouteService then goes on with the domain already
    // configured. The caller must hand the helper to KRSHelperDestroy.
    return new (std::nothrow) KRSHelper();
}

void KRSHelperDestroy(void *helper)
{
    delete static_cast<KRSHelper *>(helper);
}

void KRSHelperInit(void *helper, const char *serCountry, const char *workPath, const char *flavor, const void *proxy)
{
    if (helper != nullptr && proxy != nullptr) {
        static_cast<KRSHelper *>(helper)->InitKrs(serCountry, workPath, flavor, proxy);
    }
}

const char *KRSHelperGetWSUrl(void *helper)
{
    return helper != nullptr ? static_cast<KRSHelper *>(helper)->GetWSUrl() : "";
}

const char *KRSHelperGetKsUrl(void *helper)
{
    return helper != nullptr ? static_cast<KRSHelper *>(helper)->GetKsUrl() : "";
}

int KRSHelperGetWsAndKsUrl(void *helper, char *ws, uint32_t wsLength, char *ks, uint32_t ksLength)
{
    if (helper == nullptr) {
        return -1;
    }
    return static_cast<KRSHelper *>(helper)->GetWsAndKsUrl(ws, wsLength, ks, ksLength);
}

void KRSHelperReleaseClient(void)
{
    // Declared outside the locked block so that, if this was the last reference, the client is
    // destroyed after the mutex is free.
    std::shared_ptr<netcradle::KrsClient> old;
    {
        std::lock_guard<std::mutex> lock(g_clientMutex);
        old.swap(g_mKrsClient);
    }
}

}  // extern "C"
