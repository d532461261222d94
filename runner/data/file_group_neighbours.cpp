// Least bodies of the JSON and HTTP built-ins until their modules provide
// them: each does nothing and leaves the result undefined. They are weak, so
// the real bodies take their place; this file goes once those exist.
#include "data/file_group_neighbours.h"

#define LEAST_BODY(name) \
    __attribute__((weak)) void name(RValue&, CInstance*, CInstance*, int, RValue*) {}

LEAST_BODY(F_JsonEncode)
LEAST_BODY(F_JsonDecode)
LEAST_BODY(F_JsonStringify)
LEAST_BODY(F_JsonParse)
LEAST_BODY(F_HttpPostString)
LEAST_BODY(F_HttpGet)
LEAST_BODY(F_HttpGetFile)
LEAST_BODY(F_HttpRequest)
LEAST_BODY(F_HttpGetRequestCrossorigin)
LEAST_BODY(F_HttpSetRequestCrossorigin)
