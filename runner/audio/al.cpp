#include "audio/al.h"

#include "core/clock.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <climits>
#include <cmath>

std::atomic<ALenum> g_ALErrorSlot{AL_NO_ERROR};
std::atomic<int64_t> g_AudioTickTime{0};

namespace {

std::atomic<ALCcontext_struct*> g_CurrentContext{nullptr};

// --- formats ------------------------------------------------------------------------------
struct FormatInfo {
    ALenum code;
    uint8_t channels;
    uint8_t bytes;
};
constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},       {AL_FORMAT_MONO16, 1, 2},         {AL_FORMAT_STEREO8, 2, 1},
    {AL_FORMAT_STEREO16, 2, 2},    {AL_FORMAT_MONO_FLOAT32, 1, 4},   {AL_FORMAT_STEREO_FLOAT32, 2, 4},
    {AL_FORMAT_MONO_DOUBLE, 1, 8}, {AL_FORMAT_STEREO_DOUBLE, 2, 8},  {AL_FORMAT_QUAD8, 4, 1},
    {AL_FORMAT_QUAD16, 4, 2},      {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_QUAD8_LOKI, 4, 1},
    {AL_FORMAT_QUAD16_LOKI, 4, 2}, {AL_FORMAT_51CHN8, 6, 1},         {AL_FORMAT_51CHN16, 6, 2},
    {AL_FORMAT_51CHN32, 6, 4},     {AL_FORMAT_61CHN8, 7, 1},         {AL_FORMAT_61CHN16, 7, 2},
    {AL_FORMAT_61CHN32, 7, 4},     {AL_FORMAT_71CHN8, 8, 1},         {AL_FORMAT_71CHN16, 8, 2},
    {AL_FORMAT_71CHN32, 8, 4},
};
constexpr int kBufferDataFormats = 8; // the first eight rows

const FormatInfo* FindFormat(ALenum format, int rows = int(std::size(kFormats)))
{
    for (int i = 0; i < rows; ++i)
        if (kFormats[i].code == format)
            return &kFormats[i];
    return nullptr;
}

// A whole number of frames from a real, saturated to the unsigned range
// (negative and NaN give 0), so no conversion leaves its range.
uint32_t FramesFrom(double frames)
{
    if (!(frames > 0.0))
        return 0;
    return frames >= 4294967295.0 ? UINT32_MAX : uint32_t(frames);
}

int32_t TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

ALsource* FindSource(const ALCcontext_struct* context, ALuint id)
{
    for (ALsource* s = context->sourceHead; s != nullptr; s = s->next)
        if (s->id == id)
            return s;
    return nullptr;
}

ALbuffer* FindBuffer(const ALCcontext_struct* context, ALuint id)
{
    if (id == 0)
        return nullptr;
    for (ALbuffer* b = context->bufferHead; b != nullptr; b = b->next)
        if (b->id == id)
            return b;
    return nullptr;
}

// Holds the current context's "ALC" lock for one call.
class ContextHold {
public:
    ContextHold() : context_(g_CurrentContext.load(std::memory_order_acquire))
    {
        if (context_ != nullptr)
            NamedLock_Enter(&context_->lock);
    }
    ~ContextHold()
    {
        if (context_ != nullptr)
            NamedLock_Leave(&context_->lock);
    }
    ContextHold(const ContextHold&) = delete;
    ContextHold& operator=(const ContextHold&) = delete;
    ALCcontext_struct* operator->() const { return context_; }
    explicit operator bool() const { return context_ != nullptr; }
    ALCcontext_struct* get() const { return context_; }
    // The listed source or buffer with the id; null without a context too.
    ALsource* Source(ALuint id) const { return context_ != nullptr ? FindSource(context_, id) : nullptr; }
    ALbuffer* Buffer(ALuint id) const { return context_ != nullptr ? FindBuffer(context_, id) : nullptr; }

private:
    ALCcontext_struct* context_;
};

