// The analytics collector: scripted answers on the report paths and the
// opening of each report with zlib, OpenSSL and nlohmann-json.
#include "analytics_collector.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace http_server {
namespace {

// Answers analytics requests from a script and keeps a record of each, with its body opened as far
// as it will go. Each request on a registered path reaches State::Take, which runs
// OpenAnalyticsReport and then, under the mutex, picks the answer, stores the report and wakes
// waiters. The collector's reading methods take copies from that same State. Inside a report the
// encrypted key, the key itself and the event are hex text, so HexDecode runs at each of these
// layers; it accepts lower-case digits only and fails on an odd length.
bool HexDecode(const std::string &hex, std::string *out)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    out->clear();
    out->reserve(hex.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// Returns false on any failure, from an unreadable PEM to a ciphertext that does not match the
// key.
bool RsaOaepDecrypt(const std::string &privatePem, const std::string &in, std::string *out)
{
    BIO *bio = BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size()));
    if (bio == nullptr) {
        return false;
    }
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) {
        return false;
    }
    bool ok = false;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t len = 0;
    // The first EVP_PKEY_decrypt call has no output buffer and only reports the largest possible
    // size. The second one decrypts and sets len to the real length, so out has to be resized
    // again afterwards.
    if (ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(in.data()), in.size()) == 1) {
        out->assign(len, '\0');
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char *>(&(*out)[0]), &len,
                             reinterpret_cast<const unsigned char *>(in.data()), in.size()) == 1) {
            out->resize(len);
            ok = true;
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// The first 16 bytes of ivAndData are the initialisation vector and the rest is ciphertext. The
// key must be exactly 16 raw bytes, so a hex key has to be decoded before the call.
bool Aes128CbcDecrypt(const std::string &key, const std::string &ivAndData, std::string *out)
{
    if (key.size() != 16 || ivAndData.size() < 16) {
        return false;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return false;
    }
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    const auto *iv = reinterpret_cast<const unsigned char *>(ivAndData.data());
    const auto *data = iv + 16;
    const int dataLen = static_cast<int>(ivAndData.size() - 16);
    // EVP_DecryptUpdate may write up to one block more than its input, hence the 16 spare bytes.
    out->assign(static_cast<size_t>(dataLen) + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    auto *o = reinterpret_cast<unsigned char *>(&(*out)[0]);
    // Final checks and strips the padding, so the text is shorter than the ciphertext. With 32
    // bytes of ciphertext, Update yields 16 and Final 0 to 15 more, giving 16 to 31 in total.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, k, iv) == 1 &&
                    EVP_DecryptUpdate(ctx, o, &n1, data, dataLen) == 1 && EVP_DecryptFinal_ex(ctx, o + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok) {
        out->resize(static_cast<size_t>(n1 + n2));
    }
    return ok;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool Fail(AnalyticsReport *report, const std::string &why)
{
    report->error = why;
    return false;
}

}  // namespace

bool ZlibInflate(const std::string &in, std::string *out)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    out->clear();
    char buf[16384];
    int ret = Z_OK;
    // Each pass empties up to 16384 bytes, so 40000 bytes of output need at least three. Truncated
    // or empty input ends the loop too, because inflate returns Z_BUF_ERROR once it can make no
    // progress.
    while (ret == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof(buf);
        ret = inflate(&zs, Z_NO_FLUSH);
        out->append(buf, sizeof(buf) - zs.avail_out);
    }
    // Bytes left after the end of the stream also count as failure. On false, out may still hold
    // the part inflated so far.
    const bool whole = ret == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return whole;
}

// Fills the report step by step, so a failed one can still carry its header or payload beside the
// error. Events are appended, not replaced, so the caller should pass a fresh report.
bool OpenAnalyticsReport(const std::string &body, const std::string &privateKeyPem, AnalyticsReport *report)
{
    std::string text;
    if (!ZlibInflate(body, &text)) {
        return Fail(report, "body is not one zlib stream");
    }
    // With exceptions off, bad JSON gives a discarded value, which the is_object test below
    // rejects.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("header") || !doc.contains("event") || !doc["event"].is_string() ||
        !doc["header"].is_object()) {
        return Fail(report, "report is not {header, event}");
    }
    report->header = doc["header"];
    std::string encryptedKey;
    std::string keyText;
    std::string key;
    // The key is wrapped twice: the hex field decodes to RSA ciphertext, which decrypts to 32 hex
    // characters, which decode to the 16 key bytes. The empty branch is the success path; a
    // missing field or any failed step goes to the else.
    if (!report->header.value("chifer", std::string()).empty() &&
        HexDecode(report->header.value("chifer", std::string()), &encryptedKey) &&
        RsaOaepDecrypt(privateKeyPem, encryptedKey, &keyText) && keyText.size() == 32 && HexDecode(keyText, &key)) {
    } else {
        return Fail(report, "content key does not open");
    }
    std::string sealed;
    std::string compressed;
    if (!HexDecode(doc["event"].get<std::string>(), &sealed) || !Aes128CbcDecrypt(key, sealed, &compressed)) {
        return Fail(report, "payload does not decrypt");
    }
    std::string payloadText;
    if (!ZlibInflate(compressed, &payloadText)) {
        return Fail(report, "payload is not one zlib stream");
    }
    report->payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!report->payload.is_object() || !report->payload.contains("events") ||
        !report->payload["events"].is_array()) {
        return Fail(report, "payload has no events array");
    }
    for (const auto &e : report->payload["events"]) {
        AnalyticsEvent event;
        event.name = e.value("event", std::string());
        event.type = e.value("type", std::string());
        event.eventTime = e.value("eventtime", std::string());
        // An event without properties gets a JSON null, while its missing text fields become empty
        // strings.
        event.properties = e.contains("properties") ? e["properties"] : nlohmann::json();
        report->events.push_back(std::move(event));
    }
    report->opened = true;
    return true;
}

