// The game window as the process entry and start-up use it. Without a window
// (headless, and until the window proper is built on the SDL layer) these
// calls do what needs no window and nothing else; each body says what the
// window adds. The message pump is ProcessMessages (core/message_pump.h).
#pragma once

#include <cstdint>

// Creates the game window for a client size. Headless: no window.
void Window_Create(int width, int height);
// Destroys the game window; nothing without one.
void Window_Destroy();
// Ends the frame loop as the quit message does: clears the game-running flag
// and sets the quit-received flag.
void Window_PostQuit();
// Gives the game window the keyboard focus.
void Window_SetFocus();
// Copies the touch-pointer table into its previous-frame copy.
void TouchPointer_SavePrevious();

// "splash.png" in the game folder and a window to show it in.
bool Splash_Available();
// Shows the splash for its five frames and frees it.
void Splash_Show();

// A top-most message box with the game's caption; returns the button
// pressed (1, OK). Without a window the text goes to the error console.
int ShowMessageBox(const char* text);
