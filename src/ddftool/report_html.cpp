// HTML of the station pages and the index.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report.h"
#include "dt/stamp.h"
#include "svg.h"

namespace ddftool {

namespace {

// Light colours first, dark ones for readers who ask for them; the plots' parts take their
// colours from here through their class names.
const char* const styleSheet = R"css(:root{color-scheme:light dark;--bg:#fff;--fg:#1b1b1b;--muted:#5b5b5b;--rule:#d0d0d0;--grid:#e4e4e4;--frame:#777;--line:#1f5fa8;--shade:#f5dfa8;--silence:#f4d4d0;--nodata:#e6e6e6;--mark:#b3261e;--badge:#fff;--ok:#1a7f37;--warning:#8a5a00;--critical:#c62828;--unknown:#5f6b78}
@media (prefers-color-scheme:dark){:root{--bg:#121212;--fg:#e8e8e8;--muted:#a8a8a8;--rule:#3a3a3a;--grid:#2c2c2c;--frame:#8a8a8a;--line:#7fb2f0;--shade:#5a4a1c;--silence:#52282a;--nodata:#2a2a2a;--mark:#ff8a80;--badge:#121212;--ok:#3fb95f;--warning:#d49a26;--critical:#f27b70;--unknown:#97a3b0}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:62rem;padding:.75rem;background:var(--bg);color:var(--fg);font:16px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
h1{font-size:1.4rem;margin:.2rem 0 .6rem}h2{font-size:1.15rem;margin:1.6rem 0 .4rem}
a{color:var(--line)}
.muted,footer{color:var(--muted);font-size:.9rem}
.state{display:inline-block;white-space:nowrap;padding:.05rem .45rem;border-radius:.25rem;color:var(--badge);font-weight:700;letter-spacing:.02em}
.OK{background:var(--ok)}.WARNING{background:var(--warning)}.CRITICAL{background:var(--critical)}.UNKNOWN{background:var(--unknown)}
.count{white-space:nowrap;margin-right:.6rem}
.summary{font-family:ui-monospace,monospace;font-size:.9rem;overflow-wrap:anywhere}
.why{overflow-wrap:anywhere}
dl{display:grid;grid-template-columns:max-content 1fr;gap:.1rem .8rem;margin:.5rem 0}dt{color:var(--muted)}dd{margin:0;overflow-wrap:anywhere}
table{border-collapse:collapse;margin:.3rem 0}th,td{padding:.25rem .5rem;text-align:left;border-bottom:1px solid var(--rule);vertical-align:top}
td.n{text-align:right;font-variant-numeric:tabular-nums}caption{text-align:left;color:var(--muted);font-size:.9rem}
.fleet{width:100%}
svg{display:block;width:100%;height:auto;max-width:100%}
svg.spark{width:7.5rem;height:2rem}
svg.narrow{display:none}
figure{margin:.3rem 0;max-width:46rem}
@media (max-width:34rem){svg.wide{display:none}svg.narrow{display:block}}
@media (max-width:40rem){.fleet thead{display:none}.fleet tr{display:grid;grid-template-columns:1fr auto;gap:.15rem .8rem;padding:.5rem 0;border-bottom:1px solid var(--rule)}.fleet td{display:block;border:0;padding:0}.fleet td.trend{grid-column:1/-1}}
.grid{stroke:var(--grid)}.frame{stroke:var(--frame)}.ink{fill:var(--fg)}.line{stroke:var(--line)}.warn{fill:var(--critical)}.shade{fill:var(--shade)}.silence{fill:var(--silence)}.nodata{fill:var(--nodata)}.mark{stroke:var(--mark)}.halo{stroke:var(--bg);stroke-width:3px;stroke-linejoin:round;paint-order:stroke}
@media print{body{max-width:none;padding:0;font-size:10pt}h2{margin-top:.8rem}h1,h2,caption{break-after:avoid}figure,table,dl,header,section.channel{break-inside:avoid}section.channel{display:grid;grid-template-columns:minmax(0,1fr) auto;column-gap:1rem;align-items:start}section.channel h2,section.channel p{grid-column:1/-1}figure{max-width:none}svg.wide{display:block}svg.narrow{display:none}}
)css";

// Callers escape once, at the point where text enters the markup: row, item and badge insert what
// they get as it stands, while head escapes its title itself, so a title already escaped would be
// escaped twice.
std::string esc(const std::string& s) { return xmlText(s); }

// A name as part of a link: bytes outside the unreserved characters percent-encoded.
std::string urlPart(const std::string& s) {
  std::string out;
  // The byte must be unsigned: a negative char would widen to FFFFFFC3 in the %X below, and the
  // four-byte buffer would cut that to "%FF".
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A date as a <time> element: the machine form ddf dump writes in the attribute, the same
// without a zero fraction and with a blank for 'T' as its text.
std::string timeElement(long t, int decimals) {
  char buf[40];
  DT::StampWriter w(decimals);
  const std::string stamp(buf, static_cast<std::size_t>(w.put(buf, t)));
  std::string shown = stamp;
  // Index 10 is the 'T' after the ten characters of YYYY-MM-DD.
  shown[10] = ' ';
  const std::size_t dot = shown.find('.');
  // Without a '.', dot is npos and dot + 1 wraps to 0, so the search covers the whole stamp, finds
  // a character other than '0' and erase is not reached with npos, which would throw.
  if (shown.find_first_not_of('0', dot + 1) == std::string::npos) shown.erase(dot);
  return "<time datetime=\"" + stamp + "\">" + shown + "</time>";
}

// Takes the title as plain text and leaves body open; the page must end with foot, which closes
// body and html. The style sheet goes in whole, so a page needs no second file.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
         esc(title) + "</title>\n<style>\n" + styleSheet + "</style>\n</head>\n<body>\n";
}

std::string foot(const PageOptions& o) {
  return "<footer><p>Made by ddf report at " + timeElement(o.now, 3) +
         "; the times are the loggers' own clock.</p></footer>\n</body>\n</html>\n";
}

// The state's name serves as both the visible text and the CSS class, so a name without a matching
// rule in styleSheet (.OK, .WARNING, .CRITICAL, .UNKNOWN) would show without its background
// colour.
std::string badge(int s) {
  const std::string n = stateName(s);
  return "<span class=\"state " + n + "\">" + n + "</span>";
}

// Gives plain text such as "Channel 3 Temp [K]", or just "Channel 3" without name and unit. It
// must be escaped before it goes into a heading or caption.
std::string channelTitle(const ChannelView& c) {
  return "Channel " + std::to_string(c.number) + (c.name.empty() ? "" : " " + c.name) +
         (c.unit.empty() ? "" : " [" + c.unit + "]");
}

// Both key and valueHtml must be ready HTML. number selects the right-aligned cell with digits of
// equal width; pass false for words.
std::string row(const std::string& key, const std::string& valueHtml, bool number = true) {
  return "<tr><th scope=\"row\">" + key + "</th><td" + (number ? " class=\"n\"" : "") + ">" + valueHtml +
         "</td></tr>\n";
}

// share is a fraction, not a percentage: 0.0234 gives "2.3 %", and 0.0004 rounds to "0.0 %".
std::string percent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", share * 100);
  return buf;
}

// Needs c.defined above 0, which channelSection checks before calling. Six significant digits, so
// 1234.5678 shows as 1234.57, whatever format the channel's writer uses for minimum and maximum.
std::string mean(const ChannelView& c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", c.sum / static_cast<double>(c.defined));
  return buf;
}

// Matches by channel number, as the two lists need not have the same positions. The pointer leads
// into st and lasts only as long as that list is unchanged; null means the health has no entry for
// the channel, which channelSection handles.
const ChannelHealth* healthOf(const StationView& st, const ChannelView& c) {
  for (const ChannelHealth& h : st.health.channels) {
    if (h.number == c.number) return &h;
  }
  return nullptr;
}

// index is the channel's one-based place on the page, not its number; it makes the ids ("ch1",
// "line1") unique, so two channels must not share one. The two early returns close the section
// themselves, and the text-channel test comes first, so such a channel does not show its problem.
std::string channelSection(const StationView& st, const ChannelView& c, int index) {
  std::string s = "<section class=\"channel\" aria-labelledby=\"ch" + std::to_string(index) + "\">\n<h2 id=\"ch" +
                  std::to_string(index) + "\">" + esc(channelTitle(c)) + "</h2>\n";
  if (!c.drawable) return s + "<p class=\"muted\">A text channel: it holds no samples to draw.</p>\n</section>\n";
  if (!c.problem.empty()) return s + "<p class=\"why\"><strong>Not read:</strong> " + esc(c.problem) + "</p>\n</section>\n";
  PlotSpec spec;
  spec.yLabel = (c.name.empty() ? "value" : c.name) + (c.unit.empty() ? "" : " [" + c.unit + "]");
  spec.t0 = st.t0;
  spec.t1 = st.t1;
  spec.timeCaption = false;
  // The gaps belong to the station, so the same stretches are shaded in each channel's plot.
  for (const Health::Gap& g : st.health.gapList) spec.shaded.push_back({g.from.Value(), g.to.Value()});
  spec.silence = st.silence;
  spec.noData = st.noDataSet;
  // One mark for each entry whatever its count: an upper limit is labelled "max", a lower one
  // "min", with the value written as the channel writes its samples.
  for (const ChannelView::Breach& b : c.breaches) {
    spec.marks.push_back({b.limit.value, (b.limit.upper ? "max " : "min ") + c.writer.text(b.limit.value)});
  }
  // The plot in words, for example "Channel 3 Temp [K] from ... to ..., gaps shaded; the table
  // below gives its numbers". Only the first silent stretch is named, and front() is reached only
  // when there is one.
  const std::string label = channelTitle(c) + " from " + DT::date(st.t0).getstr(0) + " to " +
                            DT::date(st.t1).getstr(0) + (st.health.gapList.empty() ? "" : ", gaps shaded") +
                            (st.silence.empty() ? "" : ", " + st.silence.front().label + " at the end") +
                            (st.noDataSet.empty() ? "" : ", stretches without a data set marked") +
                            "; the table below gives its numbers";
  // A picture for wide screens and one with fewer units for phones, whose text stays large;
  // the style sheet shows one of them.
  // The phone's shows the line the wide one draws.
  spec.lineId = "line" + std::to_string(index);
  // A named variable because the phone's chart also takes its address, to refer to the line drawn
  // in this frame. Both charts therefore need the same spec.lineId.
  const PlotFrame wide = PlotFrame::page();
  s += "<figure>\n" + svgChart(wide, PlotLook::page("wide"), spec, c.line, label) +
       svgChart(PlotFrame::phone(), PlotLook::page("narrow"), spec, c.line, label, &wide) + "</figure>\n";
  s += "<table>\n<caption>" + esc(channelTitle(c)) + " over the window</caption>\n";
  const ChannelHealth* h = healthOf(st, c);
  // The order matters: h is tested for null before hasLast is read. Past this test the division in
  // mean and the last value's text and date can be used.
  if (c.defined == 0 || h == nullptr || !h->hasLast) {
    s += row("Samples", "no defined samples", false);
  } else {
    s += row("Last value", esc(h->lastText));
    s += row("Last sample", timeElement(h->lastDate.Value(), st.decimals));
    s += row("Minimum", esc(c.writer.text(c.min)));
    s += row("Mean", mean(c));
    s += row("Maximum", esc(c.writer.text(c.max)));
  }
  // Without a health entry the whole window counts as undefined: "100.0 %".
  s += row("Undefined", percent(h != nullptr ? h->undefinedShare() : 1));
  for (const ChannelView::Breach& b : c.breaches) {
    s += row(std::string(b.limit.upper ? "Above " : "Below ") + esc(c.writer.text(b.limit.value)),
             std::to_string(b.count) + (b.count == 1 ? " sample" : " samples"));
  }
  return s + "</table>\n</section>\n";
}

// An empty list reads as "No gaps in the window", which would mislead if no data had been read;
// stationPage therefore calls this only when at least one data set was.
std::string gapSection(const StationView& st) {
  std::string s = "<section aria-labelledby=\"gaps\">\n<h2 id=\"gaps\">Gaps</h2>\n";
  const std::vector<Health::Gap>& gaps = st.health.gapList;
  if (gaps.empty()) return s + "<p>No gaps in the window.</p>\n</section>\n";
  s += "<table>\n<caption>" + std::to_string(gaps.size()) + (gaps.size() == 1 ? " stretch" : " stretches") +
       " without a sample on any channel</caption>\n<thead><tr><th scope=\"col\">Start</th><th "
       "scope=\"col\">End</th><th scope=\"col\">Length</th></tr></thead>\n<tbody>\n";
  for (const Health::Gap& g : gaps) {
    s += "<tr><td>" + timeElement(g.from.Value(), st.decimals) + "</td><td>" + timeElement(g.to.Value(), st.decimals) +
         "</td><td class=\"n\">" + esc(gapLength(static_cast<long>(g.to - g.from))) + "</td></tr>\n";
  }
  return s + "</tbody>\n</table>\n</section>\n";
}

// Empty only when both coordinates are, which makes stationPage leave the row out.
std::string position(const StationView& st) {
  if (st.latitude.empty() && st.longitude.empty()) return "";
  return st.latitude + ", " + st.longitude;
}

}  // namespace

// runReport writes the page under this name and indexPage links to it, so both must take it from
// here; the link passes it through urlPart.
std::string pageFile(const StationView& st) { return st.name + ".html"; }

// Builds the whole page in memory and writes nothing; runReport puts it in place.
std::string stationPage(const StationView& st, const PageOptions& o) {
  const Health& h = st.health;
  std::string s = head(st.name + " \u2013 " + stateName(h.state) + " \u2013 " + o.title);
  // The relative link relies on runReport writing the index as index.html in the same folder.
  s += "<header>\n<p><a href=\"index.html\">" + esc(o.title) + "</a></p>\n<h1>" + esc(st.name) +
       (st.site.empty() ? "" : " \u2013 " + esc(st.site)) + "</h1>\n";
  s += "<p>" + badge(h.state) + " <span class=\"summary\">" + esc(h.summary) + "</span></p>\n";
  if (!h.problems.empty()) {
    s += "<ul class=\"why\">\n";
    for (const std::string& p : h.problems) s += "<li>" + esc(p) + "</li>\n";
    s += "</ul>\n";
  }
  s += "</header>\n<main>\n";
  s += "<dl>\n";
  // Appends to s by reference and skips an empty value, so a station without a site or comment
  // gets no bare heading. html must be escaped already.
  auto item = [&](const char* key, const std::string& html) {
    if (!html.empty()) s += std::string("<dt>") + key + "</dt><dd>" + html + "</dd>\n";
  };
  item("Site", esc(st.site));
  item("Position", esc(position(st)));
  item("Height", esc(st.height));
  item("Comment", esc(st.comment));
  item("Window", timeElement(st.t0, 3) + " \u2013 " + timeElement(st.t1, 3));
  if (h.hasLast) item("Last sample", timeElement(h.last.Value(), st.decimals));
  if (st.step > 0) item("Sampling", esc(DT::time(st.step).get()));
  std::string sets;
  // Shows the last path part: "/data/abc_2025" gives "abc_2025". Without a slash npos + 1 is 0, so
  // the whole name stays.
  for (const std::string& n : h.read) sets += (sets.empty() ? "" : ", ") + esc(n.substr(n.find_last_of('/') + 1));
  item("Data sets", sets.empty() ? "none" : sets);
  s += "</dl>\n";
  for (std::size_t i = 0; i < st.channels.size(); ++i) s += channelSection(st, st.channels[i], static_cast<int>(i) + 1);
  if (!h.read.empty()) s += gapSection(st);
  return s + "</main>\n" + foot(o);
}

// Needs all the stations at once, for the counts at the top, so runReport calls it after the last
// one is read. Rows and summaries keep the order given.
std::string indexPage(const std::vector<StationView>& stations, const PageOptions& o) {
  int counts[4] = {};
  // Clamping keeps the index inside the array: a state of 7 is counted under 3.
  for (const StationView& st : stations) ++counts[std::clamp(st.health.state, 0, 3)];
  std::string s = head(o.title);
  s += "<header>\n<h1>" + esc(o.title) + "</h1>\n<p>";
  // Each count kept on one line with its badge.
  for (int k = Health::ok; k <= Health::unknown; ++k) {
    s += "<span class=\"count\">" + std::to_string(counts[k]) + " " + badge(k) + "</span> ";
  }
  s += "</p>\n</header>\n<main>\n<table class=\"fleet\">\n<caption>" + std::to_string(stations.size()) +
       (stations.size() == 1 ? " station" : " stations") + ", the last " + std::to_string(o.days) +
       " days</caption>\n<thead><tr><th scope=\"col\">Station</th><th scope=\"col\">State</th><th "
       "scope=\"col\">Last sample</th><th scope=\"col\">Age</th><th scope=\"col\">Trend</th></tr></thead>\n<tbody>\n";
  for (const StationView& st : stations) {
    s += "<tr class=\"station\"><td><a href=\"" + urlPart(pageFile(st)) + "\">" + esc(st.name) + "</a>" +
         (st.site.empty() ? "" : "<br><span class=\"muted\">" + esc(st.site) + "</span>") + "</td><td>" +
         badge(st.health.state) + "</td>";
    // Either branch must write two cells, last sample and age, to keep the row at five columns.
    // Without a sample the first problem, if any, takes the date's place and the age stays blank.
    if (st.health.hasLast) {
      s += "<td>" + timeElement(st.health.last.Value(), st.decimals) + "</td><td class=\"n\">" +
           esc(spanText(st.health.ageSeconds)) + "</td>";
    } else {
      s += "<td class=\"why\">" + esc(st.health.problems.empty() ? "no defined samples" : st.health.problems.front()) +
           "</td><td></td>";
    }
    s += "<td class=\"trend\">";
    // Three outcomes: a small plot when the channel was found and the station has a sample; a note
    // when --spark names a channel the data sets read do not have; otherwise an empty cell, as
    // when no data set was read and nothing can be said about the channel.
    if (!st.sparkName.empty() && st.health.hasLast) {
      s += svgSpark(120, 32, st.t0, st.t1, st.spark, st.silence,
                    st.sparkName + " of " + st.name + " over the window" +
                        (st.silence.empty() ? "" : ", " + st.silence.front().label + " at the end"));
    } else if (st.sparkName.empty() && !o.spark.empty() && !st.health.read.empty()) {
      s += "<span class=\"muted\">no channel " + esc(o.spark) + "</span>";
    }
    s += "</td></tr>\n";
  }
  s += "</tbody>\n</table>\n";
  s += "<p class=\"summary\">";
  // The same summary lines runReport prints to standard output, escaped here.
  for (const StationView& st : stations) s += esc(st.health.summary) + "<br>\n";
  s += "</p>\n</main>\n";
  return s + foot(o);
}

}  // namespace ddftool
