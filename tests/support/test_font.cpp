/*
 * Builds TrueType fonts in memory for tests. BuildTables turns a TestFontDesign into glyf, loca,
 * head, hhea, hmtx, maxp, cmap, OS/2, post and name tables, and Sfnt lays them out behind a table
 * directory with checksums and offsets. Each glyph is a union of axis-aligned boxes, one
 * four-point contour per box. Glyphs are sorted by character so that glyph ids and cmap groups
 * ascend together, with glyph 0 an empty .notdef. MakeTestCollection places several such fonts
 * after a ttcf header, and every integer is written big-endian by the local Bytes writer.
 */
#include "support/test_font.h"

#include <algorithm>
#include <map>

namespace qr::testing {
namespace {

class Bytes {
 public:
  void U8(unsigned v) { data_.push_back(char(v & 0xFF)); }
  void U16(unsigned v) {
    U8(v >> 8);
    U8(v);
  }
  // A signed value is written as its 16-bit two's complement. For example, -60 is written as
  // 0xFFC4.
  void S16(int v) { U16(unsigned(v) & 0xFFFF); }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Append(const std::string& s) { data_ += s; }
  void Pad() {
    while (data_.size() % 4) data_.push_back(0);
  }
  size_t Size() const { return data_.size(); }
  const std::string& Data() const { return data_; }
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + size_t(i)] = char(v >> (24 - 8 * i) & 0xFF);
  }

 private:
  std::string data_;
};

// The checksum is the sum of the table's big-endian 32-bit words, wrapping modulo 2^32. A short
// tail is padded with zeros, so a 5-byte table adds its last byte followed by three zero bytes.
uint32_t Checksum(const std::string& table) {
  uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    uint32_t word = 0;
    for (size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < table.size() ? uint8_t(table[i + j]) : 0);
    sum += word;
  }
  return sum;
}

std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = uint8_t(utf8[i]);
    // The lead byte gives the sequence length, and each continuation byte adds 6 bits. For
    // example, C3 A9 gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9. A sequence cut off at the
    // end keeps the bits read so far.
    int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k) v = v << 6 | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
    out.push_back(v);
    i += size_t(n);
  }
  return out;
}

