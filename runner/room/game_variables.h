// The game, room and view built-in variables: the global group of the
// built-in variable table, bound by name to the routines here. They read and
// write runner state that other modules own (the running room, the room
// switch's game state, the header, the error reporter, the paths) and fix the
// conversions, defaults, side effects and messages of each variable.
//
// Input, audio and graphics handles of the group (mouse and keyboard state,
// the application surface, the main audio bus) are bound by their own modules.
#pragma once

#include "draw/font.h"

#include "value/rvalue.h"

#include <cstdint>

// The legacy caption state that only these variables keep: the three show
// switches with the record that the game changed show_score (saved with the
// game state), and the three caption texts (string values, or undefined).
struct GameCaptionState {
    bool showScore = false;
    bool showLives = false;
    bool showHealth = false;
    bool showScoreChanged = false;
    RValue captionScore = {{0.0}, 0, KIND_UNDEFINED};
    RValue captionLives = {{0.0}, 0, KIND_UNDEFINED};
    RValue captionHealth = {{0.0}, 0, KIND_UNDEFINED};
};
extern GameCaptionState g_GameCaptions;

// The starting side of a font's glyph-cache texture (font_texture_page_size)
// is the font module's g_FontTexturePageSize.

// Binds the routines into the built-in variable table (now, or when it is
// made); once per run, before the table is made (the table forgets its
// bindings when it is freed).
void GameVariables_Register();
// The run's start values: the score shown, the health caption "Health: ".
void GameVariables_Start();
// Releases the caption texts and clears the captions and their switches.
void GameVariables_Reset();