void Fail(ALCcontext_struct* context, ALenum error)
{
    context->lastError = error;
    g_ALErrorSlot.store(error, std::memory_order_relaxed);
}

template <typename T> void Append(T*& head, T*& tail, T* item)
{
    item->next = nullptr;
    item->previous = tail;
    if (tail != nullptr)
        tail->next = item;
    else
        head = item;
    tail = item;
}

template <typename T> void Unlink(T*& head, T*& tail, T* item)
{
    (item->previous != nullptr ? item->previous->next : head) = item->next;
    (item->next != nullptr ? item->next->previous : tail) = item->previous;
    item->next = item->previous = nullptr;
}

// Whether a source (listed or deleted) still plays or queues the buffer.
bool BufferInUse(const ALCcontext_struct* context, const ALbuffer* buffer)
{
    if (buffer->queuedOn != nullptr)
        return true;
    for (const ALsource* list : {context->sourceHead, context->freeSources})
        for (const ALsource* s = list; s != nullptr; s = s->next)
            if (s->currentBuffer == buffer)
                return true;
    return false;
}

void FreeBuffer(ALbuffer* buffer)
{
    if ((buffer->flags & ALBUFFER_OWNS_DATA) != 0)
        Memory_Free(const_cast<uint8_t*>(buffer->data));
    Memory_Free(buffer->name);
    delete buffer;
}

// --- source float parameters --------------------------------------------------------------
constexpr float kInf = INFINITY;

struct SourceFloatParam {
    ALenum param;
    float low, high;
    float ALsource::*field; // null: handled by the offset rules
};
constexpr SourceFloatParam kSourceFloatParams[] = {
    {AL_CONE_INNER_ANGLE, 0.0f, 360.0f, &ALsource::coneInnerAngle},
    {AL_CONE_OUTER_ANGLE, 0.0f, 360.0f, &ALsource::coneOuterAngle},
    {AL_PITCH, 0.0f, kInf, &ALsource::pitch},
    {AL_GAIN, 0.0f, kInf, &ALsource::gain},
    {AL_MIN_GAIN, 0.0f, 1.0f, &ALsource::minGain},
    {AL_MAX_GAIN, 0.0f, 1.0f, &ALsource::maxGain},
    {AL_REFERENCE_DISTANCE, 0.0f, kInf, &ALsource::referenceDistance},
    {AL_ROLLOFF_FACTOR, 0.0f, kInf, &ALsource::rolloffFactor},
    {AL_MAX_DISTANCE, 0.0f, kInf, &ALsource::maxDistance},
    {AL_CONE_OUTER_GAIN, 0.0f, 1.0f, &ALsource::coneOuterGain},
    {AL_SEC_OFFSET, 0.0f, kInf, nullptr},
    {AL_SAMPLE_OFFSET, 0.0f, kInf, nullptr},
    {AL_BYTE_OFFSET, 0.0f, kInf, nullptr},
    {AL_DOPPLER_FACTOR_SOURCE, 0.0f, 1.0f, &ALsource::dopplerFactor},
};

// Readable parameters: the float form, the integer form, or both.
enum : uint8_t { READ_F = 1, READ_I = 2 };
struct SourceReadParam {
    ALenum param;
    uint8_t forms;
};
constexpr SourceReadParam kSourceReadParams[] = {
    {AL_SOURCE_RELATIVE, READ_I},        {AL_CONE_INNER_ANGLE, READ_F | READ_I},
    {AL_CONE_OUTER_ANGLE, READ_F | READ_I}, {AL_PITCH, READ_F},
    {AL_LOOPING, READ_I},                {AL_BUFFER, READ_I},
    {AL_GAIN, READ_F},                   {AL_MIN_GAIN, READ_F},
    {AL_MAX_GAIN, READ_F},               {AL_SOURCE_STATE, READ_I},
    {AL_BUFFERS_QUEUED, READ_I},         {AL_BUFFERS_PROCESSED, READ_I},
    {AL_REFERENCE_DISTANCE, READ_F | READ_I}, {AL_ROLLOFF_FACTOR, READ_F | READ_I},
    {AL_MAX_DISTANCE, READ_F | READ_I},  {AL_CONE_OUTER_GAIN, READ_F},
    {AL_SEC_OFFSET, READ_F | READ_I},    {AL_SAMPLE_OFFSET, READ_F | READ_I},
    {AL_BYTE_OFFSET, READ_F | READ_I},   {AL_SOURCE_TYPE, READ_I},
    {AL_DOPPLER_FACTOR_SOURCE, READ_F | READ_I}, {AL_DISTANCE_MODEL_SOURCE, READ_I},
};

