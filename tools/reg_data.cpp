// Values' data for linetick-reg: type names, data as text and back, numbers and hex.
#include "tools/reg_data.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/reg_text.h"

namespace lt::regtool {
namespace {

// Converts registry values between their stored bytes and the text typed or shown on the command
// line. DataText and DataBytes are the two directions: each picks a form by type, numbers going
// through the little-endian helpers, and types without a form of their own become hex digits.
// ParseNumber is the common digit reader, used for numbers as well as single hex bytes. The
// functions share no state, and input that does not fit comes back as an empty optional.
std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Reads two digits at a time, so "01fF" gives the bytes 01 FF. An odd count or a blank between
// pairs is refused; empty text gives empty data.
std::optional<std::string> HexBytes(std::string_view digits) {
    if (digits.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto byte = ParseNumber("0x" + std::string(digits.substr(i, 2)), 0xff);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    int base = 10;
    if (StartsNoCase(text, "0x")) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches a bare "0x" as well as empty text.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f')
            digit = Lower(c) - 'a' + 10;
        if (digit < 0) return std::nullopt;
        // Tests before multiplying, so value can neither pass max nor wrap. With max 255 in hex,
        // "ff" passes since 15 <= (255 - 15) / 16 = 15, while "100" stops at its last digit, as 16
        // > 255 / 16 = 15. The subtraction is unsigned, so max must not be below the largest
        // digit.
        if (value > (max - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// 0x1234 in 4 bytes becomes 34 12 00 00. Higher bytes are dropped, and bytes may be at most 8, as
// a shift by 64 is undefined.
std::string LittleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::uint64_t FromLittleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    // Runs from the last byte, the highest, to the first. The cast to unsigned char keeps bytes
    // from 0x80 up from being sign-extended over the higher bits.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        // The types given here by bare number can be shown but not typed: TypeOfName does not try
        // them.
        case 6:
            return "REG_LINK";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case 8:
            return "REG_RESOURCE_LIST";
        case 9:
            return "REG_FULL_RESOURCE_DESCRIPTOR";
        case 10:
            return "REG_RESOURCE_REQUIREMENTS_LIST";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "REG_UNKNOWN(" + std::to_string(type) + ")";
    }
}

std::optional<DWORD> TypeOfName(std::string_view name) {
    // Compares against TypeName's own spelling, so a type added here also needs its case there.
    for (const DWORD t : {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                          REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD}) {
        if (EqualNoCase(name, TypeName(t))) return t;
    }
    return std::nullopt;
}

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string DataText(DWORD type, std::string_view bytes) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            // Without a NUL, find gives npos and substr takes all the bytes.
            return std::string(bytes.substr(0, bytes.find('\0')));
        case REG_MULTI_SZ: {
            std::vector<std::string> texts;
            while (!bytes.empty()) {
                const std::size_t end = bytes.find('\0');
                const std::string_view text = bytes.substr(0, end);
                // An empty text ends the list, so "a", NUL, "b", NUL, NUL gives two texts. A list
                // that lacks its closing NUL is still read to the end.
                if (text.empty() && end != std::string_view::npos) break;  // the closing NUL
                texts.emplace_back(text);
                if (end == std::string_view::npos) break;
                bytes.remove_prefix(end + 1);
            }
            // A backslash and the digit 0, two visible characters, which are also DataBytes'
            // default separator.
            return Join(texts, "\\0");
        }
        case REG_DWORD:
            // Data of the wrong size falls through to the hex dump below, so that its bytes are
            // still shown.
            if (bytes.size() == 4) return Hex(FromLittleEndian(bytes));
            break;
        case REG_DWORD_BIG_ENDIAN:
            if (bytes.size() == 4) {
                const std::string reversed(bytes.rbegin(), bytes.rend());
                return Hex(FromLittleEndian(reversed));
            }
            break;
        case REG_QWORD:
            if (bytes.size() == 8) return Hex(FromLittleEndian(bytes));
            break;
        default:
            break;
    }
    std::string hex;
    for (const char c : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

std::optional<std::string> DataBytes(DWORD type, std::string_view text,
                                     std::string_view separator) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(text);
        case REG_MULTI_SZ: {
            std::string out;
            // find would match an empty separator at position 0 and remove nothing, so the loop
            // would never end.
            if (separator.empty()) return std::nullopt;
            // Each piece gets its own NUL: a\0b becomes "a", NUL, "b", NUL, and the return adds
            // the closing one. Empty text gives just that closing NUL, and a separator at the very
            // end adds no further piece.
            while (!text.empty()) {
                const std::size_t end = text.find(separator);
                out += text.substr(0, end);
                out += '\0';
                if (end == std::string_view::npos) break;
                text.remove_prefix(end + separator.size());
            }
            return out + '\0';
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN: {
            const auto value = ParseNumber(text, 0xffffffffu);
            if (!value) return std::nullopt;
            std::string bytes = LittleEndian(*value, 4);
            if (type == REG_DWORD_BIG_ENDIAN) std::reverse(bytes.begin(), bytes.end());
            return bytes;
        }
        case REG_QWORD: {
            const auto value = ParseNumber(text, UINT64_MAX);
            if (!value) return std::nullopt;
            return LittleEndian(*value, 8);
        }
        default:
            return HexBytes(text);
    }
}

}  // namespace lt::regtool