// Held by shared_ptr from both the collector and its path handlers, so a handler can still run
// after the collector is destroyed.
struct AnalyticsCollector::State {
    std::string privateKeyPem;
    mutable std::mutex lock;
    mutable std::condition_variable cond;
    std::vector<Response> answers;
    size_t next = 0;
    std::vector<AnalyticsReport> reports;

    Response Take(const Request &request)
    {
        AnalyticsReport report;
        report.path = request.path;
        report.method = request.method;
        report.headers = request.headers;
        (void)OpenAnalyticsReport(request.body, privateKeyPem, &report);
        static const char *const kIdentity[] = {"app-id", "app-ver", "sdk-name", "sdk-ver", "device-type",
                                                "request-id"};
        bool all = true;
        for (const char *name : kIdentity) {
            all = all && request.HasHeader(name);
        }
        // The opened test must come before the comparison: a report that failed early has a null
        // header, and value() on null throws.
        report.headersValid = all && report.opened &&
                              request.Header("request-id") == report.header.value("requestid", std::string());
        // Decryption is done before locking, so it does not hold up readers. Choosing the answer
        // and storing the report share one lock, which keeps the stored order equal to the order
        // of the script.
        std::lock_guard<std::mutex> guard(lock);
        // With answers 503 and 200, the requests get 503, 200, 200 and so on, as the index stops
        // at the last entry. An empty script gives 200 with an empty body.
        Response answer = answers.empty() ? Response::Text(200, "") : answers[std::min(next, answers.size() - 1)];
        ++next;
        report.answered = answer.status;
        reports.push_back(std::move(report));
        cond.notify_all();
        return answer;
    }
};

AnalyticsCollector::AnalyticsCollector(HttpServer &server, std::string privateKeyPem, std::vector<Response> answers)
    : state_(std::make_shared<State>())
{
    state_->privateKeyPem = std::move(privateKeyPem);
    state_->answers = std::move(answers);
    // These names must stay in step with kIdentity in Take, which requires all six.
    for (const char *name : {"app-id", "app-ver", "sdk-name", "sdk-ver", "device-type", "request-id"}) {
        server.CaptureHeader(name);
    }
    for (const char *path : {kAnalyticsOperPath, kAnalyticsMaintPath, kAnalyticsDiffPrivacyPath}) {
        std::shared_ptr<State> state = state_;
        server.Handle(path, [state](const Request &request) { return state->Take(request); });
    }
}

AnalyticsCollector::~AnalyticsCollector() = default;

// Restarts the script from its first answer. Reports already stored stay, so counts passed to
// WaitForReports keep running across scripts.
void AnalyticsCollector::Answer(std::vector<Response> answers)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->answers = std::move(answers);
    state_->next = 0;
}

std::vector<AnalyticsReport> AnalyticsCollector::Reports() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->reports;
}

bool AnalyticsCollector::WaitForReports(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(state_->lock);
    // The predicate is checked before waiting, so reports that came in earlier count at once. The
    // result is false if the time runs out first.
    return state_->cond.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return state_->reports.size() >= count; });
}

std::vector<AnalyticsEvent> AnalyticsCollector::Events() const
{
    std::vector<AnalyticsEvent> out;
    // Reports() locks and returns a copy, so the loop runs unlocked. Calling it with the lock held
    // would deadlock, as the mutex is not recursive.
    for (const AnalyticsReport &report : Reports()) {
        out.insert(out.end(), report.events.begin(), report.events.end());
    }
    return out;
}

std::vector<AnalyticsEvent> AnalyticsCollector::AcceptedEvents() const
{
    std::vector<AnalyticsEvent> out;
    for (const AnalyticsReport &report : Reports()) {
        // Goes by the scripted status alone. A report that failed to open adds nothing, because
        // events are filled only after its checks pass.
        if (report.answered == 200) {
            out.insert(out.end(), report.events.begin(), report.events.end());
        }
    }
    return out;
}

}  // namespace http_server
