// Host stand-in for the platform's <utils/Errors.h>.
#ifndef STANDIN_UTILS_ERRORS_H
#define STANDIN_UTILS_ERRORS_H

#include <errno.h>
#include <stdint.h>

namespace android {

typedef int32_t status_t;

enum {
    OK = 0,
    NO_ERROR = 0,
    UNKNOWN_ERROR = (-2147483647 - 1),
    NO_MEMORY = -ENOMEM,
    BAD_VALUE = -EINVAL,
    NAME_NOT_FOUND = -ENOENT,
};

}  // namespace android

#endif
