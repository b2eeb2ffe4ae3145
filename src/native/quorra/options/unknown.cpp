// Escaping works on the UTF-8 bytes: C1 controls are the two-byte sequences
// C2 80 .. C2 9F; every other non-ASCII sequence is copied unchanged.
#include "native/quorra/options/unknown.hpp"

#include "native/binding/error.hpp"
#include "native/binding/text.hpp"

namespace native::quorra::options {

namespace {

void append_hex(std::string& out, unsigned byte) {
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

}  // namespace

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
        } else if (byte == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
            append_hex(out, static_cast<unsigned char>(value[++i]));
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
