#include <gtest/gtest.h>

#include <cstdint>

#include "control/Latin1Text.h"

namespace {

std::string EncodeUtf8(std::uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Every scalar value, framed by digits so that a decoder that eats too much
// or too little shows up in the neighbours.
TEST(Latin1Text, EveryCodePointIsOneByte) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string expected = std::string("1") + (cp <= 0xFF ? static_cast<char>(cp) : '?') + "2";
        std::string framed(1, '1');
        framed += EncodeUtf8(cp);
        framed += '2';
        const std::string got = Latin1FromUtf8(framed);
        if (got != expected) {
            ADD_FAILURE() << "U+" << std::hex << cp;
            break;
        }
    }
}

TEST(Latin1Text, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Utf8FromLatin1(all);
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    EXPECT_EQ(Latin1FromUtf8(utf8), all);
    EXPECT_EQ(Utf8FromLatin1("27\xE4" "6"), "27\xC3\xA4" "6");
}

TEST(Latin1Text, MalformedBytesBecomeOneMarkEach) {
    const struct {
        const char* utf8;
        const char* latin1;
    } cases[] = {
        {"1\x80" "2", "1?2"},               // stray continuation byte
        {"1\xC3", "1?"},                    // cut off at the end
        {"1\xC3" "2", "1?2"},               // lead byte without its continuation
        {"\xC0\xB1", "??"},                 // overlong '1'
        {"\xED\xA0\x80", "???"},            // a surrogate half
        {"\xF4\x90\x80\x80", "????"},       // above U+10FFFF
        {"\xFF" "5", "?5"},
        {"\xE2\x82\xAC" "5", "?5"},         // the euro sign: well formed, not Latin-1
    };
    for (const auto& c : cases) EXPECT_EQ(Latin1FromUtf8(c.utf8), c.latin1) << c.latin1;
}

}  // namespace
