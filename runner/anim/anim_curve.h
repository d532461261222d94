// Animation curves: a curve maps a position in [0, 1] to a value, once per
// channel. A channel holds its points in list order and an interpolation
// type (linear, smooth Catmull-Rom, Bezier); it turns the points into a list
// of samples, kept until a point, the type or the iterations change, and
// evaluates by binary search and linear interpolation over them. Curves come
// from the ACRV chunk and from scripts, which see the three classes as
// structs with properties ("name", "channels"; "name", "type",
// "iterations", "points"; "posx", "value").
#pragma once

#include "anim/sequence_base.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GameDataImage;
struct GameDataSpan;
struct BuiltinFunctionDef;

struct CCurvePoint : CSequenceBaseClass {
    CCurvePoint();
    float posx = 0.0f, value = 0.0f;
    float inX = 0.0f, inY = 0.0f, outX = 0.0f, outY = 0.0f; // handle offsets (Bezier only)
};

struct CurveSample {
    float position, value;
};

struct CAnimCurveChannel : CSequenceBaseClass {
    enum : int32_t { Linear = 0, CatmullRom = 1, Bezier = 2 };

    CAnimCurveChannel();
    bool Mark(uint32_t* bitmap, int bits) override;
    void RefreshChangeStamp() override;

    // The value at x clamped to [0, 1]; the samples are rebuilt first when needed.
    float Evaluate(float x);
    void Tessellate();
    bool NeedsTessellation();
    const std::vector<CurveSample>& Samples() const { return samples; }
    // Points changed, the type or the iterations: the samples are rebuilt at the next evaluation.
    void DropSamples() { samples.clear(); }

    std::optional<std::string> name;
    int32_t type = Linear;
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;

private:
    void TessellateCatmullRom();
    void TessellateBezier();
    void AddSample(float position, float value) { samples.push_back({position, value}); }

    std::vector<CurveSample> samples;
};

struct CAnimCurve : CSequenceBaseClass {
    CAnimCurve();
    ~CAnimCurve() override; // leaves the curve table first
    bool Mark(uint32_t* bitmap, int bits) override;
    void Teardown(bool keepMap) override;
    void ClearWeakRefs() override;
    void RefreshChangeStamp() override;

    int32_t index = -1; // the slot in the curve table
    std::optional<std::string> name;
    std::vector<CAnimCurveChannel*> channels;
    bool fromGameData = false;
};

// --- the curve table ---
// A new empty curve in the lowest empty slot (the table doubles when full).
CAnimCurve* AnimCurveManager_CreateCurve();
CAnimCurve* AnimCurveManager_GetCurve(int32_t index); // null outside the table or for an empty slot
// Empties the curve's slot: with the collector running it stops being a root
// (and is freed when unreachable), else it is deleted now.
void AnimCurveManager_RemoveCurve(CAnimCurve* curve);
bool AnimCurveManager_Contains(const TBObjectBase* object);
// Removes every curve as above and frees the table.
void AnimCurveManager_FreeAll();
int32_t AnimCurveManager_Capacity();
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index); // null for none
int32_t AnimCurve_FindByName(const char* name);

// The classes' prototypes belong to the collector: once it has freed every
// object (GC_DestroyAll), the next object of each class makes its prototype anew.
void AnimCurves_ForgetClasses();

// Reads the ACRV chunk {u32, count, count curve offsets}; each curve is
// placed in the slot of its ordinal. False for a chunk or record that leaves
// the image (no curve of it stays).
bool AnimCurves_Load(const GameDataSpan& chunk, const GameDataImage& image);

// Reads a curve record embedded in a sequence {u32, channel count,
// channels} at *at and moves *at past it; entered in the curve table when
// asked. Null, with nothing of it kept, when the record leaves the image.
CAnimCurve* AnimCurve_LoadEmbedded(const GameDataImage& image, uint32_t* at, bool enterInTable);
// The same record only checked: true, with *at moved past it, when the load
// above would take it; nothing is made.
bool AnimCurve_CheckEmbedded(const GameDataImage& image, uint32_t* at);

// The animation-curve built-ins, in the resource group's order.
const BuiltinFunctionDef* AnimCurveBuiltins_Table(int* count);

// Hands the core the ACRV reader and the resource group the built-ins.
void AnimCurves_Install();
