/*
 * Checks that a text is well-formed XML of the simple kind a plot needs, in one pass with a single
 * index and without building a tree. wellFormedXml keeps the names of the open elements on a stack
 * and hands character data and attribute values to text, which moves the shared index forward. The
 * first error ends the check, with its reason in why.
 */
#include "xml_check.h"

#include <cctype>
#include <vector>

namespace {

// Bytes of 0x80 and above count as name characters, so UTF-8 names pass undecoded. The casts
// matter because isalnum is undefined for negative values.
bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// Character data or an attribute value up to stop: '<' never, '&' only as a reference.
bool text(const std::string& s, std::size_t& i, char stop, std::string& why) {
  // Ends with i on stop or at the end of s, and returns true for both; the caller has to tell them
  // apart.
  for (; i < s.size() && s[i] != stop; ++i) {
    if (s[i] == '<' && stop != '<') return why = "'<' in a value", false;
    if (s[i] != '&') continue;
    // The search may run past stop, but then the reference holds characters that fit neither form
    // below and is refused.
    const std::size_t semi = s.find(';', i);
    if (semi == std::string::npos) return why = "unterminated reference", false;
    const std::string ref = s.substr(i + 1, semi - i - 1);
    const bool named = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    // Decimal references only: &#10; passes, &#x0A; does not.
    const bool numeric = ref.size() > 1 && ref[0] == '#' &&
                         ref.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!named && !numeric) return why = "bad reference &" + ref + ";", false;
    i = semi;
  }
  return true;
}

}  // namespace

bool wellFormedXml(const std::string& s, std::string& why) {
  std::size_t i = 0;
  if (s.compare(0, 5, "<?xml") == 0) {
    i = s.find("?>");
    if (i == std::string::npos) return why = "unterminated declaration", false;
    i += 2;
  }
  std::vector<std::string> open;
  bool rootSeen = false;
  while (i < s.size()) {
    if (s[i] != '<') {
      if (open.empty()) {
        if (!std::isspace(static_cast<unsigned char>(s[i]))) return why = "text outside the root", false;
        ++i;
        continue;
      }
      if (!text(s, i, '<', why)) return false;
      continue;
    }
    ++i;
    const bool closing = i < s.size() && s[i] == '/';
    if (closing) ++i;
    const std::size_t n0 = i;
    while (i < s.size() && nameChar(s[i])) ++i;
    const std::string name = s.substr(n0, i - n0);
    // Comments, CDATA and DOCTYPE end up here as well, since '!' is no name character.
    if (name.empty()) return why = "tag without a name at byte " + std::to_string(n0), false;
    if (closing) {
      // In <a><b></a> the top of the stack is b, so </a> is refused.
      if (open.empty() || open.back() != name) return why = "</" + name + "> closes nothing open", false;
      open.pop_back();
      if (i >= s.size() || s[i] != '>') return why = "bad closing tag " + name, false;
      ++i;
      continue;
    }
    if (open.empty() && rootSeen) return why = "a second root element", false;
    rootSeen = true;
    std::vector<std::string> attrs;
    for (;;) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      if (i >= s.size()) return why = "document ends inside <" + name, false;
      if (s[i] == '>' || s.compare(i, 2, "/>") == 0) break;
      const std::size_t a0 = i;
      while (i < s.size() && nameChar(s[i])) ++i;
      const std::string attr = s.substr(a0, i - a0);
      // The length test comes first so that s[i + 1] is within the text.
      if (attr.empty() || i + 1 >= s.size() || s[i] != '=' || (s[i + 1] != '"' && s[i + 1] != '\'')) {
        return why = "bad attribute in <" + name + "> at byte " + std::to_string(a0), false;
      }
      for (const std::string& a : attrs) {
        if (a == attr) return why = "attribute " + attr + " twice", false;
      }
      attrs.push_back(attr);
      const char q = s[i + 1];
      i += 2;
      if (!text(s, i, q, why)) return false;
      // text also succeeds when the document ends before the closing quote, hence this test.
      if (i >= s.size()) return why = "unterminated attribute " + attr, false;
      ++i;
    }
    if (s[i] == '>') {
      open.push_back(name);
      ++i;
    } else {
      // An element closed by "/>" is never pushed, so it needs no closing tag.
      i += 2;
    }
  }
  if (!open.empty()) return why = "<" + open.back() + "> is never closed", false;
  if (!rootSeen) return why = "no root element", false;
  return true;
}
