/*
 * Derives a text font without certain pictographs by editing its font tables in memory, then
 * registers it with Qt under a new family name. familiesWithColourEmoji resolves the family really
 * in use and asks emojiCopyOf for its copy. That runs emojiCopyStyle per style: read the tables,
 * drop characters from the map, rename, and assemble a new file. Outcomes, failures included, are
 * kept for the life of the process in a shared static without a lock, so calls must not overlap
 * between threads.
 */
#include "widgets/emoji_font.h"

#include "widgets/theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace widgets {

namespace {

// ---- reading and writing big-endian font data ----

quint32 emojiRead(const QByteArray& data, qsizetype at, int bytes) {
  // A read outside the data gives 0, so a truncated table looks like one filled with zeros;
  // callers cannot tell the two apart.
  if (at < 0 || at + bytes > data.size()) return 0;
  quint32 value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<quint8>(data[at + i]);
  return value;
}

// Keeps the low bytes of value and drops the rest: 0x1234 in two bytes appends 0x12, then 0x34.
void emojiPut(QByteArray& out, quint32 value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites in place, so the four bytes from at must already exist.
void emojiPatch32(QByteArray& out, qsizetype at, quint32 value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
}

// The sum of the data's big-endian 32-bit words, the last one padded with
// zeros. Read in place: the data is a whole font file of a megabyte.
quint32 emojiChecksum(const QByteArray& data) {
  // Read as unsigned: a plain char may be negative, and its sign bits would spill into the rest of
  // the word.
  const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
  const qsizetype whole = data.size() / 4 * 4;
  // The sum is meant to wrap modulo 2^32, as font checksums do.
  quint32 sum = 0;
  for (qsizetype i = 0; i < whole; i += 4) {
    sum += (quint32(bytes[i]) << 24) | (quint32(bytes[i + 1]) << 16) |
           (quint32(bytes[i + 2]) << 8) | quint32(bytes[i + 3]);
  }
  quint32 last = 0;
  // The leftover bytes fill the word from its high end: with five bytes of data, the fifth is
  // shifted by 24.
  for (qsizetype i = whole; i < data.size(); ++i)
    last |= quint32(bytes[i]) << (8 * (3 - (i - whole)));
  return sum + last;
}

using CharMap = std::map<char32_t, quint32>;

// The character map of a 'cmap' table's Unicode subtable (format 4 or 12).
std::optional<CharMap> emojiReadCmap(const QByteArray& cmap) {
  const int tables = static_cast<int>(emojiRead(cmap, 2, 2));
  qsizetype full = -1;
  qsizetype bmp = -1;
  for (int i = 0; i < tables; ++i) {
    const qsizetype record = 4 + 8 * i;
    const quint32 platform = emojiRead(cmap, record, 2);
    const quint32 encoding = emojiRead(cmap, record + 2, 2);
    const qsizetype offset = emojiRead(cmap, record + 4, 4);
    const quint32 format = emojiRead(cmap, offset, 2);
    // Platform 0 is Unicode; on platform 3 (Windows), encoding 1 is the basic plane and 10 the
    // full range. Other subtables are keyed by other character sets and would give wrong code
    // points.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    if (format == 12 && full < 0) full = offset;
    if (format == 4 && bmp < 0) bmp = offset;
  }
  CharMap map;
  // Format 12 wins when both exist, since format 4 cannot hold characters above 0xFFFF, where many
  // emoji lie.
  if (full >= 0) {
    const quint32 groups = emojiRead(cmap, full + 12, 4);
    for (quint32 g = 0; g < groups; ++g) {
      const qsizetype at = full + 16 + 12 * static_cast<qsizetype>(g);
      const quint32 first = emojiRead(cmap, at, 4);
      // The cap keeps a damaged group from running on past the last Unicode code point.
      const quint32 last = std::min<quint32>(emojiRead(cmap, at + 4, 4), 0x10FFFF);
      const quint32 glyph = emojiRead(cmap, at + 8, 4);
      // Glyphs run in step with characters: a group from 0x41 with glyph 10 maps 0x43 to 12.
      for (quint32 c = first; c <= last && c >= first; ++c) map[c] = glyph + (c - first);
    }
    return map;
  }
  if (bmp < 0) return std::nullopt;
  // The table stores twice the segment count.
  const int segments = static_cast<int>(emojiRead(cmap, bmp + 6, 2) / 2);
  const qsizetype ends = bmp + 14;
  // Two reserved bytes sit between the end codes and the start codes.
  const qsizetype starts = ends + 2 * segments + 2;
  const qsizetype deltas = starts + 2 * segments;
  const qsizetype ranges = deltas + 2 * segments;
  for (int s = 0; s < segments; ++s) {
    const quint32 end = emojiRead(cmap, ends + 2 * s, 2);
    const quint32 start = emojiRead(cmap, starts + 2 * s, 2);
    const quint32 delta = emojiRead(cmap, deltas + 2 * s, 2);
    const quint32 range = emojiRead(cmap, ranges + 2 * s, 2);
    // 0xFFFF belongs to the closing segment and is no character. Leaving it out also lets
    // emojiWriteCmap add its own closing segment without a duplicate.
    for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
      quint32 glyph = 0;
      if (range == 0) {
        // The delta wraps at 16 bits: 0x41 + 0xFFC9 = 0x1000A, which leaves glyph 10.
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The range offset counts bytes from its own position in the table, hence the base of
        // ranges + 2 * s. With s = 0, range = 8 and the third character of the segment, the glyph
        // is read at ranges + 12.
        const qsizetype at = ranges + 2 * s + range + 2 * (c - start);
        glyph = emojiRead(cmap, at, 2);
        // A stored 0 means no glyph, so the delta must not turn it into one.
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph != 0) map[c] = glyph;
    }
  }
  return map;
}

// A 'cmap' of two subtables: format 4 for the basic plane (Windows Unicode
// BMP) and format 12 for all of it (Windows Unicode full).
QByteArray emojiWriteCmap(const CharMap& map) {
  struct Run {
    char32_t first, last;
    quint32 glyph;
  };
  // A run goes on while both character and glyph rise by one: 0x41→10, 0x42→11, 0x43→20 make two
  // runs. The map iterates in ascending order, so the runs come out sorted, as both formats
  // require.
  std::vector<Run> runs;
  for (const auto& [c, glyph] : map) {
    if (!runs.empty() && runs.back().last + 1 == c &&
        runs.back().glyph + (c - runs.back().first) == glyph) {
      runs.back().last = c;
    } else {
      runs.push_back({c, c, glyph});
    }
  }
  QByteArray format12;
  emojiPut(format12, 12, 2);
  emojiPut(format12, 0, 2);
  emojiPut(format12, 16 + 12 * static_cast<quint32>(runs.size()), 4);
  emojiPut(format12, 0, 4);
  emojiPut(format12, static_cast<quint32>(runs.size()), 4);
  for (const Run& run : runs) {
    emojiPut(format12, run.first, 4);
    emojiPut(format12, run.last, 4);
    emojiPut(format12, run.glyph, 4);
  }

  // Runs of the basic plane whose glyphs a 16-bit delta reaches, then the
  // closing segment at 0xFFFF.
  std::vector<Run> bmp;
  for (const Run& run : runs) {
    // The runs are sorted, so the first one past the plane ends the loop. A run that crosses the
    // border is clipped to 0xFFFE, which leaves 0xFFFF to the closing segment.
    if (run.first > 0xFFFE) break;
    bmp.push_back({run.first, std::min<char32_t>(run.last, 0xFFFE), run.glyph});
  }
  bmp.push_back({0xFFFF, 0xFFFF, 0});
  const auto segments = static_cast<quint32>(bmp.size());
  QByteArray format4;
  // Fourteen bytes of header, two reserved and eight per segment: three segments take 40. The
  // length field has 16 bits, so a longer subtable is left out and format 12 serves alone.
  const quint32 length4 = 16 + 8 * segments;
  if (length4 <= 0xFFFF) {
    // Values for a reader's binary search, from the largest power of two within the segment count:
    // five segments give 4 and log 2, so the fields written below are 8, 2 and 2.
    quint32 power = 1;
    quint32 log = 0;
    while (power * 2 <= segments) {
      power *= 2;
      ++log;
    }
    emojiPut(format4, 4, 2);
    emojiPut(format4, length4, 2);
    emojiPut(format4, 0, 2);
    emojiPut(format4, 2 * segments, 2);
    emojiPut(format4, 2 * power, 2);
    emojiPut(format4, log, 2);
    emojiPut(format4, 2 * segments - 2 * power, 2);
    for (const Run& run : bmp) emojiPut(format4, run.last, 2);
    emojiPut(format4, 0, 2);
    for (const Run& run : bmp) emojiPut(format4, run.first, 2);
    for (const Run& run : bmp) {
      // The delta is taken modulo 2^16: character 0x41 with glyph 10 stores 0xFFC9. The closing
      // segment's 1 sends 0xFFFF to glyph 0.
      emojiPut(format4, run.first == 0xFFFF ? 1 : (run.glyph - run.first) & 0xFFFF, 2);
    }
    // Zero range offsets: glyphs follow from the deltas alone, so no glyph array is written.
    for (std::size_t i = 0; i < bmp.size(); ++i) emojiPut(format4, 0, 2);
  }

  QByteArray cmap;
  const quint32 count = format4.isEmpty() ? 1 : 2;
  emojiPut(cmap, 0, 2);
  emojiPut(cmap, count, 2);
  quint32 offset = 4 + 8 * count;
  if (!format4.isEmpty()) {
    emojiPut(cmap, 3, 2);
    emojiPut(cmap, 1, 2);
    emojiPut(cmap, offset, 4);
    offset += static_cast<quint32>(format4.size());
  }
  emojiPut(cmap, 3, 2);
  emojiPut(cmap, 10, 2);
  emojiPut(cmap, offset, 4);
  cmap += format4;
  cmap += format12;
  return cmap;
}

// The 'name' table with the family's names (family, unique, full and
// PostScript names, the typographic family) replaced by the copy's.
QByteArray emojiWriteName(const QByteArray& name, const QString& family, const QString& style) {
  struct Record {
    quint32 platform, encoding, language, id;
    QByteArray text;
  };
  std::vector<Record> records;
  const int count = static_cast<int>(emojiRead(name, 2, 2));
  const qsizetype storage = emojiRead(name, 4, 2);
  // Records with these ids are dropped in all languages and platforms, since one left behind could
  // still announce the original family. Ids 16 and 21 get no replacement; the family name in id 1
  // then stands alone.
  const auto replaced = [](quint32 id) {
    return id == 1 || id == 3 || id == 4 || id == 6 || id == 16 || id == 21;
  };
  for (int i = 0; i < count; ++i) {
    const qsizetype at = 6 + 12 * i;
    Record r{emojiRead(name, at, 2),
             emojiRead(name, at + 2, 2),
             emojiRead(name, at + 4, 2),
             emojiRead(name, at + 6, 2),
             {}};
    const qsizetype length = emojiRead(name, at + 8, 2);
    const qsizetype offset = emojiRead(name, at + 10, 2);
    if (replaced(r.id)) continue;
    r.text = name.mid(storage + offset, length);
    records.push_back(std::move(r));
  }
  const auto utf16 = [](const QString& text) {
    QByteArray out;
    for (QChar c : text) emojiPut(out, c.unicode(), 2);
    return out;
  };
  QString postScript;
  for (QChar c : family + u'-' + style) {
    // PostScript names allow printable ASCII without spaces or these delimiters: "DejaVu Sans
    // Text-Bold" becomes "DejaVuSansText-Bold". The cut to 63 characters below is the usual limit
    // for such names.
    if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("[](){}<>/%").contains(c)) {
      postScript += c;
    }
  }
  records.push_back({3, 1, 0x409, 1, utf16(family)});
  records.push_back({3, 1, 0x409, 3, utf16(family + u' ' + style)});
  records.push_back({3, 1, 0x409, 4, utf16(family + u' ' + style)});
  records.push_back({3, 1, 0x409, 6, utf16(postScript.left(63))});
  // The name table's records must be ordered by platform, encoding, language and id, and the new
  // ones were appended at the end.
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return std::tie(a.platform, a.encoding, a.language, a.id) <
           std::tie(b.platform, b.encoding, b.language, b.id);
  });
  QByteArray out;
  emojiPut(out, 0, 2);
  emojiPut(out, static_cast<quint32>(records.size()), 2);
  emojiPut(out, 6 + 12 * static_cast<quint32>(records.size()), 2);
  QByteArray strings;
  for (const Record& r : records) {
    emojiPut(out, r.platform, 2);
    emojiPut(out, r.encoding, 2);
    emojiPut(out, r.language, 2);
    emojiPut(out, r.id, 2);
    emojiPut(out, static_cast<quint32>(r.text.size()), 2);
    // Taken before the text is appended, so the size so far is where this text starts.
    emojiPut(out, static_cast<quint32>(strings.size()), 2);
    strings += r.text;
  }
  return out + strings;
}

