// Drawing a sequence element: the instance is brought up to date (a moved
// element re-evaluates a paused or finished instance), then the evaluated
// nodes are walked: graphic tracks draw their sprites with the node's world
// transform, instance tracks their instances, particle tracks their systems,
// text tracks their keys' text in the node's box, and clip masks draw their
// subject only where their mask drew, through the stencil; all with the
// node's colour under the element's colour and alpha.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "draw/font.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/render_state.h"
#include "particles/particles.h"
#include "core/instance.h"
#include "gfx/matrix.h"
#include "room/layers.h"
#include "room/room_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Device numbering of stencil comparisons and operations.
constexpr uint32_t kCompareEqual = 3, kCompareGreater = 5;
constexpr uint32_t kOpKeep = 1, kOpIncrement = 7, kOpDecrement = 8;

// Stencil regions being drawn (clip masks and clipped text boxes): pixels
// inside every open region hold the level.
uint32_t g_StencilLevel = 0;

// A track's colour channel: the node's multiply and add under the element's channel.
uint32_t Channel(const TrackEvalNode* n, int k, uint32_t element)
{
    const float v = (n->mul[k] + n->add[k]) * float((element >> (8 * k)) & 0xFF);
    return uint32_t(std::clamp(v, 0.0f, 255.0f)) << (8 * k);
}

uint32_t TrackColour(const TrackEvalNode* n, const CLayerSequenceElement* e)
{
    return Channel(n, 0, e->blend) | Channel(n, 1, e->blend) | Channel(n, 2, e->blend);
}

