/*
 * Cleans names and descriptions typed by people and derives the key under which names are
 * compared. nameKey() decodes the trimmed UTF-8 text one code point at a time, lower-cases each
 * through a fixed set of ranges and encodes it again, independent of the process locale. Changing
 * those ranges changes the keys of existing names.
 */
#include "domain/resource_names.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"

namespace orvella::domain {

namespace {

// Code points outside the listed ranges come back unchanged. Where capitals are even, setting the
// lowest bit gives the small letter: 0x158 (Ř) becomes 0x159 (ř). In the ranges with odd capitals
// one is added instead: 0x17D (Ž) becomes 0x17E (ž).
char32_t lowerCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1 capitals, except the multiplication sign
  if (c >= 0x100 && c <= 0x137) return c | 1;      // Latin Extended-A: capital even, small odd
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                 // Cyrillic
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string checkedResourceName(std::string_view raw, std::string_view what) {
  std::string name = trim(raw);
  if (name.empty()) throw invalid(std::string(what) + " name is required");
  // The limit counts characters rather than bytes, so accented letters do not shorten the allowed
  // name.
  if (utf8Length(name) > 100) throw invalid(std::string(what) + " name must be at most 100 characters");
  return name;
}

std::string nameKey(std::string_view name) {
  std::string in = trim(name);
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // The length test comes first and stops the loop below from reading past the end when the text
    // breaks off inside a character.
    bool wellFormed = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; wellFormed && k < len; ++k)
      wellFormed = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (!wellFormed) {  // passed through untouched: the key only has to be stable, not pretty
      // Just one byte is skipped, so decoding resumes at the very next one.
      out += in[i++];
      continue;
    }
    // The mask strips the length marker from the lead byte. For "Ř", bytes C5 98, 0x05 shifted by
    // six and joined with 0x18 gives 0x158.
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    appendUtf8(out, lowerCodePoint(c));
    i += len;
  }
  return out;
}

std::optional<std::string> checkedDescription(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string d = trim(*raw);
  if (d.empty()) return std::nullopt;
  if (utf8Length(d) > 1000) throw invalid("Description must be at most 1000 characters");
  return d;
}

}  // namespace orvella::domain
