/*
 * Turns the blocks of parseMarkdown into plain text or into an HTML fragment, visiting them in
 * note order. TextWriter has no state and returns one string per block, and markdownToText puts
 * the separators between them. HtmlWriter appends to one output and remembers which lists are open
 * from block to block, so one writer must see the whole note and finish must come last. Text
 * inside a block goes through parseInline, in exportInline for text and in inlineToHtml for the
 * page; both ask safeHref about link addresses, so the two exports agree on which links lead
 * somewhere.
 */
#include "core/markdown/markdown_export.h"

#include "core/markdown/markdown.h"
#include "core/markdown/md_chars.h"
#include "platform/markup_escape.h"
#include "platform/url_opener.h"

#include <QUrl>

#include <QTextBoundaryFinder>

#include <algorithm>

namespace core {
namespace {

// Where a link or a picture leads, for the reader of a text file: the
// address the web page would carry (an unsafe link has none, a bare host
// gets its scheme); an attachment reference leads nowhere a reader can go
// (the export lists the attachments with their addresses).
std::optional<QString> linkAddress(const std::optional<QString>& link) {
  if (!link || attachmentIdOf(*link)) return std::nullopt;
  return safeHref(*link);
}
// The same prefix test as in imageAddress, so both exports agree on web pictures; an attachment, a
// relative path or a "data:" source gives nothing.
std::optional<QString> pictureAddress(const std::optional<QString>& source) {
  if (!source) return std::nullopt;
  const QString address = md::trimmed(*source).toString();
  if (address.startsWith(QLatin1String("http://")) ||
      address.startsWith(QLatin1String("https://"))) {
    return address;
  }
  return std::nullopt;
}

QString exportInline(const QString& text) {
  QString out;
  // A link's text may be several spans (a bold word in it): its address
  // follows the last of them, once, and not where the text is the address.
  std::optional<QString> link;  // as written
  QString linkText;
  const auto endLink = [&] {
    const std::optional<QString> address = linkAddress(link);
    const QString shown = linkText.trimmed();
    if (address && shown != *address && shown != *link) {
      out += QStringLiteral(" (") + *address + u')';
    }
    link.reset();
    linkText.clear();
  };
  for (const MdSpan& span : parseInline(text)) {
    if (span.image) {
      // A picture ends the link before it, so that link's address is written ahead of the picture
      // and not after it.
      endLink();
      out += u'[' + (span.text.isEmpty() ? QStringLiteral("image") : span.text) + u']';
      if (const auto address = pictureAddress(span.image)) {
        out += QStringLiteral(" (") + *address + u')';
      }
      continue;
    }
    // Spans with an equal link count as one link. "[a **b**](u) c" comes as several spans; the
    // address is held back after "a " and written after "b", when the span " c" has no link.
    if (span.link != link) endLink();
    link = span.link;
    if (link) linkText += span.text;
    out += span.text;
  }
  // A link that ends the text has no following span to close it.
  endLink();
  return out;
}

// With symbols false a check box keeps Markdown's own brackets; the flag changes neither numbers
// nor bullets.
QString listMarker(const MdListItem& b, bool symbols) {
  switch (b.kind) {
    case MdListKind::check:
      if (symbols) return b.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
      return b.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    case MdListKind::ordered:
      return QString::number(b.number) + u'.';
    case MdListKind::bullet:
      break;
  }
  return QStringLiteral("\u2022");
}

struct TextWriter {
  QString operator()(const MdHeading& b) const {
    QString text = exportInline(b.text);
    if (b.level > 2) return text;
    // The underline follows the text as exported, link addresses included: a title of one
    // character gets 3 marks, one of 12 gets 12 and one of 200 gets 80.
    const int width = std::clamp(shownLength(text), 3, 80);
    return text + u'\n' + QString(width, b.level == 1 ? u'=' : u'-');
  }
  QString operator()(const MdParagraph& b) const { return eachLine(b.text, {}); }
  QString operator()(const MdQuote& b) const { return eachLine(b.text, QStringLiteral("    ")); }
  QString operator()(const MdListItem& b) const {
    // Four spaces per nesting level, so an item at level 2 starts after eight.
    return QString(4 * b.level, u' ') + listMarker(b, true) + u' ' + exportInline(b.text);
  }
  QString operator()(const MdCodeBlock& b) const { return b.text; }
  QString operator()(const MdRule&) const { return QString(20, QChar(0x2014)); }
  QString operator()(const MdTableBlock& b) const { return tableToText(b.table); }