bool HasPosition(const ALsource* s) { return (s->state == AL_PLAYING || s->state == AL_PAUSED); }

// The value of a readable parameter as a float (integers exactly).
float SourceParamValue(const ALsource* s, ALenum param)
{
    switch (param) {
    case AL_SOURCE_RELATIVE: return s->relative ? 1.0f : 0.0f;
    case AL_CONE_INNER_ANGLE: return s->coneInnerAngle;
    case AL_CONE_OUTER_ANGLE: return s->coneOuterAngle;
    case AL_PITCH: return s->pitch;
    case AL_LOOPING: return s->looping ? 1.0f : 0.0f;
    case AL_BUFFER: return s->currentBuffer != nullptr ? 1.0f : 0.0f;
    case AL_GAIN: return s->appliedGain;
    case AL_MIN_GAIN: return s->minGain;
    case AL_MAX_GAIN: return s->maxGain;
    case AL_REFERENCE_DISTANCE: return s->referenceDistance;
    case AL_ROLLOFF_FACTOR: return s->rolloffFactor;
    case AL_MAX_DISTANCE: return s->maxDistance;
    case AL_CONE_OUTER_GAIN: return s->coneOuterGain;
    case AL_SEC_OFFSET: // Source_GetSecOffset
        return HasPosition(s) && s->currentBuffer != nullptr && s->currentBuffer->frequency != 0
                   ? float(s->cursor) / float(s->currentBuffer->frequency)
                   : 0.0f;
    case AL_SAMPLE_OFFSET: return HasPosition(s) ? float(s->cursor) : 0.0f;
    case AL_DOPPLER_FACTOR_SOURCE: return s->dopplerFactor;
    default: return 0.0f;
    }
}

const SourceReadParam* FindReadParam(ALenum param)
{
    for (const SourceReadParam& p : kSourceReadParams)
        if (p.param == param)
            return &p;
    return nullptr;
}

// The common checks of the two source readers, for a parameter read in
// `form`; the source or null after an error.
const ALsource* ReadableSource(ALCcontext_struct* context, ALuint id, const void* out, ALenum param, uint8_t form)
{
    if (out == nullptr) {
        Fail(context, AL_INVALID_VALUE);
        return nullptr;
    }
    const ALsource* s = FindSource(context, id);
    if (s == nullptr) {
        Fail(context, AL_INVALID_NAME);
        return nullptr;
    }
    const SourceReadParam* p = FindReadParam(param);
    if (p == nullptr || (p->forms & form) == 0) {
        Fail(context, AL_INVALID_ENUM);
        return nullptr;
    }
    return s;
}

// Stores a vector parameter in `field`; a parameter with no field is unknown.
void SetVector(ALCcontext_struct* context, float* field, float x, float y, float z)
{
    if (field == nullptr) {
        Fail(context, AL_INVALID_ENUM);
        return;
    }
    field[0] = x;
    field[1] = y;
    field[2] = z;
}

} // namespace

void AL_SetError(ALenum error)
{
    g_ALErrorSlot.store(error, std::memory_order_relaxed);
}

int FormatChannelCount(ALenum format)
{
    const FormatInfo* f = FindFormat(format);
    return f != nullptr ? f->channels : 0;
}

int FormatBytesPerSample(ALenum format)
{
    const FormatInfo* f = FindFormat(format);
    return f != nullptr ? f->bytes : 0;
}

