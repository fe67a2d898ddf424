// The channel a person names by a word: the one reader of a channel given on a command line
// or from a script, so that every program takes the same words.
#pragma once

#include <string>
#include <vector>

class iddf;

namespace ddf_pick {

// Not found, and a name that several channels share.
constexpr int none = -1;
constexpr int shared = -2;

// The position in h's channel list of the channel that word names: a channel number in
// decimal ("3") when h has a channel of that number, else the one channel whose name is word
// exactly ("Solar"), hidden sections left out. none when no channel fits, shared when the name
// is that of several.
int channelIndex(const iddf& h, const std::string& word);

// Whether the channel at position i is hidden by a later section of the same number. Lookups
// by number find the later one, so a hidden section is never read or written through its
// number; the programs and the Python package leave it out everywhere, so that a name, a unit
// and the samples shown always belong to one section.
bool hidden(const iddf& h, int i);

// The positions in h's channel list of the channels that are not hidden, in header order: the
// channels every program walks.
std::vector<int> shown(const iddf& h);

}  // namespace ddf_pick
