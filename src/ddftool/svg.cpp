// SVG line plot: axes, ticks, grid and the line itself.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dts.h"

namespace ddftool {

namespace {

constexpr long sec = 1000000L;
constexpr long day = 86400L * sec;

long dateValue(const DT::date& d) { return d.Value(); }

// The first instant of (month, year), months beyond 12 carried into later years.
long monthStart(int month, int year) { return dateValue(DT::monthStart(month, year)); }

std::string fmt(const char* format, int a, int b, int c = 0, int d = 0) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// Label of a tick at t for a step of fixed length.
std::string fixedLabel(long t, long step) {
  const DT::Fields f = DT::date(t).fields();
  if (step < sec) return fmt("%02d:%02d:%02d.%03d", f.hour, f.minute, f.second, f.microsecond / 1000);
  if (step < 60 * sec) return fmt("%02d:%02d:%02d", f.hour, f.minute, f.second);
  if (step < day && t % day != 0) return fmt("%02d:%02d", f.hour, f.minute);
  return fmt("%02d.%02d.", f.day, f.month);  // days, and midnight among hours
}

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
double timeLabelX(double tickX, const std::string& label) {
  const double half = textWidth(label, PlotFrame::tickFontSize) / 2;
  return std::clamp(tickX, half + 1, PlotFrame::width - half - 1);
}

void appendf(std::string& s, const char* format, double a, double b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  s += buf;
}

}  // namespace

std::string xmlText(const std::string& s) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence of 2 to 4 bytes passes whole; anything else is one '?'.
    const int len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
    for (int k = 1; ok && k < len; ++k) ok = (p[i + static_cast<std::size_t>(k)] & 0xc0) == 0x80;
    if (ok && len == 3) {
      const unsigned char d = p[i + 1];
      ok = !(c == 0xe0 && d < 0xa0) && !(c == 0xed && d >= 0xa0);  // overlong, surrogates
    }
    if (ok && len == 4) {
      const unsigned char d = p[i + 1];
      ok = !(c == 0xf0 && d < 0x90) && !(c == 0xf4 && d >= 0x90);
    }
    if (ok) {
      out.append(s, i, static_cast<std::size_t>(len));
      i += static_cast<std::size_t>(len);
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::vector<Tick> valueTicks(double lo, double hi) {
  std::vector<Tick> ticks;
  const double range = hi - lo;
  if (!(range > 0) || !std::isfinite(range)) return ticks;
  const double raw = range / 6;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  const double step = (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * mag;
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double first = std::ceil(lo / step - 1e-9);
  for (int i = 0; i < 20; ++i) {
    double v = (first + i) * step;
    if (v > hi + step * 1e-9) break;
    if (std::fabs(v) < step * 1e-9) v = 0;
    char buf[48];
    if (std::fabs(v) >= 1e7 || decimals > 9) {
      std::snprintf(buf, sizeof buf, "%g", v);
    } else {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    ticks.push_back({v, buf});
  }
  return ticks;
}

std::vector<Tick> timeTicks(long t0, long t1) {
  std::vector<Tick> ticks;
  const long span = t1 - t0;
  if (span <= 0) {
    ticks.push_back({static_cast<double>(t0), fixedLabel(t0, sec)});
    return ticks;
  }
  static const long fixed[] = {
      1000,       2000,        5000,         10000,       20000,     50000,     100000,
      200000,     500000,      sec,          2 * sec,     5 * sec,   10 * sec,  15 * sec,
      30 * sec,   60 * sec,    120 * sec,    300 * sec,   600 * sec, 900 * sec, 1800 * sec,
      3600 * sec, 7200 * sec,  10800 * sec,  21600 * sec, 43200 * sec, day,     2 * day,
      5 * day,    10 * day};
  for (long step : fixed) {
    if (span / step > 9) continue;
    for (long t = (t0 / step + (t0 % step != 0 ? 1 : 0)) * step; t <= t1; t += step) {
      ticks.push_back({static_cast<double>(t), fixedLabel(t, step)});
    }
    return ticks;
  }
  // Calendar steps: months, then years.
  const DT::Fields f = DT::date(t0).fields();
  const double months = static_cast<double>(span) / (30.44 * day);
  static const int monthSteps[] = {1, 2, 3, 6};
  for (int k : monthSteps) {
    if (months / k > 9) continue;
    int m = f.month, y = f.year;
    if (monthStart(m, y) < t0) ++m;
    while ((m - 1) % 12 % k != 0) ++m;
    for (long t; (t = monthStart(m, y)) <= t1; m += k) {
      const DT::Fields g = DT::date(t).fields();
      ticks.push_back({static_cast<double>(t), std::string(DT::mon[g.month - 1]) + " " + std::to_string(g.year)});
    }
    return ticks;
  }
  const double years = months / 12;
  int k = 1;
  while (years / k > 9) k = k == 1 ? 2 : k == 2 ? 5 : k * 2;
  int y = f.year + (monthStart(1, f.year) < t0 ? 1 : 0);
  y += (k - y % k) % k;
  for (long t; (t = monthStart(1, y)) <= t1; y += k) {
    ticks.push_back({static_cast<double>(t), std::to_string(y)});
  }
  return ticks;
}

std::string svgPlot(const PlotSpec& spec, const std::vector<PlotPiece>& pieces) {
  using F = PlotFrame;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (const PlotPiece& p : pieces) {
    for (const PlotPoint& q : p) {
      lo = std::min(lo, q.v);
      hi = std::max(hi, q.v);
    }
  }
  const bool empty = lo > hi;
  if (empty) lo = 0, hi = 1;
  if (hi - lo <= std::fabs(hi) * 1e-12) {  // a flat line: give it room
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad, hi += pad;
  } else {
    const double pad = (hi - lo) * 0.05;
    lo -= pad, hi += pad;
  }
  const double tspan = static_cast<double>(spec.t1 - spec.t0);
  auto X = [&](double t) {
    return tspan > 0 ? F::left + (t - static_cast<double>(spec.t0)) / tspan * F::plotWidth
                     : F::left + F::plotWidth / 2.0;
  };
  auto Y = [&](double v) { return F::top + (hi - v) / (hi - lo) * F::plotHeight; };

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(F::width) + "\" height=\"" +
       std::to_string(F::height) + "\" viewBox=\"0 0 " + std::to_string(F::width) + " " +
       std::to_string(F::height) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // Names the user gives (data set, channel, unit) are cut to fit where they go.
  s += "<text x=\"" + std::to_string(F::left) + "\" y=\"30\" font-size=\"16\" font-weight=\"bold\">" +
       xmlText(cutToFit(spec.title, 16, F::width - F::left - 10, true)) + "</text>\n";

  const std::vector<Tick> vt = valueTicks(lo, hi);
  const std::vector<Tick> tt = timeTicks(spec.t0, spec.t1);
  s += "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  for (const Tick& t : vt) {
    appendf(s, "<line x1=\"%.0f\" y1=\"%.1f\"", F::left, Y(t.at));
    appendf(s, " x2=\"%.0f\" y2=\"%.1f\"/>\n", F::left + F::plotWidth, Y(t.at));
  }
  for (const Tick& t : tt) {
    appendf(s, "<line x1=\"%.1f\" y1=\"%.0f\"", X(t.at), F::top);
    appendf(s, " x2=\"%.1f\" y2=\"%.0f\"/>\n", X(t.at), F::top + F::plotHeight);
  }
  s += "</g>\n";
  s += "<rect x=\"" + std::to_string(F::left) + "\" y=\"" + std::to_string(F::top) + "\" width=\"" +
       std::to_string(F::plotWidth) + "\" height=\"" + std::to_string(F::plotHeight) +
       "\" fill=\"none\" stroke=\"#444\"/>\n";

  s += "<g fill=\"#222\" font-size=\"" + std::to_string(F::tickFontSize) + "\">\n";
  for (const Tick& t : vt) {
    appendf(s, "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\"", F::left - 6, Y(t.at) + 4);
    // Right of the axis name, whose upright letters reach from x = 12 to 25.
    s += fontToFit(t.label, F::tickFontSize, F::left - 6 - 28) + ">" + xmlText(t.label) + "</text>\n";
  }
  for (const Tick& t : tt) {
    appendf(s, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">", timeLabelX(X(t.at), t.label),
            F::top + F::plotHeight + 18);
    s += xmlText(t.label) + "</text>\n";
  }
  s += "</g>\n";
  const double yMiddle = F::top + F::plotHeight / 2.0;
  appendf(s, "<text transform=\"translate(%.0f,%.0f) rotate(-90)\" text-anchor=\"middle\">", 22, yMiddle);
  s += xmlText(cutToFit(spec.yLabel, 13, 2 * std::min(yMiddle, F::height - yMiddle) - 4)) + "</text>\n";
  appendf(s, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">", F::left + F::plotWidth / 2.0, F::height - 18);
  s += xmlText("time: " + DT::date(spec.t0).getstr(0) + " \u2013 " + DT::date(spec.t1).getstr(0)) +
       "</text>\n";

  if (empty) {
    appendf(s, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\" fill=\"#a00\">", F::left + F::plotWidth / 2.0,
            F::top + F::plotHeight / 2.0);
    s += "no defined samples in this range</text>\n";
  } else {
    s += "<path fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.2\" stroke-linejoin=\"round\" "
         "stroke-linecap=\"round\" d=\"";
    for (const PlotPiece& p : pieces) {
      for (std::size_t i = 0; i < p.size(); ++i) {
        appendf(s, i == 0 ? "M%.1f %.1f" : "L%.1f %.1f", X(static_cast<double>(p[i].t)), Y(p[i].v));
      }
      if (p.size() == 1) s += "l0 0";  // a lone sample shows as a dot
    }
    s += "\"/>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace ddftool