  // Parses line by line, as HtmlWriter::lines does, so inline marks cannot pair across a line
  // break in either export.
  static QString eachLine(const QString& text, const QString& indent) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) lines.append(indent + exportInline(line));
    return lines.join(u'\n');
  }
};

// Width and cell size are both in UTF-16 units, the measure tableToText uses for its columns. A
// cell that is already wide enough is returned as it is, never cut.
QString padded(const QString& cell, int width, MdAlign align) {
  const int missing = width - int(cell.size());
  if (missing <= 0) return cell;
  switch (align) {
    case MdAlign::right:
      return QString(missing, u' ') + cell;
    case MdAlign::center:
      // An odd remainder goes to the right: 5 missing spaces become 2 before and 3 after.
      return QString(missing / 2, u' ') + cell + QString(missing - missing / 2, u' ');
    case MdAlign::left:
    case MdAlign::none:
      break;
  }
  return cell + QString(missing, u' ');
}

// Removes the padding that a left-aligned or centred last column leaves at the end of a row.
QString withoutTrailingSpace(QString line) {
  qsizetype end = line.size();
  while (end > 0 && md::isTrimmable(line[end - 1].unicode())) --end;
  line.truncate(end);
  return line;
}

QString alignAttribute(MdAlign align) {
  switch (align) {
    case MdAlign::left:
      return QStringLiteral(" style=\"text-align:left\"");
    case MdAlign::center:
      return QStringLiteral(" style=\"text-align:center\"");
    case MdAlign::right:
      return QStringLiteral(" style=\"text-align:right\"");
    case MdAlign::none:
      break;
  }
  return {};
}

// Gives an <img> address only for what may load in the page: an attachment
// that the caller resolves, or a web address.
std::optional<QString> imageAddress(const QString& source, const AttachmentHref& attachmentHref) {
  if (attachmentIdOf(source)) {
    if (!attachmentHref) return std::nullopt;
    std::optional<QString> address = attachmentHref(source);
    if (!address) return std::nullopt;
    return safeHref(*address);
  }
  const QString trimmed = md::trimmed(source).toString();
  if (trimmed.startsWith(QStringLiteral("http://")) ||
      trimmed.startsWith(QStringLiteral("https://"))) {
    return trimmed;
  }
  return std::nullopt;
}

// Builds the page from blocks given in order. The last item of each open list stays unclosed,
// because the next block may be a deeper list that belongs inside it. Levels in open_ rise
// strictly from first to last. Every block that is not a list item closes all lists before it
// writes anything.
class HtmlWriter {
 public:
  explicit HtmlWriter(const AttachmentHref& attachmentHref) : attachmentHref_(attachmentHref) {}

