// libcurl, opened on first use.
//
// libcurl brings some twenty-five shared libraries with it (every TLS,
// compression, directory and authentication back end the distribution
// builds in); loading and relocating them costs every process that links
// it tens of milliseconds at start, while only the HTTP transport, the
// analytics reporter and the route-service client ever call it. So it is
// not linked: the calls the project makes are defined here under libcurl's
// own names and declarations (curl/curl.h), and each one forwards to the
// library, opened by its soname at the first call. A call made when the
// library cannot be opened fails the way libcurl reports a failure of its
// own (a null handle, CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR).
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "support/rtc_log.h"

namespace {

constexpr const char *kCurlSoname = "libcurl.so.4";

struct CurlCalls {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_global_cleanup) global_cleanup;
    decltype(&::curl_version) version;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_mime_init) mime_init;
    decltype(&::curl_mime_addpart) mime_addpart;
    decltype(&::curl_mime_name) mime_name;
    decltype(&::curl_mime_data) mime_data;
    decltype(&::curl_mime_filedata) mime_filedata;
    decltype(&::curl_mime_free) mime_free;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_wait) multi_wait;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

template <typename Fn>
bool Resolve(void *library, const char *name, Fn &slot)
{
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    if (slot == nullptr) {
        RTC_LOG_WARN("libcurl: no %s", name);
        return false;
    }
    return true;
}

bool Open(CurlCalls &c)
{
    // RTLD_LOCAL: the names below are looked up in libcurl itself, never in
    // the process's global scope (which holds these forwarders). The handle
    // stays open for the life of the process.
    void *lib = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        RTC_LOG_WARN("libcurl: cannot open %s: %s", kCurlSoname, dlerror());
        return false;
    }
#define RTC_CURL_RESOLVE(field, name) Resolve(lib, #name, c.field)
    return RTC_CURL_RESOLVE(global_init, curl_global_init) &&
           RTC_CURL_RESOLVE(global_cleanup, curl_global_cleanup) && RTC_CURL_RESOLVE(version, curl_version) &&
           RTC_CURL_RESOLVE(easy_init, curl_easy_init) && RTC_CURL_RESOLVE(easy_setopt, curl_easy_setopt) &&
           RTC_CURL_RESOLVE(easy_getinfo, curl_easy_getinfo) && RTC_CURL_RESOLVE(easy_perform, curl_easy_perform) &&
           RTC_CURL_RESOLVE(easy_reset, curl_easy_reset) && RTC_CURL_RESOLVE(easy_cleanup, curl_easy_cleanup) &&
           RTC_CURL_RESOLVE(slist_append, curl_slist_append) &&
           RTC_CURL_RESOLVE(slist_free_all, curl_slist_free_all) && RTC_CURL_RESOLVE(mime_init, curl_mime_init) &&
           RTC_CURL_RESOLVE(mime_addpart, curl_mime_addpart) && RTC_CURL_RESOLVE(mime_name, curl_mime_name) &&
           RTC_CURL_RESOLVE(mime_data, curl_mime_data) && RTC_CURL_RESOLVE(mime_filedata, curl_mime_filedata) &&
           RTC_CURL_RESOLVE(mime_free, curl_mime_free) && RTC_CURL_RESOLVE(multi_init, curl_multi_init) &&
           RTC_CURL_RESOLVE(multi_add_handle, curl_multi_add_handle) &&
           RTC_CURL_RESOLVE(multi_remove_handle, curl_multi_remove_handle) &&
           RTC_CURL_RESOLVE(multi_perform, curl_multi_perform) && RTC_CURL_RESOLVE(multi_wait, curl_multi_wait) &&
           RTC_CURL_RESOLVE(multi_info_read, curl_multi_info_read) &&
           RTC_CURL_RESOLVE(multi_cleanup, curl_multi_cleanup);
#undef RTC_CURL_RESOLVE
}

// The calls, opened once (thread-safe); null when libcurl or one of its
// calls is missing, reported once on standard error.
const CurlCalls *Calls()
{
    static CurlCalls calls {};
    static const bool opened = Open(calls);
    return opened ? &calls : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    if (const CurlCalls *c = Calls()) {
        c->global_cleanup();
    }
}

char *curl_version(void)
{
    static char missing[] = "libcurl/missing";
    const CurlCalls *c = Calls();
    return c != nullptr ? c->version() : missing;
}

CURL *curl_easy_init(void)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->easy_init() : nullptr;
}

// va_start on libcurl's enum parameters: both enums have only non-negative
// values, so their underlying type is unsigned int, which the default
// argument promotions leave as it is (clang warns on any enum here).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// One option, one value: its type follows from the option's number range,
// as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    const CurlCalls *c = Calls();
    if (c == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, option);
    CURLcode ret;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        ret = c->easy_setopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        ret = c->easy_setopt(curl, option, va_arg(args, void *));
    } else if (option < CURLOPTTYPE_OFF_T) {
        ret = c->easy_setopt(curl, option, va_arg(args, void (*)(void)));
    } else if (option < CURLOPTTYPE_BLOB) {
        ret = c->easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        ret = c->easy_setopt(curl, option, va_arg(args, void *));
    }
    va_end(args);
    return ret;
}

// Every information item is read through one pointer.
CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    const CurlCalls *c = Calls();
    if (c == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, info);
    const CURLcode ret = c->easy_getinfo(curl, info, va_arg(args, void *));
    va_end(args);
    return ret;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

CURLcode curl_easy_perform(CURL *curl)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_reset(CURL *curl)
{
    if (const CurlCalls *c = Calls()) {
        c->easy_reset(curl);
    }
}

void curl_easy_cleanup(CURL *curl)
{
    if (const CurlCalls *c = Calls()) {
        c->easy_cleanup(curl);
    }
}

struct curl_slist *curl_slist_append(struct curl_slist *list, const char *text)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist *list)
{
    if (const CurlCalls *c = Calls()) {
        c->slist_free_all(list);
    }
}

curl_mime *curl_mime_init(CURL *easy)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->mime_init(easy) : nullptr;
}

curl_mimepart *curl_mime_addpart(curl_mime *mime)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->mime_addpart(mime) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart *part, const char *name)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->mime_name(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_data(curl_mimepart *part, const char *data, size_t datasize)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->mime_data(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart *part, const char *filename)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->mime_filedata(part, filename) : CURLE_FAILED_INIT;
}

void curl_mime_free(curl_mime *mime)
{
    if (const CurlCalls *c = Calls()) {
        c->mime_free(mime);
    }
}

CURLM *curl_multi_init(void)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *easy)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_add_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *easy)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_remove_handle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM *multi, int *running)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wait(CURLM *multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_wait(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *queued)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM *multi)
{
    const CurlCalls *c = Calls();
    return c != nullptr ? c->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
