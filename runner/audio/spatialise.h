// Per-source gains and Doppler ratio for one block.
//
// Stand-in: distance models, the cone, the Doppler ratio and panning through
// the device's table are still to come. For now every source is treated as
// if spatialisation were off: its gain, limited by its min and max gain and
// scaled by the listener gain, on every output position, Doppler ratio 1.
#pragma once

#include "audio/al.h"

struct ALCdevice_struct;

void Source_Spatialise(const ALsource* source, const ALCcontext_struct* context, const ALCdevice_struct* device,
                       float gain, SourceBlockParams* result, bool panning);
