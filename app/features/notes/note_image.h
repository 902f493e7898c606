#pragma once
// Pictures in a note: a source as written in the Markdown ("attachment:<id>",
// an http or https address, a data: address) resolved into something that
// can be drawn, shown with its loading and failure states, and opened in a
// full-window viewer. Every picture goes through the picture fetcher, never
// through the API's client: an address in a shared note is written by any
// member, and the user's token must not reach that host.
//
//   auto* image = new NoteImage(container, QStringLiteral("attachment:abc"), alt, 360);

#include "platform/future_family.h"
#include "platform/providers.h"
#include "services/image_fetcher.h"
#include "widgets/jobs.h"
#include "widgets/press_tracker.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QToolButton;
class QHBoxLayout;

namespace features::notes {

// A source that can be drawn: the bytes of a data: address, or an address to
// fetch. key names the picture in the fetcher's cache (the source itself, so
// an attachment keeps its picture while its temporary address changes).
struct NoteImageReady {
  QString key;
  std::optional<QByteArray> bytes;  // a memory image
  QUrl address;                     // a network image
  friend bool operator==(const NoteImageReady&, const NoteImageReady&) = default;
};
// An attachment not in the list, an address that does not parse, any other scheme.
struct NoteImageMissing {
  friend bool operator==(const NoteImageMissing&, const NoteImageMissing&) = default;
};
using NoteImageSource = std::variant<NoteImageReady, NoteImageMissing>;

// Keyed by the source text; freed when nothing watches it, except that a
// resolved source stays 600 s (on the container's timers). Fails with the
// repository's error when an attachment's address cannot be fetched.
extern const platform::FutureFamily<QString, NoteImageSource> noteImageProvider;
inline constexpr qint64 kNoteImageKeepMs = 600'000;

// Why a picture was refused on purpose (its address is on the local network,
// its format is not shown), for the note's and the chat's placeholders;
// nothing for a plain failure.
std::optional<QString> pictureRefusalText(services::ImageLoadError::Reason reason);

class NoteImage final : public QWidget {
  Q_OBJECT

 public:
  enum class State { resolving, missing, offline, failed, ready };

  NoteImage(platform::ProviderContainer& container, QString source, QString alt, int maxHeight,
            QWidget* parent = nullptr);
  ~NoteImage() override;

  State state() const { return state_; }
  // The message of a message box (with ": alt"), empty otherwise. A picture
  // the fetcher refused on purpose says why in place of the plain failure.
  QString message() const;
  const QImage& image() const { return image_; }
  const QString& source() const { return source_; }
  // The box the widget takes in a column of that width.
  QSize boxFor(int availableWidth) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  // The state or the picture changed, and with it the box.
  void boxChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void resolved(const platform::AsyncValue<NoteImageSource>& value);
  void setState(State state);
  void startLoad(const NoteImageReady& ready);
  void updateAccessibleName();
  void open();

  platform::ProviderContainer& container_;
  QString source_;
  QString alt_;
  int maxHeight_;
  State state_ = State::resolving;
  bool decoding_ = false;
  bool online_ = true;
  bool networkError_ = false;
  bool resolveFailed_ = false;
  std::optional<QString> refusal_;  // of a failed load refused on purpose
  QImage image_;
  std::optional<NoteImageReady> loading_;
  quint64 loadGeneration_ = 0;
  mutable QPixmap scaled_;
  widgets::Jobs jobs_{this};
};

// The full-window picture: black, centred, panned by dragging, zoomed by the
// wheel and Ctrl +/−; "Закрыть" at the top end corner and Escape close it.
// Callers may add actions beside the close button (the chat's "Скачать").
class ImageViewer final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageViewer(QImage image, QString alt = {}, QWidget* parent = nullptr);

  // A white text button before the close button; the callback runs on a click.
  QToolButton* addAction(const QString& text, const QString& iconName,
                         std::function<void()> callback);
  double zoom() const { return zoom_; }
  QPointF offset() const { return offset_; }
  void zoomBy(double factor, QPointF anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double fitZoom() const;
  void placeButtons();

  QImage image_;
  QWidget* bar_;
  QHBoxLayout* barLayout_;
  double zoom_ = 0;  // 0 until the first layout: then fitted
  QPointF offset_;   // of the picture's centre from the widget's centre
  widgets::PressTracker press_;
};

// Opens the viewer over context's window; completes when it closes.
QCoro::Task<void> showNoteImage(QWidget* context, QImage image, QString alt);

}  // namespace features::notes
