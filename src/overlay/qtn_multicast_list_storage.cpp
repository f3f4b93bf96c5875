#include "overlay/qtn_multicast_list_storage.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <new>
#include <vector>

#include "overlay/qtn_clock.h"
#include "overlay/qtn_lib_state.h"
#include "overlay/qtn_log.h"

namespace {

constexpr uint32_t kMaxAddresses = 1000;
constexpr uint32_t kSequenceWrap = 0x7FFFFFFFu;
constexpr uint16_t kActionJoin = 1;
constexpr uint16_t kActionLeave = 0;

struct GroupAddress {
    uint32_t ip;    // network order
    uint16_t port;  // network order
};

struct ActionRequest {
    uint16_t action = kActionLeave;
    uint16_t leaveAll = 0;
    uint32_t sequence = 0;
    int64_t expiryMs = -1;
    void *user = nullptr;
    std::vector<GroupAddress> addresses;
};

struct Subscription {
    uint64_t gid = 0;
    std::vector<GroupAddress> addresses;
};

struct Storage {
    pthread_rwlock_t lock;
    bool lockReady = false;
    uint32_t sequence = 0;
    std::list<ActionRequest> actions;
    uint32_t actionCount = 0;
    std::list<Subscription> subscriptions;
    qtn_multi_notify_fn notify = nullptr;
};

Storage g_storage;

bool AddressesValid(const struct sockaddr *const *addrList, const socklen_t *lenList, uint32_t num)
{
    if (addrList == nullptr || lenList == nullptr || num == 0) {
        return false;
    }
    for (uint32_t i = 0; i < num; ++i) {
        const struct sockaddr *addr = addrList[i];
        if (addr == nullptr || addr->sa_family != AF_INET || lenList[i] < sizeof(struct sockaddr_in) ||
            reinterpret_cast<const struct sockaddr_in *>(addr)->sin_port == 0) {
            return false;
        }
    }
    return true;
}

int qtn_malloc_multicast_action_req_item(uint16_t action, void *user, const struct sockaddr *const *addrList,
                                         uint32_t num, int timeoutMs, ActionRequest **out)
{
    ActionRequest *request = new (std::nothrow) ActionRequest;
    if (request == nullptr) {
        QTN_LOG(QTNLOG_ERR, "fail to malloc memory to store multicast add req");
        return ENOMEM;
    }
    request->action = action;
    request->user = user;
    request->expiryMs =
        timeoutMs == -1 ? -1 : static_cast<int64_t>(qtn_clock_now_us() / 1000u) + static_cast<int64_t>(timeoutMs);
    try {
        request->addresses.reserve(num);
    } catch (const std::bad_alloc &) {
        QTN_LOG(QTNLOG_ERR, "fail to malloc memory to store multicast subscription item");
        delete request;
        return ENOMEM;
    }
    for (uint32_t i = 0; i < num; ++i) {
        const auto *in = reinterpret_cast<const struct sockaddr_in *>(addrList[i]);
        request->addresses.push_back(GroupAddress{in->sin_addr.s_addr, in->sin_port});
    }
    if (action == kActionLeave && num == 0) {
        request->leaveAll = 1;
    }
    *out = request;
    return 0;
}

int qtn_insert_multicast_action_request(uint16_t action, void *user, const struct sockaddr *const *addrList,
                                        uint32_t num, int timeoutMs)
{
    pthread_rwlock_rdlock(&g_storage.lock);
    const uint32_t count = g_storage.actionCount;
    pthread_rwlock_unlock(&g_storage.lock);
    if (count == 0xFFFFFFFFu) {
        QTN_LOG(QTNLOG_ERR, "action list is full");
        return qtn_fail(EAGAIN);
    }
    ActionRequest *request = nullptr;
    const int error = qtn_malloc_multicast_action_req_item(action, user, addrList, num, timeoutMs, &request);
    if (error != 0) {
        return qtn_fail(error);
    }
    pthread_rwlock_wrlock(&g_storage.lock);
    request->sequence = g_storage.sequence;
    g_storage.sequence = g_storage.sequence >= kSequenceWrap ? 0 : g_storage.sequence + 1;
    const uint32_t sequence = request->sequence;
    try {
        g_storage.actions.push_back(std::move(*request));
        ++g_storage.actionCount;
    } catch (const std::bad_alloc &) {
        pthread_rwlock_unlock(&g_storage.lock);
        delete request;
        QTN_LOG(QTNLOG_ERR, "fail to malloc memory to store multicast add req");
        return qtn_fail(ENOMEM);
    }
    pthread_rwlock_unlock(&g_storage.lock);
    delete request;
    QTN_LOG(QTNLOG_INFO, "insert multicast request seq:%u, action:%hu", sequence, action);
    return static_cast<int>(sequence);
}

int qtn_add_multicast_infos(void *user, const struct sockaddr *const *addrList, uint32_t num, int timeoutMs)
{
    if (num > kMaxAddresses) {
        QTN_LOG(QTNLOG_ERR, "parmater 'num' too large");
        return qtn_fail(EINVAL);
    }
    return qtn_insert_multicast_action_request(kActionJoin, user, addrList, num, timeoutMs);
}

int qtn_remove_multicast_infos(void *user, const struct sockaddr *const *addrList, uint32_t num, int timeoutMs)
{
    if (num > kMaxAddresses) {
        QTN_LOG(QTNLOG_ERR, "parmater 'num' too large");
        return qtn_fail(EINVAL);
    }
    return qtn_insert_multicast_action_request(kActionLeave, user, addrList, num, timeoutMs);
}

bool TimeoutValid(int timeoutMs)
{
    return timeoutMs == -1 || timeoutMs > 0;
}

}  // namespace

