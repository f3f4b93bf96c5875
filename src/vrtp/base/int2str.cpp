#include "vrtp/base/int2str.h"

namespace vrtp {

std::string int2str(const int &value)
{
    return std::to_string(value);
}

}  // namespace vrtp
