// The readers of outside bytes that the mutation runs feed, each with its
// seeds: the game-data file (a seed with every chunk the writer makes, its
// byte code included), container text, JSON, INI files, CSV, buffers read
// from files, saved games, zip archives, high scores, gamepad mappings,
// vector sprite payloads, font files, WAV and Ogg sounds, audio-group files, byte code,
// recordings, sequences, skeletons (atlas and JSON), sync groups, video files. (Images have
// their own run in the graphics tests.)
#pragma once

#include "hostile/fuzz_run.h"

#include "gamedata/vector_records.h"
#include "gamedata/writer.h"

#include <vector>

// A game with at least one record of every chunk the writer makes, in the
// layouts of a header version (15 and later: the current code format).
gamedata::GameProject Hostile_SeedGame(uint8_t version = 15);

// Vector art with every fill, item and frame feature the payload has.
gamedata::VectorArt Hostile_VectorArt();

// Every target, in a fixed order.
const std::vector<FuzzTarget>& Hostile_Targets();
const FuzzTarget& Hostile_Target(const char* name);

// The game-data target's read: the loader's passes and the game's
// preparation in this process, as the start-up runs them; a refusal ends
// the process with exit code 1 as the runner's start-up does; a game that
// loads is shut down and the modules start again, as a relaunch does.
void Hostile_LoadGame(const MutatedBytes& file);
// The start-up's installs of the game-data target (once per process).
void Hostile_InstallLoader();

// The byte-code target: code entries run by the interpreter in a running game.
std::vector<MutatedBytes> Hostile_ByteCodeSeeds();
void Hostile_RunByteCode(const MutatedBytes& code);
void Hostile_StartByteCode();
void Hostile_StopByteCode();

// The network target: bytes a peer sends to servers and reliable UDP.
FuzzTarget Hostile_NetTarget();
