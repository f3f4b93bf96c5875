// The trace of the camera's GPU pre-processing chain: every line goes
// through the video engine's trace as an ordinary module line.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_TRACE_H
#define DODADA_VIDEO_ENGINE_PROCESS_GPU_GL_TRACE_H

#include "video_engine/common/trace.h"

namespace vme_engine {

constexpr int kGLProcessTraceId = -1;

}  // namespace vme_engine

#define GL_PROCESS_TRACE(level, ...) VME_TRACE(::vme_engine::kTraceModule, (level), ::vme_engine::kGLProcessTraceId, __VA_ARGS__)

#endif
