// Loading CA certificates from a PEM file or a folder of PEM files into an
// OpenSSL context's certificate store.
#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <string.h>

#include "http/http_tls.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"
#include "support/securec.h"

extern "C" {

// Adds one certificate, the first in the file, and returns 0 on success or 1 on failure.
uint32_t http_AddCertToSslctxByFile(SSL_CTX *ctx, const char *path)
{
    if (ctx == nullptr || path == nullptr || path[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERR, "para err");
        return 1;
    }
    // The store still belongs to the context, so it is not freed here.
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    if (store == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "store null err");
        return 1;
    }
    BIO *bio = BIO_new_file(path, "r");
    X509 *cert = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    uint32_t ret = 0;
    if (cert == nullptr || X509_STORE_add_cert(store, cert) != 1) {
        HTTP_LOG(HTTP_LOG_ERR, "add ca failed!");
        ret = 1;
    }
    // The store takes its own reference when it accepts a certificate, so this one is released in
    // either case. Null is accepted by both free calls.
    X509_free(cert);
    return ret;
}

// Joins folder and file name: "certs" and "a.pem" become "certs/a.pem", and a folder that already
// ends in a separator gets no second one. Returns 1 if the result does not fit into size.
uint32_t http_CaDirEntryPath(const char *dir, const char *name, char *path, uint32_t size)
{
    if (strcpy_s(path, size, dir) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pcDir: copy fail");
        return 1;
    }
    size_t len = strlen(path);
    // Also protects the index len - 1 below.
    if (len == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "uiLen ileagal");
        return 1;
    }
    // A backslash anywhere in the folder text makes it the separator.
    const char *separator = strchr(dir, '\\') != nullptr ? "\\" : "/";
    if ((path[len - 1] != '\\' && path[len - 1] != '/' && strcat_s(path, size, separator) != 0) ||
        strcat_s(path, size, name) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "acFileName: copy fail");
        return 1;
    }
    return 0;
}

// Tries each matching entry and goes on after a failure. A result of 0 means that the folder could
// be read, not that any certificate was added.
uint32_t http_AddCertToSslctxByDir(SSL_CTX *ctx, const char *dir)
{
    if (ctx == nullptr || dir == nullptr || dir[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERR, "para err");
        return 1;
    }
    DIR *folder = KAVO_OpenDir(dir);
    if (folder == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_OpenDir error");
        return 1;
    }
    struct dirent *entry = nullptr;
    while ((entry = KAVO_ReadDirNext(folder)) != nullptr) {
        const char *name = entry->d_name;
        // The text may stand anywhere in the name, but only in all lower or all upper case:
        // "a.Pem" is passed over.
        if (strstr(name, ".pem") == nullptr && strstr(name, ".PEM") == nullptr) {
            continue;
        }
        char path[256];
        // An entry whose joined path exceeds 255 characters is skipped.
        if (http_CaDirEntryPath(dir, name, path, sizeof(path)) != 0) {
            continue;
        }
        if (http_AddCertToSslctxByFile(ctx, path) != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "add file cert failed:%s", path);
        }
    }
    KAVO_CloseDir(folder);
    return 0;
}

}  // extern "C"
