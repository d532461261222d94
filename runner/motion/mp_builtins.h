// The motion-planning built-ins (mp_grid_*, mp_linear_*, mp_potential_*)
// and the module's start-up: the path hooks of the instances and the
// routines the Game group registers in its fixed order.
#pragma once

struct BuiltinFunctionDef;

// The built-ins of this family; the Game group registers them in its own order.
const BuiltinFunctionDef* MotionPlanningBuiltins_Table(int* count);

// Hands the core the PATH chunk reader and the path hooks, the Game group
// these built-ins, the resource group the path built-ins and the graphics
// group draw_path.
void MotionPlanning_Install();
