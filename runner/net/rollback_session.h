// The process-wide rollback session: its state, the player records, the
// listener through which the back ends save, restore, compare and advance
// the game, and the frame hook. The built-ins (rollback_builtins.cpp) read
// and change the state. Main thread only.
#pragma once

#include "net/rollback_backend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct RValue;
struct TBObjectBase;

enum SessionKind : int32_t { SESSION_SINGLE = 0, SESSION_SYNC_TEST = 1, SESSION_NETWORK = 2, SESSION_NONE = 3 };

struct RollbackPlayerInfo {
    int32_t id = 0;
    std::string name, avatarUrl, userId;
    int32_t avatarSprite = -1;
    bool guest = false;
};

// One script value as the state codec writes it, at most 800 bytes.
struct RollbackPlayerPrefs {
    int32_t size = 0;
    bool set = false;
    std::vector<uint8_t> data;
    void ToValue(RValue* out) const;
};
// False (reported) when the value does not fit.
bool Rollback_PrefsFromValue(const RValue* value, RollbackPlayerPrefs* prefs);

struct RollbackSessionState {
    int32_t kind = SESSION_NONE;
    bool configLocked = false, endRequested = false, gameRunning = false, connected = false, lateJoin = false;
    bool startEventSent = false, createPlayers = true;
    int32_t playerCount = 0, localPlayer = -1;
    std::map<int32_t, int32_t> playerObjects; // player id -> instance id, -1 still to be created
    std::map<int32_t, RollbackPlayerInfo> playerInfo;
    std::map<int32_t, RollbackPlayerPrefs> playerPrefs;
    RollbackPlayerPrefs defaultPrefs;
    bool usePlayerPrefs = false;
    int64_t currentFrame = 0;
    int64_t lastEventCode = 0;
    TBObjectBase* lastEventPayload = nullptr; // a collector root while held
    int32_t randomSeed = 0;
    int64_t waitUntil = 0;
    // Kept across a reset.
    int32_t frameDelay = -1, extraLatency = 0, playerObject = -1;
    std::string playerLayer;
    bool displayEvents = true, randomInput = true, manualStart = false, lateJoinAllowed = false;
    std::string apiHost = "api.rollback.invalid";

    std::unique_ptr<RollbackSessionHandle> session;
};
extern RollbackSessionState g_Rollback;

// The rollback mode flag: managed instances checked on writes and kept out of the spatial index.
void Rollback_SetMode(bool on);
// Configuration locked, rollback mode on, the random seed locked.
void Rollback_LockForSession();
// The listener every back end is given.
SessionListener* Rollback_Listener();
void Rollback_FrameStep(void* frame);
void Rollback_SetFrameHookValue(int32_t value);
void Rollback_AddLocalPlayerInfo(int32_t id, bool guest);
// A new struct describing the player (reports an id out of range).
void Rollback_PlayerInfoStruct(int32_t id, RValue* out);
// The text after the first "=" of the first parameter that starts with the name.
std::string Rollback_GetLaunchParameter(const char* name);
// A line for the event display (kept for a later display; no visible effect here).
void Rollback_DisplayEvent(const char* text);
