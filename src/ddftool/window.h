// The one reading of a station's samples for its health: the slots of the window in each data
// set, channel by channel in blocks, with the gaps followed from one data set into the next.
// Every check that needs samples takes them from here, and a SampleSink sees the same blocks.
#pragma once

#include <memory>
#include <vector>

#include "health.h"

class iddf;

namespace ddftool {

// Reads the window [h.windowStart, now] of sets (older first, each one stopping where the next
// one starts) into h: channels, last values and shares, gaps, the newest sample. Returns a
// finding for each data set whose data files could not be read.
std::vector<Finding> readWindow(const std::vector<std::unique_ptr<iddf>>& sets, const DT::date& now,
                                Health& h, SampleSink* sink);

}  // namespace ddftool
