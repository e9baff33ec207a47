// A small JSON reader for the fixture files (tests/data/fixtures/scenarios):
// objects, arrays, strings with their escapes, numbers, true, false and null.
// A value that is absent, or of another kind than asked for, reads as null,
// as NaN or as an empty text, so that a test comparing it fails.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/runprog.h"

namespace testsupport {

// Turns JSON text into a tree of Json values by recursive descent and lets callers look things up
// without testing each step. parsejson runs one Parser over the text, and value() reads whatever
// starts at the shared position pos, calling itself for elements and members. The first failure
// stays in error, which ends the loops of the enclosing levels, and parsejson then gives up the
// partial tree for a null value. A lookup that misses returns a shared null that can itself be
// indexed, so a chain like j["a"][2]["b"] needs no checks in between.
struct Json {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };
    // Tells which of the fields below holds the value; the others keep their defaults.
    Kind kind = NUL;
    bool boolean = false;
    double value = 0.0;
    std::string text;
    std::vector<Json> items;                           // array elements
    std::vector<std::pair<std::string, Json>> members; // object members in file order

    bool isnull() const { return kind == NUL; }
    // The number, or NaN for anything else.
    double number() const { return kind == NUMBER ? value : std::nan(""); }
    // The number, or `otherwise` for null.
    double numberor(double otherwise) const { return kind == NUL ? otherwise : number(); }
    // Tells a member that is present with the value null from one that is absent, which operator[]
    // reads alike.
    bool has(const std::string &key) const {
        for (const auto &m : members)
            if (m.first == key) return true;
        return false;
    }
    // With duplicate names the first in file order wins. The reference points into this object, or
    // to none(), so it must not outlive the object.
    const Json &operator[](const std::string &key) const {
        for (const auto &m : members)
            if (m.first == key) return m.second;
        return none();
    }
    const Json &operator[](size_t i) const { return i < items.size() ? items[i] : none(); }

    static const Json &none() {
        static const Json n;
        return n;
    }
};

namespace jsonimpl {

// Holds the text by reference, so the text must outlive the parser. The reading methods leave pos
// just after what they consumed.
struct Parser {
    const std::string &s;
    size_t pos = 0;
    std::string error;

    explicit Parser(const std::string &text) : s(text) {}

    // Keeps the first error only: enclosing levels may call this again while they unwind, and
    // their later offsets would hide the real place.
    void fail(const std::string &what) {
        if (error.empty()) error = what + " at offset " + std::to_string(pos);
    }
    void skipblanks() {
        while (pos < s.size() &&
               (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            pos++;
    }
    // Moves pos only on a match, so value() can try one word after another from the same place.
    bool literal(const char *word) {
        size_t n = std::char_traits<char>::length(word);
        if (s.compare(pos, n, word) != 0) return false;
        pos += n;
        return true;
    }
    // Writes one to three bytes by the size of the code: 0xE9 gives C3 A9, and 0x20AC gives E2 82
    // AC.
    static void appendutf8(std::string &out, unsigned code) {
        if (code < 0x80) {
            out += (char)code;
        } else if (code < 0x800) {
            out += (char)(0xC0 | (code >> 6));
            out += (char)(0x80 | (code & 0x3F));
        } else {
            out += (char)(0xE0 | (code >> 12));
            out += (char)(0x80 | ((code >> 6) & 0x3F));
            out += (char)(0x80 | (code & 0x3F));
        }
    }
    // Must be called with pos on the opening quote; value() checks this for both member names and
    // string values.
    std::string string() {
        std::string out;
        pos++; // the opening quote
        while (pos < s.size() && s[pos] != '"') {
            char c = s[pos++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported below as an
            // unterminated string.
            if (pos >= s.size()) break;
            // Taking the escaped character here keeps an escaped quote from ending the loop.
            char e = s[pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                // pos is already past the 'u', so the four digits occupy pos to pos + 3.
                if (pos + 4 > s.size()) {
                    fail("short \\u escape");
                    return out;
                }
                appendutf8(out, (unsigned)strtoul(s.substr(pos, 4).c_str(), nullptr, 16));
                pos += 4;
                break;
            }
            default:
                out += e; // '"', '\\' and '/'
            }
        }
        if (pos >= s.size()) {
            fail("unterminated string");
            return out;
        }
        pos++; // the closing quote
        return out;
    }
    Json value() {
        Json v;
        skipblanks();
        if (pos >= s.size()) {
            fail("missing value");
            return v;
        }
        char c = s[pos];
        if (c == '{') {
            v.kind = Json::OBJECT;
            pos++;
            skipblanks();
            // The empty object is handled before the loop, because each pass demands a member
            // name; for the same reason a comma just before '}' is an error.
            if (pos < s.size() && s[pos] == '}') {
                pos++;
                return v;
            }
            while (error.empty()) {
                skipblanks();
                if (pos >= s.size() || s[pos] != '"') {
                    fail("expected a member name");
                    break;
                }
                std::string key = string();
                skipblanks();
                if (pos >= s.size() || s[pos] != ':') {
                    fail("expected ':'");
                    break;
                }
                pos++;
                // The nested value() moves pos past the member's value. If it failed, error is set
                // and the loop ends after this pass.
                v.members.emplace_back(key, value());
                skipblanks();
                if (pos < s.size() && s[pos] == ',') {
                    pos++;
                } else if (pos < s.size() && s[pos] == '}') {
                    pos++;
                    break;
                } else {
                    fail("expected ',' or '}'");
                }
            }
        } else if (c == '[') {
            v.kind = Json::ARRAY;
            pos++;
            skipblanks();
            // Without this check value() would meet the ']' of an empty array and fail with
            // "unexpected character".
            if (pos < s.size() && s[pos] == ']') {
                pos++;
                return v;
            }
            while (error.empty()) {
                v.items.push_back(value());
                skipblanks();
                if (pos < s.size() && s[pos] == ',') {
                    pos++;
                } else if (pos < s.size() && s[pos] == ']') {
                    pos++;
                    break;
                } else {
                    fail("expected ',' or ']'");
                }
            }
        } else if (c == '"') {
            v.kind = Json::STRING;
            v.text = string();
        } else if (literal("true")) {
            v.kind = Json::BOOL;
            v.boolean = true;
        } else if (literal("false")) {
            v.kind = Json::BOOL;
        } else if (literal("null")) {
            v.kind = Json::NUL;
        } else {
            // Whatever matched nothing above must be a number. strtod shows through end how far it
            // read: for "12.5," it stops at the comma and pos advances by 4.
            const char *start = s.c_str() + pos;
            char *end = nullptr;
            v.value = strtod(start, &end);
            if (end == start) {
                fail("unexpected character");
                return v;
            }
            v.kind = Json::NUMBER;
            pos += (size_t)(end - start);
        }
        return v;
    }
};

} // namespace jsonimpl

// Parses `text`; on a syntax error, or text after the value, the result is
// null and `error` (when given) says where.
inline Json parsejson(const std::string &text, std::string *error = nullptr) {
    jsonimpl::Parser p(text);
    Json v = p.value();
    p.skipblanks();
    // value() stops after one complete value, so leftovers are detected here: for "1 2" pos ends
    // at 2 while the size is 3.
    if (p.error.empty() && p.pos != text.size()) p.fail("text after the value");
    // Also written on success, when it clears any message left from an earlier call.
    if (error) *error = p.error;
    return p.error.empty() ? v : Json();
}

// The file's text is a temporary that lives until parsejson returns; the result holds its own
// copies of the strings.
inline Json readjson(const std::string &path, std::string *error = nullptr) {
    return parsejson(readfile(path), error);
}

} // namespace testsupport
