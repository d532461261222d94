// The game and room built-ins (end, restart, save and load, room changes,
// the timer resolution and sleep) and the registration of the Game group of
// built-ins, which enters them with the instance, collision, motion and
// motion-planning built-ins in one fixed order.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Pending code -200, logged for layered game data.
void Game_Restart();
// game_end without the built-in table.
void Game_EndFromArgs(int argc, RValue* args);

// The routine of built-ins this platform does not provide: the real -1.
void Builtin_Unsupported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Enters the Game group into the built-in function table.
void Function_Game_Register();

// Modules above the core hand over their built-ins' tables at start-up
// (motion planning, saved games); the group takes its routines from them.
struct BuiltinFunctionDef;
void GameBuiltins_AddTable(const BuiltinFunctionDef* (*table)(int* count));
void GameBuiltins_SetMotionPlanning(const BuiltinFunctionDef* (*table)(int* count));