float TrackAlpha(const TrackEvalNode* n, const CLayerSequenceElement* e)
{
    return std::clamp((n->mul[3] + n->add[3]) * e->alpha, 0.0f, 1.0f);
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

void DrawGraphic(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e, float head)
{
    const CSprite* sprite = n->spriteIndex >= 0 ? Sprite_Lookup(n->spriteIndex) : nullptr;
    if (sprite == nullptr)
        return;
    float angle, sx, sy;
    SequenceMatrix_Decompose(n->world, n->rotation, &angle, &sx, &sy);
    // The sprite's origin in the node's space lands where the world matrix takes it.
    const float ox = float(sprite->xoffset), oy = float(sprite->yoffset);
    const float x = ox * n->world[0] + oy * n->world[4] + n->world[12];
    const float y = ox * n->world[1] + oy * n->world[5] + n->world[13];
    sprite->Draw(FrameOf(n, s, sprite, head), x, y, sx, sy, angle, TrackColour(n, e),
                 std::max(0.0f, TrackAlpha(n, e)));
}

// Draws with the node's world matrix in front of the device's.
template <class F>
void InNodeSpace(const TrackEvalNode* n, F&& draw)
{
    const Matrix4 saved = GR_Matrix(MATRIX_WORLD);
    Matrix4 local, world;
    std::memcpy(local.m, n->world, sizeof local.m);
    Matrix_Multiply(world, local, saved);
    GR_SetMatrix(MATRIX_WORLD, world);
    draw();
    GR_SetMatrix(MATRIX_WORLD, saved);
}

// A stencil region: `shape` marks it (pixels at the current level rise by
// one), `contents` draw where it marked, then `shape` again lowers it. The
// outermost region pushes the render states and pops them at the end.
template <class Shape, class Contents>
void InStencilRegion(Shape&& shape, Contents&& contents)
{
    RenderStateManager& rs = g_RenderStateManager;
    GR_Batch_Flush(); // what is queued was drawn under the states before
    if (g_StencilLevel == 0)
        rs.PushStates();
    const uint32_t colourWrites = rs.GetState(RS_ColourWriteEnable), depthWrites = rs.GetState(RS_ZWriteEnable);
    const uint32_t alphaTest = rs.GetState(RS_AlphaTestEnable), alphaRef = rs.GetState(RS_AlphaRef),
                   alphaFunc = rs.GetState(RS_AlphaFunc);
    // Only the shape's drawn (non-transparent) pixels mark.
    auto marking = [&](uint32_t pass) {
        GR_Batch_Flush();
        rs.SetState(RS_AlphaTestEnable, 1);
        rs.SetState(RS_AlphaRef, 0);
        rs.SetState(RS_AlphaFunc, kCompareGreater);
        rs.SetState(RS_StencilEnable, 1);
        rs.SetState(RS_StencilFunc, kCompareEqual);
        rs.SetState(RS_StencilPass, pass);
        rs.SetState(RS_ColourWriteEnable, 0);
        rs.SetState(RS_ZWriteEnable, 0);
    };
    // Back to drawing, where the stencil holds the level.
    auto drawing = [&] {
        GR_Batch_Flush();
        rs.SetState(RS_AlphaTestEnable, alphaTest);
        rs.SetState(RS_AlphaRef, alphaRef);
        rs.SetState(RS_AlphaFunc, alphaFunc);
        rs.SetState(RS_ColourWriteEnable, colourWrites);
        rs.SetState(RS_ZWriteEnable, depthWrites);
        rs.SetState(RS_StencilRef, g_StencilLevel);
        rs.SetState(RS_StencilPass, kOpKeep);
    };
    marking(kOpIncrement);
    rs.SetState(RS_StencilRef, g_StencilLevel);
    ++g_StencilLevel;
    shape();
    drawing();
    contents();
    // Regions the contents opened were closed back to this level.
    marking(kOpDecrement);
    rs.SetState(RS_StencilRef, g_StencilLevel);
    shape();
    --g_StencilLevel;
    drawing();
    if (g_StencilLevel == 0)
        rs.PopStates(false);
}

// The covering key's text laid out in the node's box (when its box size is
// given) in the key's font and the track's colour; a wrapped text that
// overflows its box by more than 2 pixels is clipped to the box.
void DrawText(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e)
{
    const CTrackKey* key = SequenceTrack_KeyAt(n->track, n->lastHead, s->length);
    if (key == nullptr || !key->text)
        return;
    const int32_t font = Text_GetFont();
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    Text_SetFont(key->fontIndex);
    Draw_SetColour(TrackColour(n, e));
    Draw_SetAlpha(TrackAlpha(n, e));
    const bool boxed = (n->paramMask & 0x100000) != 0;
    const float w = boxed ? n->frameSize[0] : -1.0f, h = boxed ? n->frameSize[1] : -1.0f;
    float spacing[3];
    for (int k = 0; k < 3; ++k)
        spacing[k] = (n->paramMask & (0x200000u << k)) != 0 ? n->spacing[k] : 0.0f;
    TextBox box;
    float widest = 0.0f, total = 0.0f;
    Text_LayoutBox(key->text->c_str(), &box, w, h, uint32_t(key->alignment), key->flag, spacing[0], spacing[1],
                   spacing[2], &widest, &total);
    InNodeSpace(n, [&] {
        if (key->flag && (widest > w + 2.0f || total > h + 2.0f))
            InStencilRegion(
                [&] { Draw_RectangleColour(0, 0, w + 1, h + 1, ~0u, ~0u, ~0u, ~0u, false); },
                [&] { Text_DrawLines(0, 0, box, spacing[0]); });
        else
            Text_DrawLines(0, 0, box, spacing[0]);
    });
    Text_SetFont(font);
    Draw_SetColour(colour);
    Draw_SetAlpha(alpha);
}

// An instance track's instances, drawn where the sequence is drawn and in
// room space (the evaluation already placed them), when they are still
// live, visible and left to the sequence to draw.
void DrawInstances(const TrackEvalNode* n)
{
    const Matrix4 saved = GR_Matrix(MATRIX_WORLD);
    GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
    for (int32_t id : n->shownInstances) {
        CInstance* i = Instance_FindById(id);
        if (i != nullptr && (i->flags & INSTANCE_NOT_LIVE) == 0 && (i->flags & INSTANCE_VISIBLE) != 0 &&
            (i->flags & INSTANCE_DRAWN_BY_SEQUENCE) != 0)
            Layer_DrawInstance(i);
    }
    GR_SetMatrix(MATRIX_WORLD, saved);
}

void DrawNodes(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e, float head,
               const CSequenceInstance* instance);

// A clip mask: its subject's tracks drawn only where its mask's tracks drew.
void DrawClipMask(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e, float head,
                  const CSequenceInstance* instance)
{
    const TrackEvalNode *mask = nullptr, *subject = nullptr;
    for (const TrackEvalNode* c = n->firstChild; c != nullptr; c = c->next) {
        if (c->track != nullptr && c->track->type == kTrackClipMaskMask)
            mask = c;
        if (c->track != nullptr && c->track->type == kTrackClipMaskSubject)
            subject = c;
    }
    if (mask == nullptr || subject == nullptr)
        return;
    InStencilRegion([&] { DrawNodes(mask->firstChild, s, e, head, instance); },
                    [&] { DrawNodes(subject->firstChild, s, e, head, instance); });
}

void DrawNodes(const TrackEvalNode* n, const CSequence* s, const CLayerSequenceElement* e, float head,
               const CSequenceInstance* instance)
{
    for (; n != nullptr; n = n->next) {
        if (n->track == nullptr || n->track->invisible)
            continue;
        switch (n->track->type) {
        case kTrackParticle: {
            auto system = instance->particles.find(n->track->trackId);
            if (system != instance->particles.end() && ParticleSystem_Exists(system->second))
                ParticleSystem_Draw(system->second, TrackColour(n, e), TrackAlpha(n, e));
            break;
        }
        case kTrackGraphic:
            DrawGraphic(n, s, e, head);
            break;
        case kTrackText:
            DrawText(n, s, e);
            break;
        case kTrackInstance:
            DrawInstances(n);
            break;
        case kTrackClipMask:
            DrawClipMask(n, s, e, head, instance);
            continue; // its mask and subject are drawn only through it
        case kTrackClipMaskMask:
        case kTrackClipMaskSubject:
            continue;
        default:
            break;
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
