// `ddf plot`: a well-formed SVG with breaks at gaps, its labels inside the picture, and the XML
// check it is read with.
#include <gtest/gtest.h>

#include <algorithm>

#include "ddf/ddf.h"
#include "run_helpers.h"
#include "xml_check.h"

TEST(DdfTool, PlotWritesAWellFormedSvgWithBreaksAtGaps) {
  struct Case {
    int length;
    int gapFrom, gapTo;  // undefined slots
  };
  // A few samples drawn one by one, and many drawn as the extremes of each pixel column.
  for (const Case& c : {Case{50, 20, 30}, Case{200000, 50000, 70000}}) {
    TempDir dir;
    const std::string name = dir / "p";
    ASSERT_EQ(ddfRun({"create", name, "--start", "1.1.2025 0:0:0", "--length", std::to_string(c.length),
                      "--channels", "1", "--names", "Battery & <load>", "--unit", "V"})
                  .status,
              0);
    {
      ddf d;
      ASSERT_TRUE(d.open(name));
      std::vector<double> v(static_cast<std::size_t>(c.length));
      for (int i = 0; i < c.length; ++i) v[static_cast<std::size_t>(i)] = (i >= c.gapFrom && i < c.gapTo) ? UNDEF::Undef : 12 + (i % 10) * 0.1;
      ASSERT_EQ(d.rewrite(1, c.length, v.data(), 0), 0);
      ASSERT_TRUE(d.close());
    }
    const ProcessResult r = ddfRun({"plot", name, "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Plot written to " + name + "_1.svg\n");
    const std::string svg = readFile(name + "_1.svg");
    std::string why;
    EXPECT_TRUE(wellFormedXml(svg, why)) << why;
    EXPECT_NE(svg.find(">Battery &amp; &lt;load&gt; [V]</text>"), std::string::npos);
    const std::size_t d = svg.find(" d=\"");
    ASSERT_NE(d, std::string::npos);
    const std::string path = svg.substr(d, svg.find('"', d + 4) - d);
    EXPECT_EQ(std::count(path.begin(), path.end(), 'M'), 2) << "one break at the gap";
    EXPECT_LT(std::count(path.begin(), path.end(), 'L'), 4 * 900);
    EXPECT_LT(svg.size(), 100000u);
    EXPECT_EQ(dir.contents().size(), 3u);  // header, data file, plot: no temporary left
  }
}

namespace {

std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// Every <text> of the plot with its extent along its line: from its x (or, turned upright,
// its y), its text-anchor and its width, reckoned at 0.65 em a character (the digits of
// common sans-serif faces are up to 0.64 em) at the font size in force (nested <g> included).
struct Label {
  std::string text;
  bool upright;  // turned by 90 degrees: from and to are y values
  double from, to;
};

std::vector<Label> plotLabels(const std::string& svg) {
  std::vector<Label> out;
  std::vector<double> fontSize;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::string tag = svg.substr(at, svg.find('>', at) - at + 1);
    if (tag.rfind("</g", 0) == 0) {
      fontSize.pop_back();
      continue;
    }
    const std::string size = attribute(tag, "font-size");
    const double here = !size.empty() ? std::stod(size) : fontSize.empty() ? 16 : fontSize.back();
    if (tag.rfind("<g", 0) == 0 || tag.rfind("<svg", 0) == 0) fontSize.push_back(here);
    if (tag.rfind("<text", 0) != 0) continue;
    const std::size_t end = svg.find("</text>", at);
    const std::string text = svg.substr(at + tag.size(), end - at - tag.size());
    std::size_t chars = 0;  // code points: a multi-byte character counts once
    for (unsigned char c : text) chars += (c & 0xc0) != 0x80;
    const double width = 0.65 * here * static_cast<double>(chars);
    const std::string transform = attribute(tag, "transform");
    const bool upright = transform.find("rotate(-90)") != std::string::npos;
    // Upright, the text runs upwards from its anchor point: its start is the larger y.
    const double at0 = upright ? std::stod(transform.substr(transform.find(',') + 1)) : std::stod(attribute(tag, "x"));
    const std::string anchor = attribute(tag, "text-anchor");
    const double before = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
    if (upright) {
      out.push_back({text, true, at0 - (width - before), at0 + before});
    } else {
      out.push_back({text, false, at0 - before, at0 - before + width});
    }
  }
  return out;
}

}  // namespace

