// SVG line plots: axes, ticks, grid, shaded gaps, marks and the line itself.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dt/dts.h"
#include "escape.h"

namespace ddftool {

PlotFrame PlotFrame::file() { return {1000, 520, 90, 25, 50, 75, 12}; }
PlotFrame PlotFrame::page() { return {640, 260, 84, 16, 12, 34, 16}; }
// Drawn about 366 px wide on a 390 px phone: 13 units are 11.9 px there.
PlotFrame PlotFrame::phone() { return {400, 250, 86, 10, 12, 32, 13}; }

PlotLook PlotLook::file() {
  return {" stroke=\"#e0e0e0\"", " stroke=\"#444\"", " fill=\"#222\"", " stroke=\"#1f5fa8\"",
          " fill=\"#a00\"",      " fill=\"#f5dfa8\"", " stroke=\"#b3261e\"", " fill=\"#f4d4d0\"",
          " fill=\"#e6e6e6\"",    " stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"", true, ""};
}
PlotLook PlotLook::page(const std::string& svgClass) {
  return {" class=\"grid\"", " class=\"frame\"", " class=\"ink\"", " class=\"line\"",
          " class=\"warn\"", " class=\"shade\"", " class=\"mark\"", " class=\"silence\"",
          " class=\"nodata\"", " class=\"halo\"", false, svgClass};
}

namespace {

// Characters of a text: UTF-8 continuation bytes add none.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xc0) != 0x80;
  return n;
}

// The width of one character at font size px, reckoned on the wide side: 0.65 em, 0.72 em in
// bold (the digits of common sans-serif faces are 0.55 to 0.64 em, their bold ones up to 0.7).
double charWidth(double px, bool bold = false) { return (bold ? 0.72 : 0.65) * px; }

double textWidth(const std::string& text, double px, bool bold = false) {
  return charWidth(px, bold) * static_cast<double>(characters(text));
}

// A name that would not fit into room pixels, cut at a character and ended with an ellipsis;
// every viewer then keeps it inside the picture.
std::string cutToFit(const std::string& text, double px, double room, bool bold = false) {
  const auto fits = static_cast<std::size_t>(room / charWidth(px, bold));
  if (characters(text) <= fits || fits == 0) return text;
  std::size_t keep = fits - 1, i = 0;
  for (std::size_t n = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && n++ == keep) break;
  }
  return text.substr(0, i) + "\u2026";
}

// A font-size attribute that makes a number fit into room pixels; empty when it fits as it
// is. Numbers are made smaller, never cut.
std::string fontToFit(const std::string& text, double px, double room) {
  const double w = textWidth(text, px);
  if (w <= room) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, " font-size=\"%.1f\"", std::floor(px * room / w * 10) / 10);
  return buf;
}

// Where a label of the time axis is centred: at its tick, moved inwards as far as needed to
// keep the whole text inside the picture.
double timeLabelX(const PlotFrame& f, double tickX, const std::string& label) {
  const double half = textWidth(label, f.tickFontSize) / 2;
  return std::clamp(tickX, half + 1, f.width - half - 1);
}

void appendf(std::string& s, const char* format, double a, double b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  s += buf;
}

// Time ticks whose labels fit side by side into the plot's width, with room between them.
std::vector<Tick> fittingTimeTicks(const PlotFrame& f, long t0, long t1) {
  for (int most = 9;; --most) {
    std::vector<Tick> ticks = timeTicks(t0, t1, most);
    double widest = 0;
    for (const Tick& t : ticks) widest = std::max(widest, textWidth(t.label, f.tickFontSize));
    if (most <= 1 || static_cast<double>(ticks.size()) * (widest + 10) <= f.plotWidth() + widest) return ticks;
  }
}

// Where values and dates land in a plot area: the value range of the line (and the marks)
// with some room above and below, the time range across the whole width.
struct Scale {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  bool empty = true;
  double t0 = 0, tspan = 0;
  double x0 = 0, width = 0, y0 = 0, height = 0;

  Scale(const std::vector<PlotPiece>& pieces, const std::vector<ValueMark>& marks, long t0_, long t1_,
        double x0_, double y0_, double width_, double height_)
      : t0(static_cast<double>(t0_)), tspan(static_cast<double>(t1_ - t0_)), x0(x0_), width(width_), y0(y0_),
        height(height_) {
    for (const PlotPiece& p : pieces) {
      for (const PlotPoint& q : p) {
        lo = std::min(lo, q.v);
        hi = std::max(hi, q.v);
      }
    }
    empty = lo > hi;
    if (empty) lo = 0, hi = 1;
    if (!empty) {
      for (const ValueMark& m : marks) lo = std::min(lo, m.at), hi = std::max(hi, m.at);
    }
    if (hi - lo <= std::fabs(hi) * 1e-12) {  // a flat line: give it room
      const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
      lo -= pad, hi += pad;
    } else {
      const double pad = (hi - lo) * 0.05;
      lo -= pad, hi += pad;
    }
  }
  double X(double t) const { return tspan > 0 ? x0 + (t - t0) / tspan * width : x0 + width / 2.0; }
  double Y(double v) const { return y0 + (hi - v) / (hi - lo) * height; }
};

