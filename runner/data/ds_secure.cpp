// Device-bound map files: ds_map_secure_save, ds_map_secure_load and their
// buffer forms. Registered in their places of the ds_* table; the file and
// buffer forms arrive with the buffers and the file sandbox, and until then
// these write no result (the call yields undefined).
#include "code/builtin_functions.h"
#include "value/rvalue.h"

void F_DsMapSecureSave(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_DsMapSecureLoad(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_DsMapSecureLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_DsMapSecureSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue*) {}
