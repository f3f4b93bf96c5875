// The CA table: trusted certificate texts, unique, newest first, at most
// 1024; it lives for the process.
#include <stdlib.h>
#include <string.h>

#include "http/http_trans_log.h"
#include "http/http_trust.h"
#include "support/kavo_mem.h"

namespace {

// Keeps trusted certificate texts in a linked list hung from an anchor node inside one
// process-wide table, and hands them to TLS contexts. HTTP_SetSystemTrustCAs turns incoming texts
// into entries with HTTP_CreateCASession and links them with HTTP_AddCASession, which asks
// HTTP_FindCASession about duplicates. On the way out HTTP_GetCACerts copies the texts and
// HTTP_Android_AddTrustCAs feeds the copies to an SSL_CTX, so the table must be filled before a
// context is set up. The chain and count change together in HTTP_AddCASession.
struct CATable {
    int32_t count;
    HTTP_CASession anchor; // anchor.next is the head
};

CATable g_stCATable = {};

}  // namespace

extern "C" {

int32_t HTTP_CATableCount(void)
{
    return g_stCATable.count;
}

HTTP_CASession *HTTP_CreateCASession(const uint8_t *text, uint64_t length)
{
    HTTP_LOG(HTTP_LOG_DEBUG, "CreateCASession");
    if (text == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pucCA is NULL !");
        return nullptr;
    }
    // The bound also keeps length + 1 below from wrapping to 0.
    if (length >= UINT32_MAX) {
        return nullptr;
    }
    HTTP_CASession *entry = static_cast<HTTP_CASession *>(KAVO_MALLOC_ZERO(sizeof(HTTP_CASession)));
    if (entry == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "mallpc pstCASession Fail!");
        return nullptr;
    }
    // The extra byte ends the text. No terminator is written here, so the strcmp in
    // HTTP_FindCASession depends on the allocation being zero-filled.
    entry->pucCA = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(length + 1));
    if (entry->pucCA == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "mallpc pucCA Fail!");
        free(entry);
        return nullptr;
    }
    if (length != 0) {
        memcpy(entry->pucCA, text, length);
    }
    entry->ulLen = length;
    return entry;
}

// Compares texts up to their first NUL and returns the table's own node, not a copy. entry and its
// pucCA must not be null.
HTTP_CASession *HTTP_FindCASession(const HTTP_CASession *entry)
{
    if (g_stCATable.anchor.next == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "g_stCATable is null");
        return nullptr;
    }
    for (HTTP_CASession *e = g_stCATable.anchor.next; e != nullptr; e = e->next) {
        if (strcmp(reinterpret_cast<const char *>(e->pucCA), reinterpret_cast<const char *>(entry->pucCA)) == 0) {
            return e;
        }
    }
    return nullptr;
}

// Links entry itself at the head, so after a successful insert the table owns it. A duplicate also
// gives 0 but is not linked, and the caller still owns it, as it does after 3 or 203. The limit is
// tested first, so a full table answers 203 even for a text it already holds.
uint32_t HTTP_AddCASession(HTTP_CASession *entry)
{
    if (entry == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "ppazSystemTrustcas is NULL !");
        return 3;
    }
    if (g_stCATable.count >= HTTP_CA_TABLE_MAX) {
        HTTP_LOG(HTTP_LOG_ERR, "Over the range !");
        return 203;
    }
    HTTP_CASession *head = g_stCATable.anchor.next;
    if (head != nullptr && HTTP_FindCASession(entry) != nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "Duplicate items");
        return 0;
    }
    entry->next = head;
    entry->prev = &g_stCATable.anchor;
    if (head != nullptr) {
        head->prev = entry;
    }
    g_stCATable.anchor.next = entry;
    ++g_stCATable.count;
    return 0;
}

// Null and empty texts are skipped. With an empty table, the texts "A", "", "A", "B" leave B then
// A in the list, a count of 2 and a result of 0. A failure stops the loop, and entries added
// before it stay in the table.
uint32_t HTTP_SetSystemTrustCAs(const char *const *texts, uint32_t count)
{
    if (texts == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "ppazSystemTrustcas is NULL !");
        return 3;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (texts[i] == nullptr || texts[i][0] == '\0') {
            continue;
        }
        HTTP_CASession *entry =
            HTTP_CreateCASession(reinterpret_cast<const uint8_t *>(texts[i]), strlen(texts[i]));
        if (entry == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "Create CA Session Fail!");
            return 7;
        }
        // HTTP_AddCASession gives 0 for a duplicate too, so only an unchanged count shows that the
        // entry was not taken and must be freed here.
        int32_t before = g_stCATable.count;
        uint32_t ret = HTTP_AddCASession(entry);
        if (ret != 0 || g_stCATable.count == before) {
            // Refused, or an equal text is in the table already.
            free(entry->pucCA);
            free(entry);
            if (ret != 0) {
                HTTP_LOG(HTTP_LOG_ERR, "Add CA Session Fail!");
                return ret;
            }
        }
    }
    return 0;
}

// On success the caller owns the array and every string in it, and frees the strings before the
// array. On 3, 203 or 7 the two outputs are left untouched.
uint32_t HTTP_GetCACerts(char ***texts, uint32_t *count)
{
    if (texts == nullptr || count == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "getcacerts para err");
        return 3;
    }
    if (g_stCATable.count <= 0) {
        HTTP_LOG(HTTP_LOG_WARN, "getcacerts has none cert");
        return 203;
    }
    char **array = static_cast<char **>(KAVO_MALLOC_ZERO((uint64_t)g_stCATable.count * sizeof(char *)));
    if (array == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "getcacerts malloc failed");
        return 7;
    }
    // n counts the copies made, not the nodes visited, so the array has no gaps when a copy cannot
    // be allocated.
    uint32_t n = 0;
    for (HTTP_CASession *e = g_stCATable.anchor.next; e != nullptr; e = e->next) {
        char *copy = static_cast<char *>(KAVO_MALLOC_ZERO(e->ulLen + 1));
        if (copy == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "getcacerts KAVO_MemMallocSetNull failed");
            continue;
        }
        memcpy(copy, e->pucCA, e->ulLen);
        array[n++] = copy;
    }
    HTTP_LOG(HTTP_LOG_INFO, "getcacerts get %u certs", n);
    *texts = array;
    *count = n;
    return 0;
}

void HTTP_Android_AddTrustCAs(SSL_CTX *ctx)
{
    if (ctx == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_Android_AddTrustCAs: para err");
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_Android_AddTrustCAs: start");
    char **texts = nullptr;
    uint32_t count = 0;
    if (HTTP_GetCACerts(&texts, &count) != 0 || texts == nullptr) {
        HTTP_LOG(HTTP_LOG_DEBUG, "HTTP_Android_AddTrustCAs: add sdk ca certs failed");
        return;
    }
    // Each copy is needed only for the one call and is freed straight after it; the table keeps
    // its own texts.
    for (uint32_t i = 0; i < count; ++i) {
        HTTP_Cert_AddCertToSslctx(ctx, reinterpret_cast<const uint8_t *>(texts[i]), strlen(texts[i]));
        free(texts[i]);
    }
    free(texts);
    HTTP_LOG(HTTP_LOG_DEBUG, "HTTP_Android_AddTrustCAs: add sdk ca certs ok");
}

}  // extern "C"