// A font file of these tables, with its checksums.
QByteArray emojiWriteFont(std::map<QByteArray, QByteArray> tables) {
  const bool outlinesInCff = tables.count("CFF ") > 0;
  // The head table holds the checksum adjustment of the whole file at byte 8. It has to be zero
  // while the sums are taken and is filled in last.
  if (tables.count("head") && tables["head"].size() >= 12) emojiPatch32(tables["head"], 8, 0);
  const auto count = static_cast<quint32>(tables.size());
  quint32 power = 1;
  quint32 log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  qsizetype size = 12 + 16 * static_cast<qsizetype>(count);
  // Each table is padded to four bytes: five bytes of data occupy eight.
  for (const auto& entry : tables) size += (entry.second.size() + 3) / 4 * 4;
  QByteArray out;
  // Written once into its full size: a font file is a megabyte or so.
  out.reserve(size);
  emojiPut(out, outlinesInCff ? 0x4F54544F : 0x00010000, 4);
  emojiPut(out, count, 2);
  emojiPut(out, 16 * power, 2);
  emojiPut(out, log, 2);
  emojiPut(out, 16 * count - 16 * power, 2);
  const quint32 offset = 12 + 16 * count;
  qsizetype headAt = -1;
  quint32 at = offset;
  for (const auto& [tag, data] : tables) {  // sorted by tag, as the directory must be
    out += tag;
    emojiPut(out, emojiChecksum(data), 4);
    emojiPut(out, at, 4);
    // The directory records the length without padding, while at moves on by the padded length.
    emojiPut(out, static_cast<quint32>(data.size()), 4);
    if (tag == "head") headAt = at;
    at += static_cast<quint32>((data.size() + 3) / 4 * 4);
  }
  for (const auto& entry : tables) {
    // The header and directory take 12 + 16 * count bytes, a multiple of four, so padding the
    // whole output aligns the tables just as the offsets above assume.
    out += entry.second;
    while (out.size() % 4 != 0) out.append('\0');
  }
  // Makes the sum of the finished file come to 0xB1B0AFBA, so nothing may change in out after
  // this.
  if (headAt >= 0) emojiPatch32(out, headAt + 8, 0xB1B0AFBA - emojiChecksum(out));
  return out;
}

