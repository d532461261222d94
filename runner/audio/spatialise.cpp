#include "audio/spatialise.h"

#include "audio/device.h"

#include <algorithm>

void Source_Spatialise(const ALsource* source, const ALCcontext_struct* context, const ALCdevice_struct* device,
                       float gain, SourceBlockParams* result, bool panning)
{
    float g = std::min(gain, source->maxGain);
    g = std::max(g, source->minGain);
    g *= context->listenerGain;
    *result = SourceBlockParams{};
    result->dopplerRatio = 1.0f;
    const int n = std::clamp(device->panningChannels, 0, kMaxOutputChannels);
    std::fill(result->gains, result->gains + n, g);
}
