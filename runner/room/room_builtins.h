// The room built-ins of the resource group: rooms made, copied and assigned
// at run time, a room template's settings, views, cameras and placed
// instances. The start-up hands the table to the group's registration.
#pragma once

struct BuiltinFunctionDef;

const BuiltinFunctionDef* RoomBuiltins_Table(int* count);
