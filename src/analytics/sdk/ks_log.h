// SDK log statements: the framework logger with an empty module name.
#ifndef DODADA_ANALYTICS_SDK_KS_LOG_H
#define DODADA_ANALYTICS_SDK_KS_LOG_H

#include "analytics/framework/fw_logger.h"

#define KS_LOG(level) ::framework::LogStream((level), "", __FILE__, __LINE__, __func__)

#endif
