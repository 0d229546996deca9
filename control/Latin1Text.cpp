#include "control/Latin1Text.h"

#include <cstdint>

namespace {

// Length and lowest code point of a sequence that starts with lead byte b;
// 0 for a byte that cannot start one.
int SequenceLength(unsigned char b, std::uint32_t& minimum) {
    if (b < 0x80) { minimum = 0; return 1; }
    if ((b & 0xE0) == 0xC0) { minimum = 0x80; return 2; }
    if ((b & 0xF0) == 0xE0) { minimum = 0x800; return 3; }
    if ((b & 0xF8) == 0xF0) { minimum = 0x10000; return 4; }
    return 0;
}

}  // namespace

std::string Latin1FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t minimum = 0;
        const int length = SequenceLength(lead, minimum);
        if (length == 1) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Gather the continuation bytes; a malformed sequence costs one '?'
        // for its lead byte and decoding resumes at the byte after it.
        bool ok = length > 0 && i + length <= utf8.size();
        std::uint32_t cp = ok ? (lead & (0x7F >> length)) : 0;
        for (int k = 1; ok && k < length; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        ok = ok && cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += length;
    }
    return out;
}

std::string Utf8FromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (char ch : latin1) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}
