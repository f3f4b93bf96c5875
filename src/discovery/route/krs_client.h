// The public face of the route-service client: the client, the base info a
// caller fills before Init, and the factories. The module context is in
// krs_module_context.h. Nothing is thrown across these interfaces; every
// object is held by shared pointers.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_CLIENT_H
#define DODADA_DISCOVERY_ROUTE_KRS_CLIENT_H

#include <memory>

#include "discovery/route/ct_string.h"
#include "discovery/route/ct_url_map.h"
#include "discovery/route/krs_error_code.h"
#include "discovery/route/krs_module_context.h"

namespace netcradle {

class KrsBaseInfo {
public:
    virtual ~KrsBaseInfo() = default;

    virtual void SetPackageName(const CtString &value) = 0;
    virtual void SetPackageVersion(const CtString &value) = 0;
    virtual void SetProductName(const CtString &value) = 0;
    virtual void SetProductLine(const CtString &value) = 0;
    virtual void SetAppName(const CtString &value) = 0;
    virtual void SetReservedText1(const CtString &value) = 0;
    // The work folder: "router", "config" and "cache" inside it.
    virtual void SetConfigFilePath(const CtString &value) = 0;
    // The three countries are stored upper-cased.
    virtual void SetSerCountry(const CtString &value) = 0;
    virtual void SetRegCountry(const CtString &value) = 0;
    virtual void SetIssueCountry(const CtString &value) = 0;
    virtual void SetOsName(const CtString &value) = 0;
    virtual void SetOsVersion(const CtString &value) = 0;
    virtual void SetReservedText2(const CtString &value) = 0;
    virtual void SetDeviceName(const CtString &value) = 0;
    virtual void SetCountrySource(const CtString &value) = 0;
    // Stores an empty text whatever it is given: route requests go direct.
    virtual void SetProxyAddress(const CtString &value) = 0;
    virtual void SetProxyUserName(const CtString &value) = 0;
    virtual void SetProxyPassword(const CtString &value) = 0;

    virtual CtString GetPackageName() const = 0;
    virtual CtString GetPackageVersion() const = 0;
    virtual CtString GetProductName() const = 0;
    virtual CtString GetProductLine() const = 0;
    virtual CtString GetAppName() const = 0;
    virtual CtString GetReservedText1() const = 0;
    virtual CtString GetConfigFilePath() const = 0;
    virtual CtString GetSerCountry() const = 0;
    virtual CtString GetRegCountry() const = 0;
    virtual CtString GetIssueCountry() const = 0;
    virtual CtString GetOsName() const = 0;
    virtual CtString GetOsVersion() const = 0;
    virtual CtString GetReservedText2() const = 0;
    virtual CtString GetDeviceName() const = 0;
    virtual CtString GetCountrySource() const = 0;
    virtual CtString GetProxyAddress() const = 0;
    virtual CtString GetProxyUserName() const = 0;
    virtual CtString GetProxyPassword() const = 0;
};

class KrsClient {
public:
    using UrlCallback = void (*)(const CtString &url, KrsErrorCodeType code);
    using UrlsCallback = void (*)(const CtUrlMap &urls, KrsErrorCodeType code);

    virtual ~KrsClient() = default;
    // Validates the base info, lays out the work folder and starts the
    // client: a KrsErrorCodeType value.
    virtual int Init() = 0;
    // The url of the service's key; empty when there is none (or before a
    // successful Init).
    virtual CtString GetKrsUrl(const CtString &serviceName, const CtString &key) = 0;
    // The service's key-to-url pairs in ascending key order; empty when none.
    virtual CtUrlMap GetKrsUrls(const CtString &serviceName) = 0;
    // The same on the client's pool, the code given to the callback.
    virtual void AsyncGetKrsUrl(const CtString &serviceName, const CtString &key, UrlCallback callback) = 0;
    virtual void AsyncGetKrsUrls(const CtString &serviceName, UrlsCallback callback) = 0;
    virtual std::shared_ptr<KrsModuleContext> GetModuleContext() = 0;
};

std::shared_ptr<KrsBaseInfo> CreateKrsBaseInfo();
// Both functions unset.
std::shared_ptr<KrsModuleContext> CreateKrsModuleContext();
// Without a module context the client logs FATAL to INFO lines to standard
// output.
std::shared_ptr<KrsClient> CreateKrsClient(const std::shared_ptr<KrsBaseInfo> &baseInfo,
                                           const std::shared_ptr<KrsModuleContext> &moduleContext);

}  // namespace netcradle

#endif
