/* UTF-8 access to NSString for the Objective-C interface. */
#ifndef DODADA_OBJC_VLSTRING_H
#define DODADA_OBJC_VLSTRING_H

#import <Foundation/Foundation.h>

@interface NSString (VLString)
/* The string's NUL-terminated UTF-8 bytes, owned by the string's autorelease
 * pool (valid until the current pool drains); NULL when the string has no
 * UTF-8 form (an unpaired surrogate). */
- (const char *)getCharWithUTF8Encode;
/* The byte length of getCharWithUTF8Encode (without the NUL); 0 when that
 * is NULL. */
- (int)getStringLengthWithUTF8Encode;
@end

#endif
