// Callback handler: the application hands and takes 10 ms blocks at
// 8000 Hz (160 bytes); a read that returns no bytes ends the data.
#include <new>

#include "audio_engine/file/vme_file_handler.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Puts the file-handler interface over one application function pointer, without a backing. The
// factory refuses a missing record or pointer and copies the record into the handler; Read and
// Write then cast that same pointer to their own signature and hand on the user pointer. The
// pointer must therefore match the direction in which the handler is used, as nothing here checks
// it.
constexpr uint32_t kRate = 8000;
constexpr uint32_t kBytes = kRate / 100 * 2;

class CCallbackHandler final : public IFileHandler {
public:
    explicit CCallbackHandler(const VME_AUDIO_FILE_CALLBACK_STRU &cb) : cb_(cb) {}
    uint32_t Rate() const override { return kRate; }
    uint32_t Read(int16_t *samples) override
    {
        uint32_t bytes = kBytes;
        (void)reinterpret_cast<VME_FileReadCallback>(cb_.pfnCallback)(samples, &bytes, cb_.pUserData);
        if (bytes == 0) {
            return VME_FILE_END;
        }
        // A callback that leaves 100 in the count gets the remaining 60 bytes zeroed, so the
        // caller still has 80 valid samples.
        if (bytes < kBytes) {  // a short block is completed with silence
            (void)VME_mmset(reinterpret_cast<uint8_t *>(samples) + bytes, kBytes - bytes, 0, kBytes - bytes);
        }
        return VME_FILE_OK;
    }
    uint32_t Write(const int16_t *first, const int16_t *second) override
    {
        uint32_t bytes = kBytes;
        (void)reinterpret_cast<VME_FileWriteCallback>(cb_.pfnCallback)(first, second, &bytes, cb_.pUserData);
        return VME_FILE_OK;
    }

private:
    VME_AUDIO_FILE_CALLBACK_STRU cb_;
};

}  // namespace

uint32_t VME_FileHandler_CreateCallback(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out)
{
    const auto *cb = static_cast<const VME_AUDIO_FILE_CALLBACK_STRU *>(req->stSource.pData);
    if (cb == nullptr || cb->pfnCallback == nullptr) {
        return VME_FILE_ERR_REFUSED;
    }
    auto *handler = new (std::nothrow) CCallbackHandler(*cb);
    if (handler == nullptr) {
        return VME_FILE_ERR_MEMORY;
    }
    *out = handler;
    return VME_FILE_OK;
}
