#include "gfx/light_table.h"

#include "gfx/render_state.h"

namespace {

GRLight* Entry(int index) { return index >= 0 && index < 8 ? &g_Lights[index] : nullptr; }

void Define(int index, bool point, float x, float y, float z, float range, uint32_t colour)
{
    GRLight* l = Entry(index);
    if (!l) return;
    l->point = point;
    l->x = x, l->y = y, l->z = z, l->range = range;
    l->colour = colour;
    StateManager::dirty |= SM_Lights;
}

} // namespace

void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour)
{
    Define(index, false, dx, dy, dz, 0, colour);
}

void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour)
{
    Define(index, true, x, y, z, range, colour);
}

void Light_Enable(int index, bool enable)
{
    if (GRLight* l = Entry(index)) {
        l->enabled = enable;
        StateManager::dirty |= SM_Lights;
    }
}

void Light_SetAmbient(uint32_t colour)
{
    g_AmbientColour = colour;
    StateManager::dirty |= SM_Lights;
}
