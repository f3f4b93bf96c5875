// The session manager.
#include "media_layer/session/media_manager.h"

#include <mutex>
#include <shared_mutex>
#include <new>

#include "media_layer/common/media_log.h"

namespace {

constexpr uint32_t kIdWrap = 0xFFFFFFFFU;

}  // namespace

CMediaManager::~CMediaManager()
{
    for (auto &entry : m_sessions) {
        delete entry.second;
    }
}

MediaSessionId CMediaManager::CreatMedia(CMedia **media)
{
    uint32_t id;
    {
        std::unique_lock<MediaRwLock> lock(m_lock);
        ++m_lastId;
        if (m_lastId == kIdWrap) {
            m_lastId = 1;
        }
        id = m_lastId;
    }
    auto *created = new (std::nothrow) CMedia(id);
    if (created == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "new media object failed");
        return 0;
    }
    bool inserted;
    {
        std::unique_lock<MediaRwLock> lock(m_lock);
        inserted = m_sessions.emplace(id, created).second;
    }
    if (!inserted) {
        // The id still belongs to a living session (the counter went round):
        // the old entry stays and the new object goes.
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "session id %u is still in use", id);
        delete created;
        return 0;
    }
    if (media != nullptr) {
        *media = created;
    }
    return id;
}

void CMediaManager::DeleteMedia(MediaSessionId sessionId)
{
    CMedia *media = nullptr;
    bool empty = false;
    {
        std::unique_lock<MediaRwLock> lock(m_lock);
        auto it = m_sessions.find(sessionId);
        if (it == m_sessions.end()) {
            lock.unlock();
            MEDIA_LOGW(MEDIA_MODULE_COMMON, "Media Id[%u] is not in map do not need delete!", sessionId);
            return;
        }
        media = it->second;
        m_sessions.erase(it);
        empty = m_sessions.empty();
        if (empty) {
            MEDIA_LOGI(MEDIA_MODULE_COMMON, "all media objs have deleted, stop max spokesman timer!");
            MediaAudio()->StopMaxSpokesmanTimer();
        }
    }
    ReleaseMediaRef(media);
}

CMedia *CMediaManager::GetMedia(MediaSessionId sessionId)
{
    if (sessionId == 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "MediaId is invalid");
        return nullptr;
    }
    std::shared_lock<MediaRwLock> lock(m_lock);
    auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end() || it->second == nullptr) {
        lock.unlock();
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Media is null");
        return nullptr;
    }
    (void)it->second->RefCount().Increase();
    return it->second;
}

CMedia *CMediaManager::GetTheFirstMedia()
{
    std::shared_lock<MediaRwLock> lock(m_lock);
    if (m_sessions.empty()) {
        lock.unlock();
        MEDIA_LOGW(MEDIA_MODULE_COMMON, "Media is null!");
        return nullptr;
    }
    CMedia *media = m_sessions.begin()->second;
    (void)media->RefCount().Increase();
    return media;
}

void CMediaManager::DestroyMedia(CMedia *media)
{
    (void)media->DeleteVRTPConnection();
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "session %u destroyed", media->SessionId());
    delete media;
}

uint32_t CMediaManager::CreateAllMediaVrtpConnection()
{
    std::unique_lock<MediaRwLock> lock(m_lock);
    for (const auto &[id, media] : m_sessions) {
        if (media == nullptr) {
            continue;
        }
        const uint32_t ret = media->CreateVRTPConnection();
        if (ret != 0) {
            lock.unlock();
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Create vrtp send connection failed. %d, mediaId: %u",
                       static_cast<int32_t>(ret), id);
            return ret;
        }
    }
    return 0;
}

uint32_t CMediaManager::DeleteAllMediaVrtpConnection()
{
    std::unique_lock<MediaRwLock> lock(m_lock);
    for (const auto &[id, media] : m_sessions) {
        if (media != nullptr) {
            (void)media->DeleteVRTPConnection();
        }
    }
    return 0;
}

void CMediaManager::SetLastIdForTest(uint32_t lastId)
{
    std::unique_lock<MediaRwLock> lock(m_lock);
    m_lastId = lastId;
}

size_t CMediaManager::SessionCount()
{
    std::shared_lock<MediaRwLock> lock(m_lock);
    return m_sessions.size();
}
