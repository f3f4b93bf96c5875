// Host-side owning wrappers over the flat interface: each handle lives in an
// owning pointer whose deleter is the matching free function. Hosts use the
// SDK through these alone.
#ifndef DODADA_ANALYTICS_SDK_KSW_H
#define DODADA_ANALYTICS_SDK_KSW_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "analytics/sdk/ks_flat.h"

namespace ksw {

template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *handle) const { Free(handle); }
};

template <typename T, void (*Free)(T *)>
using Handle = std::unique_ptr<T, Deleter<T, Free>>;

class String {
public:
    String() : handle_(ks_string_new()) {}
    explicit String(const std::string &text) : String()
    {
        ks_string_assign(handle_.get(), text.c_str(), static_cast<uint32_t>(text.size()));
    }
    static std::string ToHost(const ks_string *handle)
    {
        const char *text = ks_string_c_str(handle);
        return text != nullptr ? std::string(text, ks_string_length(handle)) : std::string();
    }
    std::string str() const { return ToHost(handle_.get()); }
    ks_string *get() const { return handle_.get(); }

private:
    Handle<ks_string, ks_string_free> handle_;
};

class ErrorCode {
public:
    ErrorCode() : handle_(ks_error_new()) {}
    bool failed() const { return ks_error_failed(handle_.get()); }
    int value() const { return ks_error_value(handle_.get()); }
    std::string message() const
    {
        String out;
        ks_error_message(handle_.get(), out.get());
        return out.str();
    }
    ks_error *get() const { return handle_.get(); }

private:
    Handle<ks_error, ks_error_free> handle_;
};

class UrlMap {
public:
    explicit UrlMap(const std::map<int64_t, std::string> &urls) : handle_(ks_url_map_new())
    {
        for (const auto &[type, url] : urls) {
            ks_url_map_set(handle_.get(), type, String(url).get());
        }
    }
    const ks_url_map *get() const { return handle_.get(); }

private:
    Handle<ks_url_map, ks_url_map_free> handle_;
};

class Properties {
public:
    explicit Properties(const std::map<std::string, std::string> &entries) : handle_(ks_properties_new())
    {
        for (const auto &[key, value] : entries) {
            ks_properties_set(handle_.get(), String(key).get(), String(value).get());
        }
    }
    const ks_properties *get() const { return handle_.get(); }

private:
    Handle<ks_properties, ks_properties_free> handle_;
};

class Instance {
public:
    Instance() = default;
    explicit Instance(ks_instance *handle) : handle_(handle) {}
    explicit operator bool() const { return handle_ != nullptr; }

    void AddEvent(int64_t type, const std::string &name, const std::map<std::string, std::string> &properties,
                  const ErrorCode &error)
    {
        ks_add_event(handle_.get(), type, String(name).get(), Properties(properties).get(), error.get());
    }
    void AddEventAndReport(int64_t type, const std::string &name,
                           const std::map<std::string, std::string> &properties, const ErrorCode &error)
    {
        ks_add_event_and_report(handle_.get(), type, String(name).get(), Properties(properties).get(), error.get());
    }
    void Report(int64_t type, const ErrorCode &error) { ks_report(handle_.get(), type, error.get()); }

private:
    Handle<ks_instance, ks_instance_free> handle_;
};

class Builder {
public:
    Builder(const std::string &logFolder, const std::string &logFileName, int logLevel, int logSize)
        : handle_(ks_builder_new(String(logFolder).get(), String(logFileName).get(), logLevel, logSize))
    {
    }
    Builder &serviceTag(const std::string &v)
    {
        ks_builder_set_service_tag(handle_.get(), String(v).get());
        return *this;
    }
    Builder &appId(const std::string &v)
    {
        ks_builder_set_app_id(handle_.get(), String(v).get());
        return *this;
    }
    Builder &appVersion(const std::string &v)
    {
        ks_builder_set_app_version(handle_.get(), String(v).get());
        return *this;
    }
    Builder &deviceType(const std::string &v)
    {
        ks_builder_set_device_type(handle_.get(), String(v).get());
        return *this;
    }
    Builder &dbPath(const std::string &v)
    {
        ks_builder_set_db_path(handle_.get(), String(v).get());
        return *this;
    }
    Builder &pubkeyPath(const std::string &v)
    {
        ks_builder_set_pubkey_path(handle_.get(), String(v).get());
        return *this;
    }
    Builder &caCertPath(const std::string &v)
    {
        ks_builder_set_ca_cert_path(handle_.get(), String(v).get());
        return *this;
    }
    Builder &reportUrlMap(const std::map<int64_t, std::string> &urls)
    {
        ks_builder_set_report_url_map(handle_.get(), UrlMap(urls).get());
        return *this;
    }
    Instance build(const ErrorCode &error) { return Instance(ks_builder_build(handle_.get(), error.get())); }
    static void shutdown() { ks_shutdown(); }

private:
    Handle<ks_builder, ks_builder_free> handle_;
};

}  // namespace ksw

#endif