int qtn_multicast_list_storage_init(void)
{
    if (pthread_rwlock_init(&g_storage.lock, nullptr) != 0) {
        QTN_LOG(QTNLOG_ERR, "lock init failed");
        return -1;
    }
    g_storage.lockReady = true;
    g_storage.actions.clear();
    g_storage.actionCount = 0;
    g_storage.subscriptions.clear();
    g_storage.sequence = 0;
    g_storage.notify = nullptr;
    QTN_LOG(QTNLOG_INFO, "multicast_list_storage init success");
    return 0;
}

void qtn_multicast_list_storage_destroy(void)
{
    if (!g_storage.lockReady) {
        return;
    }
    pthread_rwlock_wrlock(&g_storage.lock);
    g_storage.subscriptions.clear();
    g_storage.actions.clear();
    g_storage.actionCount = 0;
    pthread_rwlock_unlock(&g_storage.lock);
    pthread_rwlock_destroy(&g_storage.lock);
    g_storage.lockReady = false;
    QTN_LOG(QTNLOG_INFO, "multicast_list_storage destroy success");
}

int qtn_multicast_is_subscribing(uint64_t gid)
{
    if (!g_storage.lockReady) {
        return 0;
    }
    int found = 0;
    pthread_rwlock_rdlock(&g_storage.lock);
    for (const Subscription &subscription : g_storage.subscriptions) {
        if (subscription.gid == gid && !subscription.addresses.empty()) {
            found = 1;
            break;
        }
    }
    pthread_rwlock_unlock(&g_storage.lock);
    return found;
}

uint32_t qtn_multicast_pending_count(void)
{
    if (!g_storage.lockReady) {
        return 0;
    }
    pthread_rwlock_rdlock(&g_storage.lock);
    const uint32_t count = g_storage.actionCount;
    pthread_rwlock_unlock(&g_storage.lock);
    return count;
}

namespace {

// The checks a join and a leave share, logged under the operation's name;
// then the request is queued.
int CheckedGroupRequest(const char *operation, uint16_t action, void *user, const struct sockaddr *const *addrList,
                        const socklen_t *lenList, uint32_t num, int timeoutMs)
{
    if (!TimeoutValid(timeoutMs) || !AddressesValid(addrList, lenList, num)) {
        QTN_LOG_AS(operation, QTNLOG_ERR, "dst_addr_list, addrlen_list, or num invalid input param");
        return qtn_fail(EINVAL);
    }
    if (!qtn_lib_inited()) {
        QTN_LOG_AS(operation, QTNLOG_ERR, "api can only be invoked after qtn_init");
        return qtn_fail(EFAULT);
    }
    return action == kActionJoin ? qtn_add_multicast_infos(user, addrList, num, timeoutMs)
                                 : qtn_remove_multicast_infos(user, addrList, num, timeoutMs);
}

}  // namespace

int qtn_multi_join(void *user, const struct sockaddr *const *addrList, const socklen_t *lenList, uint32_t num,
                   int timeoutMs)
{
    return CheckedGroupRequest(__func__, kActionJoin, user, addrList, lenList, num, timeoutMs);
}

int qtn_multi_leave(void *user, const struct sockaddr *const *addrList, const socklen_t *lenList, uint32_t num,
                    int timeoutMs)
{
    return CheckedGroupRequest(__func__, kActionLeave, user, addrList, lenList, num, timeoutMs);
}

int qtn_multi_leave_all(void *user, int timeoutMs)
{
    if (!TimeoutValid(timeoutMs)) {
        QTN_LOG(QTNLOG_ERR, "timeout invalid input param");
        return qtn_fail(EINVAL);
    }
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api can only be invoked after qtn_init");
        return qtn_fail(EFAULT);
    }
    return qtn_insert_multicast_action_request(kActionLeave, user, nullptr, 0, timeoutMs);
}

int qtn_set_multi_notify_func(qtn_multi_notify_fn fn)
{
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api can only be invoked after qtn_init");
        return qtn_fail(EFAULT);
    }
    pthread_rwlock_wrlock(&g_storage.lock);
    g_storage.notify = fn;
    pthread_rwlock_unlock(&g_storage.lock);
    return 0;
}
