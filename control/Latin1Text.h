// The engine reads and writes 8-bit text; the window and the terminal speak
// Unicode. Latin-1 bridges the two: every character is one byte, so the
// decimal reader's four-character chunks never cut a character in half, and
// an error message naming a chunk shows it as the user typed it.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to Latin-1. A code point above U+00FF becomes one '?'; so does each
// byte that does not begin or continue a well-formed UTF-8 sequence (overlong
// forms and surrogates included).
std::string Latin1FromUtf8(std::string_view utf8);

// Latin-1 to UTF-8: bytes below 0x80 stay, the others take two bytes.
std::string Utf8FromLatin1(std::string_view latin1);
