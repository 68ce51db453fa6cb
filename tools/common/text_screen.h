// Screening text on its way to a text output (a results text, a message, a
// video's title tag): every tool asks the same function whether a field is
// UTF-8 free of control characters, so that no field can drive a terminal,
// split a line or make a file invalid UTF-8.
#pragma once
#include <cstdio>
#include <string>

// One UTF-8 sequence at s[i]: its code point and length, or length 0 when
// the bytes there are no valid UTF-8 (overlong forms and surrogates too).
inline unsigned utf8_decode(const std::string &s, size_t i, size_t *length) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    unsigned code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; k++) {
        const unsigned char d = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if ((d & 0xC0) != 0x80) n = 0;
        code = (code << 6) | (d & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (n == 0 || code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) n = 0;
    *length = n;
    return code;
}

inline bool control_code(unsigned code) {
    return code < 32 || (code >= 127 && code < 160);
}

// The first fault of a text in words ("the byte 0xFF, which is no UTF-8
// (save the file as UTF-8)", "a control character (U+001B)"), or "" when
// the text is UTF-8 without control characters.
inline std::string text_fault(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        size_t n;
        const unsigned code = utf8_decode(s, i, &n);
        char buf[16];
        if (n == 0) {
            snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(s[i]));
            return std::string("the byte ") + buf + ", which is no UTF-8 (save the file as UTF-8)";
        }
        if (control_code(code)) {
            snprintf(buf, sizeof buf, "U+%04X", code);
            return std::string("a control character (") + buf + ")";
        }
        i += n;
    }
    return "";
}

// Characters, not bytes, of a text that text_fault passed.
inline size_t text_chars(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// A message's own longest length: a field of megabytes is cut in its middle
// and says how much was left out, so the line stays one to read.
constexpr size_t MESSAGE_MAX = 600;

// A text as a message may print it: control characters and bytes that are
// no UTF-8 as \xNN, so that it can neither drive the terminal nor split into
// lines that look like other messages; cut to about MESSAGE_MAX bytes
// unless whole (a line that holds a command to copy).
inline std::string printable(const std::string &s, bool whole = false) {
    std::string out;
    size_t left_out = 0;
    const size_t keep = MESSAGE_MAX / 2;
    for (size_t i = 0; i < s.size();) {
        if (!whole && out.size() >= keep && s.size() - i > keep + 64 && !left_out) {
            // Jump to a character's start the tail's budget away from the end.
            size_t to = s.size() - keep;
            while (to < s.size() && (static_cast<unsigned char>(s[to]) & 0xC0) == 0x80) to++;
            left_out = to - i;
            out += "[... " + std::to_string(left_out) + " bytes left out ...]";
            i = to;
            continue;
        }
        size_t n;
        const unsigned code = utf8_decode(s, i, &n);
        if (n == 0 || control_code(code)) {
            const size_t bytes = n ? n : 1;
            for (size_t k = 0; k < bytes; k++) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[i + k]));
                out += buf;
            }
            i += bytes;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}
