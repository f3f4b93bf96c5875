// The result codes of every route-service client operation and of the
// callbacks of its asynchronous lookups.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_ERROR_CODE_H
#define DODADA_DISCOVERY_ROUTE_KRS_ERROR_CODE_H

#include <cstdint>

namespace netcradle {

enum KrsErrorCodeType : int32_t {
    KRS_SUCCESS = 0,
    KRS_FAILURE = 1,                       // no pool or server logic, a task not queued, a failed step
    KRS_BASE_INFO_INVALID = 2,             // a required base-info field is empty
    KRS_CREATE_FAILED = 3,                 // a required object is missing or could not be made
    KRS_WORK_PATH_INVALID = 4,             // the work folder is unset, missing, or has no "router"
    KRS_SYSTEM_INFO_ERROR = 5,             // OS name, OS version or device name stayed empty
    KRS_NO_SERVICE_CONFIG_FILE = 6,        // no server configuration file
    KRS_READ_SERVICE_CONFIG_FAILED = 7,    // the server configuration file could not be read
    KRS_CA_FILE_MISSING = 8,               // no CA certificate file
    KRS_SERVICE_CONFIG_NOT_JSON = 9,       // the server configuration is not valid JSON
    KRS_SERVICE_CONFIG_INVALID = 10,       // a server configuration key is missing or of the wrong type
    KRS_NO_ROUTE_CONFIG_FILE = 11,         // the router folder holds no route configuration file
    KRS_READ_APP_ROUTE_CONFIG_FAILED = 12, // the application route file could not be read
    KRS_READ_SDK_ROUTE_CONFIG_FAILED = 13, // an SDK route file could not be read
    KRS_ROUTE_CONFIG_INVALID = 14,         // a route file is not valid JSON or a key is missing or wrong
    KRS_SERVICE_NAME_EMPTY = 15,           // a locally routed service has an empty name
    KRS_ROUTE_BY_EMPTY = 16,               // a locally routed service has an empty "routeBy"
    KRS_NO_APPLICATIONS = 17,              // the application route file names no application
    KRS_URL_NOT_FOUND = 18,                // no url in memory for the service or key
    KRS_NOT_FIND_APPLICATION = 19,         // error string "NOT_FIND_APPLICATION"
    KRS_NOT_FIND_SERVICE_LIST = 20,        // error string "NOT_FIND_SERVICE_LIST"
    KRS_NOT_FIND_SERVING_COUNTRY_GROUP = 21, // error string "NOT_FIND_SERVING_COUNTRY_GROUP"
    KRS_NOT_FIND_SERVICE = 22,             // error string "NOT_FIND_SERVICE"
    KRS_NOT_FIND_ADDRESS = 23,             // error string "NOT_FIND_ADDRESS"
    KRS_NOT_FIND_COUNTRY = 24,             // error string "NOT_FIND_COUNTRY"
};

}  // namespace netcradle

#endif
