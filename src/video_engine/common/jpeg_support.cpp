// The pieces the JPEG encoder and decoder share.
#include "video_engine/common/jpeg_support.h"

namespace vme_engine {
namespace {

// Lets libjpeg report a fatal error without ending the process and read its input without a file.
// JpegErrorJumpInstall replaces two callbacks of the standard error manager, so a fatal error
// lands at the caller's setjmp point. JpegMemorySourceSet stores the buffer and the callbacks in
// the decompression record, and InitSource hands the bytes over when reading starts. Both sides
// rely on the libjpeg struct being the first member, so that its pointer casts back to the larger
// struct.
struct JpegMemorySource {
    jpeg_source_mgr manager;
    const unsigned char *buffer;
    size_t count;
};

[[noreturn]] void JumpOnError(j_common_ptr record)
{
    JpegErrorJump *error = reinterpret_cast<JpegErrorJump *>(record->err);
    // The function that called setjmp must still be running, or the jump has no frame to land in.
    longjmp(error->jump, 1);
}

// Warnings and notes stay silent: a damaged picture ends in an error result.
void DropMessage(j_common_ptr record)
{
    (void)record;
}

void InitSource(j_decompress_ptr decompress)
{
    JpegMemorySource *source = reinterpret_cast<JpegMemorySource *>(decompress->src);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = source->count;
}

// All data is in the buffer: nothing more can come, libjpeg suspends.
boolean FillInputBuffer(j_decompress_ptr decompress)
{
    (void)decompress;
    return FALSE;
}

void SkipInputData(j_decompress_ptr decompress, long count)
{
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr *source = decompress->src;
    // With 10 bytes left, a skip of 4 leaves 6, while a skip of 50 leaves 0 and the next read goes
    // to FillInputBuffer.
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        source->bytes_in_buffer = 0;
    } else {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void TermSource(j_decompress_ptr decompress)
{
    (void)decompress;
}

}  // namespace

jpeg_error_mgr *JpegErrorJumpInstall(JpegErrorJump &error)
{
    jpeg_error_mgr *manager = jpeg_std_error(&error.manager);
    manager->error_exit = JumpOnError;
    manager->output_message = DropMessage;
    return manager;
}

void JpegMemorySourceSet(jpeg_decompress_struct &decompress, const unsigned char *buffer, size_t count)
{
    // The permanent pool lasts until the decompressor is destroyed, so a later call reuses the
    // record for another buffer.
    if (decompress.src == nullptr) {
        decompress.src = static_cast<jpeg_source_mgr *>((*decompress.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&decompress), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    }
    JpegMemorySource *source = reinterpret_cast<JpegMemorySource *>(decompress.src);
    source->manager.init_source = InitSource;
    source->manager.fill_input_buffer = FillInputBuffer;
    source->manager.skip_input_data = SkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    // Only the pointer is kept, so the bytes must outlive the decompression.
    source->buffer = buffer;
    source->count = count;
}

}  // namespace vme_engine
