// Sequences: authored animations of tracks and keyframes, the table that
// holds them, the SEQN records that fill them, the instances that play them
// on layer elements, the evaluation of their tracks into nodes each step,
// their moments and broadcast messages, and their script faces.
//
// Every object here is a collected script object of the sequence family
// (kinds 8 to 18). A sequence owns its tracks and its two event stores, a
// keyed track its keyframe store, a store its keyframes, a keyframe its
// channel keys; with the collector running the collector frees them, else
// their owners do. Main thread only.
#pragma once

#include "anim/sequence_base.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct CAnimCurve;
struct CLayerSequenceElement;
struct CRoom;
struct GameDataImage;
struct GameDataSpan;
struct RValue;

constexpr int kObjectKindSequence = 8;
constexpr int kObjectKindSequenceInstance = 9;
constexpr int kObjectKindTrack = 10;
constexpr int kObjectKindKeyframeStore = 14;
constexpr int kObjectKindKeyframe = 15;
constexpr int kObjectKindTrackKey = 16;
constexpr int kObjectKindEvalNode = 18;

// Track kinds; a key's kind is its track's, or one of the two event kinds.
enum : int32_t {
    kTrackGraphic = 1,
    kTrackAudio = 2,
    kTrackReal = 3,
    kTrackColour = 4,
    kTrackBool = 5,
    kTrackString = 6,
    kTrackSequence = 7,
    kTrackClipMask = 8,
    kTrackClipMaskMask = 9,
    kTrackClipMaskSubject = 10,
    kTrackGroup = 11,
    kTrackSpriteFrames = 13,
    kTrackInstance = 14,
    kKeyMessage = 15,
    kKeyMoment = 16,
    kTrackText = 17,
    kTrackParticle = 18,
};
// Whether tracks of the kind hold keyframes (and keys of the kind exist).
bool SequenceKind_IsKeyed(int32_t kind);

// A channel's value. Which fields a key uses depends on its kind:
// `index` is the sprite, sound, sequence, object, particle system or image
// index; `value` the real; `flag` the bool or the text's wrap; `text` the
// string, the text, or the moment's function name until it is bound.
struct CTrackKey : CSequenceBaseClass {
    explicit CTrackKey(int32_t kind);
    ~CTrackKey() override;
    bool Mark(uint32_t* bitmap, int bits) override;

    int32_t kind;
    int32_t channel = -1;
    int32_t index = -1;
    int32_t emitterIndex = -1, playbackMode = 0; // audio
    float value = 0.0f;
    bool flag = false;
    uint32_t colour = 0xFFFFFFFF;
    bool embeddedCurve = false;
    int32_t curveIndex = -1;
    CAnimCurve* curve = nullptr; // owned when embedded
    std::optional<std::string> text;
    int32_t alignment = 0, fontIndex = -1; // text
    std::vector<std::string> events;       // message texts
};

struct CKeyframe : CSequenceBaseClass {
    explicit CKeyframe(int32_t kind);
    ~CKeyframe() override;
    bool Mark(uint32_t* bitmap, int bits) override;
    void RefreshChangeStamp() override;

    CTrackKey* First() const { return channels.empty() ? nullptr : channels.front(); }
    CTrackKey* Channel(int32_t channel) const;
    // Enters the key under its channel, replacing (and dropping) one there.
    void SetChannel(CTrackKey* key);

    int32_t kind;
    float frame = 0.0f, length = 0.0f;
    bool stretch = false, disabled = false;
    std::vector<CTrackKey*> channels; // one per channel number, in insertion order
};

// Keyframes in strictly increasing frame order (the reader and insertion
// keep it; a script list write sorts).
struct CKeyFrameStore : CSequenceBaseClass {
    explicit CKeyFrameStore(int32_t kind);
    ~CKeyFrameStore() override;
    bool Mark(uint32_t* bitmap, int bits) override;
    void RefreshChangeStamp() override;

    int32_t Count() const { return int32_t(keyframes.size()); }
    // Inserts a keyframe in frame order; false (nothing taken) when its frame is present.
    bool Add(CKeyframe* keyframe);
    float KeyLength(int32_t i, float endFrame) const;
    int32_t FindKeyAt(float position, float endFrame) const; // -1 when none covers it
    bool FindInInterval(float from, float to, int32_t* first, int32_t* last, float direction, bool inclusiveAtEnds,
                        float endFrame) const;
    // The keys a head move crossed, in up to two runs in the order of travel.
    bool FindInRange(int32_t loopMode, float stepRate, float length, float from, float to, float direction,
                     int32_t first[2], int32_t last[2], bool inclusiveAtEnds, bool wrapped) const;

    int32_t kind;
    std::vector<CKeyframe*> keyframes;
};

struct CurveSample;

