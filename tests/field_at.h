// A field of a class as the layout tests list it: its name, its offset and
// its size. offsetof of a class with virtual functions warns: the lists sit
// between the pushed and popped diagnostic that silences it.
#pragma once

#include <cstddef>

struct FieldAt {
    const char* name;
    size_t offset, size;
};
#define FIELD_AT(Class, f) FieldAt{#f, offsetof(Class, f), sizeof(Class::f)}
