// Slice data of the H.265 stream writer: the CABAC-coded CTUs of a slice
// segment (see Slice::data), coded with the H.264 encoder's arithmetic coder
// on the few context variables these CTUs use, initialised from the
// standard's values.
#ifndef DODADA_TOOLS_HEVC_SLICE_DATA_H
#define DODADA_TOOLS_HEVC_SLICE_DATA_H

#include <cstdint>
#include <vector>

#include "hevc_writer.h"

namespace dodada_hevc {

// The bytes after the slice header's alignment, ending with the stop bit;
// empty for a geometry or address the writer cannot code (the header then
// goes alone).
// substreams: the size of each substream once escaped (emulation
// prevention bytes counted), for entry points.
std::vector<uint8_t> SliceData(const Slice &sl, const Sps &s, const Pps &p,
                               std::vector<uint32_t> *substreams = nullptr);
// The raster address of the CTB at tile-scan address ts (-1 outside the
// picture), for slice segment addresses.
int64_t CtbAddrTsToRs(const Sps &s, const Pps &p, int64_t ts);
// The PCM sample at plane position (x, y) of component c (0 luma), depth
// bits wide.
uint32_t PcmSample(int x, int y, int c, int pocLsb, int depth);

}  // namespace dodada_hevc

#endif
