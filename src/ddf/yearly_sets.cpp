/*
 * Builds, recognises and lists the names of yearly data sets, and words the messages for names
 * that do not fit. split undoes name and decides what counts as a yearly name, so the folder
 * listing, the range check and the year hint agree on it. Nothing is kept between calls: a listing
 * reads the folder anew, and a hint or range check returns an empty string when it has nothing to
 * tell.
 */
#include "yearly_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "io/durable.h"
#include "iddf.h"
#include "io/paths.h"

namespace ddf_yearly {

std::string name(const std::string& base, int year) { return base + "_" + std::to_string(year); }

bool split(const std::string& name, std::string& base, int& year) {
  // The digits after the last '_': one to four of them, no leading zero, as name() writes.
  const std::size_t bar = name.rfind('_');
  if (bar == std::string::npos) return false;
  const std::size_t digits = name.size() - bar - 1;
  // The length test comes first, so name[bar + 1] exists, and at most four digits keep y from
  // overflowing. "LB_0999" is refused because name would write 999.
  if (digits < 1 || digits > 4 || name[bar + 1] == '0') return false;
  int y = 0;
  for (std::size_t i = bar + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    y = y * 10 + (name[i] - '0');
  }
  if (y < firstYear || y > lastYear) return false;
  base = name.substr(0, bar);
  year = y;
  return true;
}

std::string rangeOutsideYear(const std::string& name, const DT::date& start, const DT::time& step,
                             long long length, int& year) {
  std::string base;
  if (!split(name, base, year) || length < 1 || static_cast<long>(step) <= 0) return "";
  const int f0[7] = {1, 1, year, 0, 0, 0, 0};
  const int f1[7] = {1, 1, year + 1, 0, 0, 0, 0};
  const long from = DT::date(f0).Value(), to = DT::date(f1).Value();
  // The last slot's start; a range past the last date is the caller's to refuse.
  long last;
  // Three daily slots from 31.12.2025 give 02.01.2026 here, which fits a name ending in _2025 as
  // well as _2026. A product or sum too large for long counts as the last date.
  if (__builtin_mul_overflow(static_cast<long>(length - 1), static_cast<long>(step), &last) ||
      __builtin_add_overflow(last, start.Value(), &last))
    last = DT::last_date;
  if (start.Value() < to && last >= from) return "";
  return "its range " + start.getstr(3) + " .. " + DT::date(last).getstr(3) + " lies outside " +
         std::to_string(year);
}

int listYears(const std::string& base, std::vector<Year>& found) {
  found.clear();
  const std::size_t slash = base.rfind('/');
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  std::vector<std::string> entries;
  if (const int e = io::listFolder(io::directoryOf(base), entries)) return e == ENOENT ? 0 : e;
  const std::string& ext = iddf::ext;
  for (const std::string& n : entries) {
    if (n.size() <= ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext) != 0) continue;
    std::string b;
    int y;
    // Entries carry no folder, so they are compared with stem, while the stored name keeps it: for
    // "st/LB", "LB_2025.ddf" gives "st/LB_2025". "LB_X_2025.ddf" splits into "LB_X" and is passed
    // over.
    if (split(n.substr(0, n.size() - ext.size()), b, y) && b == stem) found.push_back({y, name(base, y)});
  }
  // Sorted by number, as text order would put LB_2025 before LB_999.
  std::sort(found.begin(), found.end(), [](const Year& a, const Year& b) { return a.year < b.year; });
  return 0;
}

std::vector<Year> years(const std::string& base) {
  std::vector<Year> found;
  if (listYears(base, found) != 0) found.clear();
  return found;
}

std::string baseWithYearHint(const std::string& base, const std::string& word) {
  std::string without;
  int year;
  struct stat st;
  if (!split(base, without, year) || io::statPath(base + iddf::ext, st) != 0) return "";
  return base + iddf::ext + " exists: " + word + " is the name without _YEAR (" + without + ")";
}

std::string baseWithExtensionHint(const std::string& base, const std::string& word) {
  const std::string& ext = iddf::ext;
  if (base.size() <= ext.size() || base.compare(base.size() - ext.size(), ext.size(), ext) != 0)
    return "";
  return word + " is the name without " + ext + " (" + base.substr(0, base.size() - ext.size()) + ")";
}

}  // namespace ddf_yearly
