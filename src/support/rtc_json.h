/* The library's JSON tree: nodes, a parser and a printer for the subset of
 * JSON the signalling protocol, the media description, the statistics records
 * and the API traces use, and the functions that build, combine and read
 * trees.
 *
 * The subset: integers become 32-bit int nodes or, from 2147483648 in
 * magnitude on, 64-bit nodes; a number is a float only when it starts with
 * digits followed directly by a point (no sign, no exponent); "\u" escapes are
 * not decoded (the backslash is dropped, the letters stay text). Floats print
 * as "%.3f". Every node, text and printed result comes from KAVO_MemMalloc;
 * printed texts are released by the caller with KAVO_MemFree. */
#ifndef DODADA_SUPPORT_RTC_JSON_H
#define DODADA_SUPPORT_RTC_JSON_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Node types. */
enum {
    RTC_JSON_FALSE = 0,
    RTC_JSON_TRUE = 1,
    RTC_JSON_NULL = 2,
    RTC_JSON_NUMBER = 3, /* int number (32-bit), printed "%d" */
    RTC_JSON_LLONG = 4,  /* 64-bit number, printed "%lld" */
    RTC_JSON_FLOAT = 5,  /* 32-bit float, printed "%.3f" */
    RTC_JSON_STRING = 6,
    RTC_JSON_ARRAY = 7,
    RTC_JSON_OBJECT = 8
};

/* Deepest nesting of arrays and objects the parser accepts (the top-level
 * array or object counts as level 1). Signalling messages nest a handful of
 * levels; the limit keeps hostile input from exhausting the stack. */
#define RTC_JSON_MAX_PARSE_DEPTH 64
/* Longest text the parser accepts, in bytes. Signalling messages are a few
 * kilobytes; longer input is refused before any node is built. */
#define RTC_JSON_MAX_TEXT_LEN ((size_t)4 * 1024 * 1024)

/* Size of one slot of RtcJsonGetKeyList, terminator included. */
#define RTC_JSON_KEY_SLOT_LEN 64

/* A node. A node owns its children, its string value and its key. Children
 * form a doubly linked list through next and prev; the parent points to the
 * first child only. */
typedef struct RtcJson {
    struct RtcJson *next;  /* next sibling, null for the last */
    struct RtcJson *prev;  /* previous sibling, null for the first */
    struct RtcJson *child; /* first child (arrays and objects) */
    int32_t type;          /* one of RTC_JSON_* */
    char *valueString;     /* string nodes */
    int32_t valueInt;      /* int numbers; 0 or 1 in false and true nodes */
    int64_t valueLong;     /* 64-bit numbers */
    float valueFloat;      /* float numbers */
    char *key;             /* member name inside an object, null otherwise */
} RtcJson;

/* ---- Nodes, parsing and printing ---- */

/* A new node with every field zero (type false); null when out of memory. */
RtcJson *RtcJsonAllocItem(void);

/* Parses a terminated text; null for a null text, a text longer than
 * RTC_JSON_MAX_TEXT_LEN, no memory or a text that does not parse. Text after
 * the first complete value is ignored. The tree belongs to the caller. */
RtcJson *RtcJsonParse(const char *text);
/* As RtcJsonParse over at most length bytes of text, which need not be
 * terminated: nothing at or past text + length is read; a zero byte inside
 * the range ends the text. */
RtcJson *RtcJsonParseWithLength(const char *text, size_t length);

/* Formatted text (line feeds and tabs) of the node and its descendants;
 * null on failure. Release with KAVO_MemFree. */
char *RtcJsonPrint(const RtcJson *item);
/* The same text without any layout characters; null on failure. */
char *RtcJsonPrintUnformatted(const RtcJson *item);

/* Releases the node, every sibling that follows it and all their
 * descendants; string values are wiped before release. Null is accepted. */
void RtcJsonFree(RtcJson *item);

/* ---- Creators: a new parentless node, null when out of memory ---- */

RtcJson *RtcJsonCreateNumber(int32_t value);
RtcJson *RtcJsonCreateLLongNumber(int64_t value);
RtcJson *RtcJsonCreateFloatNumber(float value);
/* A 64-bit number holding the address value. */
RtcJson *RtcJsonCreatePointer(const void *pointer);
/* True (int value 1) for a non-zero flag, else false (int value 0). */
RtcJson *RtcJsonCreateBool(int32_t flag);
/* A string holding a copy of the text; null for a null text. When the copy
 * cannot be allocated the node has no value and prints as nothing. */
RtcJson *RtcJsonCreateString(const char *text);
RtcJson *RtcJsonCreateArray(void);
RtcJson *RtcJsonCreateObject(void);

/* ---- Combining and copying ---- */

/* Appends item after the parent's last child. The item must be parentless
 * and without siblings; one that has siblings is refused. */
void RtcJsonAddItemToArray(RtcJson *parent, RtcJson *item);
/* Gives item a copy of key (releasing an earlier key) and appends it. An
 * existing member with the same key stays. */
void RtcJsonAddItemToObject(RtcJson *parent, const char *key, RtcJson *item);
/* Deep copy without parent or siblings; null on failure. */
RtcJson *RtcJsonDupItem(const RtcJson *item);
/* Allocated copy of a text; a null text gives an empty text. */
char *RtcJsonStrDup(const char *text);

/* ---- Lookup and getters (keys compared ignoring ASCII case) ---- */

/* The first child whose key matches, or null. */
RtcJson *RtcJsonGetObjectItem(const RtcJson *item, const char *key);
/* Number of children; 0 for a null node. */
int32_t RtcJsonGetArraySize(const RtcJson *item);
/* The child at index (0 or below: the first child); null past the end. */
RtcJson *RtcJsonGetArrayItem(const RtcJson *item, int32_t index);
/* The node's next sibling. */
RtcJson *RtcJsonGetArrayNextItem(const RtcJson *item);
/* Int value of the matching int-number member; 0 otherwise. */
int32_t RtcJsonGetNumberValue(const RtcJson *item, const char *key);
/* 0 or 1 for a false or true member; 0xFFFF otherwise. */
int32_t RtcJsonGetBoolValue(const RtcJson *item, const char *key);
/* Reads the node itself: an int number (sign-extended) or a 64-bit number
 * is stored in *value and 1 returned; anything else returns 0. */
int32_t RtcJsonGetLLongValue(const RtcJson *item, int64_t *value);
/* The matching string member's value, owned by the tree; else null. */
const char *RtcJsonGetStringValue(const RtcJson *item, const char *key);
/* Copies the keys of the first children into the slots, one per slot, up to
 * slotCount; returns the number of slots used. A key that is missing or does
 * not fit leaves its slot empty. */
uint32_t RtcJsonGetKeyList(const RtcJson *item, char (*keys)[RTC_JSON_KEY_SLOT_LEN], uint32_t slotCount);

/* ---- Builders of the API traces ---- */

/* A new object from count pairs of arguments (const char *key, RtcJson
 * *item), in order; a null item is recorded as the string "void". Takes
 * ownership of every item, also when it fails (null result). */
RtcJson *RtcJsonCreateStruct(int32_t count, ...);
/* A new array of the non-null nodes of items, in order. Takes ownership of
 * the nodes and releases the pointer array (allocated with KAVO_MemMalloc);
 * null when the array cannot be created. */
RtcJson *RtcJsonCreateStructArray(uint32_t count, RtcJson **items);

DODADA_EXTERN_C_END

#endif
