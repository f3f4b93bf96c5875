/* The analytics SDK's flat interface: free functions over opaque handles,
 * each kind with its own create and free function, so that no SDK type and
 * no container crosses to the host. Every free function accepts a null
 * handle. Event types are the values of keenstat::EventType. */
#ifndef DODADA_ANALYTICS_SDK_KS_FLAT_H
#define DODADA_ANALYTICS_SDK_KS_FLAT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ks_builder ks_builder;
typedef struct ks_instance ks_instance;
typedef struct ks_string ks_string;
typedef struct ks_error ks_error;
typedef struct ks_url_map ks_url_map;
typedef struct ks_properties ks_properties;

/* Starts the "SDK" engine and configures the SDK's log; null when either
 * string is null. */
ks_builder *ks_builder_new(const ks_string *logFolder, const ks_string *logFileName, int logLevel, int logSizeKiB);
void ks_builder_free(ks_builder *builder);
void ks_builder_set_service_tag(ks_builder *builder, const ks_string *value);
void ks_builder_set_app_id(ks_builder *builder, const ks_string *value);
void ks_builder_set_app_version(ks_builder *builder, const ks_string *value);
void ks_builder_set_device_type(ks_builder *builder, const ks_string *value);
ks_builder *ks_builder_set_db_path(ks_builder *builder, const ks_string *value);
ks_builder *ks_builder_set_pubkey_path(ks_builder *builder, const ks_string *value);
ks_builder *ks_builder_set_ca_cert_path(ks_builder *builder, const ks_string *value);
ks_builder *ks_builder_set_report_url_map(ks_builder *builder, const ks_url_map *map);
/* A new instance holding what the build gave (the refusing object when
 * the check failed); error receives the build's code. Null, and no build,
 * when either handle is null. */
ks_instance *ks_builder_build(ks_builder *builder, ks_error *error);
/* Stops the "SDK" engine: its thread ends and queued work is dropped; the
 * framework's HTTP thread ends too (a later report starts it again). */
void ks_shutdown(void);

void ks_instance_free(ks_instance *instance);
/* Nothing when any handle is null or the instance holds nothing. */
void ks_add_event(ks_instance *instance, int64_t type, const ks_string *name, const ks_properties *properties,
                  ks_error *error);
void ks_add_event_and_report(ks_instance *instance, int64_t type, const ks_string *name,
                             const ks_properties *properties, ks_error *error);
/* Nothing when the instance handle is null or holds nothing; error must be
 * valid. */
void ks_report(ks_instance *instance, int64_t type, ks_error *error);

ks_error *ks_error_new(void);
void ks_error_free(ks_error *error);
/* True for a null handle or a value other than 0. */
bool ks_error_failed(const ks_error *error);
int ks_error_value(const ks_error *error);
void ks_error_message(const ks_error *error, ks_string *out);

ks_url_map *ks_url_map_new(void);
void ks_url_map_free(ks_url_map *map);
/* Adds the entry unless the type is present (the first text stays). */
void ks_url_map_set(ks_url_map *map, int64_t type, const ks_string *url);

ks_properties *ks_properties_new(void);
void ks_properties_free(ks_properties *properties);
/* Adds the entry unless the key is present (the first value stays). */
void ks_properties_set(ks_properties *properties, const ks_string *key, const ks_string *value);

ks_string *ks_string_new(void);
void ks_string_free(ks_string *string);
/* The text up to its terminating zero or maxLength bytes, whichever comes
 * first; text must not be null. */
void ks_string_assign(ks_string *string, const char *text, uint32_t maxLength);
/* Zero-terminated; null for a null handle. */
const char *ks_string_c_str(const ks_string *string);
/* In bytes; 0 for a null handle. */
uint32_t ks_string_length(const ks_string *string);

#ifdef __cplusplus
}
#endif

#endif
