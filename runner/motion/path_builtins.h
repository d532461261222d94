// The path built-ins: queries, creation, deletion and point-by-point
// editing (the resource group takes them in its order), and draw_path (the
// graphics group's).
#pragma once

struct BuiltinFunctionDef;

const BuiltinFunctionDef* PathBuiltins_Table(int* count);
const BuiltinFunctionDef* PathDrawBuiltins_Table(int* count);
