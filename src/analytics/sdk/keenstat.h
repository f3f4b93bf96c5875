// The analytics SDK's interface and what all of its parts share: event
// types, the SDK's error codes and category, and the base object that
// refuses every operation (what a build with a configuration that fails its
// check gives).
#ifndef DODADA_ANALYTICS_SDK_KEENSTAT_H
#define DODADA_ANALYTICS_SDK_KEENSTAT_H

#include <cstdint>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace keenstat {

enum class EventType : int64_t {
    Oper = 0,
    Maint = 1,
    DiffPrivacy = 2,
};

enum class KsErrc : int {
    not_implemented = 1,
    crypto_failure = 2,
    server_error = 3,
    database_error = 4,
    not_due = 5,
};

class keenstat_category_impl : public std::error_category {
public:
    const char *name() const noexcept override;
    std::string message(int value) const override;
};

const std::error_category &keenstat_category();
std::error_code make_error_code(KsErrc value);
std::error_code make_error_code(int value);

// "oper", "maint", "diffprivacy"; "oper" for any value other than 1 and 2.
std::string event_type_name(EventType type);

// Lower-case hexadecimal, two digits per byte.
std::string to_hex(const std::vector<uint8_t> &bytes);
std::string to_hex(const std::string &bytes);

using Properties = std::map<std::string, std::string>;

class Keenstat {
public:
    virtual ~Keenstat() = default;
    // The base object does nothing and answers not_implemented.
    virtual std::error_code AddEvent(EventType type, const std::string &name, const Properties &properties);
    virtual std::error_code AddEventAndReport(EventType type, const std::string &name, const Properties &properties);
    virtual std::error_code Report(EventType type);
    virtual std::error_code clearData();
};

}  // namespace keenstat

namespace std {
template <>
struct is_error_code_enum<keenstat::KsErrc> : true_type {};
}  // namespace std

#endif
