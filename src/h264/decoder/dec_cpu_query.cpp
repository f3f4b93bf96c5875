// The processor queries of the codec interface. Kernel selection happens
// once at instance creation (init_arch) from the build, never from these.
#include "dodada/vl264_decoder.h"

void VL264E_GetHostCpuType(void) {}

int32_t VL264E_IsHostVendorCpu(void)
{
    return 0;
}