// The d attribute's text of the pieces: each a move and lines; a lone sample shows as a dot.
void appendPath(std::string& s, const Scale& sc, const std::vector<PlotPiece>& pieces) {
  for (const PlotPiece& p : pieces) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      appendf(s, i == 0 ? "M%.1f %.1f" : "L%.1f %.1f", sc.X(static_cast<double>(p[i].t)), sc.Y(p[i].v));
    }
    if (p.size() == 1) s += "l0 0";
  }
}

std::string svgOpen(int width, int height, bool ownSheet, const std::string& extra) {
  std::string s;
  const std::string w = std::to_string(width), h = std::to_string(height);
  if (ownSheet) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  if (ownSheet) s += " width=\"" + w + "\" height=\"" + h + "\"";
  s += " viewBox=\"0 0 " + w + " " + h + "\"" + extra + ">\n";
  return s;
}

// The accessible name of a picture inside a page.
std::string labelled(const std::string& label) {
  return label.empty() ? "" : " role=\"img\" aria-label=\"" + xmlText(label) + "\"";
}

// The x of a date clamped to the plot area.
double clampedX(const PlotFrame& f, const Scale& sc, long t) {
  return std::clamp(sc.X(static_cast<double>(t)), 0.0 + f.left, 0.0 + f.left + f.plotWidth());
}

// Bands across the plot's height; returned are their words, to be drawn over the grid: along
// the top where one fits, upright down the band where only that fits, else left of the band's
// end.
std::string appendBands(std::string& s, const PlotFrame& f, const Scale& sc, const std::vector<TimeBand>& bands,
                        const std::string& fill, const std::string& ink) {
  if (bands.empty()) return "";
  std::string words;
  s += "<g" + fill + ">\n";
  const double px = f.tickFontSize;
  for (const TimeBand& b : bands) {
    const double a = clampedX(f, sc, b.from), e = clampedX(f, sc, b.to);
    if (e - a < 0.5) continue;
    appendf(s, "<rect x=\"%.1f\" y=\"%.0f\"", a, f.top);
    appendf(s, " width=\"%.1f\" height=\"%.0f\"/>\n", e - a, f.plotHeight());
    if (b.label.empty()) continue;
    const double w = textWidth(b.label, px);
    if (w + 8 <= e - a) {
      appendf(words, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\"", (a + e) / 2, f.top + px + 4);
    } else if (px + 4 <= e - a && w + 8 <= f.plotHeight()) {
      appendf(words, "<text transform=\"translate(%.1f,%.1f) rotate(-90)\" text-anchor=\"end\"", (a + e) / 2 + px * 0.35,
              f.top + 4.0);
    } else {
      appendf(words, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\"", std::max(e - 4, f.left + w), f.top + px + 4);
    }
    words += ">" + xmlText(b.label) + "</text>\n";
  }
  s += "</g>\n";
  return words.empty() ? "" : "<g" + ink + " font-size=\"" + std::to_string(f.tickFontSize) + "\">\n" + words + "</g>\n";
}

// A box of the picture, and how many steps of the line pass through it.
struct Box {
  double x0, y0, x1, y1;
};

int crossings(const Scale& sc, const std::vector<PlotPiece>& pieces, const Box& b) {
  int n = 0;
  for (const PlotPiece& p : pieces) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const PlotPoint& q = p[i];
      const PlotPoint& r = p[i + 1 < p.size() ? i + 1 : i];
      const double xa = sc.X(static_cast<double>(q.t)), xb = sc.X(static_cast<double>(r.t));
      const double ya = sc.Y(q.v), yb = sc.Y(r.v);
      if (std::max(xa, xb) >= b.x0 && std::min(xa, xb) <= b.x1 && std::max(ya, yb) >= b.y0 &&
          std::min(ya, yb) <= b.y1)
        ++n;
    }
  }
  return n;
}

// Where a limit's label goes: above or below its line, at the right end, the left end or the
// middle, the first place the line leaves clear (else the one it crosses least); a place
// outside the plot area is never taken. The label is drawn from (x, y) with that anchor.
struct LabelPlace {
  double x, y;
  const char* anchor;
};

