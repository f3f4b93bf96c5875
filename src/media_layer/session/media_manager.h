/* The session manager: every CMedia by id with one reference for the map;
 * each call takes a further reference for its duration, and the last
 * release destroys the session on the releasing thread, outside every
 * manager lock. Ids run 1 .. 0xFFFFFFFE and then start again at 1. Lock
 * order: the manager's lock before a session's reference-count lock. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_MANAGER_H
#define DODADA_MEDIA_LAYER_MEDIA_MANAGER_H

#include <map>

#include "media_layer/common/media_rw_lock.h"
#include "media_layer/session/media_session.h"

class CMediaManager {
public:
    CMediaManager() = default;
    /* Sessions still in the map go with the manager at process exit. */
    ~CMediaManager();
    CMediaManager(const CMediaManager &) = delete;
    CMediaManager &operator=(const CMediaManager &) = delete;

    /* The new session's id (session written to *media), 0 when it cannot be
     * allocated. */
    MediaSessionId CreatMedia(CMedia **media);
    void DeleteMedia(MediaSessionId sessionId);
    /* The session with one reference taken, or null. */
    CMedia *GetMedia(MediaSessionId sessionId);
    CMedia *GetTheFirstMedia();
    /* Drops a reference; the last one destroys the session (every
     * received packet releases one, so the common case is inline). */
    static void ReleaseMediaRef(CMedia *media)
    {
        if (media != nullptr && media->RefCount().Decrease() <= 0) {
            DestroyMedia(media);
        }
    }
    /* The RTP-stack connections of every session, in id order, under the
     * write lock: creation stops at the first failure and returns its code
     * (-1), deletion returns 0. */
    uint32_t CreateAllMediaVrtpConnection();
    uint32_t DeleteAllMediaVrtpConnection();

    /* Test hook: the id the counter last handed out. */
    void SetLastIdForTest(uint32_t lastId);
    size_t SessionCount();

private:
    /* The last reference is gone: the session's RTP-stack connections and
     * the object go. */
    static void DestroyMedia(CMedia *media);

    std::map<uint32_t, CMedia *> m_sessions;
    uint32_t m_lastId = 0;
    /* Read by every call that names a session (each received packet among
     * them); written only when sessions come and go. */
    MediaRwLock m_lock;
};

/* The process's manager (inline: every received packet asks for it). */
inline CMediaManager &MediaManager()
{
    static CMediaManager manager;
    return manager;
}

/* Scoped reference on a session. */
class MediaRef {
public:
    explicit MediaRef(CMedia *media) : media_(media) {}
    ~MediaRef()
    {
        if (media_ != nullptr) {
            CMediaManager::ReleaseMediaRef(media_);
        }
    }
    MediaRef(const MediaRef &) = delete;
    MediaRef &operator=(const MediaRef &) = delete;
    CMedia *operator->() const { return media_; }
    explicit operator bool() const { return media_ != nullptr; }
    /* Drops the reference now. */
    void Reset()
    {
        if (media_ != nullptr) {
            CMediaManager::ReleaseMediaRef(media_);
            media_ = nullptr;
        }
    }

private:
    CMedia *media_;
};

#endif
