// The front end of streams and sync groups: streams are sounds made at run
// time from Ogg files found through the file sandbox (ids from 300,000);
// sync groups are checked here and carried out by the Ogg streamer. Also the
// two debugging switches of the debug overlay's audio views.
#pragma once

#include <cstdint>

// A stream id, or -1 when the name resolves to no file in the save area or
// the game directory.
int32_t Audio_CreateStream(const char* name);
// Stops the stream's voices at once and marks it destroyed; 1, or -1.
int32_t Audio_DestroyStream(int32_t id);

int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
// The track index, -1 when refused, 0 for an id that names no group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
// Seconds; -1 for a missing group or an unknown format.
double Audio_SyncGroupGetTrackPos(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);

// The debug overlay's flags become 16 (the mixer's view) or 0.
void Audio_SetDebug(bool on);
// The flags become 32 (the sync-group view) for a group, 0 for -1.
void Audio_SetSyncGroupDebug(int32_t group);