LabelPlace placeLabel(const PlotFrame& f, const Scale& sc, const std::vector<PlotPiece>& pieces, double at,
                      const std::string& label, double px) {
  const double w = textWidth(label, px), y = sc.Y(at);
  const double left = f.left + 4.0, right = f.left + f.plotWidth() - 4.0, middle = f.left + f.plotWidth() / 2.0;
  const struct {
    double x;
    const char* anchor;
    double start;  // the label's left edge
  } xs[] = {{right, "end", right - w}, {left, "start", left}, {middle, "middle", middle - w / 2}};
  LabelPlace best{right, y - 4, "end"};
  int fewest = -1;
  for (const double base : {y - 4, y + px + 2}) {
    if (base - px < f.top || base + 3 > f.top + f.plotHeight()) continue;
    for (const auto& c : xs) {
      const int n = crossings(sc, pieces, {c.start - 2, base - px, c.start + w + 2, base + 3});
      if (fewest < 0 || n < fewest) best = {c.x, base, c.anchor}, fewest = n;
      if (n == 0) return best;
    }
  }
  return best;
}

}  // namespace


std::string xmlText(const std::string& s) {
  const std::string text = utf8Text(s);  // valid UTF-8 from here on
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += '?';
        } else if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
          out += '?';  // U+0080..U+009F, the C1 controls
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}


std::string svgPlot(const PlotSpec& spec, const std::vector<PlotPiece>& pieces) {
  return svgChart(PlotFrame::file(), PlotLook::file(), spec, pieces);
}

std::string svgChart(const PlotFrame& F, const PlotLook& look, const PlotSpec& spec,
                     const std::vector<PlotPiece>& pieces, const std::string& label, const PlotFrame* lineFrom) {
  const int plotWidth = F.plotWidth(), plotHeight = F.plotHeight();
  const Scale sc(pieces, spec.marks, spec.t0, spec.t1, F.left, F.top, plotWidth, plotHeight);
  auto X = [&](double t) { return sc.X(t); };
  auto Y = [&](double v) { return sc.Y(v); };

  std::string s = svgOpen(F.width, F.height, look.ownSheet,
                          (look.svgClass.empty() ? "" : " class=\"" + look.svgClass + "\"") +
                              " font-family=\"sans-serif\" font-size=\"13\"" + labelled(label));
  if (look.ownSheet) s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // Names the user gives (data set, channel, unit) are cut to fit where they go.
  if (!spec.title.empty()) {
    s += "<text x=\"" + std::to_string(F.left) + "\" y=\"30\" font-size=\"16\" font-weight=\"bold\"" +
         (look.ownSheet ? "" : look.ink) + ">" + xmlText(cutToFit(spec.title, 16, F.width - F.left - 10, true)) +
         "</text>\n";
  }

  const std::vector<Tick> vt = valueTicks(sc.lo, sc.hi);
  const std::vector<Tick> tt = fittingTimeTicks(F, spec.t0, spec.t1);
  if (!spec.shaded.empty()) {
    s += "<g" + look.shade + ">\n";
    for (const TimeSpan& g : spec.shaded) {
      const double a = std::clamp(X(static_cast<double>(g.from)), 0.0 + F.left, 0.0 + F.left + plotWidth);
      const double b = std::clamp(X(static_cast<double>(g.to)), 0.0 + F.left, 0.0 + F.left + plotWidth);
      appendf(s, "<rect x=\"%.1f\" y=\"%.0f\"", std::min(a, F.left + plotWidth - 1.0), F.top);
      appendf(s, " width=\"%.1f\" height=\"%.0f\"/>\n", std::max(b - a, 1.0), plotHeight);
    }
    s += "</g>\n";
  }
  const std::string bandWords = appendBands(s, F, sc, spec.noData, look.noData, look.ink) +
                                appendBands(s, F, sc, spec.silence, look.silence, look.ink);
  s += "<g" + look.grid + " stroke-width=\"1\">\n";
  for (const Tick& t : vt) {
    appendf(s, "<line x1=\"%.0f\" y1=\"%.1f\"", F.left, Y(t.at));
    appendf(s, " x2=\"%.0f\" y2=\"%.1f\"/>\n", F.left + plotWidth, Y(t.at));
  }
  for (const Tick& t : tt) {
    appendf(s, "<line x1=\"%.1f\" y1=\"%.0f\"", X(t.at), F.top);
    appendf(s, " x2=\"%.1f\" y2=\"%.0f\"/>\n", X(t.at), F.top + plotHeight);
  }
  s += "</g>\n";
  s += bandWords;
  s += "<rect x=\"" + std::to_string(F.left) + "\" y=\"" + std::to_string(F.top) + "\" width=\"" +
       std::to_string(plotWidth) + "\" height=\"" + std::to_string(plotHeight) + "\" fill=\"none\"" + look.frame +
       "/>\n";

  s += "<g" + look.ink + " font-size=\"" + std::to_string(F.tickFontSize) + "\">\n";
  for (const Tick& t : vt) {
    appendf(s, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\"", F.left - 6, Y(t.at) + 4);
    // Right of the axis name, whose upright letters reach from x = 12 to 25.
    s += fontToFit(t.label, F.tickFontSize, F.left - 6 - 28) + ">" + xmlText(t.label) + "</text>\n";
  }
  for (const Tick& t : tt) {
    appendf(s, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">", timeLabelX(F, X(t.at), t.label),
            F.top + plotHeight + 18);
    s += xmlText(t.label) + "</text>\n";
  }
  s += "</g>\n";
  const std::string ink = look.ownSheet ? "" : look.ink;  // a picture of its own is black on white
  const double yMiddle = F.top + plotHeight / 2.0;
  appendf(s, "<text transform=\"translate(%.0f,%.0f) rotate(-90)\" text-anchor=\"middle\"", 22, yMiddle);
  s += ink + ">" + xmlText(cutToFit(spec.yLabel, 13, 2 * std::min(yMiddle, F.height - yMiddle) - 4)) + "</text>\n";
  if (spec.timeCaption) {
    appendf(s, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\"", F.left + plotWidth / 2.0, F.height - 18);
    s += ink + ">" + xmlText("time: " + DT::date(spec.t0).getstr(0) + " \u2013 " + DT::date(spec.t1).getstr(0)) +
         "</text>\n";
  }

  if (sc.empty) {
    appendf(s, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\"", F.left + plotWidth / 2.0,
            F.top + plotHeight / 2.0);
    s += look.warn + ">no defined samples in this range</text>\n";
  } else {
    for (const ValueMark& m : spec.marks) {
      appendf(s, "<line x1=\"%.0f\" y1=\"%.1f\"", F.left, Y(m.at));
      appendf(s, " x2=\"%.0f\" y2=\"%.1f\"", F.left + plotWidth, Y(m.at));
      s += look.mark + " stroke-dasharray=\"6 4\"/>\n";
      const LabelPlace at = placeLabel(F, sc, pieces, m.at, m.label, 13);
      s += "<g" + look.halo + ">";
      appendf(s, "<text x=\"%.1f\" y=\"%.1f\"", at.x, at.y);
      s += std::string(" text-anchor=\"") + at.anchor + "\"" + look.warn + ">" + xmlText(m.label) + "</text></g>\n";
    }
    if (lineFrom != nullptr) {
      // The line another picture of this plot drew, moved and stretched from its plot area
      // into this one; its stroke keeps its width (vector-effect).
      const double sx = static_cast<double>(plotWidth) / lineFrom->plotWidth();
      const double sy = static_cast<double>(plotHeight) / lineFrom->plotHeight();
      char buf[160];
      std::snprintf(buf, sizeof buf, "<use href=\"#%s\"%s transform=\"matrix(%.5f 0 0 %.5f %.3f %.3f)\"/>\n",
                    spec.lineId.c_str(), look.line.c_str(), sx, sy, F.left - lineFrom->left * sx,
                    F.top - lineFrom->top * sy);
      s += buf;
    } else {
      s += "<path" + (spec.lineId.empty() ? "" : " id=\"" + spec.lineId + "\" vector-effect=\"non-scaling-stroke\"") +
           " fill=\"none\"" + look.line + " stroke-width=\"1.2\" stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"";
      appendPath(s, sc, pieces);
      s += "\"/>\n";
    }
  }
  s += "</svg>\n";
  return s;
}

