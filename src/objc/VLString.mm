/* UTF-8 access to NSString. */
#import "dodada/objc/VLString.h"

#include <cstring>

@implementation NSString (VLString)

- (const char *)getCharWithUTF8Encode
{
    return [self cStringUsingEncoding:NSUTF8StringEncoding];
}

- (int)getStringLengthWithUTF8Encode
{
    const char *bytes = [self getCharWithUTF8Encode];
    /* A string without a UTF-8 form has no bytes: its length is 0 rather
     * than a read through NULL. */
    return bytes != NULL ? (int)strlen(bytes) : 0;
}

@end
