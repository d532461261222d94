// Text drawing in the current font, colour and alignment.
#pragma once

// Draws UTF-8 text at (x, y); a separation or width below 0 means the default / no limit.
void Text_Draw(float x, float y, const char* text, int separation, int width);
// The text's width in pixels in the current font.
float Text_GetWidth(const char* text);
