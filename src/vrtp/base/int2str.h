// Decimal text of an integer (the FEC coders build their codec parameter
// maps with it).
#ifndef DODADA_VRTP_INT2STR_H
#define DODADA_VRTP_INT2STR_H

#include <string>

namespace vrtp {

std::string int2str(const int &value);

}  // namespace vrtp

#endif
