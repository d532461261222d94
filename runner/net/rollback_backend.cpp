#include "net/rollback_backend.h"

#include "core/clock.h"
#include "value/console.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

bool EnvFlag(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return false;
    return std::atoi(value) != 0 || strcasecmp(value, "true") == 0;
}

// An internal consistency failure: logged, shown, and the run ends. The
// exit code is not 0, so that a caller never takes the failure for success.
[[noreturn]] void Assert(const char* expression, int line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, __FILE__, line, int(getpid()));
    Rollback_Log("%s\n\n\n\n", text);
    ErrorConsole.Output("GGPO Assertion Failed: %s\n", text);
    std::exit(1);
}
#define ROLLBACK_ASSERT(x) ((x) ? (void)0 : Assert(#x, __LINE__))

} // namespace

void Rollback_Log(const char* format, ...)
{
    static const bool on = EnvFlag("ggpo_log");
    if (!on)
        return;
    static FILE* file = [] {
        if (!EnvFlag("ggpo_log_file"))
            return static_cast<FILE*>(nullptr);
        char name[128];
        std::snprintf(name, sizeof name, "log-%d.log", int(getpid()));
        return std::fopen(name, "w");
    }();
    static const int64_t origin = Timing_Time();
    const int64_t ms = (Timing_Time() - origin) / 1000;
    FILE* out = file != nullptr ? file : stdout;
    std::fprintf(out, "%d.%03d : ", int(ms / 1000), int(ms % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

uint32_t Fletcher32(const uint8_t* bytes, int32_t size)
{
    int32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    int32_t words = size / 2;
    const uint8_t* p = bytes;
    while (words > 0) {
        const int32_t block = std::min(words, 360);
        words -= block;
        for (int32_t k = 0; k < block; ++k, p += 2) {
            sum1 += int16_t(uint16_t(p[0] | (p[1] << 8)));
            sum2 += sum1;
        }
        sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
        sum2 = (sum2 & 0xFFFF) + (sum2 >> 16);
    }
    if (size % 2 != 0) {
        sum1 += bytes[size - 1];
        sum2 += sum1;
    }
    return (uint32_t((sum2 & 0xFFFF) + (sum2 >> 16)) << 16) | uint32_t((sum1 & 0xFFFF) + (sum1 >> 16));
}

void GameInput::Init(const uint8_t* bytes, int32_t newSize)
{
    ROLLBACK_ASSERT(newSize);
    ROLLBACK_ASSERT(newSize <= kGameInputBytes);
    frame = -1;
    size = newSize;
    std::memset(bits, 0, sizeof bits);
    if (bytes != nullptr)
        std::memcpy(bits, bytes, size_t(newSize));
}

// --- both local back ends ------------------------------------------------------------------------------

int32_t LocalBackend::Poll()
{
    if (!running_ && ((!manualStart_ && !usePrefs_) || started_)) {
        SessionEvent e;
        e.code = SESSION_RUNNING;
        listener_->OnEvent(e);
        running_ = true;
    }
    return BACKEND_OK;
}

int32_t LocalBackend::StartGame()
{
    if (usePrefs_ && !prefsSet_)
        return BACKEND_INVALID_REQUEST;
    started_ = true;
    return BACKEND_OK;
}

int32_t LocalBackend::Chat(const char* text, int32_t to)
{
    SessionEvent e;
    e.code = SESSION_CHAT;
    e.player = 0; // from
    e.count = to;
    e.text.assign(text, strnlen(text, 128));
    listener_->OnEvent(e);
    return BACKEND_OK;
}

int32_t LocalBackend::Prefs(const uint8_t* bytes, int32_t size, int32_t player)
{
    if (!usePrefs_ || running_)
        return BACKEND_INVALID_REQUEST;
    if (size > kRollbackPrefsMax)
        return BACKEND_PREFERENCES_TOO_LARGE;
    SessionEvent e;
    e.code = SESSION_PREFERENCES;
    e.player = player;
    e.count = size;
    e.data.assign(bytes, bytes + std::max(size, 0));
    listener_->OnEvent(e);
    prefsSet_ = true;
    return BACKEND_OK;
}

// --- single player ---------------------------------------------------------------------------------------

int32_t SinglePlayerBackend::AddPlayer(const RollbackPlayerRecord& player, int32_t* handle)
{
    if (player.number != 1)
        return BACKEND_PLAYER_OUT_OF_RANGE;
    *handle = 0;
    return BACKEND_OK;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size)
{
    if (!running_)
        return BACKEND_NOT_RUNNING;
    input_.size = std::min(size, kGameInputBytes);
    for (int32_t k = 0; k < input_.size; ++k)
        input_.bits[k] |= bytes[k];
    return BACKEND_OK;
}

int32_t SinglePlayerBackend::SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    std::memcpy(out, input_.bits, size_t(std::clamp(size, 0, kGameInputBytes)));
    if (disconnectFlags != nullptr)
        *disconnectFlags = 0;
    return BACKEND_OK;
}

int32_t SinglePlayerBackend::IncrementFrame()
{
    ++frame_;
    std::memset(input_.bits, 0, sizeof input_.bits);
    return BACKEND_OK;
}

// --- the ring of saved frames -------------------------------------------------------------------------------

void Sync::IncrementFrame()
{
    ++frameCount;
    SaveCurrentFrame();
}

void Sync::SaveCurrentFrame()
{
    SavedFrame& saved = ring_[size_t(frameCount % kRing)];
    saved.state.clear();
    saved.ids.clear();
    saved.frame = frameCount;
    listener_->SaveGameState(&saved.state, &saved.ids);
    saved.checksum = Fletcher32(saved.state.data(), int32_t(saved.state.size()));
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, int(saved.state.size()),
                 saved.checksum);
    lastSaved_ = frameCount;
}

void Sync::LoadFrame(int32_t frame)
{
    SavedFrame& state = ring_[size_t(frame % kRing)];
    ROLLBACK_ASSERT(state.frame == frame);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, int(state.state.size()),
                 state.checksum);
    ROLLBACK_ASSERT(!state.state.empty());
    listener_->LoadGameState(state.state.data(), int32_t(state.state.size()), &state.ids);
    frameCount = lastSaved_ = state.frame;
}

