/*
 * Derives the header and channel list of a new data set from an existing one, with yearLike
 * filling the header only once the slot count fits and a sampled channel is found.
 */
#include "like.h"

#include <climits>

#include "chan.h"
#include "codes.h"
#include "yearly_sets.h"

namespace ddf_like {

std::vector<ddf_channel> channelsOf(const iddf& src) {
  std::vector<ddf_channel> out;
  for (int i = 0; i < src.Channels(); ++i) {
    const chan& c = *src.Chan(i);
    if (!ddf_code::sampled(c.Code())) continue;
    ddf_channel d;
    d.number = c.Channel();
    d.code = c.Code();
    d.name = c.Name();
    d.unit = c.Unit();
    d.scale = c.Scale();
    d.sensitivity = c.Sensitivity();
    d.base = c.Base();
    out.push_back(d);
  }
  return out;
}

void headerLike(const iddf& src, const DT::date& start, int length, iddf& header) {
  header.init(src.File(), src, false);
  header.setDate(start);
  header.setLength(length);
}

bool yearRange(int year, const DT::time& step, DT::date& start, long long& length) {
  const long us = static_cast<long>(step);
  if (year < ddf_yearly::firstYear || year > ddf_yearly::lastYear || us <= 0) return false;
  const int f0[7] = {1, 1, year, 0, 0, 0, 0};
  const int f1[7] = {1, 1, year + 1, 0, 0, 0, 0};
  start = DT::date(f0);
  // Rounding up keeps a last partial step: 365 days at 7 s give 4505143 slots, the last starting 6
  // s before the new year.
  length = DT::ceilDiv(static_cast<long>(DT::date(f1) - start), us);
  return true;
}

bool yearLike(const iddf& src, int year, iddf& header, std::vector<ddf_channel>& channels) {
  DT::date start;
  long long length;
  // A header's length is an int, so a 10 ms step, which needs over 3 billion slots, is refused.
  if (!yearRange(year, src.Sampling(), start, length) || length > INT_MAX) return false;
  channels = channelsOf(src);
  if (channels.empty()) return false;
  headerLike(src, start, static_cast<int>(length), header);
  return true;
}

}  // namespace ddf_like