std::string svgSpark(int width, int height, long t0, long t1, const std::vector<PlotPiece>& pieces,
                     const std::vector<TimeBand>& silence, const std::string& label) {
  const PlotLook look = PlotLook::page();
  const Scale sc(pieces, {}, t0, t1, 1, 2, width - 2, height - 4);
  std::string s = svgOpen(width, height, false, " class=\"spark\"" + labelled(label));
  if (!silence.empty()) {
    s += "<g" + look.silence + ">";
    for (const TimeBand& b : silence) {
      const double a = std::clamp(sc.X(static_cast<double>(b.from)), 1.0, width - 1.0);
      const double e = std::clamp(sc.X(static_cast<double>(b.to)), 1.0, width - 1.0);
      appendf(s, "<rect x=\"%.1f\" y=\"0\" width=\"%.1f\"", a, std::max(0.0, e - a));
      s += " height=\"" + std::to_string(height) + "\"/>";
    }
    s += "</g>\n";
  }
  if (sc.empty) {
    appendf(s, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\" font-size=\"11\"", width / 2.0, height / 2.0 + 4);
    s += look.warn + ">no defined samples</text>\n";
  } else {
    s += "<path fill=\"none\"" + look.line + " stroke-width=\"1.2\" d=\"";
    appendPath(s, sc, pieces);
    s += "\"/>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace ddftool