// Tables a font may hold that its copy keeps.
const char* const kEmojiTableTags[] = {
    "BASE", "CFF ", "CFF2", "COLR", "CPAL", "DSIG", "EBDT", "EBLC", "EBSC", "GDEF", "GPOS", "GSUB",
    "HVAR", "JSTF", "LTSH", "MATH", "MVAR", "OS/2", "PCLT", "STAT", "SVG ", "VDMX", "VORG", "VVAR",
    "avar", "cmap", "cvar", "cvt ", "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head", "hhea",
    "hmtx", "kern", "loca", "maxp", "meta", "name", "post", "prep", "vhea", "vmtx"};

// One style of `family` as a font file named `copy`, without the characters
// the colour emoji font draws; nothing where it cannot be read, and an empty
// file for a narrowed or widened style, which the application never asks for.
std::optional<QByteArray> emojiCopyStyle(const QString& family, const QString& style,
                                         const QString& copy, const QRawFont& emoji) {
  const QFont font = QFontDatabase::font(family, style, 12);
  const QRawFont raw = QRawFont::fromFont(font);
  // Qt may answer with a substitute font; copying that would put another family's glyphs under
  // this name.
  if (!raw.isValid() || raw.familyName() != family) return std::nullopt;
  const QByteArray os2 = raw.fontTable("OS/2");
  constexpr quint32 kNormalWidth = 5;
  // The width class is at byte 6 of OS/2. The empty array tells emojiCopyOf to skip the style,
  // where nullopt would make it give up the copy.
  if (os2.size() >= 8 && emojiRead(os2, 6, 2) != kNormalWidth) return QByteArray();
  std::map<QByteArray, QByteArray> tables;
  for (const char* tag : kEmojiTableTags) {
    const QByteArray data = raw.fontTable(tag);
    // A signature no longer matches the copy.
    if (!data.isEmpty() && qstrcmp(tag, "DSIG") != 0) tables[QByteArray(tag)] = data;
  }
  if (!tables.count("cmap") || !tables.count("name") || !tables.count("head") ||
      !(tables.count("glyf") || tables.count("CFF ") || tables.count("CFF2"))) {
    return std::nullopt;
  }
  std::optional<CharMap> map = emojiReadCmap(tables["cmap"]);
  if (!map) return std::nullopt;
  for (auto it = map->begin(); it != map->end();) {
    // A character the emoji font cannot draw stays mapped, or it would lose its glyph here and
    // gain none there. Only the mapping goes; the glyph itself remains in the tables, so glyph
    // numbers stay valid.
    if (isLeftToColourEmoji(it->first) && emoji.supportsCharacter(static_cast<uint>(it->first))) {
      it = map->erase(it);
    } else {
      ++it;
    }
  }
  tables["cmap"] = emojiWriteCmap(*map);
  tables["name"] = emojiWriteName(tables["name"], copy, style);
  return emojiWriteFont(std::move(tables));
}

