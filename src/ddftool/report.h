// The web pages of ddf report: a page per station and the index of all of them. Each page is
// one self-contained file (inline SVG and CSS, no script, nothing fetched) that reads on a
// phone's width and follows the reader's light or dark colour scheme.
#pragma once

#include <string>
#include <vector>

#include "station.h"

namespace ddftool {

struct PageOptions {
  std::string title;  // the index's heading and the start of every page's title
  int days = 7;
  long now = 0;       // when the pages were made (the window's end)
  std::string spark;  // --spark as given
};

// The file name of a station's page inside the report folder: NAME.html.
std::string pageFile(const StationView& st);
std::string stationPage(const StationView& st, const PageOptions& o);
std::string indexPage(const std::vector<StationView>& stations, const PageOptions& o);

}  // namespace ddftool
