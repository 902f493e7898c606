#pragma once
// Notes and their attached files with their JSON forms, and the two file
// helpers every attachment list uses: the size text and the media type
// guessed from a file name.

#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace models {

namespace detail {
// A text computed on first use and kept with its object. A copy starts empty,
// so a record changed after copying never shows the old text.
class LazyText {
 public:
  LazyText() = default;
  LazyText(const LazyText&) {}
  LazyText& operator=(const LazyText&) {
    text_.reset();
    return *this;
  }
  template <class F>
  const QString& get(F compute) const {
    if (!text_) text_ = compute();
    return *text_;
  }

 private:
  mutable std::optional<QString> text_;
};
}  // namespace detail

// Turns a note's Markdown into plain text. Until the Markdown layer installs
// its renderer, the body is taken as it is.
using PlainTextRenderer = QString (*)(const QString& markdown);
void setPlainTextRenderer(PlainTextRenderer renderer);

struct Note {
  QString id;
  QString ownerId;
  std::optional<QString> projectId;  // none: a personal note
  QString title;
  QString body;  // Markdown
  bool isPinned = false;
  std::optional<QString> icon;       // an item icon key
  std::optional<int64_t> iconColor;  // ARGB background of the icon
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  struct Patch {
    Clearable<QString> projectId{};
    std::optional<QString> title{};
    std::optional<QString> body{};
    std::optional<bool> isPinned{};
    Clearable<QString> icon{};
    Clearable<int64_t> iconColor{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
  };

  static Note fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static Note fromRow(const Row& j);
  Json toJson() const;
  Note copyWith(const Patch& patch) const;

  // The body as plain text, computed once per record object.
  const QString& plainBody() const;
  // The trimmed title, else the first line of the plain body, else "Без названия".
  QString displayTitle() const;

 private:
  detail::LazyText plainCache_;
};

// A file stored with a note (read only).
struct NoteAttachment {
  QString id;
  QString noteId;
  QString fileName;
  int64_t sizeBytes = 0;
  std::optional<QString> mimeType;

  // Also checks storage_path (text) and created_at (a timestamp or absent),
  // which are not kept.
  static NoteAttachment fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static NoteAttachment fromRow(const Row& j);
};

// "512 Б", "2 КБ", "1.5 МБ" (translated; the decimal separator is a point).
QString formatBytes(int64_t n);
// The media type of one of 16 known extensions, else nothing.
std::optional<QString> mimeForFileName(const QString& fileName);

}  // namespace models
