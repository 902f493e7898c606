/*
 * Cuts the text into runs that follow each other without gap or overlap, each with the look of its
 * characters. Highlighter turns the line numbers of the parser's blocks into offsets, adds the
 * block marks itself and hands the text between them to md::scanInline. The scanner reports what
 * it finds to a LookSink, which scans nested text again with a richer look. All of them write to
 * one RunCollector, so ranges must be added from left to right.
 */
#include "core/markdown/markdown_highlight.h"

#include "core/markdown/markdown_parse.h"
#include "core/markdown/md_inline_scan.h"
#include "core/markdown/md_lines.h"

namespace core {

// An unset change keeps the old value, so a link or an image can be set here but not taken away.
MdLook MdLook::copyWith(const Changes& c) const {
  MdLook look = *this;
  if (c.bold) look.bold = *c.bold;
  if (c.code) look.code = *c.code;
  if (c.italic) look.italic = *c.italic;
  if (c.markup) look.markup = *c.markup;
  if (c.strike) look.strike = *c.strike;
  if (c.imageSource) look.imageSource = *c.imageSource;
  if (c.image) look.image = c.image;
  if (c.link) look.link = c.link;
  return look;
}

size_t qHash(const MdLook& l, size_t seed) {
  // One bit for each flag. The bits for link and image tell a missing one from an empty one, which
  // value_or below turns into the same string.
  const int flags = (l.bold << 0) | (l.italic << 1) | (l.strike << 2) | (l.code << 3) |
                    (l.quote << 4) | (l.done << 5) | (l.marker << 6) | (l.markup << 7) |
                    (l.pre << 8) | (l.imageSource << 9) | (bool(l.link) << 10) |
                    (bool(l.image) << 11);
  return qHashMulti(seed, l.heading, flags, l.link.value_or(QString()),
                    l.image.value_or(QString()));
}

// The order is fixed, heading first: the text of a level 2 heading gives "h2, b".
QString toDebugText(const MdLook& l) {
  QStringList parts;
  if (l.heading > 0) parts.append(u'h' + QString::number(l.heading));
  const std::pair<bool, const char*> flags[] = {
      {l.bold, "b"},          {l.italic, "i"},        {l.strike, "s"},
      {l.code, "code"},       {l.quote, "quote"},     {l.done, "done"},
      {l.marker, "marker"},   {l.markup, "markup"},   {l.pre, "pre"},
      {bool(l.link), "link"}, {bool(l.image), "img"}, {l.imageSource, "imgsrc"}};
  for (const auto& [set, name] : flags) {
    if (set) parts.append(QString::fromLatin1(name));
  }
  return parts.join(QStringLiteral(", "));
}

QString toDebugText(const MdRun& run) {
  return QStringLiteral("MdRun(") + QString::number(run.start) + u'-' + QString::number(run.end) +
         u' ' + toDebugText(run.look) + u')';
}

namespace {

// Collects runs in order; a range that starts before the covered position is
// dropped, a gap before a range becomes plain.
class RunCollector {
 public:
  explicit RunCollector(qsizetype length) : length_(length) {
    // Marked-up notes average one run per five or six characters; reserving
    // once spares the copies of a growing list (pages that stay unused are
    // never touched).
    runs_.reserve(length / 4 + 16);
  }

  void add(qsizetype start, qsizetype end, const MdLook& look) {
    // Empty ranges are let through quietly, so callers need not test for them. An overlapping
    // range is dropped whole, not trimmed: with 5 characters covered, 3 to 12 adds nothing, while
    // 8 to 10 adds a plain run 5 to 8 and then itself.
    if (start >= end || start < pos_) return;
    if (start > pos_) push(pos_, start, MdLook{});
    push(start, end, look);
    pos_ = end;
  }
  // Fills the rest of the text with a plain run and moves the list out, so it is good for one
  // call.
  QList<MdRun> finish() {
    if (pos_ < length_) push(pos_, length_, MdLook{});
    pos_ = length_;
    return std::move(runs_);
  }

 private:
  void push(qsizetype start, qsizetype end, const MdLook& look) {
    // Joins a range to the run before it when they touch and look alike. A range with an image is
    // never joined, so each picture keeps its own run.
    if (!runs_.isEmpty() && runs_.last().end == start && !look.image && runs_.last().look == look) {
      runs_.last().end = int(end);
      return;
    }
    runs_.append(MdRun{int(start), int(end), look});
  }

  qsizetype length_;
  qsizetype pos_ = 0;
  QList<MdRun> runs_;
};

// Receives the finds of md::scanInline for one stretch of text. Offsets count from the start of
// the whole text, also in nested scans, since all sinks share one index and one collector. Each
// method adds the opening mark, the content and the closing mark in that order, as the collector
// needs.
class LookSink {
 public:
  LookSink(md::InlineIndex& index, RunCollector& out, MdLook base)
      : index_(index), s_(index.text()), out_(out), base_(std::move(base)) {
    // Marks keep the surrounding look, so those inside a heading keep its level and weight.
    markup_ = base_.copyWith({.markup = true});
  }