struct EmojiCopies {
  QHash<QString, QString> copyOf;    // family → its copy ("" when none can be made)
  QHash<QString, QString> familyOf;  // copy → its family
};

// Built at first use and shared by both lookups, so a copy's name can be traced back to its
// family.
EmojiCopies& emojiCopies() {
  static EmojiCopies copies;
  return copies;
}

QString emojiCopyOf(const QString& family) {
  EmojiCopies& copies = emojiCopies();
  if (auto it = copies.copyOf.constFind(family); it != copies.copyOf.cend()) return *it;
  QString made;
  const QRawFont emoji = QRawFont::fromFont(QFont(kEmojiFamily));
  // Without the colour emoji font Qt may hand back a substitute, which the name check catches.
  if (emoji.isValid() && emoji.familyName() == kEmojiFamily && family != kEmojiFamily) {
    const QString copy = family + QStringLiteral(" Text");
    bool all = true;
    bool any = false;
    for (const QString& style : QFontDatabase::styles(family)) {
      const std::optional<QByteArray> file = emojiCopyStyle(family, style, copy, emoji);
      if (file && file->isEmpty()) continue;
      const int id = file ? QFontDatabase::addApplicationFontFromData(*file) : -1;
      // The file must load and also appear under the copy's name; otherwise the family list would
      // point to a font Qt does not know.
      if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(copy)) {
        all = false;
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
        continue;
      }
      // Stays false when all the styles were skipped for their width, so such a family gets no
      // copy.
      any = true;
    }
    // A style of the family missing from the copy would be made up from
    // another one: the copy serves whole or not at all.
    if (all && any) made = copy;
  }
  // An empty result is stored too, so a family that failed once is not read and rebuilt at each
  // call.
  copies.copyOf.insert(family, made);
  if (!made.isEmpty()) copies.familyOf.insert(made, family);
  return made;
}

}  // namespace

