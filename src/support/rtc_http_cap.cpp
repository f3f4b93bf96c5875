// The answer-size bound of the project's HTTP clients.
#include "support/rtc_http_cap.h"

namespace {

// Ends the transfer (a non-zero result) once more than the bound has
// arrived; dlnow counts the body as received, before content decoding.
int CapProgress(void *, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    return dlnow > static_cast<curl_off_t>(RTC_HTTP_MAX_BODY_LEN) ? 1 : 0;
}

}  // namespace

extern "C" {

int RtcHttpBodyFits(uint64_t have, uint64_t more)
{
    return have <= RTC_HTTP_MAX_BODY_LEN && more <= RTC_HTTP_MAX_BODY_LEN - have ? 1 : 0;
}

CURLcode RtcHttpCapReceived(CURL *easy)
{
    if (easy == nullptr) {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    CURLcode ret = curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(RTC_HTTP_MAX_BODY_LEN));
    if (ret == CURLE_OK) {
        ret = curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CapProgress);
    }
    if (ret == CURLE_OK) {
        ret = curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    return ret;
}

int RtcHttpCapRefused(CURLcode result)
{
    return result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED || result == CURLE_ABORTED_BY_CALLBACK
               ? 1
               : 0;
}

}  // extern "C"
