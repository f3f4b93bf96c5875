// The base info's implementation: eighteen texts with their setters and
// getters.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_BASE_INFO_H
#define DODADA_DISCOVERY_ROUTE_KRS_BASE_INFO_H

#include <string>

#include "discovery/route/krs_client.h"

namespace netcradle {

class KrsBaseInfoImpl : public KrsBaseInfo {
public:
    void SetPackageName(const CtString &value) override { packageName_ = value.GetData(); }
    void SetPackageVersion(const CtString &value) override { packageVersion_ = value.GetData(); }
    void SetProductName(const CtString &value) override { productName_ = value.GetData(); }
    void SetProductLine(const CtString &value) override { productLine_ = value.GetData(); }
    void SetAppName(const CtString &value) override { appName_ = value.GetData(); }
    void SetReservedText1(const CtString &value) override { reservedText1_ = value.GetData(); }
    void SetConfigFilePath(const CtString &value) override { configFilePath_ = value.GetData(); }
    void SetSerCountry(const CtString &value) override;
    void SetRegCountry(const CtString &value) override;
    void SetIssueCountry(const CtString &value) override;
    void SetOsName(const CtString &value) override { osName_ = value.GetData(); }
    void SetOsVersion(const CtString &value) override { osVersion_ = value.GetData(); }
    void SetReservedText2(const CtString &value) override { reservedText2_ = value.GetData(); }
    void SetDeviceName(const CtString &value) override { deviceName_ = value.GetData(); }
    void SetCountrySource(const CtString &value) override { countrySource_ = value.GetData(); }
    void SetProxyAddress(const CtString &value) override;
    void SetProxyUserName(const CtString &value) override { proxyUserName_ = value.GetData(); }
    void SetProxyPassword(const CtString &value) override { proxyPassword_ = value; }

    CtString GetPackageName() const override { return packageName_.c_str(); }
    CtString GetPackageVersion() const override { return packageVersion_.c_str(); }
    CtString GetProductName() const override { return productName_.c_str(); }
    CtString GetProductLine() const override { return productLine_.c_str(); }
    CtString GetAppName() const override { return appName_.c_str(); }
    CtString GetReservedText1() const override { return reservedText1_.c_str(); }
    CtString GetConfigFilePath() const override { return configFilePath_.c_str(); }
    CtString GetSerCountry() const override { return serCountry_.c_str(); }
    CtString GetRegCountry() const override { return regCountry_.c_str(); }
    CtString GetIssueCountry() const override { return issueCountry_.c_str(); }
    CtString GetOsName() const override { return osName_.c_str(); }
    CtString GetOsVersion() const override { return osVersion_.c_str(); }
    CtString GetReservedText2() const override { return reservedText2_.c_str(); }
    CtString GetDeviceName() const override { return deviceName_.c_str(); }
    CtString GetCountrySource() const override { return countrySource_.c_str(); }
    CtString GetProxyAddress() const override { return proxyAddress_.c_str(); }
    CtString GetProxyUserName() const override { return proxyUserName_.c_str(); }
    CtString GetProxyPassword() const override { return proxyPassword_; }

private:
    std::string packageName_;
    std::string packageVersion_;
    std::string productName_;
    std::string productLine_;
    std::string appName_;
    std::string reservedText1_;
    std::string configFilePath_;
    std::string serCountry_;
    std::string regCountry_;
    std::string issueCountry_;
    std::string osName_;
    std::string osVersion_;
    std::string reservedText2_;
    std::string deviceName_;
    std::string countrySource_;
    std::string proxyAddress_;
    std::string proxyUserName_;
    CtString proxyPassword_;
};

}  // namespace netcradle

#endif
