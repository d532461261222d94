// UTF-8 helpers shared by the whole runner: keyboard text, the string
// built-ins, digests of text, fonts and paths. Texts are zero-terminated UTF-8
// that is walked character by character without validation; a character cut
// short by the terminator ends there, so no walk reads past the text.
#pragma once

#include <cstdint>

// Bytes of the character whose lead byte is given: below 0x80 one, 11110xxx
// four, else bit 5 set three, else two.
inline int UTF8_CharLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return (lead & 0x20) != 0 ? 3 : 2;
}

// The position after the character at p (stops at the terminator).
const char* UTF8_Next(const char* p);

// The code point at the position; the position moves past the character.
uint32_t UTF8_DecodeNext(const char*& p);
// The code point at the position; nothing moves.
uint32_t UTF8_Decode(const char* p);
// Writes the code point as 1 to 4 bytes and moves the output past them.
void UTF8_PutChar(char*& out, uint32_t c);
// Bytes UTF8_PutChar writes for the code point.
inline int UTF8_EncodedLength(uint32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}
// Characters: the bytes that are not continuation bytes.
int UTF8_Length(const char* text);
// Code point by code point until a difference, the end of a, or n characters
// (n below 2 compares one); the difference of the last pair (a minus b).
int UTF8_Compare(const char* a, const char* b, int n);
// The same without a limit on the lower-case forms; the difference of the
// unmapped code points where it stopped.
int UTF8_CompareNoCase(const char* a, const char* b);
// The last character equal to c1 or c2 (ASCII), walking back from the end; null when absent.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);
// Whether the character at the position is white space.
bool UTF8_IsSpace(const char* p);

// Case mapping of code points up to U+FFFF with the user's default locale
// (read once); others are returned as they are.
uint32_t UTF8_ToLower(uint32_t c);
uint32_t UTF8_ToUpper(uint32_t c);
bool UTF8_IsUpper(uint32_t c);
bool UTF8_IsLower(uint32_t c);
