/* The log of the Objective-C interface: one line per message on the
 * process's standard error, prefixed "[objc]". */
#ifndef DODADA_SRC_OBJC_VL_OBJC_LOG_H
#define DODADA_SRC_OBJC_VL_OBJC_LOG_H

#import <Foundation/Foundation.h>

void VLObjcLog(NSString *format, ...);

#define VL_OBJC_LOG(...) VLObjcLog(__VA_ARGS__)

#endif
