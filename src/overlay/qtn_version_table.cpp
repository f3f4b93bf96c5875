// The peer-version table: the header version each peer was last heard with,
// per socket, so that a peer speaking version 0 is answered in version 0.

#include <pthread.h>

#include <atomic>
#include <list>
#include <new>

#include "overlay/qtn_lib_state.h"
#include "overlay/qtn_log.h"

namespace {

constexpr uint32_t kLists = 15;
constexpr uint64_t kPurgeIntervalUs = 60000000ull;
constexpr uint64_t kExpiryUs = 1200000000ull;

struct VersionEntry {
    VersionEntry(uint8_t v, uint32_t i, uint16_t p, uint64_t now) : version(v), ip(i), port(p), lastUsed(now) {}
    uint8_t version;
    uint32_t ip;    // network order
    uint16_t port;  // network order
    std::atomic<uint64_t> lastUsed;
};

struct SocketNode {
    explicit SocketNode(int s) : sock(s) {}
    int sock;
    std::list<VersionEntry> lists[kLists];
};

struct VersionTable {
    pthread_rwlock_t lock;
    bool lockReady = false;
    std::list<SocketNode> nodes;
    std::atomic<uint64_t> lastPurgeUs{0};
};

VersionTable g_table;

uint32_t ListIndex(const struct sockaddr_in *peer)
{
    return (peer->sin_addr.s_addr ^ peer->sin_port) % kLists;
}

SocketNode *FindNode(int sock)
{
    for (SocketNode &node : g_table.nodes) {
        if (node.sock == sock) {
            return &node;
        }
    }
    return nullptr;
}

SocketNode *qtn_insert_fd_node(int sock)
{
    try {
        g_table.nodes.emplace_back(sock);
    } catch (const std::bad_alloc &) {
        QTN_LOG(QTNLOG_WARN, "fail to malloc fd node for sockfd %d", sock);
        return nullptr;
    }
    return &g_table.nodes.back();
}

void qtn_clear_version_list(uint64_t nowUs)
{
    for (auto node = g_table.nodes.begin(); node != g_table.nodes.end();) {
        bool empty = true;
        for (uint32_t i = 0; i < kLists; ++i) {
            std::list<VersionEntry> &entries = node->lists[i];
            for (auto entry = entries.begin(); entry != entries.end();) {
                if (nowUs == 0 || entry->lastUsed.load() + kExpiryUs <= nowUs) {
                    QTN_LOG(QTNLOG_DTL, "remove expired version info of sock_fd:%d, peer:xxxx, version:%hhu",
                            node->sock, entry->version);
                    entry = entries.erase(entry);
                } else {
                    ++entry;
                }
            }
            if (!entries.empty()) {
                QTN_LOG(QTNLOG_DBG, "version info list:%hu not clear up", static_cast<unsigned short>(i));
                empty = false;
            }
        }
        if (empty) {
            QTN_LOG(QTNLOG_DTL, "remove empty version info list of sock_fd:%d", node->sock);
            node = g_table.nodes.erase(node);
        } else {
            ++node;
        }
    }
}

}  // namespace

int qtn_version_table_init(void)
{
    g_table.nodes.clear();
    if (pthread_rwlock_init(&g_table.lock, nullptr) != 0) {
        return -1;
    }
    g_table.lockReady = true;
    return 0;
}

void qtn_version_table_destroy(void)
{
    if (!g_table.lockReady) {
        return;
    }
    qtn_remove_version_infos(0);
    pthread_rwlock_destroy(&g_table.lock);
    g_table.lockReady = false;
    g_table.lastPurgeUs.store(0);
}

void qtn_remove_version_infos(uint64_t nowUs)
{
    pthread_rwlock_wrlock(&g_table.lock);
    qtn_clear_version_list(nowUs);
    pthread_rwlock_unlock(&g_table.lock);
}

void qtn_version_purge_check(uint64_t nowUs)
{
    const uint64_t last = g_table.lastPurgeUs.load();
    if (nowUs >= last + kPurgeIntervalUs) {
        qtn_remove_version_infos(nowUs);
        g_table.lastPurgeUs.store(nowUs);
    }
}

void qtn_version_set_last_purge(uint64_t nowUs)
{
    g_table.lastPurgeUs.store(nowUs);
}

uint8_t qtn_version_for_peer(int sock, const struct sockaddr_in *peer, uint64_t nowUs)
{
    uint8_t version = 1;
    pthread_rwlock_rdlock(&g_table.lock);
    const SocketNode *node = FindNode(sock);
    if (node != nullptr) {
        // Several senders may hold the read lock together: the refresh is
        // one atomic store.
        for (const VersionEntry &entry : node->lists[ListIndex(peer)]) {
            if (entry.ip == peer->sin_addr.s_addr && entry.port == peer->sin_port) {
                version = entry.version;
                const_cast<VersionEntry &>(entry).lastUsed.store(nowUs);
                break;
            }
        }
    }
    pthread_rwlock_unlock(&g_table.lock);
    return version;
}

void qtn_update_remote_version(int sock, const struct sockaddr_in *peer, uint8_t version, uint64_t nowUs)
{
    pthread_rwlock_wrlock(&g_table.lock);
    SocketNode *node = FindNode(sock);
    if (node == nullptr) {
        node = qtn_insert_fd_node(sock);
    }
    if (node != nullptr) {
        std::list<VersionEntry> &entries = node->lists[ListIndex(peer)];
        bool found = false;
        for (VersionEntry &entry : entries) {
            if (entry.ip == peer->sin_addr.s_addr && entry.port == peer->sin_port) {
                entry.version = version;
                entry.lastUsed.store(nowUs);
                found = true;
                break;
            }
        }
        if (!found) {
            try {
                entries.emplace_back(version, peer->sin_addr.s_addr, peer->sin_port, nowUs);
                QTN_LOG(QTNLOG_DTL, "add version info of sock_fd:%d, peer:xxxx, version:%hhu", sock, version);
            } catch (const std::bad_alloc &) {
                QTN_LOG(QTNLOG_WARN, "fail to malloc version info node for sockfd %d", sock);
            }
        }
    }
    pthread_rwlock_unlock(&g_table.lock);
}
