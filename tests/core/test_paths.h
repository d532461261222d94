// Where this build tree keeps what the tests run and read: the source tree,
// the generated game folder, the programs under test. The build writes the
// answers into one small file per test program, so the tests' own objects
// carry no tree's paths and are shared between trees by the compiler cache.
// Every test file sees this header (the build includes it first); the names
// the tests use stand for these calls.
#pragma once

const char* TestPath_SourceDir();     // RUNNER_SOURCE_DIR
const char* TestPath_GameDir();       // RUNNER_GAME_DIR: the generated game folder
const char* TestPath_GameData();      // GAME_DATA_FILE: its data.win
const char* TestPath_GameExternal();  // GAME_DATA_EXTERNAL: its external records
const char* TestPath_GameProgram();   // RUNNER_GAME_PROGRAM
const char* TestPath_TestOutput();    // RUNNER_TEST_OUTPUT: what a test leaves for a person
const char* TestPath_DemoProgram();   // RUNNER_DEMO_PROGRAM
const char* TestPath_PlainProgram();  // RUNNER_PLAIN_PROGRAM: the runner without a game's code
const char* TestPath_DemoData();      // RUNNER_DEMO_DATA
const char* TestPath_Mkogg();         // MKOGG_PATH: the Ogg fixture encoder
const char* TestPath_ExtensionDir();  // EXTLIB_DIR: the native test library's folder
