// The back ends of a rollback session and the interface through which they
// reach the runner. A back end decides how each frame gets its inputs and
// how states are saved and checked: the single-player back end passes the
// local input straight through and saves nothing; the sync-test back end
// runs every player in one process, saves every frame, and after each frame
// loads the previous one, runs it again and compares checksums, so that any
// non-determinism shows at once. Main thread only.
#pragma once

#include "net/rollback_instances.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a back end reports to the runner.
struct SessionEvent {
    int32_t code = 0;
    int32_t player = 0, count = 0, total = 0; // by code, as the payload table says
    std::string text;
    std::vector<uint8_t> data;
};
enum : int32_t {
    SESSION_RUNNING = 1003,
    SESSION_CHAT = 1013,
    SESSION_PREFERENCES = 1014,
};

// The runner's side, implemented by the session listener.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    virtual bool SaveGameState(std::vector<uint8_t>* state, RollbackIdList* ids) = 0;
    virtual bool LoadGameState(const uint8_t* state, int32_t size, const RollbackIdList* ids) = 0;
    virtual bool LogGameState(const char* fileName, const uint8_t* state, int32_t size) = 0;
    virtual bool CompareStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const SessionEvent& event) = 0;
};

enum BackendResult : int32_t {
    BACKEND_OK = 0,
    BACKEND_NO_SESSION = 1,
    BACKEND_PLAYER_OUT_OF_RANGE = 3,
    BACKEND_UNSUPPORTED = 5,
    BACKEND_NOT_RUNNING = 6,
    BACKEND_INVALID_REQUEST = 11,
    BACKEND_PREFERENCES_TOO_LARGE = 14,
};
constexpr int32_t kRollbackPrefsMax = 800;
constexpr int32_t kGameInputBytes = 30; // every player's input of a frame must fit

struct GameInput {
    int32_t frame = -1;
    int32_t size = 0;
    uint8_t bits[kGameInputBytes] = {};
    void Init(const uint8_t* bytes, int32_t newSize);
};

struct RollbackPlayerRecord {
    int32_t type;   // 0 the local player, 1 the others
    int32_t number; // from 1
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Poll() { return BACKEND_OK; }
    virtual int32_t AddPlayer(const RollbackPlayerRecord& player, int32_t* handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
    virtual int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) = 0;
    virtual int32_t IncrementFrame() { return BACKEND_OK; }
    virtual int32_t SetFrameDelay(int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int32_t SetRandomInput(bool) { return BACKEND_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int32_t StartGame() { return BACKEND_UNSUPPORTED; }
    virtual int32_t Chat(const char*, int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t, int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int32_t SetPrefs(const uint8_t*, int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int32_t SetExtraLatency(int32_t) { return BACKEND_UNSUPPORTED; }
    virtual int64_t GetConfirmedFrame() { return -1; }
};

// What both local back ends share: the start rule, start game, chat and
// the preference checks.
class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs)
        : listener_(listener), manualStart_(manualStart), usePrefs_(usePrefs)
    {
    }
    int32_t Poll() override;
    int32_t StartGame() override;
    int32_t Chat(const char* text, int32_t to) override;
    int32_t SetPrefs(const uint8_t* bytes, int32_t size) override { return Prefs(bytes, size, 0); }

protected:
    int32_t Prefs(const uint8_t* bytes, int32_t size, int32_t player);
    SessionListener* listener_;
    bool manualStart_, usePrefs_, prefsSet_ = false, started_ = false, running_ = false;
};

class SinglePlayerBackend : public LocalBackend {
public:
    using LocalBackend::LocalBackend;
    int32_t AddPlayer(const RollbackPlayerRecord& player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SyncOnFrame(int32_t) override { return BACKEND_OK; }
    int64_t GetConfirmedFrame() override { return frame_; }

private:
    int32_t frame_ = -1;
    GameInput input_;
};

// The ring of saved frames.
class Sync {
public:
    static constexpr int kRing = 22;
    struct SavedFrame {
        std::vector<uint8_t> state;
        RollbackIdList ids;
        int32_t frame = -1;
        uint32_t checksum = 0;
    };
    explicit Sync(SessionListener* listener) : listener_(listener) {}
    void IncrementFrame();
    void SaveCurrentFrame();
    void LoadFrame(int32_t frame);
    SavedFrame& LastSavedFrame() { return ring_[size_t(lastSaved_ % kRing)]; }
    int32_t frameCount = 0;

private:
    SessionListener* listener_;
    SavedFrame ring_[kRing];
    int32_t lastSaved_ = -1;
};

class SyncTestBackend : public LocalBackend {
public:
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePrefs);
    int32_t AddPlayer(const RollbackPlayerRecord& player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(int32_t) override;
    int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size, int32_t player) override
    {
        return Prefs(bytes, size, player);
    }
    int64_t GetConfirmedFrame() override;

private:
    Sync sync_;
    int32_t players_, inputSize_;
    bool randomInput_ = true, rollingBack_ = false;
    int32_t lastVerified_ = 0, syncFrame_ = -1;
    std::vector<GameInput> current_, last_, savedLast_;
    int32_t checkFrame_ = 0;
    uint32_t checkChecksum_ = 0;
    std::vector<uint8_t> checkState_;
};

// The session handle: the current back end (replacing it deletes the old one).
class RollbackSessionHandle {
public:
    void StartSyncTest(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                       bool usePrefs);
    void StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs);
    Backend* backend() { return backend_.get(); }

private:
    std::unique_ptr<Backend> backend_;
};

uint32_t Fletcher32(const uint8_t* bytes, int32_t size);

// The session library's own log, on when the environment variable
// "ggpo_log" holds a non-zero number or "true"; to "log-<pid>.log" in the
// working directory when "ggpo_log_file" is on too, else to standard output.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
