// The device's view, projection and world matrices with their two products
// (also sent to the current user shader), and clearing the bound targets.
#pragma once

#include "gfx/matrix.h"

#include <cstdint>

enum {
    MATRIX_VIEW, MATRIX_PROJECTION, MATRIX_WORLD, MATRIX_WORLD_VIEW, MATRIX_WORLD_VIEW_PROJECTION, MATRIX_COUNT
};

const Matrix4& GR_Matrix(int slot);
void GR_GetMatrix(int slot, Matrix4& out);
// The world matrix's largest axis scale: the longest column of its upper 3 x 3 part.
float GR_WorldScale();
// Sets view, projection or world: flushes the batch first; nothing without
// a device.
void GR_SetMatrix(int slot, const Matrix4& m);
// Any of the three (null leaves it) with one flush and one recomputation.
void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// Clears the bound colour targets (flags bit 0; colour 0xAABBGGRR) and
// depth and stencil (bit 1).
void GR_Clear(uint32_t colour, float depth, uint32_t flags);