struct CSequenceTrack : CSequenceBaseClass {
    explicit CSequenceTrack(int32_t type); // the next id of the counter
    CSequenceTrack(int32_t type, int32_t id);
    ~CSequenceTrack() override;
    bool Mark(uint32_t* bitmap, int bits) override;
    void Teardown(bool keepMap) override;
    void ClearWeakRefs() override;

    // The built-in parameter the name names (0 for none).
    void DeriveSubType();
    bool IsParameter() const { return type >= kTrackReal && type <= kTrackString; }

    int32_t trackId;
    int32_t type;
    std::optional<std::string> name;
    int32_t subType = 0, traits = 0;
    bool creationTrack = false;
    std::vector<CAnimCurve*> ownedCurves;
    CSequenceTrack* parent = nullptr;
    std::vector<CSequenceTrack*> subTracks;
    // Tags: a link to another track's keyframes, hidden, disabled.
    bool hasTags = false;
    bool linked = false, invisible = false, disabled = false;
    int32_t linkedTrackId = -1;
    CSequenceTrack* linkedTrack = nullptr; // cached once found
    CKeyFrameStore* keyframeStore = nullptr; // keyed kinds
    CSequenceTrack* mask = nullptr;          // clip masks
    CSequenceTrack* subject = nullptr;
    // Real and colour tracks: hold (0) or linear, and the sampled rows.
    int32_t interpolation = 0;
    struct Row {
        bool built = false;
        std::vector<std::pair<float, float>> samples; // position, value
    };
    std::vector<Row> rows;
    int32_t rowsStamp = 0;
};

CSequenceTrack* SequenceTrack_Find(int32_t trackId);
CSequenceTrack* SequenceTrack_GetLinkedTrack(CSequenceTrack* track);
CKeyFrameStore* SequenceTrack_GetLinkedKeyframeStore(CSequenceTrack* track);
int32_t SequenceTrack_GetKeyframeCount(CSequenceTrack* track);
// A real track's channel value, or a colour track's packed colour in
// `*colour`, at a position; false for no value (disabled, no keys, no samples).
bool SequenceTrack_EvaluateLinked(CSequenceTrack* track, int32_t row, float position, float sequenceLength,
                                  float* value);
bool SequenceTrack_EvaluateColour(CSequenceTrack* track, float position, float sequenceLength, uint32_t* colour);
// The integral of a row over [from, to]; false when the row has no samples.
bool ParameterTrack_Integrate(CSequenceTrack* track, int32_t row, float from, float to, float* out);
// The image index a sprite-frames track gives at a position, or -1.
float SpriteFramesTrack_FrameAt(CSequenceTrack* track, float position);

struct CSequence : CSequenceBaseClass {
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitmap, int bits) override;

    int32_t index = 0;
    std::optional<std::string> name;
    int32_t loopmode = 0; // 0 once, 1 loop, 2 ping-pong
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0; // 0 frames per second, 1 per game frame
    float length = 0.0f;
    float xorigin = 0.0f, yorigin = 0.0f;
    float volume = 1.0f;
    bool fromGameData = false;
    CKeyFrameStore* messageEventKeyframes;
    CKeyFrameStore* momentKeyframes;
    std::vector<CSequenceTrack*> tracks;
    int32_t eventFunctionCount = 0;
    std::unordered_map<int32_t, int32_t> eventFunctions; // event kind -> function id
};

// --- the sequence table ---
CSequence* SequenceManager_CreateSequence();
CSequence* SequenceManager_GetSequence(int32_t index);
CSequence* SequenceManager_FindByName(const char* name);
int32_t Sequence_FindByName(const char* name);
bool Sequence_Exists(int32_t index);
const char* Sequence_GetName(int32_t index);
int32_t Sequence_Capacity();
bool SequenceManager_ContainsSequence(const TBObjectBase* object);
void SequenceManager_RemoveSequence(CSequence* sequence);
// Every sequence and sequence instance, then the animation curves.
void Sequences_FreeAll();
// A sequence argument: a sequence struct, a name, or an index.
CSequence* Sequence_FromValue(const RValue* value);
// Object indices placed by instance tracks, each once, in first-seen order.
std::vector<int32_t> Sequence_GetObjects(CSequence* sequence);

// --- records ---
// Reads the SEQN chunk into the table. False, with nothing of it kept, when
// a record leaves the file or names an unknown track kind. Each record is
// checked at once and built when its sequence is first asked for (by index,
// name or a track id of its own), as the load would have built it: the same
// track ids and event functions. The image must outlive the table's slots.
bool Sequences_Load(const GameDataSpan& chunk, const GameDataImage& image);
// Off: the load builds every sequence at once (for tests, which compare).
void Sequence_SetBuildOnFirstUse(bool onFirstUse);
// Reads one sequence record at `at` into the sequence; false when it is damaged.
bool Sequence_LoadFromData(CSequence* sequence, const GameDataImage& image, uint32_t at);
// Binds the records' event and moment function names to methods.
bool Sequences_Prepare();

