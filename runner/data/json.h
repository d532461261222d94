// JSON as scripts exchange it, written through json-c and read by the JSON
// reader (data/json_reader.h). Two models share one set of conventions: the
// containers' (ds_map and ds_list, nested ones marked in the values' kind
// words) and the values' (structs and arrays). What JSON
// cannot carry travels as marker texts: 64-bit integers as
// "@i64@<hex>$i64$", non-finite numbers as "@@nan$$", "@@infinity$$" and
// "@@-infinity$$".
#pragma once

#include "code/builtin_functions.h"
#include "value/rvalue.h"

#include <cstdint>

struct json_object;
class CDS_Map;
class CJsonTree;
struct JsonNode;

// --- values to JSON (null stands for JSON null; the caller releases the node) ---------------
// Any value by its kind; containers that are already being converted (a
// cycle), dead container ids and kinds JSON cannot hold give null.
json_object* JSON_FromDsValue(const RValue* value);
// Every entry in the map's order; keys that are not strings by their value text.
json_object* JSON_FromDsMap(CDS_Map* map);

// --- JSON to values (texts read by the JSON reader) ------------------------------------------
// The value rules of json_parse (structs, arrays, 64-bit integers), into fresh storage.
void JSON_ToValue(const CJsonTree& tree, const JsonNode& node, RValue* result);
// A new map registered in the container tables, filled from a JSON object by
// the container rules (numbers as 32-bit, nested maps and lists made and
// marked, JSON null a null pointer); answers its index.
int32_t JSON_ToNewDsMap(const CJsonTree& tree, const JsonNode& object);
// False when the text does not parse; a missing text gives undefined and true.
bool JSON_ParseValue(const char* text, RValue* result);
// With -1 as the index: a new map from the text, its index answered. With a
// map index: the members are added to that map and -1 is answered. -1 when
// the text does not parse.
int32_t JSON_ToDsMap(const char* text, int32_t mapIndex);
// The map as one line of spaced JSON, replacing the value's content.
void JSON_DsMapToText(int32_t mapIndex, RValue* text);
// The node printed with json-c's flags (0 plain, JSON_C_TO_STRING_PRETTY,
// JSON_C_TO_STRING_SPACED) into the value, replacing its content; the node is released.
void JSON_PrintInto(RValue* text, json_object* node, int flags);

// --- built-ins (registered by the file group) ---------------------------------------------------
void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
