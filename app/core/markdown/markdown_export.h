#pragma once
// The export forms of a note body: readable plain text for the ".txt" file
// and an HTML fragment for the web page. Both never fail. The HTML is safe to
// open: every text, attribute and address from the note is escaped, links
// only carry addresses that `safeHref` allows, and nothing from the note can
// become markup or script.

#include "core/markdown/markdown_model.h"

#include <QString>

#include <functional>
#include <optional>

namespace core {

// Gets the whole image source ("attachment:<id>") and gives the address to
// put into the page, or nothing when there is no such attachment.
using AttachmentHref = std::function<std::optional<QString>(const QString& source)>;

// Blank lines between blocks (one line break between list items), underlined
// headings, rules as em dashes, symbols for list markers and check boxes,
// tables aligned in columns; no trailing line break.
// Links and pictures keep their address after their text ("page (https://…)",
// "[p] (https://…)"): the address the web page would carry, so a link
// safeHref refuses, an attachment reference and a link whose text is its
// address add nothing.
QString markdownToText(const QString& markdown);
// The characters of text as shown (graphemes): what a "=" line under a
// title counts.
int shownLength(const QString& text);
QString tableToText(const MdTable& table);

QString markdownToHtml(const QString& markdown, const AttachmentHref& attachmentHref = {});
QString inlineToHtml(const QString& text, const AttachmentHref& attachmentHref = {});

// "&", "<", ">", the double quote and "'" as entities.
QString htmlEscape(QStringView text);

// The address a link may carry: http, https, mailto and tel as written; a
// text without a scheme as a mail address (with "@" and no "/") or an https
// address; nothing for every other scheme (javascript:, data:, file:, ...)
// and for an empty link. A mail address keeps only the fields the program's
// own opener hands over (platform::UrlOpener::openedForm).
std::optional<QString> safeHref(const QString& link);

}  // namespace core
