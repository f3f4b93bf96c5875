// Includes libcm256cc's header. The packaged library is built with its SSSE3
// kernels (NEON on ARM) and its header's inline helpers need that target:
// only the header's own functions get it here, code after the include keeps
// the build's target.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_CM256_INCLUDE_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_CM256_INCLUDE_H

#if defined(__x86_64__) || defined(__i386__)
#define USE_SSSE3 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
#include <cm256cc/cm256.h>
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
#define USE_NEON 1
#include <cm256cc/cm256.h>
#endif

#endif
