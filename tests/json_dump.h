// The JSON reader's tree and the JSON library's reading of the same text,
// each written as one canonical line ("!" when the text does not parse): a
// reader that reads as the library always did writes the same line. Shared
// by the reader's tests and its mutation row.
#pragma once

#include "data/json_reader.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

inline std::string JsonDumpNumber(double d)
{
    if (std::isnan(d))
        return "d:nan";
    char text[64];
    std::snprintf(text, sizeof text, "d:%a", d);
    return text;
}

inline std::string JsonDumpInteger(int64_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "i:%" PRId64, i);
    return text;
}

inline std::string JsonDumpText(char tag, const char* bytes, size_t length)
{
    return tag + std::to_string(length) + ":" + std::string(bytes, length);
}

inline std::string JsonDump(const CJsonTree& tree, const JsonNode& n)
{
    switch (n.kind) {
    case JsonKind::Null:
        return "n";
    case JsonKind::Bool:
        return n.truth ? "t" : "f";
    case JsonKind::Integer:
        return JsonDumpInteger(n.integer);
    case JsonKind::Double:
        return JsonDumpNumber(n.number);
    case JsonKind::Text:
        return JsonDumpText('s', tree.Text(n), n.count);
    case JsonKind::Array: {
        std::string out = "[";
        for (uint32_t i = 0; i < n.count; ++i)
            out += JsonDump(tree, tree.Element(n, i)) + ",";
        return out + "]";
    }
    case JsonKind::Object: {
        std::string out = "{";
        for (uint32_t i = 0; i < n.count; ++i)
            out += JsonDumpText('k', tree.Key(n, i), std::strlen(tree.Key(n, i))) + "=" +
                   JsonDump(tree, tree.Value(n, i)) + ",";
        return out + "}";
    }
    }
    return "?";
}

inline std::string JsonDump(json_object* o)
{
    switch (json_object_get_type(o)) {
    case json_type_null:
        return "n";
    case json_type_boolean:
        return json_object_get_boolean(o) ? "t" : "f";
    case json_type_int:
        return JsonDumpInteger(json_object_get_int64(o));
    case json_type_double:
        return JsonDumpNumber(json_object_get_double(o));
    case json_type_string:
        return JsonDumpText('s', json_object_get_string(o), size_t(json_object_get_string_len(o)));
    case json_type_array: {
        std::string out = "[";
        for (size_t i = 0; i < json_object_array_length(o); ++i)
            out += JsonDump(json_object_array_get_idx(o, i)) + ",";
        return out + "]";
    }
    case json_type_object: {
        std::string out = "{";
        json_object_object_foreach(o, key, value) out +=
            JsonDumpText('k', key, std::strlen(key)) + "=" + JsonDump(value) + ",";
        return out + "}";
    }
    }
    return "?";
}

inline std::string JsonReaderDump(const char* text)
{
    CJsonTree tree;
    return tree.Parse(text) ? JsonDump(tree, tree.Root()) : "!";
}

// The library's lenient reading, with the reader's nesting limit.
inline std::string JsonLibraryDump(const char* text)
{
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
    json_object* root = json_tokener_parse_ex(tokener, text, -1);
    const bool parsed = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    const std::string out = parsed ? JsonDump(root) : "!";
    json_object_put(root);
    return out;
}