  void operator()(const MdHeading& b) {
    closeLists();
    const QString level = QString::number(b.level);
    out_ += QStringLiteral("<h") + level + u'>' + inline_(b.text) + QStringLiteral("</h") + level +
            QStringLiteral(">\n");
  }
  void operator()(const MdParagraph& b) {
    closeLists();
    out_ += QStringLiteral("<p>") + lines(b.text) + QStringLiteral("</p>\n");
  }
  void operator()(const MdQuote& b) {
    closeLists();
    out_ +=
        QStringLiteral("<blockquote><p>") + lines(b.text) + QStringLiteral("</p></blockquote>\n");
  }
  void operator()(const MdCodeBlock& b) {
    closeLists();
    out_ += QStringLiteral("<pre><code>") + htmlEscape(b.text) + QStringLiteral("</code></pre>\n");
  }
  void operator()(const MdRule&) {
    closeLists();
    out_ += QStringLiteral("<hr>\n");
  }
  void operator()(const MdTableBlock& b) {
    closeLists();
    const MdTable& t = b.table;
    out_ += QStringLiteral("<table>\n");
    // Row 0 is the header and the body starts at row 1; a table without rows still gets an empty
    // body, so the closing markup below always matches.
    if (t.rowCount() > 0) {
      out_ += QStringLiteral("<thead><tr>\n");
      for (int c = 0; c < t.columnCount(); ++c) {
        out_ += QStringLiteral("<th") + alignAttribute(t.aligns()[c]) + u'>' +
                inline_(t.rows()[0][c]) + QStringLiteral("</th>\n");
      }
      out_ += QStringLiteral("</tr></thead>\n");
    }
    out_ += QStringLiteral("<tbody>\n");
    for (int r = 1; r < t.rowCount(); ++r) {
      out_ += QStringLiteral("<tr>");
      for (int c = 0; c < t.columnCount(); ++c) {
        out_ += QStringLiteral("<td") + alignAttribute(t.aligns()[c]) + u'>' +
                inline_(t.rows()[r][c]) + QStringLiteral("</td>");
      }
      out_ += QStringLiteral("</tr>\n");
    }
    out_ += QStringLiteral("</tbody></table>\n");
  }
  // First closes lists deeper than this item, then one at the same level if its tag differs.
  // Levels 0, 1, 0 open an outer list, open an inner one inside the first item, then close the
  // inner one and go on with the outer. Check items and bullets share one tag, so mixing them at a
  // level does not split the list.
  void operator()(const MdListItem& b) {
    const QString tag = b.kind == MdListKind::ordered ? QStringLiteral("ol") : QStringLiteral("ul");
    while (!open_.isEmpty() && open_.last().level > b.level) closeOne();
    if (!open_.isEmpty() && open_.last().level == b.level && open_.last().tag != tag) closeOne();
    // Going on with a list closes the previous item; a new list is opened inside the parent's
    // item, which must stay open around it.
    if (!open_.isEmpty() && open_.last().level == b.level) {
      out_ += QStringLiteral("</li>\n");
    } else {
      out_ += u'<' + tag;
      // Only the first number of a list is written and the browser counts on from it: items 3 and
      // 7 are shown as 3 and 4.
      if (b.kind == MdListKind::ordered && b.number != 1) {
        out_ += QStringLiteral(" start=\"") + QString::number(b.number) + u'"';
      }
      out_ += QStringLiteral(">\n");
      open_.append({b.level, tag});
    }
    // The item is left open here; closeOne or the next item at this level closes it.
    if (b.kind == MdListKind::check) {
      out_ += b.checked ? QStringLiteral(
                              "<li class=\"check done\"><input type=\"checkbox\" disabled "
                              "checked> <span>")
                        : QStringLiteral(
                              "<li class=\"check\"><input type=\"checkbox\" disabled> "
                              "<span>");
      out_ += inline_(b.text) + QStringLiteral("</span>");
    } else {
      out_ += QStringLiteral("<li>") + inline_(b.text);
    }
  }

  // Must be called once after the last block, or a note that ends in a list would lack its closing
  // tags.
  QString finish() {
    closeLists();
    return out_;
  }

 private:
  struct OpenList {
    int level;
    QString tag;
  };

  QString inline_(const QString& text) const { return inlineToHtml(text, attachmentHref_); }
  QString lines(const QString& text) const {
    QStringList parts;
    for (const QString& line : text.split(u'\n')) parts.append(inline_(line));
    return parts.join(QStringLiteral("<br>\n"));
  }
  // Closes the innermost list together with its last item, so open_ must not be empty.
  void closeOne() {
    out_ += QStringLiteral("</li></") + open_.last().tag + QStringLiteral(">\n");
    open_.removeLast();
  }
  void closeLists() {
    while (!open_.isEmpty()) closeOne();
  }

  // Kept by reference, so the caller's function must outlive the writer; in markdownToHtml it is a
  // parameter and does.
  const AttachmentHref& attachmentHref_;
  QList<OpenList> open_;
  QString out_;
};

}  // namespace

int shownLength(const QString& text) {
  // Characters as a reader counts them: an emoji or a letter with its
  // accents is one, however many UTF-16 units it takes.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  // The finder starts at 0, gives each later boundary and then -1. An "e" with a combining accent
  // has its one boundary at 2 and counts 1; empty text counts 0.
  int count = 0;
  while (graphemes.toNextBoundary() > 0) ++count;
  return count;
}

QString tableToText(const MdTable& table) {
  if (table.rowCount() == 0 || table.columnCount() == 0) return {};
  const int columns = table.columnCount();
  QList<QStringList> cells;
  // Cells are converted before they are measured, since an added link address widens the column.
  // The least width of 1 leaves a dash under a column whose cells are all empty.
  QList<int> widths(columns, 1);
  for (const QStringList& row : table.rows()) {
    QStringList converted;
    for (int c = 0; c < columns; ++c) {
      converted.append(exportInline(row[c]));
      widths[c] = std::max(widths[c], int(converted.last().size()));
    }
    cells.append(converted);
  }
  auto line = [&](const QStringList& row) {
    QStringList parts;
    for (int c = 0; c < columns; ++c) parts.append(padded(row[c], widths[c], table.aligns()[c]));
    return withoutTrailingSpace(parts.join(QStringLiteral("  ")));
  };
  QStringList lines{line(cells[0])};
  // Columns of width 4 and 2 get "----  --", with the same two-space gap as the rows, so the
  // dashes stand under the header cells.
  QStringList dashes;
  for (int w : widths) dashes.append(QString(w, u'-'));
  lines.append(dashes.join(QStringLiteral("  ")));
  for (qsizetype r = 1; r < cells.size(); ++r) lines.append(line(cells[r]));
  return lines.join(u'\n');
}

