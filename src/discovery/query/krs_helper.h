// The route helper of the service: fills the route-service client's base
// information from the service's settings, creates the client and asks it
// for the signalling websocket url and the analytics url. The domain query
// reaches it only through the flat wrappers below.
#ifndef DODADA_DISCOVERY_QUERY_KRS_HELPER_H
#define DODADA_DISCOVERY_QUERY_KRS_HELPER_H

#include <stdint.h>

#include <string>
#include <thread>

#include "dodada/export.h"

#define KRS_HELPER_URL_LEN 2048U

class KRSHelper {
public:
    KRSHelper();
    ~KRSHelper();
    KRSHelper(const KRSHelper &) = delete;
    KRSHelper &operator=(const KRSHelper &) = delete;

    // Fills the base info (work folder: workPath + "/krs-user/"), creates the
    // process-wide client and runs its Init. Nothing happens without a proxy
    // record (whose contents are never read).
    void InitKrs(const char *serCountry, const char *workPath, const char *flavor, const void *proxy);
    // Route key of the signalling service for the flavor and the country.
    const char *GetKrsKey() const;
    // The urls (also kept in the helper's buffers); empty when the client
    // has none or there is no client.
    const char *GetWSUrl();
    const char *GetKsUrl();
    const char *GetHttpsUrl();
    // Looks both urls up at once (the websocket one on a worker thread) and
    // copies them out, each bounded by its length; 0.
    int GetWsAndKsUrl(char *ws, uint32_t wsLength, char *ks, uint32_t ksLength);
    void SetFlavorCfg(const char *flavor);

private:
    // The flavor's suffix of a signalling url: "/" + flavor, except for the
    // flavors "root" and "security".
    std::string FlavorSuffix() const;

    std::string serCountry_;
    std::string flavor_ = "root";
    char wsUrl_[KRS_HELPER_URL_LEN] = {0};
    char ksUrl_[KRS_HELPER_URL_LEN] = {0};
    char secureUrl_[KRS_HELPER_URL_LEN] = {0};
    std::thread worker_;
};

DODADA_EXTERN_C_BEGIN

void *KRSHelperCreate(void);
void KRSHelperDestroy(void *helper);
// InitKrs when both the helper and the proxy record are given.
void KRSHelperInit(void *helper, const char *serCountry, const char *workPath, const char *flavor, const void *proxy);
const char *KRSHelperGetWSUrl(void *helper);
const char *KRSHelperGetKsUrl(void *helper);
// GetWsAndKsUrl; -1 for a null helper.
int KRSHelperGetWsAndKsUrl(void *helper, char *ws, uint32_t wsLength, char *ks, uint32_t ksLength);
// Releases the process-wide client (the next InitKrs makes a new one); for a
// full stop of the process and for tests.
void KRSHelperReleaseClient(void);

DODADA_EXTERN_C_END

#endif
