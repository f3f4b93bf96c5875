/* HTTP transport: setting one libcurl option whose refusal is only logged,
 * with the option's message and libcurl's code + 100. */
#ifndef DODADA_HTTP_HTTP_CURL_SETOPT_H
#define DODADA_HTTP_HTTP_CURL_SETOPT_H

#include <curl/curl.h>

#include "http/http_session.h"
#include "http/http_trans_log.h"

template <typename T>
inline CURLcode HTTP_SetCurlOpt(CURL *curl, CURLoption option, T value, const char *message)
{
    CURLcode res = curl_easy_setopt(curl, option, value);
    if (res != CURLE_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "%s, error code: %d", message, (int)res + HTTP_ERR_CURL_BASE);
    }
    return res;
}

#endif
