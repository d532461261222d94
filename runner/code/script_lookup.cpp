#include "code/script_lookup.h"

// The script table and the extension packages are not loaded yet: until
// they are, no name is a script or an extension function.
int Script_FindByName(const char*)
{
    return -1;
}

int Extension_FindFunction(const char*)
{
    return -1;
}
