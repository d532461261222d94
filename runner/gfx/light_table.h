// The light table the built-in lit shader reads (g_Lights, g_AmbientColour).
// (Least form: the entry points the light built-ins call; whatever else the
// light table offers arrives with its own work.)
#pragma once

#include <cstdint>

// Colours are 0xAABBGGRR words. An index outside 0..7 does nothing.
void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int index, bool enable);
void Light_SetAmbient(uint32_t colour);