bool isLeftToColourEmoji(char32_t c) {
  // Pictographs and dingbats, and the emoji of other blocks that show as
  // emoji unless asked otherwise; text around them keeps its font.
  if (c >= 0x2600 && c <= 0x27BF) return true;
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;
  // Single characters from blocks whose other symbols stay in the text font.
  switch (c) {
    case 0x231A:  // ⌚
    case 0x231B:  // ⌛
    case 0x23E9:
    case 0x23EA:
    case 0x23EB:
    case 0x23EC:  // ⏩ ⏪ ⏫ ⏬
    case 0x23F0:  // ⏰
    case 0x23F3:  // ⏳
    case 0x25FD:
    case 0x25FE:  // ◽ ◾
    case 0x2B1B:
    case 0x2B1C:  // ⬛ ⬜
    case 0x2B50:  // ⭐
    case 0x2B55:  // ⭕
    case 0x200D:  // the joiner of emoji sequences, in the emoji's run
      return true;
    default:
      return false;
  }
}

QStringList familiesWithColourEmoji(const QFont& font) {
  // The family Qt really uses, which may differ from the one requested.
  QString family = QFontInfo(font).family();
  // A font already set in a copy is led back to its source, or a copy of the copy would be made.
  if (const auto it = emojiCopies().familyOf.constFind(family);
      it != emojiCopies().familyOf.cend()) {
    family = *it;
  }
  if (family.isEmpty() || family == kEmojiFamily) return {font.family()};
  const QString copy = emojiCopyOf(family);
  if (copy.isEmpty()) return {family};
  // Order matters: the copy draws ordinary text, the emoji font takes what the copy lacks, and the
  // family itself comes last.
  return {copy, kEmojiFamily, family};
}

}  // namespace widgets