// --- evaluation nodes and instances ---
struct TrackEvalNode : CSequenceBaseClass {
    TrackEvalNode();
    bool Mark(uint32_t* bitmap, int bits) override;

    CSequenceTrack* track = nullptr;
    float matrix[16] = {}; // local, row vectors
    float lastHead = -1.0f;
    uint8_t givenFlags = 0;
    uint32_t creationMask = 0, paramMask = 0;
    float posX = 0.0f, posY = 0.0f, rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    float mul[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // red, green, blue, alpha
    float add[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float originX = 0.0f, originY = 0.0f;
    float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
    float imageIndex = 0.0f, imageSpeed = 1.0f, imageIndexFromSpeed = 0.0f;
    int32_t spriteIndex = -1;
    int32_t emitterId = -1, voiceId = -1;
    int32_t instanceId = -4;
    std::vector<int32_t> shownInstances; // the covering key's instances, drawn by the track
    CSequence* nested = nullptr;
    int32_t nestedId = -1;
    float frameSize[2] = {}, spacing[3] = {};
    TrackEvalNode* next = nullptr;
    TrackEvalNode* parentNode = nullptr;
    TrackEvalNode* firstChild = nullptr;
    float world[16] = {}; // the world matrix at the node in the latest evaluation
};

// Per-instance state is keyed by the evaluation path from the played sequence down to a key.
using SequencePath = std::vector<const void*>;
struct SequencePathHash {
    size_t operator()(const SequencePath& path) const;
};

struct CSequenceInstance : CSequenceBaseClass {
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* bitmap, int bits) override;
    void ClearWeakRefs() override;

    int32_t id = -1;
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequence = -1;
    float headPosition = 0.0f, lastHeadPosition = 0.0f;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    bool paused = false, finished = false, started = false, wrapped = false;
    int32_t elementId = -1;
    struct Voice {
        int32_t voice = -1, direction = 1, emitter = -1;
    };
    struct TrackInstance {
        int32_t objectIndex = -1, instanceId = -1;
        bool owned = false;
    };
    std::unordered_map<SequencePath, Voice, SequencePathHash> voices;
    std::unordered_map<SequencePath, TrackInstance, SequencePathHash> instances;
    std::unordered_map<int32_t, int32_t> particles;            // track id -> particle system
    std::unordered_map<int32_t, const CTrackKey*> particleKeys; // track id -> the key last shown
};

CSequenceInstance* SequenceManager_CreateInstance();
CSequenceInstance* SequenceManager_GetInstance(int32_t id);
void SequenceManager_DestroyInstance(CSequenceInstance* instance);
// The sequence step of the frame: every realised element of the room, then
// the collected messages and moments delivered.
void SequenceManager_Step(CRoom* room);
void SequenceInstance_Step(CLayerSequenceElement* element, bool fromDraw);
// Applies a loop mode to a head; finished is cleared first, wrapped only ever set.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped);
void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Play(CSequenceInstance* instance);
// Replaces the object of the instance tracks that place `object` (every one for -3).
void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t object, int32_t replacement);
// Runs the sequence's event method of (type, subtype) for the instance.
void SequenceManager_PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
void SequenceManager_PerformEvent(CRoom* room, int32_t type, int32_t subtype);
// The broadcast of the message being delivered: its map id, or -1.
int32_t Sequence_EventDataMap();
// Collects the message keys of a sprite's own sequence crossed between two heads.
void Sequence_CollectEvents(CSequence* sequence, int32_t id, float fps, float multiplier, float direction,
                            float from, float to);

// The sequence a sprite carries (read with the sprite), or null.
CSequence* Sprite_GetSequence(int32_t sprite);

// The built-ins: the resource group's sequence rows and the layer group's
// sequence-element rows.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* SequenceBuiltins_Table(int* count);
const BuiltinFunctionDef* LayerSequenceBuiltins_Table(int* count);

// Script faces: the class names, prototypes and properties of each class.
void SequenceFace_Bind(TBObjectBase* object);
// Prototypes belong to the collector: after it freed everything they are made anew.
void SequenceFaces_Forget();

// Draws a sequence element's graphic tracks.
struct GRCullRect;
struct CLayer;
void Sequence_DrawElement(const GRCullRect& visible, CLayer* layer, CLayerSequenceElement* element);

// Hands the chunk walk the SEQN reader and fills the hooks of the layers,
// rooms, update phases, asynchronous queue, instances and preparation.
void Sequences_InstallHooks();