TEST(DdfTool, PlotLabelsLieInsideThePicture) {
  struct Case {
    const char* sampling;
    int length;
    const char* from;
    const char* to;
    const char* lastTick;  // the label at the right edge
    std::string name;      // of the channel: in the title and on the value axis
    std::vector<std::string> code;  // more options of create
    double base, step;     // the values: base + (slot % 97) * step
  };
  // Three minutes, labelled by the second, drawn sample by sample; half a year of minute
  // samples, labelled by the month, drawn as the extremes of each pixel column. Both end on
  // a tick, whose label is centred on the right edge of the plot area. The second one's
  // channel name is far too long for the title and the value axis; the third one's values
  // need labels of many digits (1000000.0002).
  const Case cases[] = {
      {"1s", 600, "2025-01-01T00:00:00", "2025-01-01T00:03:00", "00:03:00", "U1", {}, 1000, 1},
      {"1m", 366 * 24 * 60, "2025-01-01T00:00:00", "2025-07-01T00:00:00", "Jul 2025",
       "Battery voltage at the north slope hut \u2013 measured behind the fuse of the charge controller (the "
       "second sensor)",
       {}, 1000, 1},
      {"1s", 600, "2025-01-01T00:00:00", "2025-01-01T00:03:00", "00:03:00", "U1",
       {"--code", "u4", "--sensitivity", "0.000001", "--base", "1000000"}, 1000000, 0.00001},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string name = dir / "p";
    std::vector<std::string> create = {"create", name, "--start", "2025-01-01T00:00:00", "--length",
                                       std::to_string(c.length), "--sampling", c.sampling, "--channels", "1",
                                       "--names", c.name};
    create.insert(create.end(), c.code.begin(), c.code.end());
    ASSERT_EQ(ddfRun(create).status, 0);
    {
      ddf d;
      ASSERT_TRUE(d.open(name));
      std::vector<double> v(static_cast<std::size_t>(c.length));
      for (int i = 0; i < c.length; ++i) v[static_cast<std::size_t>(i)] = c.base + (i % 97) * c.step;
      ASSERT_EQ(d.rewrite(1, c.length, v.data(), 0), 0);
      ASSERT_TRUE(d.close());
    }
    const ProcessResult r = ddfRun({"plot", name, "--channel", "1", "--from", c.from, "--to", c.to, "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Label> labels = plotLabels(r.out);
    ASSERT_GE(labels.size(), 10u) << r.out;
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [&](const Label& l) { return l.text == c.lastTick; }), 1)
        << c.lastTick;
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](const Label& l) { return l.upright; }), 1);
    for (const Label& l : labels) {
      EXPECT_GE(l.from, 0) << c.sampling << " '" << l.text << "'";
      EXPECT_LE(l.to, l.upright ? 520 : 1000) << c.sampling << " '" << l.text << "'";
    }
  }
}

TEST(XmlCheck, RefusesBrokenDocuments) {
  std::string why;
  EXPECT_TRUE(wellFormedXml("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t &amp; &#38;</a>\n", why)) << why;
  for (const char* bad : {"<a><b></a></b>", "<a x=1/>", "<a>&nbsp;</a>", "<a/><b/>", "<a x=\"<\"/>", "<a>",
                          "<a x=\"1\" x=\"2\"/>", "text<a/>"}) {
    EXPECT_FALSE(wellFormedXml(bad, why)) << bad;
  }
}
