#pragma once
// A note body rendered: a column of the blocks the Markdown parser gives,
// with inline bold, italic, strike-through, code, links and pictures. Text is
// laid out through character formats built with QTextCursor, never parsed as
// HTML or by Qt's own Markdown reader, so whatever a member writes stays text.
//
// Long notes open at once: only the blocks near the visible part have a
// widget; the others are estimated and measured when they come into view,
// and widgets far out of view are dropped again. A paragraph, heading, quote
// or list item of more than a few screens is shown as pieces of a few
// thousand characters (cut after white space), each such a block.
//
// The view changes nothing by itself: a task box's click and the table's
// "Изменить таблицу" go to the owner's callbacks, links open through the
// URL opener (web, mail and phone links only).

#include "core/markdown/markdown_model.h"
#include "platform/providers.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;

namespace widgets {
class Metrics;
}

namespace features::notes {

class MarkdownView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using ToggleCheck = std::function<void(int line)>;
  using EditTable = std::function<void(const core::MdTableBlock& block)>;

  MarkdownView(platform::ProviderContainer& container, QString text = {},
               ToggleCheck onToggleCheck = {}, EditTable onEditTable = {},
               QWidget* parent = nullptr);
  ~MarkdownView() override;

  // Rebuilds the column from a new text. A view scrolled down keeps its place:
  // the block at the top of the view stays there at the same offset (a tick in
  // a long check list must not jump back to the start).
  void setText(const QString& text);
  void setCallbacks(ToggleCheck onToggleCheck, EditTable onEditTable);

  // What a block (or a piece of a long one) shows, for tests and
  // accessibility checks; builds the block's widget when it has none.
  struct BlockInfo {
    int top = 0;     // in the column, logical pixels times the scale
    int height = 0;  // measured
    int gapBefore = 0;
    QString marker;  // "•", "◦", "3." of a list item
    QString text;    // the plain text of a paragraph, heading, quote or item
    int indent = 0;  // of a list item
    QCheckBox* checkBox = nullptr;
    QAbstractButton* editButton = nullptr;
    QWidget* widget = nullptr;
  };
  int blockCount() const { return int(items_.size()); }
  BlockInfo blockInfo(int index);
  // How many blocks have a widget now.
  int builtCount() const;
  // Scrolls so that the block's top is at the top of the view.
  void scrollToBlock(int index);
  int contentHeight() const;

  // Opens a link target as a click does: characters an address may not hold
  // as they are get percent-encoded; no scheme means mailto: when the target
  // reads as a mail address, else https://; only web, mail and phone links
  // are opened, anything else does nothing. A web, mail or phone link that
  // is still no address says so in a message over context (when given).
  static void openLink(platform::ProviderContainer& container, const QString& target,
                       QWidget* context = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Item;
  void relayout();
  void build(Item& item);
  int estimate(const Item& item, int width, const widgets::Metrics& metrics) const;
  int gapBefore(int index, const widgets::Metrics& metrics) const;

  platform::ProviderContainer& container_;
  ToggleCheck onToggleCheck_;
  EditTable onEditTable_;
  std::vector<std::unique_ptr<Item>> items_;
  std::vector<int> tops_;
  int width_ = -1;
  bool relayingOut_ = false;
  // The block at the top of the view and how far into it, across a new text.
  struct Place {
    int block = 0;
    int offset = 0;
  };
  std::optional<Place> keptPlace_;
};

}  // namespace features::notes
