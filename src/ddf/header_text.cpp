// The header text: the reader of section headers and key{value} pairs, the info and channel
// section readers, and the writer, which produces exactly this layout:
//
//   #ddfTXT0            type id, then "\n[info]\n"
//    version{...}       one blank before each key, "}\n" after each value
//    ... (date, sampling, length, channels, site, latitude, longitude, height, comment*, file)
//   [channel]           one section per channel, in list order
//    offset{...} ... file{...}
//   []                  end marker; nothing after it is read
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "chan.h"
#include "codes.h"
#include "common_errors.h"
#include "container.h"
#include "iddf.h"
#include "keys.h"
#include "dt/text_chars.h"

using chars::isAlnum;
using chars::isSpace;

namespace {

// The typed keys of one section, each bound to the variable it fills, for iddf::rdkey.
class KeyTable {
 public:
  template <class T>
  KeyTable& bind(T& var, const char* key) {
    owned.emplace_back(new val<T>(var, key, -1));
    keys.push_back(owned.back().get());
    return *this;
  }
  // Reads the section's pairs into the bound variables: rdkey's result.
  int read(std::istream& is) { return iddf::rdkey(static_cast<int>(keys.size()), keys.data(), is); }

 private:
  std::vector<std::unique_ptr<basic_val>> owned;
  std::vector<basic_val*> keys;
};

}  // namespace

// ---- reading ----

char iddf::rds(std::istream& is) {
  int c = chars::getNonSpace(is);
  if (!is || c != '[') return 0;
  c = chars::getNonSpace(is);
  if (!is) return 0;
  const int first = c;
  while (c != ']') {
    c = is.get();
    if (!is) return 0;
  }
  return first == ']' ? ' ' : static_cast<char>(chars::toLower(first));
}

int iddf::rdkey(int n, basic_val** keys, std::istream& is) {
  int result = 0;
  while (result == 0) {
    is >> std::ws;
    if (is.fail() || is.peek() == '[') break;
    std::string key;
    int ch = 0;
    for (;;) {
      ch = is.get();
      if (!is || !isAlnum(ch)) break;
      key += static_cast<char>(ch);
    }
    if (ch == '*') {
      key += '*';
      ch = ' ';
    }
    while (is.good() && isSpace(ch)) ch = is.get();
    if (is.fail()) {
      result = -1;
    } else if (ch != '{') {
      result = -2;
    } else {
      int i = 0;
      while (i < n && keys[i]->key() != key) ++i;
      if (i == n) {
        result = -3;
      } else {
        is >> *keys[i];
        if (is.fail()) result = -4;
      }
    }
  }
  return result;
}

void iddf::init(std::istream& is) {
  init();
  int channels = 0;
  std::string fileValue;
  KeyTable info;
  info.bind(length, "length").bind(channels, "channels").bind(version, "version");
  info.bind(fileValue, "file").bind(date, "date").bind(sampling, "sampling");
  std::string texts[textKeys];
  for (int k = 0; k < textKeys; ++k) info.bind(texts[k], textKey[k].key);
  const std::string dir = common_errors::strpath(file);

  int outcome = 0;
  while (outcome == 0) {
    switch (rds(is)) {
      case 0:
        outcome = -1;
        break;
      case ' ':
        outcome = 1;
        break;
      case 'i':
        outcome = info.read(is);
        break;
      case 'c': {
        std::unique_ptr<chan> c(new chan(is, dir, mode));
        if (c->Status() > 0) {
          outcome = -1;
        } else {
          chans.push_back(c.get());
          c.release();
        }
        break;
      }
      default:  // a section of another kind: passed over
        break;
    }
  }
  for (int k = 0; k < textKeys; ++k) setText(k, texts[k]);
  if (outcome != 1) {
    status = ddf_status::badHeader;
  } else if (fileValue != common_errors::strfile(file)) {
    status = ddf_status::otherDataSet;
  } else if (static_cast<long>(sampling) == 0) {
    status = ddf_status::zeroSampling;
  } else {
    // The largest end of the channels, which may be negative; 0 without channels.
    length = chans.empty() ? 0 : chans.front()->Length();
    for (const chan* c : chans) length = std::max(length, c->Length());
    // Slots without a date could be neither named nor dated by any reader. (A date that
    // reads is good, and a span that reads is not negative.)
    status = length < 1 || slotsHaveDates(date, sampling, length) ? ddf_status::good
                                                                  : ddf_status::pastLastDate;
  }
}

int chan::init(std::istream& is, const std::string& headerDir) {
  init();
  dir = headerDir;
  std::string fileValue;
  std::string codeName;
  KeyTable keys;
  keys.bind(offset, "offset").bind(length, "length").bind(channel, "channel").bind(fileValue, "file");
  keys.bind(name, "name").bind(unit, "unit").bind(comment, "comment*").bind(codeName, "code");
  keys.bind(scale, "scale").bind(sensitivity, "sensitivity").bind(base, "base");
  keys.bind(rotation, "rotation").bind(delay, "delay");
  const int result = keys.read(is);
  status = ddf_status::badChannelSection;
  if (result != 0) return result;
  const int found = codeOf(codeName);
  if (found < 0) {
    status = ddf_status::unknownCode;
    return -5;
  }
  path = dir + fileValue;
  code = found;
  status = ddf_status::notOpened;
  return 0;
}

// ---- writing ----

void chan::wrs(std::ostream& os) const {
  // The data file as the header names it: relative to the header's directory.
  const std::string rel = path.compare(0, dir.size(), dir) == 0 ? path.substr(dir.size())
                                                                : common_errors::strfile(path);
  os << "[channel]\n"
     << " offset{" << offset << "}\n"
     << " length{" << length << "}\n"
     << " channel{" << channel << "}\n"
     << " name{" << wrstr(name) << "}\n"
     << " unit{" << wrstr(unit) << "}\n"
     << " sensitivity{" << sensitivity << "}\n"
     << " scale{" << scale << "}\n"
     << " base{" << base << "}\n"
     << " rotation{" << rotation << "}\n"
     << " delay{" << delay << "}\n"
     << " code{" << codeName(code) << "}\n"
     << " comment*{" << wrstr(comment) << "}\n"
     << " file{" << wrstr(rel) << "}\n";
}

void ddf::wrs(std::ostream& os, int form) const {
  if (form < 0 || form > 1) return;
  const std::string filePart = common_errors::strfile(file);
  os << ddf_type_id[form] << "\n[info]\n"
     << " version{" << version << "}\n"
     << " date{" << date << "}\n"
     << " sampling{" << sampling << "}\n"
     << " length{" << length << "}\n"
     << " channels{" << chans.size() << "}\n";
  for (int k = 0; k < textKeys; ++k) os << ' ' << textKey[k].key << '{' << wrstr(Text(k)) << "}\n";
  os << " file{" << wrstr(filePart) << "}\n";
  for (const chan* c : chans) c->wrs(os);
  os << "[]\n";
}