// --- context and errors -------------------------------------------------------------------
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device)
{
    auto* context = new ALCcontext_struct();
    NamedLock_Create(&context->lock, "ALC");
    context->device = device;
    return context;
}

bool alcMakeContextCurrent(ALCcontext_struct* context)
{
    g_CurrentContext.store(context, std::memory_order_release);
    return true;
}

ALCcontext_struct* alcGetCurrentContext()
{
    return g_CurrentContext.load(std::memory_order_acquire);
}

void alcDestroyContext(ALCcontext_struct* context)
{
    if (context == nullptr)
        return;
    if (g_CurrentContext.load() == context)
        g_CurrentContext.store(nullptr);
    for (ALsource* list : {context->sourceHead, context->freeSources})
        while (list != nullptr) {
            ALsource* next = list->next;
            delete list;
            list = next;
        }
    for (ALbuffer* b = context->bufferHead; b != nullptr;) {
        ALbuffer* next = b->next;
        FreeBuffer(b);
        b = next;
    }
    NamedLock_Destroy(&context->lock);
    delete context;
}

ALenum alGetError()
{
    return g_ALErrorSlot.exchange(AL_NO_ERROR, std::memory_order_relaxed);
}

void alDistanceModel(ALenum model)
{
    ContextHold context;
    if (!context)
        return;
    if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_SCALED_EXPONENT_DISTANCE))
        context->distanceModel = model;
    else
        Fail(context.get(), AL_INVALID_VALUE);
}

void SetContextListenerMask(uint32_t mask)
{
    ContextHold context;
    if (context)
        context->playListenerMask = mask;
}

// --- sources ------------------------------------------------------------------------------
void alGenSources(ALsizei n, ALuint* ids)
{
    ContextHold context;
    if (!context || ids == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* s = context->freeSources;
        if (s != nullptr) {
            context->freeSources = s->next; // comes back as it was deleted
        } else {
            s = new ALsource();
            s->id = context->nextSourceId++;
        }
        Append(context->sourceHead, context->sourceTail, s);
        ids[i] = s->id;
    }
}

void alDeleteSources(ALsizei n, const ALuint* ids)
{
    ContextHold context;
    if (!context || ids == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* s = FindSource(context.get(), ids[i]);
        if (s == nullptr)
            continue;
        Unlink(context->sourceHead, context->sourceTail, s);
        s->next = context->freeSources;
        context->freeSources = s;
    }
}

void alSourcePlay(ALuint id)
{
    ContextHold context;
    if (ALsource* s = context.Source(id)) {
        s->state = AL_PLAYING;
        s->listenerMask = context->playListenerMask;
        s->playTimeStamp = g_AudioTickTime.load(std::memory_order_relaxed);
        s->justStarted = true;
        s->framesInThisBlock = 0;
    }
}

void alSourcePause(ALuint id)
{
    ContextHold context;
    if (ALsource* s = context.Source(id))
        s->state = AL_PAUSED;
}

void alSourceStop(ALuint id)
{
    ContextHold context;
    if (ALsource* s = context.Source(id)) {
        s->buffersProcessed = s->buffersQueued;
        s->state = AL_STOPPED;
    }
}

void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* buffers)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr || buffers == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = FindBuffer(context.get(), buffers[i]);
        if (b == nullptr)
            continue;
        // A buffer links into one queue only: queuing it twice would tie its links in a loop.
        if (b->queuedOn != nullptr) {
            Fail(context.get(), AL_INVALID_VALUE);
            continue;
        }
        b->queuedOn = s;
        b->queueNext = nullptr;
        b->queuePrevious = s->queueTail;
        (s->queueTail != nullptr ? s->queueTail->queueNext : s->queueHead) = b;
        s->queueTail = b;
        ++s->buffersQueued;
    }
    if (s->currentBuffer == nullptr)
        s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* buffers)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr || buffers == nullptr || n <= 0)
        return;
    if (s->buffersProcessed < n) {
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n && s->queueHead != nullptr; ++i) {
        ALbuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        (s->queueHead != nullptr ? s->queueHead->queuePrevious : s->queueTail) = nullptr;
        b->queueNext = b->queuePrevious = nullptr;
        b->queuedOn = nullptr;
        buffers[i] = b->id;
        if (s->currentBuffer == b)
            s->currentBuffer = nullptr;
        --s->buffersQueued;
        --s->buffersProcessed;
    }
}

