/* Media control: the resolution tables the media layer's send strategy
 * chooses from: built from the application's encoder configuration (one
 * row per configured stream, bit rates clamped by fixed per-resolution
 * tables, and, when the resolution may adapt, generated rows for the
 * smaller resolutions of the same aspect ratio), sent with
 * MEDIA_SetVideoCaps and kept as the current table. Service main thread
 * only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_RES_TABLES_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_RES_TABLES_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_layer/common/media_video_caps_records.h"

#define MEDIA_CTRL_RES_INDEX_COUNT 30U

DODADA_EXTERN_C_BEGIN

/* An entry of the resolution list: size and resolution index (the next
 * smaller size of the same aspect ratio has the next index). */
typedef struct MediaResInfoEntry {
    uint16_t width;
    uint16_t height;
    uint32_t index;
} MediaResInfoEntry;

uint32_t MediaCtrlGetResInfoFromRes(uint32_t width, uint32_t height, MediaResInfoEntry *out);
uint32_t MediaCtrlGetResInfoFromType(uint32_t index, MediaResInfoEntry *out);

void MediaVideoResTableInit(void);
uint32_t MediaIsVideoResTableSet(void);
void MediaVideoResTableProc(MediaCtrlCbId id, const MediaVideoEncTable *config);
void MediaVideoResTableApplyAll(void);
void MediaVideoResTableReapply(MediaCtrlCbId id);
uint32_t MediaSetVideoResTable(MediaCtrlCbId id, const MediaResolutionTbl *table);
uint32_t MediaGetVideoResTable(MediaCtrlCbId id, MediaResolutionTbl *table);

void MediaSetResTableDisAdjRes(const MediaVideoEncTable *config, MediaResolutionTbl *table);
void MediaSetResTableEnAdjRes(const MediaVideoEncTable *config, MediaResolutionTbl *table);
void MediaAdjustBitRate(MediaResolutionCaps *row, uint32_t index);
/* The current table (the one last built and sent). */
const MediaResolutionTbl *MediaGetCurrentVideoResTable(void);
uint32_t MediaGetLowerStreamFps(uint32_t n, const uint32_t values[5]);

DODADA_EXTERN_C_END

#endif
