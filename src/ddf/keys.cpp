#include "keys.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "dt/dts.h"
#include "dt/text_chars.h"

using chars::isSpace;

basic_val::basic_val(const char* key) : skey(key) {}
basic_val::~basic_val() = default;

template <class T>
val<T>::val(T& v, const char* key, int st) : basic_val(key), status(st), var(v) {}

template <class T>
val<T>::~val() = default;

// Numbers, dates and spans: the type's own extraction, then optional whitespace and the
// terminator. A character other than the terminator fails the key but not the stream.
template <class T>
bool val<T>::set(std::istream& is, char t) {
  is >> var;
  const int c = chars::getNonSpace(is);
  const bool ok = is.good() && c == static_cast<unsigned char>(t);
  status = ok ? 1 : -2;
  return ok;
}

// Strings: up to a single terminator, a doubled one standing for one terminator character.
// Whitespace is folded (trimmed, inner runs to one space) unless the key is raw.
template <>
bool val<std::string>::set(std::istream& is, char t) {
  const int term = static_cast<unsigned char>(t);
  const bool raw = isast();
  bool lastSpace = true;
  var.clear();
  for (;;) {
    const int c = is.get();
    if (!is) break;
    if (c == term) {
      if (is.peek() != term) break;
      is.get();
    }
    if (raw) {
      var += static_cast<char>(c);
    } else {
      const bool space = isSpace(c);
      if (!space || !lastSpace) {
        var += space ? ' ' : static_cast<char>(c);
        lastSpace = space;
      }
    }
  }
  if (!raw && !var.empty() && lastSpace) var.pop_back();
  const bool ok = !is.fail();
  status = ok ? 1 : -2;
  return ok;
}

template <class T>
const std::string& val<T>::get() {
  if (status < 0) {
    text.clear();
  } else {
    std::ostringstream os;
    os << var;
    text = os.str();
  }
  return text;
}

template class val<int>;
template class val<double>;
template class val<std::string>;
template class val<DT::date>;
template class val<DT::time>;

std::istream& operator>>(std::istream& is, basic_val& key) {
  key.set(is, '}');
  return is;
}

std::ostream& operator<<(std::ostream& os, const wrstr& w) {
  std::string out;
  out.reserve(w.str.size());
  for (char c : w.str) {
    out += c;
    if (c == '}') out += '}';
  }
  return os.write(out.data(), static_cast<std::streamsize>(out.size()));
}
