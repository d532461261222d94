// Per-source gains and Doppler ratio for one block: the distance model, the
// cone, the min and max gain, the listener gain, the Doppler shift and
// panning through the device's table. The mixer calls it on the device
// thread under the "ALC" lock.
#pragma once

#include "audio/al.h"

struct ALCdevice_struct;

// The gain the source's distance model gives at a distance (1 for models
// outside the eight).
float Source_DistanceGain(ALenum model, float distance, float reference, float maximum, float factor);
// The panning-table row for a direction in the listener's horizontal plane:
// 0 straight ahead, 128 right, 256 behind, 384 left.
int PanningTablePosition(float forward, float right);
void Vector3_Normalize(float* v);

void Source_Spatialise(const ALsource* source, const ALCcontext_struct* context, const ALCdevice_struct* device,
                       float gain, SourceBlockParams* result, bool panning);
