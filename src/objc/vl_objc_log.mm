/* The log of the Objective-C interface. GNUstep's NSLog keeps what it
 * formats for its own reuse (LeakSanitizer counts it as lost), so lines
 * are formatted here and written with stdio. */
#import "objc/vl_objc_log.h"

#include <cstdarg>
#include <cstdio>

void VLObjcLog(NSString *format, ...)
{
    va_list args;
    va_start(args, format);
    NSString *line = [[NSString alloc] initWithFormat:format arguments:args];
    va_end(args);
    const char *text = [line UTF8String];
    fprintf(stderr, "[objc] %s\n", text != NULL ? text : "");
    [line release];
}
