// Text drawing in the current font, colour and alignment (the text part of
// the font module's face, for callers that need no more).
#pragma once

#include "draw/font.h"

// The text's width in pixels in the current font (one line, no wrapping limit).
float Text_GetWidth(const char* text);
