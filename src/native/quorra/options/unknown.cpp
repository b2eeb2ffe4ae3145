// Escaping works on the UTF-8 bytes: C1 controls are the two-byte sequences
// C2 80 .. C2 9F, and a lone surrogate, as the str conversion keeps it, the
// three bytes ED A0..BF 80..BF, written \udXXX as Python writes it; every
// other non-ASCII sequence is copied unchanged.
#include "native/quorra/options/unknown.hpp"

#include "native/binding/error.hpp"
#include "native/binding/text.hpp"

namespace native::quorra::options {

namespace {

// Renders a rejected option value as a double-quoted literal and raises the Python error that
// carries it. One pass over the bytes picks an escape from the current byte, looking ahead only
// for the two- and three-byte sequences that need one. The helpers append to the caller's string
// and share this lowercase digit table.
constexpr char digits[] = "0123456789abcdef";

void append_hex(std::string& out, unsigned byte) {
    out += "\\x";
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

// An index past the end answers false, so a lead byte cut off at the end of the value is copied
// rather than followed by an out-of-range read.
bool in_range(std::string_view value, std::size_t i, unsigned low, unsigned high) {
    if (i >= value.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(value[i]);
    return byte >= low && byte <= high;
}

void append_code_point(std::string& out, unsigned code_point) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[(code_point >> shift) & 0xF];
    }
}

// Appends \udXXX and returns true when a lone surrogate starts at byte i.
bool append_surrogate(std::string& out, std::string_view value, std::size_t i) {
    if (static_cast<unsigned char>(value[i]) != 0xED || !in_range(value, i + 1, 0xA0, 0xBF) ||
        !in_range(value, i + 2, 0x80, 0xBF)) {
        return false;
    }
    const auto second = static_cast<unsigned char>(value[i + 1]);
    const auto third = static_cast<unsigned char>(value[i + 2]);
    append_code_point(out, 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu));
    return true;
}

// The bytes of a lone surrogate.
constexpr std::size_t surrogate_bytes = 3;

}  // namespace

std::string surrogates_escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (append_surrogate(out, value, i)) {
            i += surrogate_bytes - 1;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string quoted(std::string_view value) {
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_hex(out, byte);
        } else if (byte == 0xC2 && in_range(value, i + 1, 0x80, 0x9F)) {
            append_hex(out, static_cast<unsigned char>(value[++i]));
        } else if (append_surrogate(out, value, i)) {
            i += surrogate_bytes - 1;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

void unknown(std::string_view option, std::string_view value, std::string_view accepted) {
    binding::raise(PyExc_ValueError, binding::text("unknown ", option, " ", quoted(value), "; expected one of ", accepted));
}

}  // namespace native::quorra::options
