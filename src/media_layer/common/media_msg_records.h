// The video thread's message helpers shared by the camera and the screen-
// share objects: the names of their message ids (for the logs) and the
// fixed-size record a message carries.
#ifndef DODADA_MEDIA_LAYER_MEDIA_MSG_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_MSG_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media_layer/common/media_log.h"

struct MediaMsgName {
    uint32_t id;
    const char *name;
};

// The name of id in table, nullptr when it has none.
template <size_t N>
const char *MediaMsgNameOf(const MediaMsgName (&table)[N], uint32_t id)
{
    for (const auto &entry : table) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return nullptr;
}

// The record of a message as T; false (logged under module) when the
// message carries less than a whole T.
template <typename T>
bool MediaReadMsgRecord(MediaLogModule module, const uint8_t *record, uint32_t length, T *out, uint32_t msgId)
{
    if (record == nullptr || length < sizeof(T)) {
        MEDIA_LOGE(module, "msg 0x%x carries %u bytes, %zu needed", msgId, length, sizeof(T));
        return false;
    }
    std::memcpy(out, record, sizeof(T));
    return true;
}

#endif
