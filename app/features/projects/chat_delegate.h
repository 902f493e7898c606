#pragma once
// The chat list's painting: message bubbles (author line, pictures, files,
// body with mentions, footer), task notices, day chips and the older-history
// row, measured once per message and width and cached, so a list of ten
// thousand messages lays out without a widget per row. The delegate also
// says what lies under a point (a picture, a file, the bubble, the notice,
// the history button). Pictures come from ChatPictures, which loads each one
// the first time its row is painted.

#include "core/color_scheme.h"
#include "features/projects/chat_rows.h"
#include "platform/providers.h"
#include "platform/subscription.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace features::projects {

// The pictures of the chat's attachments: their address, then the picture,
// each started the first time it is asked for and kept while the view lives.
class ChatPictures final : public QObject {
  Q_OBJECT

 public:
  enum class State { loading, addressFailed, imageFailed, ready };

  ChatPictures(platform::ProviderContainer& container, QObject* parent = nullptr);
  ~ChatPictures() override;

  // The state, without starting anything.
  State state(const QString& attachmentId) const;
  // Starts the lookup and the load when not started yet.
  void request(const std::shared_ptr<const models::ChatAttachment>& attachment);
  // Asks for a new address and loads again, for a picture that failed.
  void retry(const QString& attachmentId);
  // The same for every picture that failed. Also done by itself when the
  // service answers again after it could not be reached.
  void retryFailed();
  // Why a failed picture was refused on purpose; nothing otherwise.
  std::optional<QString> refusal(const QString& attachmentId) const;
  // The loaded picture (null unless ready).
  QImage image(const QString& attachmentId) const;
  // The picture scaled (crop: filling size, else fitted in it), cached.
  QPixmap scaled(const QString& attachmentId, QSize size, bool crop, qreal ratio);

 signals:
  // A picture of the message changed its state.
  void changed(const QString& messageId);

 private:
  struct Entry;
  widgets::Job load(QString attachmentId, QUrl url, quint64 generation);
  void setState(Entry& entry, State state);

  platform::ProviderContainer& container_;
  QHash<QString, std::shared_ptr<Entry>> entries_;
  platform::Subscription status_;
  bool online_ = true;
  widgets::Jobs jobs_{this};
};

class ChatRowDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum class HitKind { none, history, picture, file, bubble, notice };
  struct Hit {
    HitKind kind = HitKind::none;
    int index = -1;  // of the picture or file, in the row's order of its kind
    friend bool operator==(const Hit&, const Hit&) = default;
  };

  // What painting reads besides the rows; set by the view on each change.
  struct Context {
    QSet<QString> nicknames;  // the members', lower-cased
    QSet<QString> taskIds;    // the user's live tasks (a notice opens only these)
    bool historyButton = false;
    bool loadingOlder = false;
  };

  ChatRowDelegate(ChatPictures* pictures, QObject* parent = nullptr);
  ~ChatRowDelegate() override;

  void setContext(Context context);
  const Context& context() const { return context_; }
  // The width rows are laid out for (the list's viewport), in pixels.
  void setWidth(int width);
  int width() const { return width_; }
  // Space added above the history row, so that a short chat sits at the bottom.
  void setFiller(int filler);
  int filler() const { return filler_; }
  // Whether the current row draws its focus ring: while the list has the
  // focus that came by keyboard.
  void setFocusRing(bool shown) { focusRing_ = shown; }
  // Measures the message's row again.
  void forget(const QString& messageId);
  void forgetAll();

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // What lies under pos, in the row's own coordinates (0,0 at its top left).
  Hit hitTest(const QModelIndex& index, QPoint pos) const;

  // The row's parts in its own coordinates, for tests and hit tests.
  struct Layout {
    int height = 0;
    QRect dayChip;
    QRect avatar;
    QRect bubble;  // the bubble, the notice card or the history button
    QRect author;
    std::vector<QRect> pictures;
    std::vector<QRect> files;
    QRect body;
    QRect footer;
    QRect chevron;
    // What the cache compares.
    const models::ChatMessage* message = nullptr;
    int flags = 0;
    quintptr attachments = 0;
    int wrapWidth = 0;  // the body's lines were broken for this width
  };
  // Measures the row when its layout is not kept.
  const Layout& layoutOf(const QModelIndex& index) const;
  // Whether the row's layout is kept: sizeHint gives a guess of the others'
  // heights, from their texts' lengths.
  bool measured(const QModelIndex& index) const;

 signals:
  // A row was painted in a height other than its own (measured only as it
  // was painted): the list needs laying out again.
  void paintedUnmeasured();

 private:
  struct Fonts;
  // What a kept layout must match, besides the message.
  struct Key {
    int flags = 0;
    quintptr attachments = 0;
  };
  Key keyOf(const ChatRow& row) const;
  const Layout* cached(const ChatRow& row, const Key& key) const;
  int guessedLines(const QString& text, int width) const;
  // exact: false guesses the body's lines and skips every width (the layout
  // is good for its height only).
  Layout measure(const ChatRow& row, bool exact) const;
  void paintMessage(QPainter& p, const ChatRow& row, const Layout& l, QPoint origin) const;
  void paintNotice(QPainter& p, const ChatRow& row, const Layout& l, QPoint origin) const;
  void paintHistory(QPainter& p, const Layout& l, QPoint origin) const;
  void paintDayChip(QPainter& p, const ChatRow& row, const Layout& l, QPoint origin) const;
  int px(double logical) const;

  ChatPictures* pictures_;
  Context context_;
  int width_ = 600;
  int filler_ = 0;
  bool focusRing_ = false;
  double scale_ = 1.0;
  std::unique_ptr<Fonts> fonts_;
  mutable QHash<QString, Layout> cache_;
  mutable Layout historyLayout_;
  mutable bool historyMeasured_ = false;
};

}  // namespace features::projects
