#include "discovery/route/krs_base_info.h"

#include "discovery/route/string_util.h"

namespace netcradle {

void KrsBaseInfoImpl::SetSerCountry(const CtString &value)
{
    serCountry_ = ToUpper(value.GetData());
}

void KrsBaseInfoImpl::SetRegCountry(const CtString &value)
{
    regCountry_ = ToUpper(value.GetData());
}

void KrsBaseInfoImpl::SetIssueCountry(const CtString &value)
{
    issueCountry_ = ToUpper(value.GetData());
}

void KrsBaseInfoImpl::SetProxyAddress(const CtString &value)
{
    // No caller routes the route service through a proxy: the address is
    // not taken.
    (void)value;
    proxyAddress_.clear();
}

std::shared_ptr<KrsBaseInfo> CreateKrsBaseInfo()
{
    return std::make_shared<KrsBaseInfoImpl>();
}

std::shared_ptr<KrsModuleContext> CreateKrsModuleContext()
{
    return std::make_shared<KrsModuleContextImpl>();
}

}  // namespace netcradle
