#pragma once
// Code page 437, the character set of the screen and of DOS names, against
// Unicode and UTF-8, the host's. Pure functions, shared by the program and
// the archivers.

#include <cstdint>
#include <string>

namespace platform {

// Code page 437 character for a Unicode character, -1 when there is none.
// Control characters are not typed text and have none either.
int codePage437(char32_t c);
// The Unicode character of a code page 437 character from 0x20 up (below it,
// the byte itself).
char32_t unicodeOf437(uint8_t c);

// Decodes one UTF-8 sequence at text and advances it; malformed bytes give
// U+FFFD and advance by one, so the loop always ends. 0 at the end.
char32_t nextUtf8(const char*& text);
// Appends the UTF-8 form of a character.
void appendUtf8(std::string& out, char32_t c);

// Bytes of code page 437 as UTF-8; bytes below 0x80 stay as they are.
std::string utf8From437(const std::string& text);
// UTF-8 as code page 437, bytes below 0x80 as they are; false (out then
// undefined) when the text is not UTF-8 or holds a character the code page
// lacks.
bool codePage437From(const std::string& utf8, std::string& out);

}  // namespace platform
