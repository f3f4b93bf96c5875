// The video engine's ten log files, one per trace kind, in the folder the
// application names: per-file budgets from the log level and size, the
// writer the trace callback feeds (last error message, encryption hook,
// wrap to the start or rotation into backups), and their closing. Writes
// and table changes run under the callback mutex.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_LOG_FILES_H
#define DODADA_VIDEO_ENGINE_API_VME_V_LOG_FILES_H

#include <stdint.h>
#include <time.h>

#include "video_engine/api/vme_v_api.h"

constexpr int32_t kVmeVLogFileCount = 11;  // index 0 is never opened
constexpr uint32_t kVmeVLogSizeMin = 8388608;
constexpr uint32_t kVmeVLogSizeMax = 536870912;

// Applies a working copy of an init record: corrects it in place (level,
// size, CPU-load values, online debug), stores the settings and budgets,
// reopens the log files and sets the software codec switches.
void SetInitParam(VME_V_ENGINE_INIT_PARAMS *record);

// The trace callback's writer: (ignored, ignored, ignored, kind = file
// index, level, queued flag, NUL-terminated line). 0, or the non-zero
// result of a failed step.
int32_t VME_V_TraceToLogFile(void *context, int32_t unused1, int32_t unused2, int32_t kind, int32_t level,
                             int32_t queued, const char *line);
// Closes the log files and clears the last error message.
void VME_V_CloseLogFiles();

// The stored settings.
uint32_t VmeVLogLevel();
uint32_t VmeVGivenLogLevel();
void VmeVSetGivenLogLevel(uint32_t level);
uint32_t VmeVRawLogSize();
// A copy of the stored log folder (VME_V_LOG_PATH_LEN bytes).
void VmeVLogDirectory(char *out);
// Sum of the budgets of files 1 to 10.
uint32_t VmeVLogBudgetSum();
uint32_t VmeVLogBudget(int32_t index);
uint32_t VmeVAutoTestLog();
void VmeVSetAutoTestLog(uint32_t flag);

// The software codec switches (all set by every SetInitParam).
struct VmeVSoftwareCodecs {
    uint32_t h264Encoder;
    uint32_t h265Encoder;
    uint32_t h264Decoder;
    uint32_t h265Decoder;
};
VmeVSoftwareCodecs VmeVSoftwareCodecSwitches();

// Copies the 400-byte last error message.
void VmeVCopyLastErrorMsg(char *out);
void VmeVClearLastErrorMsg();
// The log-encryption hook; Init clears the function and keeps the user.
void VmeVSetLogEncryptHook(void *user, VME_V_LOG_ENCRYPT_CALLBACK hook);
void VmeVClearLogEncryptFunction();

// The stored message callback of the internal message kind; 0.
uint32_t VME_V_SetMsgCallbackInternal(uint64_t userId, VME_V_MSG_CALLBACK callback);

// Test seams: a file's size limit (the engine keeps it equal to the budget;
// below the budget a full file rotates into ".bak_" backups), the clock of
// the backup names, and a file's current size as the writer counts it.
void VmeVSetLogLimitForTest(int32_t index, uint32_t limit);
void VmeVSetLogClockForTest(void (*clock)(struct tm *now));
uint32_t VmeVLogCurrentSizeForTest(int32_t index);

#endif