void alSource3f(ALuint id, ALenum param, float x, float y, float z)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr)
        return;
    float* field = param == AL_POSITION    ? s->position
                   : param == AL_DIRECTION ? s->direction
                   : param == AL_VELOCITY  ? s->velocity
                                           : nullptr;
    SetVector(context.get(), field, x, y, z);
}

void alSourcef(ALuint id, ALenum param, float value)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr)
        return;
    const SourceFloatParam* p = nullptr;
    for (const SourceFloatParam& row : kSourceFloatParams)
        if (row.param == param)
            p = &row;
    if (p == nullptr) {
        Fail(context.get(), AL_INVALID_ENUM);
        return;
    }
    if (!(value >= p->low && value <= p->high)) { // NaN fails too
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    if (p->field != nullptr) {
        s->*(p->field) = param == AL_PITCH ? std::max(value, 0.001f) : value;
        return;
    }
    ALbuffer* b = s->currentBuffer;
    if (b == nullptr || param == AL_BYTE_OFFSET)
        return;
    const double frames = param == AL_SEC_OFFSET ? double(value) * b->frequency : double(value);
    s->cursor = std::min(b->frameCount, FramesFrom(frames));
}

void alSourcei(ALuint id, ALenum param, ALint value)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr)
        return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) {
            Fail(context.get(), AL_INVALID_VALUE);
            return;
        }
        (param == AL_LOOPING ? s->looping : s->relative) = value == 1;
        return;
    case AL_BUFFER:
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) {
            Fail(context.get(), AL_INVALID_VALUE);
            return;
        }
        s->currentBuffer = FindBuffer(context.get(), ALuint(value));
        if (s->currentBuffer == nullptr)
            s->buffersProcessed = 0;
        s->cursor = 0;
        return;
    case AL_DISTANCE_MODEL_SOURCE: s->distanceModel = value; return;
    case AL_SPATIALISATION_OFF: s->spatialisationOff = value != 0; return;
    default: Fail(context.get(), AL_INVALID_ENUM); return;
    }
}

void alSourced(ALuint id, ALenum param, double seconds)
{
    ContextHold context;
    ALsource* s = context.Source(id);
    if (s == nullptr)
        return;
    if (param != AL_LOOP_START && param != AL_LOOP_END) {
        Fail(context.get(), AL_INVALID_ENUM);
        return;
    }
    if (s->currentBuffer == nullptr)
        return;
    (param == AL_LOOP_START ? ALBuffer_SetLoopStart : ALBuffer_SetLoopEnd)(s->currentBuffer, seconds);
}

void alGetSourcef(ALuint id, ALenum param, float* value)
{
    ContextHold context;
    if (!context)
        return;
    const ALsource* s = ReadableSource(context.get(), id, value, param, READ_F);
    if (s == nullptr)
        return;
    *value = SourceParamValue(s, param);
}

void alGetSourcei(ALuint id, ALenum param, ALint* value)
{
    ContextHold context;
    if (!context)
        return;
    const ALsource* s = ReadableSource(context.get(), id, value, param, READ_I);
    if (s == nullptr)
        return;
    switch (param) { // the integer fields, read without a trip through float
    case AL_SOURCE_STATE: *value = s->state; return;
    case AL_BUFFERS_QUEUED: *value = s->buffersQueued; return;
    case AL_BUFFERS_PROCESSED: *value = s->buffersProcessed; return;
    case AL_SOURCE_TYPE: *value = s->sourceType; return;
    case AL_DISTANCE_MODEL_SOURCE: *value = s->distanceModel; return;
    case AL_SAMPLE_OFFSET: *value = HasPosition(s) ? ALint(s->cursor) : 0; return;
    default: *value = TruncateToInt(SourceParamValue(s, param)); return;
    }
}

