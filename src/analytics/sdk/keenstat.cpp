// The SDK's error category, type names, hex text and the refusing base object.
#include "analytics/sdk/keenstat.h"

#include "analytics/framework/fw_algorithm.h"

namespace keenstat {

const char *keenstat_category_impl::name() const noexcept
{
    return "Keenstat";
}

std::string keenstat_category_impl::message(int value) const
{
    switch (static_cast<KsErrc>(value)) {
        case KsErrc::not_implemented: return "This function is not implemented.";
        case KsErrc::crypto_failure: return "OpenSSL RAND_* or EVP_* encountered an error.";
        case KsErrc::server_error: return "Remote server returned an error";
        case KsErrc::database_error: return "Database backend has thrown an exception.";
        default: return "unknown error";
    }
}

const std::error_category &keenstat_category()
{
    static const keenstat_category_impl category;
    return category;
}

std::error_code make_error_code(KsErrc value)
{
    return {static_cast<int>(value), keenstat_category()};
}

std::error_code make_error_code(int value)
{
    return {value, keenstat_category()};
}

std::string event_type_name(EventType type)
{
    switch (type) {
        case EventType::Maint: return "maint";
        case EventType::DiffPrivacy: return "diffprivacy";
        default: return "oper";
    }
}

std::string to_hex(const std::string &bytes)
{
    return framework::Algorithm::GetInstance().HexEncode(bytes);
}

std::string to_hex(const std::vector<uint8_t> &bytes)
{
    std::string out(bytes.size() * 2, '\0');
    framework::HexEncodeBytes(bytes.data(), bytes.size(), out.data());
    return out;
}

std::error_code Keenstat::AddEvent(EventType, const std::string &, const Properties &)
{
    return make_error_code(KsErrc::not_implemented);
}

std::error_code Keenstat::AddEventAndReport(EventType, const std::string &, const Properties &)
{
    return make_error_code(KsErrc::not_implemented);
}

std::error_code Keenstat::Report(EventType)
{
    return make_error_code(KsErrc::not_implemented);
}

std::error_code Keenstat::clearData()
{
    return make_error_code(KsErrc::not_implemented);
}

}  // namespace keenstat
