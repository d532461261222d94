// Skeleton states of instances: life cycle, tracks with the frame
// arithmetic, the pose update, animation events to scripts, skins,
// attachments and slots.
#include "draw/skeleton_instance.h"

#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_variables.h"
#include "core/update_phases.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "draw/skeleton_asset.h"
#include "draw/sprite.h"
#include "gfx/texture.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"

#include <algorithm>
#include <cmath>

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// An animation key's event reaches the instance being drawn as its
// animation-event event, with the event's values in event_data.
void OnAnimationEvent(CSkAnimationState*, SkEventKind kind, SkTrackEntry* entry, const SkEvent* event)
{
    CInstance* owner = Draw_CurrentInstance;
    if (kind != SkEvent_Event || event == nullptr || event->data == nullptr || owner == nullptr)
        return;
    const SkEventData& d = *event->data;
    const std::string text = event->hasString ? event->stringValue : d.stringValue;
    const int32_t saved = g_EventDataMap;
    const int32_t map = DS_Map_CreateWithPairs(5, "name", 0.0, d.name.c_str(), "track", double(entry->trackIndex),
                                               nullptr, "integer", double(event->intValue), nullptr, "float",
                                               double(event->floatValue), nullptr, "string", 0.0, text.c_str());
    g_EventDataMap = map;
    Event_Perform(owner, owner, EVENT_OTHER, 59);
    DS_Map_DestroyIndex(map);
    g_EventDataMap = saved == map ? -1 : saved;
}

int32_t IntegerRate() { return int32_t(Skeleton_FrameRate(nullptr)); }

void Warn(const char* format, const char* a, const char* b = "")
{
    DebugLogConsole.Output(format, a, b);
}

} // namespace

double Skeleton_FrameRate(const CSprite* sprite)
{
    if (g_GameData.layeredMode) {
        if (sprite != nullptr && sprite->playbackSpeedType != 1)
            return sprite->playbackSpeed;
        return FrameTimer_GetFPS(&g_GameSpeedTimer);
    }
    const CRoom* room = Instances_CurrentRoom();
    const int32_t speed =
        room != nullptr && g_UpdatePhaseHooks.roomSpeed != nullptr ? g_UpdatePhaseHooks.roomSpeed(room) : 0;
    return speed > 0 ? speed : 30;
}

CSkeletonAnimInstance::CSkeletonAnimInstance(const CSkeletonAnimAsset* asset)
{
    if (asset != nullptr && asset->IsValid())
        InitState(&asset->data);
}

CSkeletonAnimInstance::~CSkeletonAnimInstance()
{
    DropCustomSkin();
    // The state's listener may hear the end of its tracks: let it hear nothing.
    if (state != nullptr)
        state->listener = nullptr;
}

void CSkeletonAnimInstance::InitState(const CSkSkeletonData* skeletonData)
{
    data = skeletonData;
    skeleton = std::make_unique<CSkSkeleton>(data);
    stateData = std::make_unique<CSkAnimationStateData>(data);
    state = std::make_unique<CSkAnimationState>(stateData.get());
    state->rendererObject = this;
    state->listener = OnAnimationEvent;
    if (!data->animations.empty())
        SetAnimation(nullptr, true, nullptr);
    SetSkinByName(nullptr);
    bounds = std::make_unique<CSkBounds>();
}

bool CSkeletonAnimInstance::SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance)
{
    if (data == nullptr || state == nullptr)
        return false;
    const SkAnimation* animation = name != nullptr ? data->FindAnimation(name)
                                   : track == 0 && !data->animations.empty() ? &data->animations[0]
                                                                             : nullptr;
    if (animation == nullptr)
        return false;
    const SkTrackEntry* playing = state->GetCurrent(track);
    if (playing != nullptr && stateData->GetMix(playing->animation, animation) == 0.0f) {
        state->SetEmptyAnimation(track, 0.0f);
        if (instance != nullptr && instance->image_speed == 0.0f)
            state->Update(0.001f);
    }
    const SkTrackEntry* entry = state->SetAnimation(track, animation, loop);
    if (entry == nullptr || track != 0)
        return false;
    currentAnimation = animation;
    if (entry->mixDuration == 0.0f) {
        lastFrame = 0;
        dirty = true;
        return false;
    }
    return true;
}

void CSkeletonAnimInstance::ClearTrack(int32_t track)
{
    if (state != nullptr && track >= 0 && size_t(track) < state->tracks.size())
        state->ClearTrack(track);
}

void CSkeletonAnimInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData != nullptr)
        stateData->SetMixByName(OrEmpty(from), OrEmpty(to), duration);
}

