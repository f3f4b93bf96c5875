// The pieces the JPEG encoder and decoder share: the error manager that
// jumps back to the caller instead of exiting, and the source manager that
// feeds libjpeg from memory.
#ifndef DODADA_VIDEO_ENGINE_COMMON_JPEG_SUPPORT_H
#define DODADA_VIDEO_ENGINE_COMMON_JPEG_SUPPORT_H

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

namespace vme_engine {

// libjpeg's standard error manager with a jump buffer behind it; a fatal
// error jumps back to setjmp(jump) with 1.
struct JpegErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Installs the standard manager with the jumping exit; the caller sets the
// jump point.
jpeg_error_mgr *JpegErrorJumpInstall(JpegErrorJump &error);

// Makes the decompression record read count bytes at buffer. The source
// record comes from the record's permanent pool on first use.
void JpegMemorySourceSet(jpeg_decompress_struct &decompress, const unsigned char *buffer, size_t count);

}  // namespace vme_engine

#endif
