// Raw PCM handler: 16-bit samples at 16000 Hz without a header; two
// channels written interleaved.
#include <new>

#include "audio_engine/file/vme_file_backing.h"
#include "audio_engine/file/vme_file_handler.h"

namespace {

// Moves headerless samples between the caller and the backing, which holds the position and the
// data. Open must succeed before Read or Write is called, and the factory hands out the handler
// only then. Samples are copied in host byte order, without conversion.
constexpr uint32_t kRate = 16000;
constexpr uint32_t kBlock = kRate / 100;

class CRawHandler final : public IFileHandler {
public:
    uint32_t Open(const VME_FILE_HANDLER_REQ_STRU &req)
    {
        channels_ = req.uiChannels == 2 ? 2U : 1U;
        return backing_.Open(req.stSource, req.uiMode == 1);
    }
    uint32_t Rate() const override { return kRate; }
    uint32_t Read(int16_t *samples) override
    {
        // A tail shorter than 320 bytes is not delivered: it counts as the end, and the rewind
        // lets the next Read start over.
        if (backing_.Read(samples, kBlock * sizeof(int16_t)) == kBlock * sizeof(int16_t)) {
            return VME_FILE_OK;
        }
        return backing_.Seek(0, SEEK_SET) == 0 ? VME_FILE_END : VME_FILE_ERR_CONTENT;
    }
    uint32_t Write(const int16_t *first, const int16_t *second) override
    {
        int16_t block[2 * kBlock];
        uint32_t count = kBlock;
        // Two inputs are woven into left, right pairs in the local block, giving 320 samples or
        // 640 bytes; first then points at that block so one write serves both cases.
        if (second != nullptr && channels_ == 2) {
            for (uint32_t i = 0; i < kBlock; ++i) {
                block[2 * i] = first[i];
                block[2 * i + 1] = second[i];
            }
            first = block;
            count = 2 * kBlock;
        }
        size_t bytes = count * sizeof(int16_t);
        return backing_.Write(first, bytes) == bytes ? VME_FILE_OK : VME_FILE_ERR_CONTENT;
    }

private:
    CFileBacking backing_;
    uint32_t channels_ = 1;
};

}  // namespace

uint32_t VME_FileHandler_CreateRaw(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out)
{
    auto *handler = new (std::nothrow) CRawHandler();
    if (handler == nullptr) {
        return VME_FILE_ERR_MEMORY;
    }
    uint32_t ret = handler->Open(*req);
    if (ret != 0) {
        delete handler;
        return ret;
    }
    *out = handler;
    return VME_FILE_OK;
}