std::string CSkeletonAnimInstance::GetAnimationName(int32_t track) const
{
    const SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    return e != nullptr && e->animation != nullptr ? e->animation->name : std::string();
}

float CSkeletonAnimInstance::GetTrackFrames(const CSprite* sprite, int32_t track) const
{
    const SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    if (e == nullptr || e->animation == nullptr)
        return 0;
    return float(Skeleton_FrameRate(sprite) * e->animation->duration);
}

float CSkeletonAnimInstance::GetTrackFrame(int32_t track) const
{
    const SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    const int32_t r = IntegerRate();
    if (e == nullptr || e->animation == nullptr || r <= 0)
        return 0;
    return Mod_Wrap(float(r) * e->trackTime, float(r) * e->animation->duration);
}

void CSkeletonAnimInstance::SetTrackTime(int32_t track, float frame)
{
    SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    const int32_t r = IntegerRate();
    if (e == nullptr || e->animation == nullptr || r <= 0)
        return;
    e->trackTime = Mod_Wrap(frame, float(r) * e->animation->duration) / float(r);
    // A jump fires none of the events it passes over.
    e->trackLast = e->trackTime;
    dirty = true;
}

bool CSkeletonAnimInstance::IsTrackLooping(int32_t track) const
{
    const SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    return e != nullptr && e->loop;
}

bool CSkeletonAnimInstance::IsTrackFinished(int32_t track) const
{
    const SkTrackEntry* e = state != nullptr ? state->GetCurrent(track) : nullptr;
    return e != nullptr && !e->loop && e->animation != nullptr && e->trackTime >= e->animation->duration;
}

