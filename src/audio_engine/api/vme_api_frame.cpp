// The common frame of the VME_* functions.
#include "audio_engine/api/vme_api_frame.h"

#include <atomic>

#include "audio_engine/os/vme_os.h"
#include "support/securec.h"

namespace {

// Keeps the two values shared by the API functions, the initialisation state and the last error,
// and turns each outcome into 0 or -1. A typical call passes the state check, then the channel
// check if it has an id, and ends in the failure or success helper, which logs and writes the
// error word. There is one word for all threads, so a later call on any thread replaces it.
std::atomic<int32_t> g_state{VME_STATE_NONE};
// Written by every API call on any thread: exchanged atomically.
volatile int32_t g_lastError = 0;

}  // namespace

int32_t VmeApiState(void)
{
    return g_state.load();
}

void VmeApiSetState(int32_t state)
{
    g_state.store(state);
}

void VmeApiSetError(uint32_t code)
{
    (void)VME_OS_InterlockedExchange(&g_lastError, static_cast<int32_t>(code));
}

int32_t VME_GetLastError(uint32_t *error)
{
    // A null pointer overwrites the code the caller came for. A successful read does not clear it.
    if (error == nullptr) {
        VmeApiSetError(VME_ERR_INVALPARAM);
        return -1;
    }
    *error = static_cast<uint32_t>(__atomic_load_n(&g_lastError, __ATOMIC_SEQ_CST));
    return 0;
}

namespace {

void VmeApiRecordCode(uint32_t level, const char *func, uint32_t code, const char *suffix)
{
    VME_API_LOG(level, "!!<--Error occur (%x): %s%s", code, func, suffix);
    VmeApiSetError(code);
}

}  // namespace

int32_t VmeApiFail(const char *func, uint32_t code, const char *suffix)
{
    VmeApiRecordCode(VME_LOG_ERROR, func, code, suffix);
    return -1;
}

void VmeApiNote(const char *func, uint32_t code, const char *suffix)
{
    VmeApiRecordCode(VME_LOG_INFO, func, code, suffix);
}

int32_t VmeApiDone(const char *func, uint32_t level)
{
    VmeApiSetError(VME_ERR_OK);
    VME_API_LOG(level, "<-- %s", func);
    return 0;
}

bool VmeApiRequireState(const char *func, bool lifecycle, const char *suffix)
{
    // Loaded once, so both comparisons judge the same value. A state of 3 passes for a lifecycle
    // function and is refused for the others.
    int32_t state = g_state.load();
    if (state == VME_STATE_READY || (lifecycle && state != VME_STATE_NONE)) {
        return true;
    }
    (void)VmeApiFail(func, VME_ERR_NOTINIT, suffix);
    return false;
}

bool VmeApiChannel(const char *func, int32_t id, VME_CHANNEL_STRU **channel)
{
    // An id out of range gets a fixed code; one in range can still fail the lookup, with that
    // call's own code.
    if (VME_CheckChID(id) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
        return false;
    }
    uint32_t ret = VME_EngineRun_GetChannel(channel, id);
    if (ret != 0) {
        (void)VmeApiFail(func, ret, "---INVALID CHANNEL 2");
        return false;
    }
    return true;
}
