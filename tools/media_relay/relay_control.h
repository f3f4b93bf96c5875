// Text control of a relay, one command per line (the relay program reads
// them from its standard input):
//   add room=R crypto=1|2 offer=<60 hex> server=<60 hex> audio_send=B-E
//       video_send=B-E audio_recv=B-E topn=B-E video_recv=B-E version=0|1
//   remove ID
//   map RECEIVER SOURCE_SSRC RECEIVER_SSRC
//   impair ID up|down seed=N [loss= burst= burst_len= delay= jitter=
//       reorder= gap= rate= queue=]
//   measure answer|ignore|stop
//   counters ID
// Ranges are begin-end with end excluded. The answer is "ok ..." or
// "error <reason>".
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_CONTROL_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_CONTROL_H

#include <string>

#include "media_relay.h"

namespace media_relay {

std::string ApplyControlLine(MediaRelay &relay, const std::string &line);

}  // namespace media_relay

#endif