float CSkeletonAnimInstance::GetAnimationDuration(const char* name) const
{
    const SkAnimation* a = data != nullptr ? data->FindAnimation(OrEmpty(name)) : nullptr;
    if (a == nullptr) {
        Warn("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
        return 0;
    }
    return a->duration;
}

int32_t CSkeletonAnimInstance::GetAnimationFrames(const char* name) const
{
    const SkAnimation* a = data != nullptr ? data->FindAnimation(OrEmpty(name)) : nullptr;
    if (a == nullptr) {
        Warn("WARNING: Could not find animation \"%s\"\n", OrEmpty(name));
        return 0;
    }
    return int32_t(float(IntegerRate()) * a->duration + 0.5f);
}

bool CSkeletonAnimInstance::GetEventFrames(const char* animation, const char* event, std::vector<double>* frames) const
{
    const SkAnimation* a = data != nullptr ? data->FindAnimation(OrEmpty(animation)) : nullptr;
    if (a == nullptr) {
        Warn("WARNING: Could not find animation \"%s\"\n", OrEmpty(animation));
        return false;
    }
    if (a->timelines.empty()) {
        Warn("WARNING: Animation \"%s\" has no timelines\n", OrEmpty(animation));
        return false;
    }
    const auto line = std::find_if(a->timelines.begin(), a->timelines.end(),
                                   [](const SkTimeline& t) { return t.type == SkTimeline_Event; });
    if (line == a->timelines.end()) {
        Warn("WARNING: Could not find any events in animation \"%s\"\n", OrEmpty(animation));
        return false;
    }
    const double r = Skeleton_FrameRate(nullptr);
    frames->clear();
    for (const SkEvent& e : line->events)
        if (e.data != nullptr && e.data->name == OrEmpty(event))
            frames->push_back(r * double(e.time));
    if (frames->empty()) {
        Warn("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", OrEmpty(event),
             OrEmpty(animation));
        return false;
    }
    return true;
}

// The frame shown is turned into animation time by the difference from the
// frame shown last, so frames may be skipped, repeated or reversed without
// running the animation more than once per call.
void CSkeletonAnimInstance::UpdatePose(float frame, float x, float y, float xscale, float yscale, float angle,
                                       CInstance* instance, const CSprite* sprite)
{
    if (skeleton == nullptr)
        return;
    SkBone_SetYDown(true);
    const float turned = (xscale < 0) != (yscale < 0) ? -angle : angle;
    const bool frameChanged = std::fabs(lastFrame - frame) > 0.00001f;
    if (dirty || frameChanged || x != skeleton->x || y != skeleton->y || xscale != skeleton->scaleX ||
        yscale != skeleton->scaleY || turned != lastAngle) {
        if (sprite == nullptr && instance != nullptr)
            sprite = Sprite_Lookup(instance->sprite_index);
        const float u = GetTrackFrames(sprite, 0);
        if (u > 0) {
            float v = Mod_Wrap(frame, u), w = Mod_Wrap(lastFrame, u);
            if (dirty || (frameChanged && w != v)) {
                int32_t next = w < v ? 1 : w > v ? -1 : 0;
                if (std::fabs(v - w) >= u / 2)
                    next = 0;
                if (direction > 0 && w > v)
                    v += u;
                else if (direction < 0 && w < v)
                    w += u;
                lastFrame = frame;
                direction = next;
                if (w - v >= u - 1)
                    v += u;
                const float duration = currentAnimation != nullptr ? currentAnimation->duration : 0.0f;
                state->Update((v - w) / u * duration);
            }
        } else if (dirty) {
            state->Update(1.0f);
        }
        state->Apply(skeleton.get());
        skeleton->x = x;
        skeleton->y = y;
        skeleton->scaleX = xscale;
        skeleton->scaleY = yscale;
        lastAngle = turned;
        dirty = false;
        // A new pose is a new shape: the spatial index takes its box at the next query.
        if (instance != nullptr)
            instance->RefreshCollisionList();
    } else if (instance == nullptr) {
        return;
    }
    if (instance != nullptr)
        Event_Perform(instance, instance, EVENT_OTHER, 58);
    UpdateBounds();
}

void CSkeletonAnimInstance::CopyAttachments(const CSkeletonAnimInstance& source)
{
    if (source.data == nullptr)
        return;
    InitState(source.data);
    const std::string track0 = source.GetAnimationName(0);
    if (!track0.empty() && data->FindAnimation(track0) != nullptr)
        SetAnimation(track0.c_str(), true, nullptr);
    const CSkSkin* skin = source.skeleton->skin;
    if (source.customSkin != nullptr) {
        HoldSkin(source.customSkin);
        if (skeleton->skin != source.customSkin->skin.get()) {
            skeleton->SetSkin(source.customSkin->skin.get());
            skeleton->SetSlotsToSetupPose();
        }
        skin = nullptr;
    }
    const std::string skinName = skin != nullptr ? skin->name
                                 : data->defaultSkin != nullptr ? data->defaultSkin->name
                                                                : std::string();
    if (customSkin == nullptr && !skinName.empty() && (skeleton->skin == nullptr || skeleton->skin->name != skinName)) {
        skeleton->SetSkinByName(skinName);
        skeleton->SetSlotsToSetupPose();
    }
    for (const CustomAttachment& c : source.customAttachments) {
        const SkAttachment& a = *c.attachment;
        const SkAtlasRegion& r = c.atlas->regions[0];
        const float uv[4] = {r.u, r.v, r.u2, r.v2};
        CreateCustomAttachment(a.name.c_str(), c.atlas->pages[0].name.c_str(), c.page->texture, a.width, a.height,
                               uv, a.x, a.y, a.scaleX, a.scaleY, a.rotation, a.colour, false);
    }
    for (const SkSlot& from : source.skeleton->slots)
        if (from.attachment != nullptr)
            SetAttachment(from.data->name.c_str(), from.attachment->name.c_str(), false);
    drawBounds = source.drawBounds;
    const SkBone* root = source.skeleton->bones.empty() ? nullptr : &source.skeleton->bones[0];
    skeleton->x = -source.skeleton->x;
    UpdatePose(source.lastFrame, source.skeleton->x, source.skeleton->y, root != nullptr ? root->scaleX : 1,
               root != nullptr ? root->scaleY : 1, source.lastAngle, nullptr, nullptr);
    direction = 0;
    dirty = false;
}

// --- skins, attachments, slots --------------------------------------------------------------------

CSkeletonSkin::CSkeletonSkin(std::shared_ptr<CSkSkin> kitSkin) : TBObjectBase(0, kMemberKindUnset), skin(std::move(kitSkin))
{
    GC_EnterObject(this);
    objectKind = kObjectKindSkeletonSkin;
}

CSkeletonSkin* CSkeletonSkin_Create(const CSkeletonAnimInstance& instance, const char* name,
                                    const std::vector<std::string>& skins)
{
    auto kit = std::make_shared<CSkSkin>(OrEmpty(name));
    for (const std::string& n : skins) {
        const CSkSkin* found = instance.data != nullptr ? instance.data->FindSkin(n) : nullptr;
        if (found != nullptr)
            kit->AddSkin(*found);
        else
            DebugLogConsole.Output("Skin %s not found in skeleton\n", n.c_str());
    }
    return new CSkeletonSkin(std::move(kit));
}

void CSkeletonAnimInstance::HoldSkin(CSkeletonSkin* skin)
{
    customSkin = skin;
    if (skin->references++ == 0)
        GC_AddRootObject(skin);
}

void CSkeletonAnimInstance::DropCustomSkin()
{
    CSkeletonSkin* held = customSkin;
    if (held == nullptr)
        return;
    if (skeleton != nullptr)
        skeleton->SetSkin(nullptr);
    customSkin = nullptr;
    // At the collector's shutdown the table is gone and the roots with it.
    if (--held->references == 0 && held->tableIndex >= 0)
        GC_RemoveRootObject(held);
}

void CSkeletonAnimInstance::SetCustomSkin(CSkeletonSkin* skin)
{
    if (skeleton == nullptr || skin == nullptr || skeleton->skin == skin->skin.get())
        return;
    DropCustomSkin();
    HoldSkin(skin);
    skeleton->SetSkin(skin->skin.get());
    skeleton->SetSlotsToSetupPose();
}

void CSkeletonAnimInstance::SetSkinByName(const char* name)
{
    DropCustomSkin();
    if (skeleton == nullptr)
        return;
    std::string wanted;
    if (name != nullptr)
        wanted = name;
    else if (data->defaultSkin != nullptr)
        wanted = data->defaultSkin->name;
    if (wanted.empty() || (skeleton->skin != nullptr && skeleton->skin->name == wanted))
        return;
    if (skeleton->SetSkinByName(wanted))
        skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonAnimInstance::GetSkinName() const
{
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : std::string();
}

std::string CSkeletonAnimInstance::GetAttachment(const char* slot) const
{
    const SkSlot* s = skeleton != nullptr ? skeleton->FindSlot(OrEmpty(slot)) : nullptr;
    return s != nullptr && s->attachment != nullptr ? s->attachment->name : std::string();
}

void CSkeletonAnimInstance::SetAttachment(const char* slot, const char* name, bool customOnly)
{
    if (skeleton == nullptr || skeleton->skin == nullptr) {
        Warn(skeleton == nullptr ? "Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n"
                                 : "Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
             OrEmpty(name), OrEmpty(slot));
        return;
    }
    SkSlot* s = skeleton->FindSlot(OrEmpty(slot));
    if (s == nullptr)
        return;
    if (name == nullptr) {
        s->attachment = nullptr;
        return;
    }
    const int32_t index = s->data->index;
    const SkAttachment* found = nullptr;
    if (!customOnly) {
        found = skeleton->skin->Get(index, name);
        for (size_t k = 0; found == nullptr && k < data->skins.size(); ++k)
            if (data->skins[k].get() != skeleton->skin)
                found = data->skins[k]->Get(index, name);
    }
    if (found == nullptr)
        found = FindCustomAttachment(name);
    if (found != nullptr)
        s->attachment = found;
}

bool CSkeletonAnimInstance::AttachmentExists(const char* slot, const char* name, bool customOnly) const
{
    if (!customOnly && data != nullptr) {
        const int32_t index = data->FindSlot(OrEmpty(slot));
        for (const auto& skin : data->skins)
            if (skin->Get(index, OrEmpty(name)) != nullptr)
                return true;
    }
    return FindCustomAttachment(name) != nullptr;
}

const SkAttachment* CSkeletonAnimInstance::FindCustomAttachment(const char* name) const
{
    for (const CustomAttachment& c : customAttachments)
        if (c.attachment->name == OrEmpty(name))
            return c.attachment.get();
    return nullptr;
}

void CSkeletonAnimInstance::ReplaceAttachment(const SkAttachment* old, const SkAttachment* now)
{
    if (skeleton != nullptr)
        for (SkSlot& slot : skeleton->slots)
            if (slot.attachment == old)
                slot.attachment = now;
}

void CSkeletonAnimInstance::CreateCustomAttachment(const char* name, const char* pageName, int32_t texture,
                                                   float regionWidth, float regionHeight, const float uv[4],
                                                   float x, float y, float xscale, float yscale, float rotation,
                                                   const float colour[4], bool replace)
{
    const TextureRecord* record = Texture_Prepare(texture, false, false, false, true);
    auto old = std::find_if(customAttachments.begin(), customAttachments.end(),
                            [&](const CustomAttachment& c) { return c.attachment->name == OrEmpty(name); });
    if (old != customAttachments.end() && !replace) {
        Error_Report("Custom attachment with name '%s' already exists", OrEmpty(name));
        return;
    }
    CustomAttachment made;
    made.atlas = std::make_unique<CSkAtlas>();
    // The texture is the sprite's: it is never freed with the attachment.
    made.page = std::make_unique<CSkeletonAnimAsset::PageTexture>(CSkeletonAnimAsset::PageTexture{nullptr, texture, true});
    SkAtlasPage page;
    page.name = OrEmpty(pageName);
    page.width = record != nullptr ? record->width : 0;
    page.height = record != nullptr ? record->height : 0;
    page.rendererObject = made.page.get();
    made.atlas->pages.push_back(page);
    SkAtlasRegion region;
    region.name = OrEmpty(name);
    region.width = region.originalWidth = int32_t(regionWidth);
    region.height = region.originalHeight = int32_t(regionHeight);
    region.index = 0;
    region.u = uv[0];
    region.v = uv[1];
    region.u2 = uv[2];
    region.v2 = uv[3];
    made.atlas->regions.push_back(region);
    made.attachment = std::make_unique<SkAttachment>();
    SkAttachment& a = *made.attachment;
    a.type = SkAttachment_Region;
    a.name = a.path = OrEmpty(name);
    a.region = &made.atlas->regions[0];
    a.rendererObject = made.page.get();
    a.x = x;
    a.y = y;
    a.scaleX = xscale;
    a.scaleY = yscale;
    a.rotation = rotation;
    a.width = regionWidth;
    a.height = regionHeight;
    std::copy(colour, colour + 4, a.colour);
    SkRegion_UpdateOffset(&a);
    SkAttachment_UpdateUVs(&a);
    if (old != customAttachments.end()) {
        ReplaceAttachment(old->attachment.get(), made.attachment.get());
        *old = std::move(made);
    } else {
        customAttachments.push_back(std::move(made));
    }
}

void CSkeletonAnimInstance::SetAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame, float x,
                                                    float y, float xscale, float yscale, float rotation,
                                                    uint32_t colour, float alpha, bool replace)
{
    if (sprite->frameEntries.empty() || sprite->num_subimages <= 0) {
        DebugLogConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->name));
        return;
    }
    const size_t index = size_t(frame % sprite->num_subimages) % sprite->frameEntries.size();
    const TexturePageEntry e = TPE_Get(sprite->frameEntries[index]);
    const TextureRecord* record = Texture_Prepare(e.texture, false, false, false, true);
    if (e.w != e.original_width || e.h != e.original_height)
        Warn("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", OrEmpty(sprite->name));
    const float W = record != nullptr ? record->rcpWidth : 0, H = record != nullptr ? record->rcpHeight : 0;
    const float uv[4] = {float(e.x) * W, float(e.y) * H, float(e.x + e.w) * W, float(e.y + e.h) * H};
    const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                           float((colour >> 16) & 0xFF) / 255.0f, alpha};
    CreateCustomAttachment(name, sprite->name, e.texture, e.w, e.h, uv, x - float(e.x_offset), y - float(e.y_offset),
                           xscale, yscale, rotation, rgba, replace);
}

