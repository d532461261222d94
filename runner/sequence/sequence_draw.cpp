// Drawing a sequence element: the instance is brought up to date (a moved
// element re-evaluates a paused or finished instance), then every visible
// graphic track's node draws its sprite with the node's world transform,
// and every particle track its system, with the node's colour under the
// element's colour and alpha.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "draw/sprite.h"
#include "particles/particles.h"
#include "room/layers.h"

#include <cmath>

namespace {

uint32_t Channel(float unit, uint32_t element, int shift)
{
    const float scaled = std::fmax(0.0f, std::fmin(1.0f, unit)) * float((element >> shift) & 0xFF);
    return uint32_t(scaled) << shift;
}

// The frame a graphic key shows: the image index when a track gives one,
// else the frames the sprite's own speed has played since the key began.
float FrameOf(const TrackEvalNode* n, const CSequence* s, const CSprite* sprite, float head)
{
    if ((n->paramMask & 0x40000) != 0)
        return n->imageIndex;
    if (n->imageIndexFromSpeed > 0.0f)
        return n->imageIndexFromSpeed;
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(n->track);
    const int32_t k = store != nullptr ? store->FindKeyAt(head, s->length) : -1;
    if (k < 0 || s->playbackSpeed == 0.0f || sprite->playbackSpeedType != s->playbackSpeedType)
        return 0.0f;
    const float elapsed = head - store->keyframes[size_t(k)]->frame;
    return std::floor(elapsed * sprite->playbackSpeed / s->playbackSpeed * n->imageSpeed);
}

void DrawNodes(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e, float head,
               const CSequenceInstance* instance)
{
    for (; n != nullptr; n = n->next) {
        if (n->track == nullptr || n->track->invisible)
            continue;
        const uint32_t colour = Channel(n->mul[0], e->blend, 0) | Channel(n->mul[1], e->blend, 8) |
                                Channel(n->mul[2], e->blend, 16);
        if (n->track->type == kTrackParticle) {
            auto system = instance->particles.find(n->track->trackId);
            if (system != instance->particles.end() && ParticleSystem_Exists(system->second))
                ParticleSystem_Draw(system->second, colour, n->mul[3] * e->alpha);
        }
        if (n->track->type == kTrackGraphic && n->spriteIndex >= 0) {
            if (const CSprite* sprite = Sprite_Lookup(n->spriteIndex)) {
                float angle, sx, sy;
                SequenceMatrix_Decompose(n->world, n->rotation, &angle, &sx, &sy);
                // The sprite's origin in the node's space lands where the world matrix takes it.
                const float ox = float(sprite->xoffset), oy = float(sprite->yoffset);
                const float x = ox * n->world[0] + oy * n->world[4] + n->world[12];
                const float y = ox * n->world[1] + oy * n->world[5] + n->world[13];
                sprite->Draw(FrameOf(n, s, sprite, head), x, y, sx, sy, angle, colour, n->mul[3] * e->alpha);
            }
        }
        if (n->nested != nullptr)
            DrawNodes(n->firstChild, n->nested, e, head, instance); // nested heads are local: frames from their keys
        else
            DrawNodes(n->firstChild, s, e, head, instance);
    }
}

} // namespace

void Sequence_DrawElement(const GRCullRect&, CLayer*, CLayerSequenceElement* element)
{
    SequenceInstance_Step(element, true);
    CSequenceInstance* instance = SequenceManager_GetInstance(element->instanceId);
    CSequence* s = instance != nullptr ? SequenceManager_GetSequence(instance->sequence) : nullptr;
    if (s != nullptr)
        DrawNodes(instance->activeTracks, s, element, instance->headPosition, instance);
}
