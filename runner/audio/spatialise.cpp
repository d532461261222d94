#include "audio/spatialise.h"

#include "audio/device.h"

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = float[3];

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Into the listener's frame: (right, up, -at).
void Project(const float* v, const float* right, const float* up, const float* at, float* out)
{
    const float r = Dot(v, right), u = Dot(v, up), f = -Dot(v, at);
    out[0] = r;
    out[1] = u;
    out[2] = f;
}

float InverseGain(float d, float r, float f)
{
    const float divisor = (d - r) * f + r;
    return r > 0.0f && divisor > 0.0f ? r / divisor : 1.0f;
}

float LinearGain(float d, float r, float m, float f)
{
    return m != r ? 1.0f - (std::min(d, m) - r) * f / (m - r) : 1.0f;
}

float ExponentGain(float d, float r, float f)
{
    return d > 0.0f && r > 0.0f ? float(std::pow(double(d) / double(r), double(-f))) : 1.0f;
}

// The fade to silence at the max distance of the two scaled models.
float ScaleTerm(float clamped, float r, float m)
{
    return float(std::pow(double(m - clamped) / double(m - r), double(clamped) / double(m)));
}

} // namespace

float Source_DistanceGain(ALenum model, float distance, float r, float m, float f)
{
    const float clamped = std::min(std::max(distance, r), m);
    switch (model) {
    case AL_INVERSE_DISTANCE: return InverseGain(distance, r, f);
    case AL_INVERSE_DISTANCE_CLAMPED: return m < r ? 1.0f : InverseGain(clamped, r, f);
    case AL_LINEAR_DISTANCE: return LinearGain(distance, r, m, f);
    case AL_LINEAR_DISTANCE_CLAMPED: return m < r ? 1.0f : LinearGain(clamped, r, m, f);
    case AL_EXPONENT_DISTANCE: return ExponentGain(distance, r, f);
    case AL_EXPONENT_DISTANCE_CLAMPED: return m < r ? 1.0f : ExponentGain(clamped, r, f);
    case AL_SCALED_INVERSE_DISTANCE:
        if (r < m && r > 0.0f && (clamped - r) * f + r > 0.0f)
            return ScaleTerm(clamped, r, m) * (r / ((clamped - r) * f + r));
        return 1.0f;
    case AL_SCALED_EXPONENT_DISTANCE:
        if (r < m && r > 0.0f)
            return ScaleTerm(clamped, r, m) * float(std::pow(double(clamped) / double(r), double(-f)));
        return 1.0f;
    default: return 1.0f; // none, -1 and unknown models
    }
}

int PanningTablePosition(float forward, float right)
{
    const float s = std::fabs(forward) + std::fabs(right);
    int k = s > 0.0f ? int(std::fabs(right) * 128.0f / s + 0.5f) : 0;
    if (forward < 0.0f)
        k = 256 - k;
    if (right < 0.0f)
        k = 512 - k;
    return k % 512;
}

void Vector3_Normalize(float* v)
{
    const float length = std::sqrt(Dot(v, v));
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

void Source_Spatialise(const ALsource* s, const ALCcontext_struct* c, const ALCdevice_struct* device, float gain,
                       SourceBlockParams* result, bool panning)
{
    const float dopplerFactor = s->dopplerFactor * c->dopplerFactor;
    const float soundSpeed = c->speedOfSound * c->dopplerVelocity;

    Vec3 position, sourceVelocity, listenerVelocity = {}, direction;
    if (s->relative) {
        std::copy(s->position, s->position + 3, position);
        std::copy(s->velocity, s->velocity + 3, sourceVelocity);
        std::copy(s->direction, s->direction + 3, direction);
    } else {
        Vec3 at = {c->listenerAt[0], c->listenerAt[1], c->listenerAt[2]};
        Vec3 up = {c->listenerUp[0], c->listenerUp[1], c->listenerUp[2]};
        Vector3_Normalize(at);
        Vector3_Normalize(up);
        Vec3 right = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2], at[0] * up[1] - at[1] * up[0]};
        Vector3_Normalize(right);
        const Vec3 offset = {s->position[0] - c->listenerPosition[0], s->position[1] - c->listenerPosition[1],
                             s->position[2] - c->listenerPosition[2]};
        Project(offset, right, up, at, position);
        Project(s->velocity, right, up, at, sourceVelocity);
        Project(c->listenerVelocity, right, up, at, listenerVelocity);
        Project(s->direction, right, up, at, direction);
    }
    Vec3 toListener = {-position[0], -position[1], -position[2]};
    Vector3_Normalize(toListener);
    Vector3_Normalize(direction);
    const float distance = std::sqrt(Dot(position, position));

    const float r = s->referenceDistance, m = s->maxDistance;
    const float attenuation = Source_DistanceGain(s->distanceModel, distance, r, m, s->rolloffFactor);

    // The cone; equal inner and outer angles take the outer gain past them.
    const float angle = std::acos(std::clamp(Dot(toListener, direction), -1.0f, 1.0f)) * 180.0f / 3.1415927f;
    float cone = 1.0f;
    if (angle < s->coneInnerAngle)
        cone = angle > s->coneOuterAngle ? s->coneOuterGain : 1.0f;
    else if (angle > s->coneOuterAngle)
        cone = s->coneOuterGain;
    else if (s->coneOuterAngle > s->coneInnerAngle)
        cone = 1.0f + (angle - s->coneInnerAngle) / (s->coneOuterAngle - s->coneInnerAngle) * (s->coneOuterGain - 1.0f);

    float g = cone * attenuation * gain;
    g = std::min(g, s->maxGain);
    g = std::max(g, s->minGain);
    g *= c->listenerGain;

    *result = SourceBlockParams{};
    const int n = std::clamp(device->panningChannels, 0, kMaxOutputChannels);
    if (s->spatialisationOff) {
        result->dopplerRatio = 1.0f;
        std::fill(result->gains, result->gains + n, g);
        return;
    }

    result->dopplerRatio = 1.0f;
    if (dopplerFactor != 0.0f) {
        const float limit = soundSpeed / dopplerFactor;
        auto bound = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
        const float vss = bound(Dot(toListener, sourceVelocity));
        const float vls = bound(Dot(toListener, listenerVelocity));
        result->dopplerRatio = (soundSpeed - dopplerFactor * vls) / (soundSpeed - dopplerFactor * vss);
    }

    const float d = std::max(distance, r);
    float x = position[0], z = position[2];
    if (d > 0.0f) {
        x /= d;
        z /= d;
    }
    const int row = PanningTablePosition(-z, x);
    const float directional = float(std::sqrt(double(x) * x + double(z) * z));
    const float ambient = n > 0 ? 1.0f / std::sqrt(float(n)) : 0.0f;
    for (int i = 0; i < n; ++i) {
        const int32_t channel = device->channelOrder[i];
        if (channel == CHANNEL_LOW_FREQUENCY || !panning || channel < 0 || channel >= kMaxOutputChannels)
            result->gains[i] = g;
        else
            result->gains[i] = (directional * device->panning[row][channel] + ambient * (1.0f - directional)) * g;
    }
}