bool CSkeletonAnimInstance::DestroyCustomAttachment(const char* name)
{
    for (auto it = customAttachments.begin(); it != customAttachments.end(); ++it)
        if (it->attachment->name == OrEmpty(name)) {
            ReplaceAttachment(it->attachment.get(), nullptr);
            customAttachments.erase(it);
            return true;
        }
    return false;
}

namespace {
SkSlot* FindSlot(const std::unique_ptr<CSkSkeleton>& skeleton, const char* name)
{
    return skeleton != nullptr ? skeleton->FindSlot(OrEmpty(name)) : nullptr;
}
} // namespace

float CSkeletonAnimInstance::GetSlotAlpha(const char* slot) const
{
    const SkSlot* s = FindSlot(skeleton, slot);
    return s != nullptr ? s->colour[3] : 1.0f;
}

uint32_t CSkeletonAnimInstance::GetSlotColour(const char* slot) const
{
    const SkSlot* s = FindSlot(skeleton, slot);
    if (s == nullptr)
        return 0xFFFFFFFFu;
    auto channel = [&](int k) { return uint32_t(std::clamp(s->colour[k], 0.0f, 1.0f) * 255.0f); };
    return 0xFF000000u | channel(2) << 16 | channel(1) << 8 | channel(0);
}

void CSkeletonAnimInstance::SetSlotColour(const char* slot, uint32_t colour)
{
    if (SkSlot* s = FindSlot(skeleton, slot))
        for (int k = 0; k < 3; ++k)
            s->colour[k] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
}

void CSkeletonAnimInstance::SetSlotAlpha(const char* slot, float alpha)
{
    if (SkSlot* s = FindSlot(skeleton, slot))
        s->colour[3] = alpha;
}
