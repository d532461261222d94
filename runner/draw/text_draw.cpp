#include "draw/text_draw.h"

// Lack the fonts and the text layout: nothing is drawn and every text is 0 wide.
void Text_Draw(float, float, const char*, int, int) {}
float Text_GetWidth(const char*) { return 0.0f; }