void SourceSetListenerMask(ALuint id, uint32_t mask)
{
    ContextHold context;
    if (ALsource* s = context.Source(id))
        s->listenerMask = mask;
}

void SourceSetBus(ALuint id, AudioBus* bus)
{
    ContextHold context;
    if (ALsource* s = context.Source(id))
        s->bus = bus;
}

void SourcesReplaceBus(const AudioBus* from, AudioBus* to)
{
    ContextHold context;
    if (!context)
        return;
    for (ALsource* s = context->sourceHead; s != nullptr; s = s->next)
        if (s->bus == from)
            s->bus = to;
    for (ALsource* s = context->freeSources; s != nullptr; s = s->next)
        if (s->bus == from)
            s->bus = to;
}

// --- buffers ------------------------------------------------------------------------------
void alGenBuffers(ALsizei n, ALuint* ids)
{
    ContextHold context;
    if (!context || ids == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        auto* b = new ALbuffer();
        b->id = context->nextBufferId++;
        Append(context->bufferHead, context->bufferTail, b);
        ids[i] = b->id;
    }
}

void alDeleteBuffers(ALsizei n, const ALuint* ids)
{
    ContextHold context;
    if (!context || ids == nullptr)
        return;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = FindBuffer(context.get(), ids[i]);
        if (b == nullptr)
            continue;
        if (BufferInUse(context.get(), b)) { // a source would read freed memory
            Fail(context.get(), AL_INVALID_VALUE);
            continue;
        }
        Unlink(context->bufferHead, context->bufferTail, b);
        FreeBuffer(b);
    }
}