QString markdownToText(const QString& markdown) {
  QString out;
  bool first = true;
  bool previousIsItem = false;
  for (const MdBlock& block : parseMarkdown(markdown)) {
    const bool isItem = std::holds_alternative<MdListItem>(block);
    // The separator is written before a block and not after it, so the text has no trailing one.
    // Only two list items in a row are joined by a single line break.
    if (!first) out += isItem && previousIsItem ? QStringLiteral("\n") : QStringLiteral("\n\n");
    out += std::visit(TextWriter{}, block);
    first = false;
    previousIsItem = isItem;
  }
  return out;
}

QString markdownToHtml(const QString& markdown, const AttachmentHref& attachmentHref) {
  HtmlWriter writer(attachmentHref);
  // The writer is passed as the same object each time, so its open lists carry over to the next
  // block.
  for (const MdBlock& block : parseMarkdown(markdown)) std::visit(writer, block);
  return writer.finish();
}

// Escapes the text first and then wraps it from the inside out: code, bold, italic, strike, link.
// Escaping later would turn the tags into text. A link made of several spans gets one anchor per
// span, all with the same address.
QString inlineToHtml(const QString& text, const AttachmentHref& attachmentHref) {
  QString out;
  for (const MdSpan& span : parseInline(text)) {
    if (span.image) {
      const QString alt = htmlEscape(span.text);
      if (auto address = imageAddress(*span.image, attachmentHref)) {
        out += QStringLiteral("<img src=\"") + htmlEscape(*address) + QStringLiteral("\" alt=\"") +
               alt + QStringLiteral("\">");
      } else {
        // A picture without a usable address leaves its alternative text in brackets, or the word
        // "image" when it has none.
        out += QStringLiteral("<span class=\"img\">[") +
               (alt.isEmpty() ? QStringLiteral("image") : alt) + QStringLiteral("]</span>");
      }
      continue;
    }
    QString html = htmlEscape(span.text);
    if (span.code) html = QStringLiteral("<code>") + html + QStringLiteral("</code>");
    if (span.bold) html = QStringLiteral("<strong>") + html + QStringLiteral("</strong>");
    if (span.italic) html = QStringLiteral("<em>") + html + QStringLiteral("</em>");
    if (span.strike) html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    if (span.link) {
      // When the address is refused the text stays, without an anchor around it.
      if (auto href = safeHref(*span.link)) {
        html = QStringLiteral("<a href=\"") + htmlEscape(*href) + QStringLiteral("\">") + html +
               QStringLiteral("</a>");
      }
    }
    out += html;
  }
  return out;
}

QString htmlEscape(QStringView text) {
  return platform::escapeMarkup(text, platform::Markup::html);
}

namespace {

// A mail link carries only what the program's own opener would hand over.
QString mailHref(QString href) {
  if (!href.contains(u'?')) return href;
  const QUrl url(href, QUrl::TolerantMode);
  if (!url.isValid()) return href.left(href.indexOf(u'?'));
  return platform::UrlOpener::openedForm(url).toString(QUrl::FullyEncoded);
}

}  // namespace

std::optional<QString> safeHref(const QString& link) {
  const QStringView text = md::trimmed(link);
  if (text.isEmpty()) return std::nullopt;
  auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  qsizetype k = 0;
  if (isAsciiLetter(text[0])) {
    k = 1;
    while (k < text.size() && (isAsciiLetter(text[k]) || (text[k] >= u'0' && text[k] <= u'9') ||
                               text[k] == u'+' || text[k] == u'.' || text[k] == u'-')) {
      ++k;
    }
  }
  const bool hasScheme = k > 0 && k < text.size() && text[k] == u':';
  if (!hasScheme) {
    // The "/" decides between mail and web: "a.org/@me" is a page although it holds an "@".
    if (text.contains(u'@') && !text.contains(u'/'))
      return mailHref(QStringLiteral("mailto:") + text.toString());
    return QStringLiteral("https://") + text.toString();
  }
  // Lower case is only for the comparison; the address goes out as written. This is a list of what
  // may pass, so an unknown scheme falls through to nothing.
  const QString scheme = text.first(k).toString().toLower();
  if (scheme == QStringLiteral("mailto")) return mailHref(text.toString());
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
      scheme == QStringLiteral("tel")) {
    return text.toString();
  }
  return std::nullopt;
}

}  // namespace core
