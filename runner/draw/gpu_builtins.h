// The "3D.." group: matrix, matrix-stack and light built-ins, the two flush
// built-ins, and the gpu_* render-state and sampler-state built-ins.
#pragma once

// Registers the group; games whose header major version is at most 1 get
// only the matrix and flush built-ins.
void GPUFunctions_Register();

// The script-side matrix stack and light record back to their start
// (tests; a new game).
void GPUFunctions_Reset();