std::string Utf16Be(const std::string& utf8) {
  std::string out;
  for (char32_t c : Decode(utf8)) {
    auto unit = [&](unsigned u) {
      out.push_back(char(u >> 8));
      out.push_back(char(u & 0xFF));
    };
    // Characters above the BMP become a surrogate pair. For example, U+1F600 gives 0xF600 >> 10 =
    // 0x3D, so D83D, and 0xF600 & 0x3FF = 0x200, so DE00.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

struct Tables {
  // std::map iterates in tag order, so the directory records and the table data both come out
  // sorted. Uppercase "OS/2" sorts before the lowercase tags.
  std::map<std::string, std::string> byTag;  // sorted by tag, as the directory must be
};

Tables BuildTables(const TestFontDesign& design) {
  std::vector<TestGlyph> glyphs = design.glyphs;
  std::sort(glyphs.begin(), glyphs.end(), [](const TestGlyph& a, const TestGlyph& b) { return a.character < b.character; });
  // Glyph ids are the sorted index plus 1.
  const int count = int(glyphs.size()) + 1;  // glyph 0 is the empty .notdef
  int maxAdvance = 0, maxBoxes = 0;
  for (const TestGlyph& g : glyphs) {
    maxAdvance = std::max(maxAdvance, g.advance);
    maxBoxes = std::max(maxBoxes, int(g.boxes.size()));
  }
  Tables t;

  Bytes glyf, loca;
  // loca uses 32-bit offsets, matching indexToLocFormat 1 in head. Each glyph's entry is the glyf
  // size after it, so a glyph without boxes gets equal start and end offsets.
  loca.U32(0);
  loca.U32(0);  // .notdef has no outline
  for (const TestGlyph& g : glyphs) {
    if (!g.boxes.empty()) {
      // The bounds start far outside any coordinate, so the first box sets them.
      int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
      for (const auto& b : g.boxes) {
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
      }
      // The number of contours is the box count, followed by the bounding box.
      glyf.S16(int(g.boxes.size()));
      glyf.S16(x0), glyf.S16(y0), glyf.S16(x1), glyf.S16(y1);
      // Each contour's last point index: 3, 7, 11 and so on.
      for (size_t i = 0; i < g.boxes.size(); ++i) glyf.U16(unsigned(4 * i + 3));
      glyf.U16(0);  // no instructions
      // With only the on-curve bit set, every x and y below is read as a signed 16-bit delta.
      for (size_t i = 0; i < 4 * g.boxes.size(); ++i) glyf.U8(0x01);  // on the curve, 16-bit deltas
      int x = 0, y = 0;
      std::vector<std::pair<int, int>> points;
      // Each box's points are visited in the order (x0,y0), (x0,y1), (x1,y1), (x1,y0).
      for (const auto& b : g.boxes)  // clockwise: the filled side on the right
        for (auto p : {std::pair{b.x0, b.y0}, std::pair{b.x0, b.y1}, std::pair{b.x1, b.y1}, std::pair{b.x1, b.y0}})
          points.push_back(p);
      // All x deltas come first, then all y deltas, each relative to the previous point across
      // contours and starting from 0,0. For example, box {100,0,500,60} gives x deltas 100, 0,
      // 400, 0.
      for (auto [px, py] : points) glyf.S16(px - x), x = px;
      for (auto [px, py] : points) glyf.S16(py - y), y = py;
      // Padding keeps every glyph, and so every loca offset, 4-byte aligned.
      glyf.Pad();
    }
    loca.U32(uint32_t(glyf.Size()));
  }
  t.byTag["glyf"] = glyf.Data();
  t.byTag["loca"] = loca.Data();

  Bytes head;
  // The fields are the version, the font revision, a checkSumAdjustment left at 0, and the magic
  // number.
  head.U32(0x00010000), head.U32(0x00010000), head.U32(0), head.U32(0x5F0F3CF5);
  head.U16(0x000B), head.U16(unsigned(design.unitsPerEm));
  for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
  head.S16(0), head.S16(-design.winDescent), head.S16(maxAdvance), head.S16(design.winAscent);
  // These are macStyle bit 0 for bold, a lowest readable size of 8, font direction hint 2,
  // indexToLocFormat 1 (long) and glyph data format 0.
  head.U16(design.bold ? 1 : 0), head.U16(8), head.S16(2), head.S16(1), head.S16(0);
  t.byTag["head"] = head.Data();

  Bytes hhea;
  hhea.U32(0x00010000), hhea.S16(design.winAscent), hhea.S16(-design.winDescent), hhea.S16(0);
  // The fields are advanceWidthMax, zero side bearings, xMaxExtent and a caret slope of rise 1
  // over run 0, which makes a vertical caret.
  hhea.U16(unsigned(maxAdvance)), hhea.S16(0), hhea.S16(0), hhea.S16(maxAdvance), hhea.S16(1), hhea.S16(0), hhea.S16(0);
  for (int i = 0; i < 4; ++i) hhea.S16(0);
  // numberOfHMetrics equals the glyph count, so every glyph has a full hmtx entry.
  hhea.S16(0), hhea.U16(unsigned(count));
  t.byTag["hhea"] = hhea.Data();

  Bytes hmtx;
  // .notdef advances half an em.
  hmtx.U16(unsigned(design.unitsPerEm / 2)), hmtx.S16(0);
  for (const TestGlyph& g : glyphs) hmtx.U16(unsigned(g.advance)), hmtx.S16(0);
  t.byTag["hmtx"] = hmtx.Data();

  Bytes maxp;
  // This is version 1.0 maxp: the glyph count, then 4 points and 1 contour per box at most, and
  // maxZones of 2. The eight hinting limits that follow are 0.
  maxp.U32(0x00010000), maxp.U16(unsigned(count)), maxp.U16(unsigned(4 * maxBoxes)), maxp.U16(unsigned(maxBoxes));
  maxp.U16(0), maxp.U16(0), maxp.U16(2);
  for (int i = 0; i < 8; ++i) maxp.U16(0);
  t.byTag["maxp"] = maxp.Data();

  Bytes cmap;  // one format 12 table of single-character groups
  // The header has one subtable, for platform 3 and encoding 10 (Windows, full Unicode), at offset
  // 12.
  cmap.U16(0), cmap.U16(1), cmap.U16(3), cmap.U16(10), cmap.U32(12);
  // The length is 16 header bytes plus 12 per group. Each group maps one character to glyph i + 1,
  // and the earlier sort keeps the groups ascending.
  cmap.U16(12), cmap.U16(0), cmap.U32(uint32_t(16 + 12 * glyphs.size())), cmap.U32(0), cmap.U32(uint32_t(glyphs.size()));
  for (size_t i = 0; i < glyphs.size(); ++i) cmap.U32(glyphs[i].character), cmap.U32(glyphs[i].character), cmap.U32(uint32_t(i + 1));
  t.byTag["cmap"] = cmap.Data();

  Bytes os2;
  // These are version 1, an average width of half an em, weight 700 or 400, width class 5 and
  // fsType 0.
  os2.U16(1), os2.S16(design.unitsPerEm / 2), os2.U16(design.bold ? 700 : 400), os2.U16(5), os2.U16(0);
  for (int i = 0; i < 10; ++i) os2.S16(0);  // sub- and superscripts, strikeout
  os2.S16(0);
  for (int i = 0; i < 10; ++i) os2.U8(0);  // panose
  for (int i = 0; i < 4; ++i) os2.U32(0);
  os2.Append("QRTS");
  // fsSelection is 0x20 for bold or 0x40 for regular. The first and last character indices follow.
  os2.U16(design.bold ? 0x20 : 0x40), os2.U16(0x20), os2.U16(0xFFFF);
  os2.S16(design.winAscent), os2.S16(-design.winDescent), os2.S16(0);
  os2.U16(unsigned(design.winAscent)), os2.U16(unsigned(design.winDescent));
  // Only code page range bit 0 is set.
  os2.U32(1), os2.U32(0);
  t.byTag["OS/2"] = os2.Data();

  Bytes post;
  // Version 3.0 post carries no glyph names.
  post.U32(0x00030000);
  for (int i = 0; i < 7; ++i) post.U32(0);
  t.byTag["post"] = post.Data();

  struct Name {
    uint16_t language, id;
    std::string text;
  };
  std::string style = design.bold ? "Bold" : "Regular";
  // The name ids are 1 (family), 2 (subfamily), 4 (full name) and 6 (PostScript name), all in
  // language 0x409. Each local family adds another id 1 record in its own language.
  std::vector<Name> names = {{0x409, 1, design.family}, {0x409, 2, style}, {0x409, 4, design.family + " " + style}};
  std::string postscript;
  for (char c : design.family)
    if (c != ' ') postscript += c;
  names.push_back({0x409, 6, postscript + "-" + style});
  for (const auto& [language, family] : design.localFamilies) names.push_back({language, 1, family});
  // Every record has the same platform and encoding, so sorting by language then id puts the
  // records in the order the name table requires.
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
    return a.language != b.language ? a.language < b.language : a.id < b.id;
  });
  Bytes name, strings;
  // The fields are format 0, the record count, and the offset of string storage, which follows the
  // 6-byte header and the 12-byte records.
  name.U16(0), name.U16(unsigned(names.size())), name.U16(unsigned(6 + 12 * names.size()));
  for (const Name& n : names) {
    std::string text = Utf16Be(n.text);
    // Platform 3, encoding 1, with UTF-16BE text. Offsets are relative to the string storage.
    name.U16(3), name.U16(1), name.U16(n.language), name.U16(n.id), name.U16(unsigned(text.size())),
        name.U16(unsigned(strings.Size()));
    strings.Append(text);
  }
  name.Append(strings.Data());
  t.byTag["name"] = name.Data();
  return t;
}