  void plain(qsizetype from, qsizetype to) { out_.add(from, to, base_); }
  void escape(qsizetype at) {
    out_.add(at, at + 1, markup_);
    out_.add(at + 1, at + 2, base_);
  }
  void code(qsizetype open, qsizetype close) {
    out_.add(open, open + 1, markup_);
    // The content is added as one range and not scanned, so marks inside code stay literal.
    out_.add(open + 1, close, base_.copyWith({.code = true}));
    out_.add(close, close + 1, markup_);
  }
  void strong(qsizetype open, qsizetype close, bool strike) {
    out_.add(open, open + 2, markup_);
    // With "**ab**" at 0, open is 0 and close is 4: markup 0 to 2, a nested scan of 2 to 4, markup
    // 4 to 6.
    scan(open + 2, close,
         strike ? base_.copyWith({.strike = true}) : base_.copyWith({.bold = true}));
    out_.add(close, close + 2, markup_);
  }
  void emphasis(qsizetype open, qsizetype close) {
    out_.add(open, open + 1, markup_);
    scan(open + 1, close, base_.copyWith({.italic = true}));
    out_.add(close, close + 1, markup_);
  }
  // In "![a](b)" mid is 3, the "]", and close is 6, so the source starts at mid + 2. Everything
  // before the last character is marked as image source; the ")" alone carries the image, so each
  // picture has exactly one such character.
  void image(qsizetype open, qsizetype mid, qsizetype close) {
    const QString source = md::trimmed(s_.mid(mid + 2, close - mid - 2)).toString();
    out_.add(open, close, base_.copyWith({.markup = true, .imageSource = true}));
    out_.add(close, close + 1, base_.copyWith({.markup = true, .image = source}));
  }
  void link(qsizetype open, qsizetype mid, qsizetype close) {
    const QString target = md::trimmed(s_.mid(mid + 2, close - mid - 2)).toString();
    out_.add(open, open + 1, markup_);
    // The link text is scanned with the target already in its look, so a bold word inside it is
    // still part of the link.
    scan(open + 1, mid, base_.copyWith({.link = target}));
    out_.add(mid, close + 1, markup_);
  }
  void autolink(qsizetype from, qsizetype to) {
    out_.add(from, to, base_.copyWith({.link = s_.mid(from, to - from).toString()}));
  }

 private:
  // Nested looks add up because the child starts from the look passed in: italic inside bold is
  // both.
  void scan(qsizetype from, qsizetype to, MdLook base) {
    LookSink child(index_, out_, std::move(base));
    md::scanInline(index_, from, to, child);
  }

  md::InlineIndex& index_;
  QStringView s_;
  RunCollector& out_;
  MdLook base_;
  MdLook markup_;
};

bool isFence(QStringView line) {
  QStringView t = md::trimmed(line);
  return t.startsWith(QStringLiteral("```")) || t.startsWith(QStringLiteral("~~~"));
}

// Visits the blocks in text order and turns their line numbers into offsets. Line breaks are
// mostly left out of the ranges; the collector fills them in as plain.
class Highlighter {
 public:
  explicit Highlighter(const QString& text) : text_(text), index_(text_), out_(text.size()) {
    starts_.append(0);
    for (qsizetype i = 0; i < text_.size(); ++i) {
      if (text_[i] == u'\n') starts_.append(i + 1);
    }
  }

  QList<MdRun> run() {
    for (const MdBlock& block : parseMarkdown(text_)) std::visit(*this, block);
    return out_.finish();
  }