void alBufferData(ALuint id, ALenum format, const void* data, ALsizei size, ALsizei frequency)
{
    ContextHold context;
    if (!context)
        return;
    ALbuffer* b = FindBuffer(context.get(), id);
    if (b == nullptr || size <= 0 || data == nullptr || frequency <= 0) {
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    const FormatInfo* f = FindFormat(format, kBufferDataFormats);
    if (f == nullptr) {
        Fail(context.get(), AL_INVALID_ENUM);
        return;
    }
    // ALBuffer_SetData
    const uint32_t bytesPerFrame = uint32_t(f->channels) * f->bytes;
    if (uint32_t(size) % bytesPerFrame != 0) {
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    if ((b->flags & ALBUFFER_OWNS_DATA) != 0 && b->data != data) { // the old block would be lost
        Memory_Free(const_cast<uint8_t*>(b->data));
        b->flags &= ~ALBUFFER_OWNS_DATA;
    }
    b->data = static_cast<const uint8_t*>(data);
    b->size = uint32_t(size);
    b->format = format;
    b->frequency = uint32_t(frequency);
    b->bytesPerFrame = bytesPerFrame;
    b->frameCount = uint32_t(size) / bytesPerFrame;
    b->loopEnd = b->frameCount;
    b->loopStart = 0;
}

void alGetBufferi(ALuint id, ALenum param, ALint* value)
{
    ContextHold context;
    if (!context)
        return;
    if (value == nullptr) {
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    const ALbuffer* b = FindBuffer(context.get(), id);
    if (b == nullptr) {
        Fail(context.get(), AL_INVALID_NAME);
        return;
    }
    switch (param) {
    case AL_FREQUENCY: *value = ALint(b->frequency); return;
    case AL_BITS: *value = FormatBytesPerSample(b->format) * 8; return;
    case AL_CHANNELS: *value = FormatChannelCount(b->format); return;
    case AL_SIZE: *value = ALint(b->size); return;
    default: Fail(context.get(), AL_INVALID_ENUM); return;
    }
}

bool alIsBuffer(ALuint id)
{
    ContextHold context;
    return context.Buffer(id) != nullptr;
}

void BufferSetName(ALuint id, const char* name)
{
    ContextHold context;
    if (ALbuffer* b = context.Buffer(id)) {
        Memory_Free(b->name);
        b->name = name != nullptr ? String_Duplicate(name) : nullptr;
    }
}

void BufferSetOwnsData(ALuint id)
{
    ContextHold context;
    if (ALbuffer* b = context.Buffer(id))
        b->flags |= ALBUFFER_OWNS_DATA;
}

void ALBuffer_SetLoopStart(ALbuffer* buffer, double seconds)
{
    const uint32_t end = buffer->loopEnd != 0 ? buffer->loopEnd : buffer->frameCount;
    const uint32_t last = end < 2 ? 0 : end - 1;
    buffer->loopStart = std::min(last, FramesFrom(double(buffer->frequency) * seconds));
}

void ALBuffer_SetLoopEnd(ALbuffer* buffer, double seconds)
{
    const uint32_t count = buffer->frameCount;
    uint32_t e = FramesFrom(double(buffer->frequency) * seconds);
    if (e == 0)
        e = count;
    const uint32_t atLeast = std::min<uint64_t>(count, uint64_t(buffer->loopStart) + 1);
    buffer->loopEnd = std::min(count, std::max(e, atLeast));
}

uint32_t ALBuffer_LoopLength(const ALbuffer* buffer)
{
    return buffer->loopEnd - buffer->loopStart;
}

// --- listener -----------------------------------------------------------------------------
void alListener3f(ALenum param, float x, float y, float z)
{
    ContextHold context;
    if (!context)
        return;
    float* field = param == AL_POSITION ? context->listenerPosition
                   : param == AL_VELOCITY ? context->listenerVelocity
                                          : nullptr;
    SetVector(context.get(), field, x, y, z);
}

void alListenerf(ALenum param, float value)
{
    ContextHold context;
    if (!context)
        return;
    if (param != AL_GAIN)
        Fail(context.get(), AL_INVALID_ENUM);
    else if (!(value >= 0.0f))
        Fail(context.get(), AL_INVALID_VALUE);
    else
        context->listenerGain = value;
}

void alListenerfv(ALenum param, const float* values)
{
    ContextHold context; // re-entered by the calls it forwards to
    if (!context)
        return;
    if (values == nullptr) {
        Fail(context.get(), AL_INVALID_VALUE);
        return;
    }
    switch (param) {
    case AL_POSITION:
    case AL_VELOCITY: alListener3f(param, values[0], values[1], values[2]); return;
    case AL_GAIN: alListenerf(param, values[0]); return;
    case AL_ORIENTATION:
        std::copy(values, values + 3, context->listenerAt);
        std::copy(values + 3, values + 6, context->listenerUp);
        return;
    default: Fail(context.get(), AL_INVALID_ENUM); return;
    }
}

// --- AudioGain ----------------------------------------------------------------------------
void AudioGain::Init(float value)
{
    *this = AudioGain{};
    current = start = target = value;
}

void AudioGain::Set(float value, int32_t milliseconds) { SetAt(value, milliseconds, Timing_Time()); }

void AudioGain::Update() { UpdateAt(Timing_Time()); }

void AudioGain::SetAt(float value, int32_t milliseconds, int64_t now)
{
    target = value;
    if (milliseconds <= 0) {
        current = target;
        endTime = now;
        return;
    }
    start = current;
    span = target - current;
    startTime = now;
    const int64_t duration = int64_t(milliseconds) * 1000;
    inverseDuration = 1.0f / float(duration);
    endTime = now + duration;
}

void AudioGain::UpdateAt(int64_t now)
{
    if (now < endTime) {
        const float t = std::clamp(float(now - startTime) * inverseDuration, 0.0f, 1.0f);
        current = start + t * span;
    } else {
        current = target;
    }
}
