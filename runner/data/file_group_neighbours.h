// The JSON and HTTP built-ins that the file group registers between its INI
// and archive built-ins. Their bodies live with the JSON and HTTP modules
// (json_builtins.cpp, http_builtins.cpp).
#pragma once

struct RValue;
class CInstance;

#define FILE_GROUP_ARGS RValue& result, CInstance* self, CInstance* other, int argc, RValue* args

void F_JsonEncode(FILE_GROUP_ARGS);
void F_JsonDecode(FILE_GROUP_ARGS);
void F_JsonStringify(FILE_GROUP_ARGS);
void F_JsonParse(FILE_GROUP_ARGS);
void F_HttpPostString(FILE_GROUP_ARGS);
void F_HttpGet(FILE_GROUP_ARGS);
void F_HttpGetFile(FILE_GROUP_ARGS);
void F_HttpRequest(FILE_GROUP_ARGS);
void F_HttpGetRequestCrossorigin(FILE_GROUP_ARGS);
void F_HttpSetRequestCrossorigin(FILE_GROUP_ARGS);

#undef FILE_GROUP_ARGS
