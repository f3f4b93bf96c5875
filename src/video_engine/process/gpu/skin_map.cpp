// The 256 x 256 skin map built from the ellipse block.
#include <string.h>

#include "video_engine/process/gpu/ellipse_map_table.h"

namespace vme_engine {

void FillSkinMap(uint8_t *map)
{
    memset(map, 0, kSkinMapBytes);
    for (int r = 0; r < kEllipseMapRows; ++r) {
        memcpy(map + static_cast<size_t>(kEllipseMapFirstRow + r) * 256 + kEllipseMapFirstColumn,
               ellipseMapTable + static_cast<size_t>(r) * kEllipseMapColumns, kEllipseMapColumns);
    }
}

}  // namespace vme_engine
