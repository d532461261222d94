// The JSON built-ins: json_encode and json_decode (ds_map), json_stringify
// and json_parse (values).
#include "data/json.h"

#include "data/ds_registry.h"
#include "data/json_reader.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/text.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The optional pretty flag: the second argument as a bool when given.
int PrintFlags(int argc, const RValue* args)
{
    return argc >= 2 && RValue_GetBoolArg(args, 1) ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
}

bool HasText(const RValue* v) { return v->str != nullptr && v->str->text != nullptr; }

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = argc >= 1 ? RValue_GetInt32Arg(args, 0) : -1;
    const int flags = PrintFlags(argc, args);
    DsMutexGuard lock;
    CDS_Map* map = g_DSMaps.Get(index);
    if (map == nullptr)
        return RValue_SetString(&result, "");
    JSON_PrintInto(&result, JSON_FromDsMap(map), flags);
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, -1);
    if (argc < 1)
        return;
    std::string text;
    if (RValue_Kind(&args[0]) == KIND_STRING) {
        if (!HasText(&args[0]))
            return;
        text = RValue_StringText(&args[0]);
    } else {
        char number[400]; // %.2f of the largest double fits
        std::snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", RValue_GetReal(&args[0]));
        text = number;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const auto first = std::find_if_not(text.begin(), text.end(), IsJsonBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsJsonBlank);
    const bool bounded = first != text.end();
    auto enclosed = [&](char open, char close) { return bounded && *first == open && *last == close; };
    auto asText = [](const std::string& t) { return "{ \"default\" : \"" + t + "\" }"; };
    if (!enclosed('{', '}'))
        text = enclosed('[', ']') ? "{ \"default\" : " + text + " }" : asText(text);

    CJsonTree tree;
    if (!tree.Parse(text.c_str())) {
        text = asText(text);
        if (!tree.Parse(text.c_str()))
            return;
    }
    RValue_FromReal(&result, JSON_ToNewDsMap(tree, tree.Root()));
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Report("json_stringify expects a parameter");
        return;
    }
    JSON_PrintInto(&result, JSON_FromDsValue(&args[0]), PrintFlags(argc, args));
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_Kind(&args[0]) != KIND_STRING) {
        Error_Report("json_parse : expects a string argument");
        return;
    }
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_UNDEFINED, 0);
    if (!HasText(&args[0]))
        return;
    CJsonTree tree;
    if (!tree.Parse(RValue_StringText(&args[0])) || tree.Root().kind == JsonKind::Null) {
        Error_Report("JSON parse error");
        return;
    }
    JSON_ToValue(tree, tree.Root(), &result);
}