// The table directory and tables of one font, laid out to start at `base` in the file.
std::string Sfnt(const Tables& t, size_t base) {
  const unsigned n = unsigned(t.byTag.size());
  // power is the largest power of two not above n. For example, 10 tables give power 8 and log 3,
  // so searchRange is 128 and rangeShift is 160 - 128 = 32.
  unsigned power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  Bytes out;
  out.U32(0x00010000), out.U16(n), out.U16(power * 16), out.U16(log), out.U16(n * 16 - power * 16);
  // The tables follow the 12-byte header and the 16-byte records. Each offset advances by the
  // padded table size, matching the Pad calls in the second loop, and base makes the offsets count
  // from the start of the file.
  size_t offset = 12 + 16 * size_t(n);
  for (const auto& [tag, table] : t.byTag) {
    out.Append(tag);
    out.U32(Checksum(table)), out.U32(uint32_t(base + offset)), out.U32(uint32_t(table.size()));
    offset += (table.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, table] : t.byTag) {
    out.Append(table);
    out.Pad();
  }
  return out.Data();
}

}  // namespace

TestFontDesign BlockFont(const std::string& family, const std::string& utf8Characters) {
  TestFontDesign design;
  design.family = family;
  int n = 0;
  for (char32_t c : Decode(utf8Characters)) {
    // Characters from U+2E80 up get a 1000-unit advance. Narrower ones get 600.
    const bool wide = c >= 0x2E80;
    TestGlyph g{c, wide ? 1000 : 600, {}};
    const int right = wide ? 900 : 500;
    // A frame, and a bar at a height of its own for each character.
    g.boxes.push_back({100, 0, right, 60});
    g.boxes.push_back({100, 640, right, 700});
    g.boxes.push_back({100, 60, 160, 640});
    // The bar's height cycles through 100..579 in steps of 97 modulo 480: for example, 100, 197,
    // 294, and for n = 5, 105. Its right end moves in by 0, 60 or 120 units according to n % 3.
    const int bar = 100 + (n * 97) % 480;
    g.boxes.push_back({200, bar, right - 40 - (n % 3) * 60, bar + 50});
    design.glyphs.push_back(g);
    ++n;
  }
  return design;
}

std::string MakeTestFont(const TestFontDesign& design) { return Sfnt(BuildTables(design), 0); }

std::string MakeTestCollection(const std::vector<TestFontDesign>& fonts) {
  Bytes header;
  header.Append("ttcf");
  header.U32(0x00010000), header.U32(uint32_t(fonts.size()));
  // The header is the tag, the version, the count and one 32-bit offset per font. Two fonts put
  // the first one at 20.
  size_t at = 12 + 4 * fonts.size();
  std::string body;
  for (const TestFontDesign& design : fonts) {
    header.U32(uint32_t(at + body.size()));
    // Each font is laid out with its own starting offset, so its table offsets count from the
    // start of the collection.
    body += Sfnt(BuildTables(design), at + body.size());
  }
  return header.Data() + body;
}

}  // namespace qr::testing
