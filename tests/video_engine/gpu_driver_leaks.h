// Included once by each test program that brings up the GPU device.
//
// Mesa's driver makes a one-time allocation while the EGL display is
// initialised and keeps it in its own globals. Terminating the display
// unloads the driver, after which LeakSanitizer finds that block unreachable
// and reports it as a leak of an unknown module. The block belongs to the
// driver, not to the code under test: leaks whose allocation passes through
// Mesa's EGL library are not reported. Every other leak still is.
#ifndef DODADA_TESTS_VIDEO_ENGINE_GPU_DRIVER_LEAKS_H
#define DODADA_TESTS_VIDEO_ENGINE_GPU_DRIVER_LEAKS_H

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libEGL_mesa.so\n";
}

#endif
