/*
 * Provides the single instantiation behind the header's extern template declarations.
 */
#include "vrtp/packet/buffer_pool.h"

namespace vrtp {

template class BufferWrapper<RtpPacket>;
template class BufferPool<RtpPacket>;

}  // namespace vrtp
