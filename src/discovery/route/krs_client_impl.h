// The client's implementation: Init builds the inner base info from the base
// info and the device, lays out the work folder and starts a new helper;
// lookups go to the helper.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_CLIENT_IMPL_H
#define DODADA_DISCOVERY_ROUTE_KRS_CLIENT_IMPL_H

#include <memory>
#include <string>

#include "discovery/route/krs_client.h"
#include "discovery/route/krs_client_helper.h"
#include "discovery/route/krs_records.h"

namespace netcradle {

// Files of the work folder's "config" folder.
extern const char *const kServerConfigFileName;
extern const char *const kCaFileName;

class KrsClientImpl : public KrsClient {
public:
    KrsClientImpl(const std::shared_ptr<KrsBaseInfo> &baseInfo, const std::shared_ptr<KrsModuleContext> &context);

    int Init() override;
    CtString GetKrsUrl(const CtString &serviceName, const CtString &key) override;
    CtUrlMap GetKrsUrls(const CtString &serviceName) override;
    void AsyncGetKrsUrl(const CtString &serviceName, const CtString &key, UrlCallback callback) override;
    void AsyncGetKrsUrls(const CtString &serviceName, UrlsCallback callback) override;
    std::shared_ptr<KrsModuleContext> GetModuleContext() override { return moduleContext_; }

    // The helper of the last Init that made one; empty before.
    std::shared_ptr<KrsClientHelper> Helper() const { return helper_; }

private:
    int CheckBaseInfo() const;
    int SetSystemInfoOption(krs::KrsBaseInfoInner &inner) const;
    // Checks the work folder and fills router_files_folder, the server
    // configuration and CA paths, and the cache folder.
    int SetWorkPath(krs::KrsBaseInfoInner &inner) const;
    int KrsSetServicConfigAndCer(krs::KrsBaseInfoInner &inner, const std::string &workFolder) const;

    std::shared_ptr<KrsBaseInfo> m_krsBaseInfo;
    std::shared_ptr<KrsModuleContext> moduleContext_;
    std::shared_ptr<KrsClientHelper> helper_;
};

}  // namespace netcradle

#endif