// --- sync test --------------------------------------------------------------------------------------------------

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                 bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs), sync_(listener), players_(players),
      inputSize_(std::clamp(inputSize, 0, kGameInputBytes)), current_(size_t(players)), last_(size_t(players)),
      savedLast_(size_t(players))
{
}

int32_t SyncTestBackend::AddPlayer(const RollbackPlayerRecord& player, int32_t* handle)
{
    if (player.number < 1 || player.number > players_)
        return BACKEND_PLAYER_OUT_OF_RANGE;
    *handle = player.number - 1;
    return BACKEND_OK;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size)
{
    if (!running_)
        return BACKEND_NOT_RUNNING;
    if (handle < 0 || handle >= players_)
        return BACKEND_PLAYER_OUT_OF_RANGE;
    GameInput& input = current_[size_t(handle)];
    input.size = inputSize_;
    for (int32_t k = 0; k < std::min(size, kGameInputBytes); ++k)
        input.bits[k] |= bytes[k];
    return BACKEND_OK;
}

int32_t SyncTestBackend::SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    if (!rollingBack_) {
        if (sync_.frameCount == 0)
            sync_.SaveCurrentFrame();
        if (randomInput_ && players_ > 1)
            for (int32_t p = 1; p < players_; ++p)
                for (int32_t k = 0; k < inputSize_; ++k)
                    current_[size_t(p)].bits[k] = uint8_t(std::rand() & 0xFF);
        last_ = current_;
    }
    else
        last_ = savedLast_;
    for (int32_t p = 0; p < players_; ++p) {
        const int32_t at = p * inputSize_;
        if (at + inputSize_ <= size)
            std::memcpy(out + at, last_[size_t(p)].bits, size_t(inputSize_));
    }
    if (disconnectFlags != nullptr)
        *disconnectFlags = 0;
    return BACKEND_OK;
}

int32_t SyncTestBackend::IncrementFrame()
{
    const int32_t f0 = sync_.frameCount;
    sync_.IncrementFrame();
    for (GameInput& input : current_)
        std::memset(input.bits, 0, sizeof input.bits);
    if (rollingBack_)
        return BACKEND_OK; // the re-run's own increment
    const int32_t f = sync_.frameCount;
    checkFrame_ = f;
    savedLast_ = last_;
    const Sync::SavedFrame& saved = sync_.LastSavedFrame();
    checkState_ = saved.state;
    checkChecksum_ = saved.checksum;
    if (f0 == syncFrame_ || f0 == syncFrame_ + 1) {
        lastVerified_ = f; // no check across a synchronised room change
        return BACKEND_OK;
    }
    if (lastVerified_ >= f)
        return BACKEND_OK;
    sync_.LoadFrame(lastVerified_);
    rollingBack_ = true;
    listener_->AdvanceFrame();
    rollingBack_ = false;
    lastVerified_ = f;
    if (sync_.frameCount != f) {
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", f, f);
        return BACKEND_OK;
    }
    const Sync::SavedFrame& again = sync_.LastSavedFrame();
    if (again.checksum != checkChecksum_) {
        listener_->LogGameState("state-original.log", checkState_.data(), int32_t(checkState_.size()));
        listener_->LogGameState("state-rollback.log", again.state.data(), int32_t(again.state.size()));
        listener_->CompareStates(checkState_.data(), int32_t(checkState_.size()), again.state.data(),
                                 int32_t(again.state.size()));
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", f, again.checksum,
                     checkChecksum_);
    }
    return BACKEND_OK;
}

int32_t SyncTestBackend::SetRandomInput(bool on)
{
    randomInput_ = on;
    return BACKEND_OK;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t)
{
    syncFrame_ = sync_.frameCount;
    return BACKEND_OK;
}

int64_t SyncTestBackend::GetConfirmedFrame()
{
    return std::max(0, sync_.frameCount - (rollingBack_ ? 0 : 1));
}

// --- the handle ---------------------------------------------------------------------------------------------------

void RollbackSessionHandle::StartSyncTest(SessionListener* listener, int32_t players, int32_t inputSize,
                                          bool manualStart, bool usePrefs)
{
    std::unique_ptr<Backend> old = std::move(backend_);
    backend_ = std::make_unique<SyncTestBackend>(listener, players, inputSize, manualStart, usePrefs);
}

void RollbackSessionHandle::StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs)
{
    std::unique_ptr<Backend> old = std::move(backend_);
    backend_ = std::make_unique<SinglePlayerBackend>(listener, manualStart, usePrefs);
}