  void operator()(const MdParagraph& b) {
    inlineRange(lineStart(b.start), lineEnd(b.end - 1), MdLook{});
  }
  void operator()(const MdHeading& b) {
    const qsizetype s = lineStart(b.start);
    const qsizetype e = lineEnd(b.start);
    const QStringView line = QStringView(text_).mid(s, e - s);
    // "^\s*#{1,6}\s+"
    qsizetype p = md::skipSpace(line, 0);
    const qsizetype hashes = p;
    while (p < line.size() && p - hashes < 6 && line[p] == u'#') ++p;
    p = md::skipSpace(line, p);
    // "\s+#+\s*$" searched after the prefix: the leftmost match is the
    // white space before the last run of "#".
    qsizetype t = line.size();
    qsizetype q = line.size();
    while (q > p && md::isSpace(line[q - 1].unicode())) --q;
    const qsizetype hashEnd = q;
    while (q > p && line[q - 1] == u'#') --q;
    // In "## Title ##" the text starts at 3, the closing marks at 9 and the space before them at
    // 8, so t is 8. In "# C#" no space comes before the last "#", so t stays at the line's end and
    // the "#" is part of the title.
    if (q < hashEnd) {
      const qsizetype hashStart = q;
      while (q > p && md::isSpace(line[q - 1].unicode())) --q;
      if (q < hashStart) t = q;
    }
    const MdLook text{.heading = b.level, .bold = true};
    const MdLook markup{.heading = b.level, .bold = true, .markup = true};
    out_.add(s, s + p, markup);
    inlineRange(s + p, s + t, text);
    out_.add(s + t, e, markup);
  }
  void operator()(const MdRule& b) {
    out_.add(lineStart(b.start), lineEnd(b.start), MdLook{.markup = true});
  }
  void operator()(const MdCodeBlock& b) {
    const MdLook fence{.markup = true, .pre = true};
    const int last = b.end - 1;
    // A block of one line has only its opening fence, which must not be taken for the closing one
    // as well. Without a closing fence the body runs to the end of the last line.
    const bool closed = last != b.start && isFence(lineView(last));
    out_.add(lineStart(b.start), lineEnd(b.start), fence);
    out_.add(lineEnd(b.start), closed ? lineStart(last) : lineEnd(last), MdLook{.pre = true});
    if (closed) out_.add(lineStart(last), lineEnd(last), fence);
  }
  void operator()(const MdQuote& b) {
    const MdLook prefix{.italic = true, .quote = true, .markup = true};
    const MdLook quoted{.italic = true, .quote = true};
    for (int k = b.start; k < b.end; ++k) {
      const qsizetype s = lineStart(k);
      const QStringView line = lineView(k);
      // "^\s*>\s?"
      qsizetype p = md::skipSpace(line, 0);
      if (p < line.size() && line[p] == u'>') {
        ++p;
        if (p < line.size() && md::isSpace(line[p].unicode())) ++p;
        out_.add(s, s + p, prefix);
      } else {
        // A line without ">" continues the quote; its leading space was skipped only to look for
        // the mark, so the scan starts at 0 again.
        p = 0;
      }
      inlineRange(s + p, lineEnd(k), quoted);
    }
  }
  void operator()(const MdListItem& b) {
    const qsizetype s = lineStart(b.start);
    const qsizetype e = lineEnd(b.start);
    const QStringView line = lineView(b.start);
    const qsizetype indent = md::skipSpace(line, 0);
    if (b.kind == MdListKind::check) {
      // "^(\s*)([-*+])(\s+)(\[[ xX]\])(\s?)"
      const qsizetype box = md::skipSpace(line, indent + 1);
      qsizetype after = box + 3;
      if (after < line.size() && md::isSpace(line[after].unicode())) ++after;
      out_.add(s + indent, s + indent + 1, MdLook{.markup = true});
      out_.add(s + box, s + box + 3, MdLook{.bold = true, .marker = true});
      inlineRange(s + after, e, MdLook{.strike = b.checked, .done = b.checked});
      return;
    }
    // "^(\s*)([-*+]|\d{1,9}[.)])(\s+)"
    qsizetype m = indent;
    if (b.kind == MdListKind::ordered) {
      while (m < line.size() && line[m] >= u'0' && line[m] <= u'9') ++m;
    }
    // Takes in the bullet itself or the "." or ")" after the digits: for "12. a" m goes from 2 to
    // 3 and the text starts at 4.
    ++m;
    out_.add(s + indent, s + m, MdLook{.bold = true, .marker = true});
    inlineRange(s + md::skipSpace(line, m), e, MdLook{});
  }
  void operator()(const MdTableBlock& b) {
    for (int k = b.start; k < b.end; ++k) {
      const qsizetype s = lineStart(k);
      const qsizetype e = lineEnd(k);
      // The second line of a table is the separator row and is markup throughout.
      if (k == b.start + 1) {
        out_.add(s, e, MdLook{.markup = true});
        continue;
      }
      const MdLook cell = k == b.start ? MdLook{.bold = true} : MdLook{};
      qsizetype from = s;
      for (qsizetype i = s; i < e; ++i) {
        // A "|" after a backslash belongs to the cell. The test for i == s keeps the look back
        // from leaving the line, or the text when the table comes first.
        if (text_[i] == u'|' && (i == s || text_[i - 1] != u'\\')) {
          inlineRange(from, i, cell);
          out_.add(i, i + 1, MdLook{.markup = true});
          from = i + 1;
        }
      }
      inlineRange(from, e, cell);
    }
  }

 private:
  qsizetype lineStart(int k) const { return starts_[k]; }
  qsizetype lineEnd(int k) const {
    qsizetype end = k + 1 < starts_.size() ? starts_[k + 1] - 1 : text_.size();
    // The "\r" of a CR LF line is not part of its content. The first test keeps an empty line from
    // looking at the character before its start.
    if (end > starts_[k] && text_[end - 1] == u'\r') --end;
    return end;
  }
  QStringView lineView(int k) const {
    return QStringView(text_).mid(lineStart(k), lineEnd(k) - lineStart(k));
  }
  void inlineRange(qsizetype a, qsizetype b, const MdLook& base) {
    if (a >= b) return;
    LookSink sink(index_, out_, base);
    md::scanInline(index_, a, b, sink);
  }

  // Only a reference, so the string must outlive the highlighter. It is declared before index_,
  // which is built from it.
  const QString& text_;
  md::InlineIndex index_;
  RunCollector out_;
  QList<qsizetype> starts_;
};

}  // namespace

QList<MdRun> highlightMarkdown(const QString& text) {
  if (text.isEmpty()) return {};
  return Highlighter(text).run();
}

}  // namespace core
