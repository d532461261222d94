// Skeleton data from its JSON text: "skeleton" (version, size), "bones",
// "slots", "skins" (an array of {name, attachments} or an object by skin
// name), "events" and "animations" (bone, slot, event and draw-order
// timelines). Every name another section refers to must exist, and every
// count is checked against the data that holds it.
#include "skeleton/skeleton_kit.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxDepth = 64;
constexpr size_t kMaxVertices = 1 << 20;

struct Reader {
    const CSkAtlas* atlas;
    CSkSkeletonData* data;
    std::string error;

    bool Fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }
};

json_object* Get(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return o != nullptr && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v
                                                                                                          : nullptr;
}

float Float(json_object* o, const char* key, float fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
        return fallback;
    const double d = json_object_get_double(v);
    return std::isfinite(d) ? float(d) : fallback;
}

int32_t Int(json_object* o, const char* key, int32_t fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
        return fallback;
    return int32_t(std::clamp<int64_t>(json_object_get_int64(v), INT32_MIN, INT32_MAX));
}

std::string String(json_object* o, const char* key, const std::string& fallback = "")
{
    json_object* v = Get(o, key);
    return v != nullptr && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

// "rrggbbaa" (or "rrggbb") into floats; false for anything else.
bool Colour(const std::string& text, float* out, int channels)
{
    if (text.size() != size_t(channels) * 2)
        return false;
    for (int k = 0; k < channels; ++k) {
        char digits[3] = {text[size_t(k) * 2], text[size_t(k) * 2 + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(digits, &end, 16);
        if (*end != 0)
            return false;
        out[k] = float(v) / 255.0f;
    }
    return true;
}

size_t Length(json_object* array)
{
    return array != nullptr && json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
}

json_object* At(json_object* array, size_t i) { return json_object_array_get_idx(array, i); }

// Numbers of an array; false when an item is not a number or there are too many.
bool Numbers(json_object* array, std::vector<float>* out)
{
    const size_t n = Length(array);
    if (n > kMaxVertices * 4)
        return false;
    out->clear();
    for (size_t i = 0; i < n; ++i) {
        json_object* v = At(array, i);
        if (!(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
            return false;
        const double d = json_object_get_double(v);
        if (!std::isfinite(d))
            return false;
        out->push_back(float(d));
    }
    return true;
}

// Calls f(name, value) for each member of an object.
template <class F>
bool Members(json_object* o, F&& f)
{
    if (o == nullptr)
        return true;
    if (!json_object_is_type(o, json_type_object))
        return false;
    for (json_object_iterator it = json_object_iter_begin(o), end = json_object_iter_end(o);
         !json_object_iter_equal(&it, &end); json_object_iter_next(&it))
        if (!f(std::string(json_object_iter_peek_name(&it)), json_object_iter_peek_value(&it)))
            return false;
    return true;
}

constexpr struct {
    const char* name;
    SkTransformMode mode;
} kTransformModes[] = {{"normal", SkTransform_Normal},
                       {"onlyTranslation", SkTransform_OnlyTranslation},
                       {"noRotationOrReflection", SkTransform_NoRotationOrReflection},
                       {"noScale", SkTransform_NoScale},
                       {"noScaleOrReflection", SkTransform_NoScaleOrReflection}};

constexpr struct {
    const char* name;
    SkBlendMode mode;
} kBlendModes[] = {{"normal", SkBlend_Normal}, {"additive", SkBlend_Additive}, {"multiply", SkBlend_Multiply},
                   {"screen", SkBlend_Screen}};

constexpr struct {
    const char* name;
    SkAttachmentType type;
} kAttachmentTypes[] = {{"region", SkAttachment_Region},    {"boundingbox", SkAttachment_BoundingBox},
                        {"mesh", SkAttachment_Mesh},        {"clipping", SkAttachment_Clipping},
                        {"point", SkAttachment_Point},      {"path", SkAttachment_Path}};

bool ReadBones(Reader& r, json_object* bones)
{
    for (size_t i = 0; i < Length(bones); ++i) {
        json_object* b = At(bones, i);
        SkBoneData bone;
        bone.name = String(b, "name");
        bone.index = int32_t(i);
        if (bone.name.empty())
            return r.Fail("a bone without a name");
        const std::string parent = String(b, "parent");
        if (!parent.empty()) {
            bone.parent = r.data->FindBone(parent);
            if (bone.parent < 0)
                return r.Fail("bone \"" + bone.name + "\": its parent \"" + parent + "\" comes later or not at all");
        } else if (i != 0) {
            return r.Fail("bone \"" + bone.name + "\" has no parent: only the first bone is the root");
        }
        bone.length = Float(b, "length", 0);
        bone.x = Float(b, "x", 0);
        bone.y = Float(b, "y", 0);
        bone.rotation = Float(b, "rotation", 0);
        bone.scaleX = Float(b, "scaleX", 1);
        bone.scaleY = Float(b, "scaleY", 1);
        bone.shearX = Float(b, "shearX", 0);
        bone.shearY = Float(b, "shearY", 0);
        const std::string mode = String(b, "transform", "normal");
        for (const auto& m : kTransformModes)
            if (mode == m.name)
                bone.transformMode = m.mode;
        r.data->bones.push_back(bone);
    }
    return !r.data->bones.empty() || r.Fail("a skeleton without bones");
}

bool ReadSlots(Reader& r, json_object* slots)
{
    for (size_t i = 0; i < Length(slots); ++i) {
        json_object* s = At(slots, i);
        SkSlotData slot;
        slot.name = String(s, "name");
        slot.index = int32_t(i);
        const std::string bone = String(s, "bone");
        slot.bone = r.data->FindBone(bone);
        if (slot.name.empty() || slot.bone < 0)
            return r.Fail("slot \"" + slot.name + "\": no bone named \"" + bone + "\"");
        slot.attachmentName = String(s, "attachment");
        if (Get(s, "color") != nullptr && !Colour(String(s, "color"), slot.colour, 4))
            return r.Fail("slot \"" + slot.name + "\": a colour that is not rrggbbaa");
        if (Get(s, "dark") != nullptr) {
            slot.hasDark = true;
            if (!Colour(String(s, "dark"), slot.dark, 3))
                return r.Fail("slot \"" + slot.name + "\": a dark colour that is not rrggbb");
        }
        const std::string blend = String(s, "blend", "normal");
        for (const auto& m : kBlendModes)
            if (blend == m.name)
                slot.blendMode = m.mode;
        r.data->slots.push_back(slot);
    }
    return true;
}

// Vertices of a vertex attachment: `count` points, weighted when the list is longer than 2 x count.
bool ReadVertices(Reader& r, json_object* a, int32_t count, SkAttachment* out)
{
    std::vector<float> v;
    if (count < 0 || size_t(count) > kMaxVertices || !Numbers(Get(a, "vertices"), &v))
        return r.Fail("attachment \"" + out->name + "\": bad vertices");
    out->worldVerticesLength = count * 2;
    if (v.size() == size_t(count) * 2) {
        out->vertices = std::move(v);
        return true;
    }
    for (size_t i = 0, points = 0; points < size_t(count); ++points) {
        if (i >= v.size())
            return r.Fail("attachment \"" + out->name + "\": weighted vertices end early");
        const int32_t bones = int32_t(v[i++]);
        if (bones < 0 || v.size() - i < size_t(bones) * 4)
            return r.Fail("attachment \"" + out->name + "\": weighted vertices end early");
        out->bones.push_back(bones);
        for (int32_t k = 0; k < bones; ++k) {
            const int32_t bone = int32_t(v[i]);
            if (bone < 0 || size_t(bone) >= r.data->bones.size())
                return r.Fail("attachment \"" + out->name + "\": a weight names no bone");
            out->bones.push_back(bone);
            out->vertices.insert(out->vertices.end(), {v[i + 1], v[i + 2], v[i + 3]});
            i += 4;
        }
        if (points + 1 == size_t(count) && i != v.size())
            return r.Fail("attachment \"" + out->name + "\": weighted vertices run on");
    }
    return true;
}

bool ReadAttachment(Reader& r, const std::string& name, json_object* a, std::shared_ptr<SkAttachment>* out)
{
    auto at = std::make_shared<SkAttachment>();
    at->name = String(a, "name", name);
    at->path = String(a, "path", at->name);
    const std::string type = String(a, "type", "region");
    bool known = false;
    for (const auto& t : kAttachmentTypes)
        if (type == t.name) {
            at->type = t.type;
            known = true;
        }
    if (!known)
        return r.Fail("attachment \"" + name + "\": unknown type \"" + type + "\"");
    if (Get(a, "color") != nullptr && !Colour(String(a, "color"), at->colour, 4))
        return r.Fail("attachment \"" + name + "\": a colour that is not rrggbbaa");
    at->x = Float(a, "x", 0);
    at->y = Float(a, "y", 0);
    at->rotation = Float(a, "rotation", 0);
    at->scaleX = Float(a, "scaleX", 1);
    at->scaleY = Float(a, "scaleY", 1);
    at->width = Float(a, "width", 32);
    at->height = Float(a, "height", 32);
    if (at->type == SkAttachment_Region || at->type == SkAttachment_Mesh) {
        at->region = r.atlas != nullptr ? r.atlas->FindRegion(at->path) : nullptr;
        if (at->region == nullptr)
            return r.Fail("attachment \"" + name + "\": no region \"" + at->path + "\" in the atlas");
        at->rendererObject = r.atlas->pages[size_t(at->region->page)].rendererObject;
    }
    switch (at->type) {
    case SkAttachment_Region:
        SkRegion_UpdateOffset(at.get());
        SkAttachment_UpdateUVs(at.get());
        break;
    case SkAttachment_Mesh: {
        std::vector<float> triangles;
        if (!Numbers(Get(a, "uvs"), &at->regionUVs) || at->regionUVs.size() % 2 != 0 ||
            !Numbers(Get(a, "triangles"), &triangles))
            return r.Fail("attachment \"" + name + "\": bad uvs or triangles");
        const int32_t count = int32_t(at->regionUVs.size() / 2);
        for (float t : triangles) {
            if (t < 0 || t >= float(count))
                return r.Fail("attachment \"" + name + "\": a triangle names no vertex");
            at->triangles.push_back(uint16_t(t));
        }
        if (at->triangles.size() % 3 != 0 || count > 65535)
            return r.Fail("attachment \"" + name + "\": bad triangles");
        at->hullLength = Int(a, "hull", 0) * 2;
        if (!ReadVertices(r, a, count, at.get()))
            return false;
        SkAttachment_UpdateUVs(at.get());
        break;
    }
    case SkAttachment_BoundingBox:
    case SkAttachment_Clipping:
    case SkAttachment_Path:
        if (!ReadVertices(r, a, Int(a, "vertexCount", 0), at.get()))
            return false;
        if (at->type == SkAttachment_Clipping) {
            at->endSlot = r.data->FindSlot(String(a, "end"));
            if (at->endSlot < 0)
                return r.Fail("clipping attachment \"" + name + "\": no end slot");
        }
        break;
    case SkAttachment_Point:
        break;
    }
    *out = std::move(at);
    return true;
}

bool ReadSkin(Reader& r, const std::string& name, json_object* attachments)
{
    auto skin = std::make_unique<CSkSkin>(name);
    const bool ok = Members(attachments, [&](const std::string& slotName, json_object* slotAttachments) {
        const int32_t slot = r.data->FindSlot(slotName);
        if (slot < 0)
            return r.Fail("skin \"" + name + "\": no slot \"" + slotName + "\"");
        return Members(slotAttachments, [&](const std::string& attachmentName, json_object* a) {
            std::shared_ptr<SkAttachment> attachment;
            if (!ReadAttachment(r, attachmentName, a, &attachment))
                return false;
            skin->Set(slot, attachmentName, std::move(attachment));
            return true;
        });
    });
    if (!ok)
        return r.Fail("skin \"" + name + "\": attachments are not objects");
    if (name == "default")
        r.data->defaultSkin = skin.get();
    r.data->skins.push_back(std::move(skin));
    return true;
}

bool ReadSkins(Reader& r, json_object* skins)
{
    if (skins == nullptr)
        return true;
    if (json_object_is_type(skins, json_type_array)) {
        for (size_t i = 0; i < Length(skins); ++i)
            if (!ReadSkin(r, String(At(skins, i), "name"), Get(At(skins, i), "attachments")))
                return false;
        return true;
    }
    return Members(skins, [&](const std::string& name, json_object* s) { return ReadSkin(r, name, s); }) ||
           r.Fail("skins are neither a list nor an object");
}

// The key's curve: "stepped", four numbers (as an array or as "curve", "c2", "c3", "c4"), else linear.
void ReadCurve(json_object* key, SkTimeline* t)
{
    json_object* c = Get(key, "curve");
    float b[4] = {0, 0, 1, 1};
    int32_t kind = 0;
    if (c != nullptr && json_object_is_type(c, json_type_string) && std::strcmp(json_object_get_string(c), "stepped") == 0) {
        kind = 1;
    } else if (c != nullptr && json_object_is_type(c, json_type_array) && Length(c) == 4) {
        std::vector<float> v;
        if (Numbers(c, &v)) {
            std::copy(v.begin(), v.end(), b);
            kind = 2;
        }
    } else if (c != nullptr && (json_object_is_type(c, json_type_double) || json_object_is_type(c, json_type_int))) {
        b[0] = Float(key, "curve", 0);
        b[1] = Float(key, "c2", 0);
        b[2] = Float(key, "c3", 1);
        b[3] = Float(key, "c4", 1);
        kind = 2;
    }
    t->curves.push_back(kind);
    t->bezier.insert(t->bezier.end(), b, b + 4);
}

// A timeline's keys in time order; `values` reads one key's values.
template <class F>
bool ReadKeys(Reader& r, json_object* keys, SkTimeline* t, SkAnimation* animation, F&& values)
{
    for (size_t i = 0; i < Length(keys); ++i) {
        json_object* key = At(keys, i);
        const float time = Float(key, "time", 0);
        if (!t->times.empty() && time < t->times.back())
            return r.Fail("animation \"" + animation->name + "\": keys out of time order");
        t->times.push_back(time);
        if (!values(key))
            return false;
        ReadCurve(key, t);
        animation->duration = std::max(animation->duration, time);
    }
    if (!t->times.empty())
        animation->timelines.push_back(std::move(*t));
    return true;
}

bool ReadAnimation(Reader& r, const std::string& name, json_object* a)
{
    SkAnimation animation;
    animation.name = name;
    const struct {
        const char* key;
        SkTimelineType type;
        const char* x;
        const char* y;
        float fallback;
    } kBoneTimelines[] = {{"rotate", SkTimeline_Rotate, "angle", nullptr, 0},
                          {"translate", SkTimeline_Translate, "x", "y", 0},
                          {"scale", SkTimeline_Scale, "x", "y", 1},
                          {"shear", SkTimeline_Shear, "x", "y", 0}};
    bool ok = Members(Get(a, "bones"), [&](const std::string& boneName, json_object* timelines) {
        const int32_t bone = r.data->FindBone(boneName);
        if (bone < 0)
            return r.Fail("animation \"" + name + "\": no bone \"" + boneName + "\"");
        for (const auto& kind : kBoneTimelines) {
            SkTimeline t;
            t.type = kind.type;
            t.target = bone;
            t.stride = kind.y != nullptr ? 2 : 1;
            if (!ReadKeys(r, Get(timelines, kind.key), &t, &animation, [&](json_object* key) {
                    t.values.push_back(Float(key, kind.x, kind.fallback));
                    if (kind.y != nullptr)
                        t.values.push_back(Float(key, kind.y, kind.fallback));
                    return true;
                }))
                return false;
        }
        return true;
    });
    ok = ok && Members(Get(a, "slots"), [&](const std::string& slotName, json_object* timelines) {
        const int32_t slot = r.data->FindSlot(slotName);
        if (slot < 0)
            return r.Fail("animation \"" + name + "\": no slot \"" + slotName + "\"");
        SkTimeline attachment;
        attachment.type = SkTimeline_Attachment;
        attachment.target = slot;
        attachment.stride = 0;
        SkTimeline colour;
        colour.type = SkTimeline_Colour;
        colour.target = slot;
        colour.stride = 4;
        return ReadKeys(r, Get(timelines, "attachment"), &attachment, &animation,
                        [&](json_object* key) {
                            attachment.names.push_back(String(key, "name"));
                            return true;
                        }) &&
               ReadKeys(r, Get(timelines, "color"), &colour, &animation, [&](json_object* key) {
                   float c[4];
                   if (!Colour(String(key, "color"), c, 4))
                       return r.Fail("animation \"" + name + "\": a colour key that is not rrggbbaa");
                   colour.values.insert(colour.values.end(), c, c + 4);
                   return true;
               });
    });
    SkTimeline events;
    events.type = SkTimeline_Event;
    events.stride = 0;
    ok = ok && ReadKeys(r, Get(a, "events"), &events, &animation, [&](json_object* key) {
        SkEvent e;
        e.data = r.data->FindEvent(String(key, "name"));
        if (e.data == nullptr)
            return r.Fail("animation \"" + name + "\": no event \"" + String(key, "name") + "\"");
        e.time = Float(key, "time", 0);
        e.intValue = Int(key, "int", e.data->intValue);
        e.floatValue = Float(key, "float", e.data->floatValue);
        e.hasString = Get(key, "string") != nullptr;
        e.stringValue = String(key, "string", e.data->stringValue);
        events.events.push_back(e);
        return true;
    });
    SkTimeline order;
    order.type = SkTimeline_DrawOrder;
    order.stride = 0;
    const int32_t slots = int32_t(r.data->slots.size());
    ok = ok && ReadKeys(r, Get(a, "drawOrder") != nullptr ? Get(a, "drawOrder") : Get(a, "draworder"), &order,
                        &animation, [&](json_object* key) {
                            // Offsets move the named slots; the others keep their order around them.
                            json_object* offsets = Get(key, "offsets");
                            std::vector<int32_t> drawn;
                            if (offsets != nullptr) {
                                drawn.assign(size_t(slots), -1);
                                std::vector<int32_t> unchanged;
                                int32_t original = 0;
                                for (size_t i = 0; i < Length(offsets); ++i) {
                                    const int32_t slot = r.data->FindSlot(String(At(offsets, i), "slot"));
                                    if (slot < original)
                                        return r.Fail("animation \"" + name + "\": a draw-order offset out of order");
                                    while (original != slot)
                                        unchanged.push_back(original++);
                                    const int64_t to = int64_t(original) + Int(At(offsets, i), "offset", 0);
                                    if (to < 0 || to >= slots || drawn[size_t(to)] != -1)
                                        return r.Fail("animation \"" + name + "\": a draw-order offset out of range");
                                    drawn[size_t(to)] = original++;
                                }
                                while (original < slots)
                                    unchanged.push_back(original++);
                                for (int32_t i = slots - 1; i >= 0; --i)
                                    if (drawn[size_t(i)] == -1) {
                                        drawn[size_t(i)] = unchanged.back();
                                        unchanged.pop_back();
                                    }
                            }
                            order.orders.push_back(std::move(drawn));
                            return true;
                        });
    if (!ok)
        return r.Fail("animation \"" + name + "\": a timeline is not an object");
    r.data->animations.push_back(std::move(animation));
    return true;
}

} // namespace

bool SkSkeletonJson_Read(const char* text, size_t length, const CSkAtlas* atlas, CSkSkeletonData* out,
                         std::string* error)
{
    *out = CSkSkeletonData();
    json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
    json_object* root = json_tokener_parse_ex(tokener, text, int(std::min<size_t>(length, INT32_MAX)));
    const bool parsed = json_tokener_get_error(tokener) == json_tokener_success && root != nullptr &&
                        json_object_is_type(root, json_type_object);
    json_tokener_free(tokener);
    if (!parsed) {
        json_object_put(root);
        *error = "the skeleton is not a JSON object";
        return false;
    }
    Reader r{atlas, out, {}};
    json_object* skeleton = Get(root, "skeleton");
    out->version = String(skeleton, "spine");
    out->hash = String(skeleton, "hash");
    out->width = Float(skeleton, "width", 0);
    out->height = Float(skeleton, "height", 0);
    bool ok = ReadBones(r, Get(root, "bones")) && ReadSlots(r, Get(root, "slots"));
    ok = ok && Members(Get(root, "events"), [&](const std::string& name, json_object* e) {
        out->events.push_back(SkEventData{name, String(e, "string"), Int(e, "int", 0), Float(e, "float", 0)});
        return true;
    });
    ok = ok && ReadSkins(r, Get(root, "skins"));
    ok = ok && Members(Get(root, "animations"),
                       [&](const std::string& name, json_object* a) { return ReadAnimation(r, name, a); });
    json_object_put(root);
    if (!ok) {
        *error = r.error.empty() ? "the skeleton's sections are not of their kinds" : r.error;
        *out = CSkSkeletonData();
        return false;
    }
    return true;
}

// --- data lookups --------------------------------------------------------------------------------

namespace {

template <class List>
int32_t IndexOf(const List& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

} // namespace

int32_t CSkSkeletonData::FindBone(const std::string& n) const { return IndexOf(bones, n); }
int32_t CSkSkeletonData::FindSlot(const std::string& n) const { return IndexOf(slots, n); }

CSkSkin* CSkSkeletonData::FindSkin(const std::string& n) const
{
    for (const auto& s : skins)
        if (s->name == n)
            return s.get();
    return nullptr;
}

const SkAnimation* CSkSkeletonData::FindAnimation(const std::string& n) const
{
    const int32_t i = IndexOf(animations, n);
    return i >= 0 ? &animations[size_t(i)] : nullptr;
}

const SkEventData* CSkSkeletonData::FindEvent(const std::string& n) const
{
    const int32_t i = IndexOf(events, n);
    return i >= 0 ? &events[size_t(i)] : nullptr;
}

const SkAttachment* CSkSkin::Get(int32_t slot, const std::string& attachmentName) const
{
    auto it = attachments.find({slot, attachmentName});
    return it != attachments.end() ? it->second.get() : nullptr;
}

void CSkSkin::Set(int32_t slot, const std::string& attachmentName, std::shared_ptr<SkAttachment> attachment)
{
    attachments[{slot, attachmentName}] = std::move(attachment);
}

void CSkSkin::AddSkin(const CSkSkin& other)
{
    for (const auto& [key, attachment] : other.attachments)
        attachments[key] = attachment;
}
