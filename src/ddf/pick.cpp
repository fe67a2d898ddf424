/*
 * Resolves a word to a channel position, by number first and then by exact name among unhidden
 * channels.
 */
#include "pick.h"

#include "chan.h"
#include "iddf.h"

namespace ddf_pick {

int channelIndex(const iddf& h, const std::string& word) {
  // Nine digits at most keep std::stoi within int range.
  bool digits = !word.empty() && word.size() <= 9;
  for (char c : word) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    const int i = h.lchan(std::stoi(word));
    if (i >= 0) return i;
  }
  int found = none;
  for (int i = 0; i < h.Channels(); ++i) {
    if (h.Chan(i)->Name() != word || hidden(h, i)) continue;
    if (found != none) return shared;
    found = i;
  }
  return found;
}

// lchan gives the last position, so with number 3 at positions 0 and 2, position 0 is hidden.
bool hidden(const iddf& h, int i) { return h.lchan(h.Chan(i)->Channel()) != i; }

std::vector<int> shown(const iddf& h) {
  std::vector<int> out;
  for (int i = 0; i < h.Channels(); ++i)
    if (!hidden(h, i)) out.push_back(i);
  return out;
}

}  // namespace ddf_pick
