// The bind guard: the code entries of a game-data file and the compiled
// table linked into the program must name the same functions in the same
// order, since code indices bind by position alone. A file built for
// another table would otherwise run the wrong functions without a word.
#pragma once

#include "code/compiled_game.h"
#include "code/game_image.h"

#include <string>

// Compares the CODE records' names with a table of `count` entries, entry
// by entry, then the counts. False with `error` naming the first differing
// entry, or the first entry that only one side has.
bool CodeBind_Compare(const GameDataSpan& chunk, const GameDataImage& image, const CompiledScriptEntry* entries,
                      int32_t count, std::string* error);

// Runs the comparison against the linked compiled game when it has a table;
// a mismatch ends the load with the text.
void CodeBind_Check(const GameDataSpan& chunk, const GameDataImage& image);
// The linked compiled game has a table of native functions.
bool CodeBind_ProgramHasTable();
// A program without a table of its own runs a file whose code entries carry
// byte code through the interpreter: true for such a file.
bool CodeBind_FileCarriesByteCode(const GameDataImage& image);
// The program's start-up: a program without a table of its own can run none
// of a file's code (outside byte-code mode), so a file that names code
// entries ends the start-up with a message naming what is missing, rather
// than a game whose events silently do nothing.
void CodeBind_RequireProgramCode(const GameDataImage& image);
