/*
 * Turns an image reference from a note into a picture on screen. A provider resolves the reference
 * to bytes, an address or "missing"; a widget watches that provider, loads the picture through the
 * image fetcher and paints it, and a click or key opens it in a zoomable full-screen viewer.
 * References to attachments go through the attachments table and the repository, while other
 * sources are parsed on the spot. In the widget the current state decides size, text, cursor and
 * painting together, so changes pass through one setter. Loads are numbered, so one that finishes
 * after a newer one has started is dropped.
 */
#include "features/notes/note_image.h"

#include "core/markdown/markdown_model.h"
#include "data/app_exception.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "services/image_fetcher.h"
#include "state/image_fetcher_provider.h"
#include "state/repository_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace features::notes {

namespace {

// Holds a resolved source alive for its keep time: the link is taken with
// the build, released at once when nothing resolved, else by the timer.
struct Keeper {
  // Keeps the auto-disposed provider entry alive; assigning an empty subscription lets it go.
  platform::Subscription link;
  std::unique_ptr<platform::Timer> timer;
  void keepFor(qint64 ms) {
    if (timer) timer->start(ms);
  }
  void release() {
    if (timer) timer->stop();
    link = platform::Subscription();
  }
};

// The dispose callback holds a strong reference, so the keeper lasts as long as the build even
// when the caller drops the returned pointer, as resolveAddress does.
std::shared_ptr<Keeper> makeKeeper(platform::Ref& ref, const QString& source) {
  auto keeper = std::make_shared<Keeper>();
  keeper->link = platform::keepAlive(ref, noteImageProvider(source));
  keeper->timer = ref.timers().oneShot();
  // The keeper owns the timer and the timer owns this callback; a strong pointer here would form a
  // cycle that never frees either.
  std::weak_ptr<Keeper> weak = keeper;
  keeper->timer->setCallback([weak] {
    if (auto k = weak.lock()) k->link = platform::Subscription();
  });
  ref.onDispose([keeper] { keeper->release(); });
  return keeper;
}

// Suspends until the build it belongs to is replaced or disposed, then lets
// the coroutine end on a later turn (its result is dropped as stale).
struct Gate {
  // Null until a coroutine has suspended on the gate.
  std::coroutine_handle<> handle;
  // Holds the queued resumption; once set, a second open() cannot queue the same handle again.
  std::unique_ptr<QObject> resume;
  bool opened = false;
  void open() {
    // Set even without a waiter, so a coroutine that reaches an already opened gate passes through
    // without suspending.
    opened = true;
    if (handle && !resume) resume = platform::detail::queueResume(handle);
  }
};
struct GateAwaiter {
  std::shared_ptr<Gate> gate;
  bool await_ready() const noexcept { return gate->opened; }
  void await_suspend(std::coroutine_handle<> h) { gate->handle = h; }
  void await_resume() const noexcept {}
};

QCoro::Task<NoteImageSource> waitForAttachments(std::shared_ptr<Gate> gate) {
  // A local of the coroutine, so the awaiter and its share of the gate stay alive in the frame
  // during the suspension.
  GateAwaiter opened{std::move(gate)};
  co_await opened;
  co_return NoteImageMissing{};
}

// Wraps an answer that is already known in a task, so resolve() can return it from the branches
// that wait for nothing.
QCoro::Task<NoteImageSource> value(NoteImageSource source) { co_return source; }

// Takes everything by value because resolve() has returned by the time the request completes. The
// keeper arrives already linked, so the entry survives while the address is awaited; its timer
// starts only after success, so a slow request does not eat into the keep time. On failure the
// link is released first and the exception then becomes the provider's error.
QCoro::Task<NoteImageSource> resolveAttachment(std::shared_ptr<data::NotesRepository> repository,
                                               models::NoteAttachment attachment, QString key,
                                               std::shared_ptr<Keeper> keeper) {
  QUrl address;
  try {
    QCoro::Task<QUrl> asking = repository->attachmentUrl(std::move(attachment));
    address = co_await std::move(asking);
  } catch (...) {
    keeper->release();
    throw;
  }
  keeper->keepFor(kNoteImageKeepMs);
  // The key is the note's reference, not the address: a later resolve that yields another address
  // still finds the picture cached under the same key.
  co_return NoteImageReady{std::move(key), std::nullopt, std::move(address)};
}

NoteImageSource resolveAddress(const QString& source, platform::Ref& ref) {
  const QString trimmed = source.trimmed();
  if (trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    // Decoded from its own bytes; over the cap it holds none and fails to draw.
    std::optional<QByteArray> bytes =
        services::ImageFetcher::dataUrlBytes(trimmed, services::ImageFetcher::Limits().maxBytes);
    makeKeeper(ref, source)->keepFor(kNoteImageKeepMs);
    // Undecodable data becomes an empty array, not an absent one, so startLoad() still takes the
    // path for bytes and does not try the empty address.
    return NoteImageReady{source, bytes.value_or(QByteArray()), QUrl()};
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return NoteImageMissing{};
  }
  makeKeeper(ref, source)->keepFor(kNoteImageKeepMs);
  return NoteImageReady{source, std::nullopt, url};
}

// Not a coroutine itself: ref and source are used only before it returns, and the tasks it hands
// back own what they need.
QCoro::Task<NoteImageSource> resolve(platform::Ref& ref, const QString& source) {
  const std::optional<QString> id = core::attachmentIdOf(source);
  if (!id) return value(resolveAddress(source, ref));
  // -1 while the list is loading, else whether it holds the attachment: a
  // change elsewhere in the list does not ask for a new address.
  const int found = ref.watch(state::attachmentsProvider.select(
      [id = *id](const platform::AsyncValue<data::TableRows<models::NoteAttachment>>& rows) {
        if (!rows.hasValue()) return -1;
        for (const auto& row : *rows.value()) {
          if (row->id == id) return 1;
        }
        return 0;
      }));
  if (found < 0) {
    // There is no answer yet, so the returned task stays pending and the picture shows as
    // resolving. When the selected number changes, the provider builds again; disposing of this
    // build opens the gate, without which the old coroutine would stay suspended for good.
    auto gate = std::make_shared<Gate>();
    ref.onDispose([gate] { gate->open(); });
    return waitForAttachments(gate);
  }
  if (found == 0) return value(NoteImageMissing{});
  models::NoteAttachment attachment;
  // Read without watching, since the selection above already decides when to build again.
  // Dereferencing the value relies on found being 1, which implies that the list is loaded. The
  // row is copied so the request does not depend on the table.
  for (const auto& row : *ref.read(state::attachmentsProvider).value()) {
    if (row->id == *id) attachment = *row;
  }
  auto repository = ref.read(state::notesRepositoryProvider);
  return resolveAttachment(std::move(repository), std::move(attachment), source,
                           makeKeeper(ref, source));
}

// An exception_ptr can be examined only by throwing it again; a null one must be ruled out first.
bool isNetworkError(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const data::NetworkException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Sizes before scaling; each goes through Metrics::px. The padding and icon size are used both in
// boxFor() and in paintEvent(), which must agree for the message to fit its box.
constexpr int kImagePlaceholderWidth = 200;
constexpr int kImagePlaceholderHeight = 140;
constexpr int kMessageMinWidth = 200;
constexpr int kMessageMaxWidth = 320;
constexpr int kPadding = 12;
constexpr int kIconSize = 20;

}  // namespace

// Gives a text only for refusals the reader can make sense of; for other reasons message() falls
// back to its general failure text.
std::optional<QString> pictureRefusalText(services::ImageLoadError::Reason reason) {
  switch (reason) {
    case services::ImageLoadError::Reason::privateAddress:
      return l10n::tr("Картинки с адресов локальной сети не загружаются");
    case services::ImageLoadError::Reason::format:
      return l10n::tr("Показываются только картинки PNG, JPEG, GIF, WebP и BMP");
    default:
      return std::nullopt;
  }
}

// With a keep time of 0 the family gives an unused entry no extra life; that comes from the Keeper
// alone. Missing and failed results hold no lasting link, so they are resolved afresh when next
// needed.
const platform::FutureFamily<QString, NoteImageSource> noteImageProvider =
    platform::futureFamily<QString, NoteImageSource>(QStringLiteral("noteImageProvider"), &resolve,
                                                     {.autoDispose = true, .keepMs = 0});

NoteImage::NoteImage(platform::ProviderContainer& container, QString source, QString alt,
                     int maxHeight, QWidget* parent)
    : QWidget(parent),
      container_(container),
      source_(std::move(source)),
      alt_(std::move(alt)),
      maxHeight_(maxHeight) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  updateAccessibleName();
  platform::bind(this, container_, state::syncStatusProvider,
                 [this](const platform::AsyncValue<data::SyncStatus>& status) {
                   // No status yet, or none to be had: the server counts as reachable.
                   const bool online = !status.hasValue() || status.value()->online;
                   // Only a real change of connection goes further, and then only a failed resolve
                   // is relabelled. A failure of another kind shows as offline while the server is
                   // away and turns to failed once it is back; a network failure stays offline
                   // until the provider delivers a new value.
                   if (online == online_) return;
                   online_ = online;
                   if (resolveFailed_)
                     setState(online_ && !networkError_ ? State::failed : State::offline);
                 });
  platform::bind(this, container_, noteImageProvider(source_),
                 [this](const platform::AsyncValue<NoteImageSource>& v) { resolved(v); });
}

NoteImage::~NoteImage() = default;

// The failure fields are cleared before anything else because setState() builds the message from
// them. An error is tested before loading, so a value that carries both shows the failure.
void NoteImage::resolved(const platform::AsyncValue<NoteImageSource>& value) {
  resolveFailed_ = false;
  networkError_ = false;
  refusal_.reset();
  if (value.hasError()) {
    resolveFailed_ = true;
    networkError_ = isNetworkError(value.error());
    // Forgetting the last source makes the next ready value start a load even if it equals the
    // previous one.
    loading_.reset();
    setState(networkError_ || !online_ ? State::offline : State::failed);
    return;
  }
  if (value.isLoading() || !value.hasValue()) {
    loading_.reset();
    setState(State::resolving);
    return;
  }
  if (std::holds_alternative<NoteImageMissing>(*value.value())) {
    loading_.reset();
    setState(State::missing);
    return;
  }
  const auto& ready = std::get<NoteImageReady>(*value.value());
  // The same source delivered again while it is shown or still decoding changes nothing. After a
  // failed load neither holds, so an equal value tries again.
  if (loading_ && *loading_ == ready && (state_ == State::ready || decoding_)) return;
  startLoad(ready);
}

void NoteImage::startLoad(const NoteImageReady& ready) {
  loading_ = ready;
  refusal_.reset();
  auto fetcher = container_.read(state::imageFetcherProvider);
  // A cached picture is shown at once, without passing through the resolving placeholder and its
  // different size.
  if (auto cached = fetcher->cached(ready.key)) {
    image_ = *cached;
    // paintEvent() compares only sizes, so without this a new picture with the same box would be
    // painted with the old pixels.
    scaled_ = QPixmap();
    setState(State::ready);
    return;
  }
  decoding_ = true;
  setState(State::resolving);
  // Captured by the job and compared after its wait; a difference means that another load has
  // started since.
  const quint64 generation = ++loadGeneration_;
  jobs_.run(QStringLiteral("notes.image.load"),
            [this, fetcher, ready, generation]() -> widgets::Job {
              QImage image;
              std::optional<QString> refusal;
              try {
                if (ready.bytes) {
                  QCoro::Task<QImage> loading = fetcher->loadBytes(ready.key, *ready.bytes);
                  image = co_await std::move(loading);
                } else {
                  QCoro::Task<QImage> loading = fetcher->load(ready.key, ready.address);
                  image = co_await std::move(loading);
                }
              } catch (const services::ImageLoadError& error) {
                image = QImage();
                refusal = pictureRefusalText(error.reason());
              } catch (...) {
                image = QImage();
              }
              // Tested before any member is written, so an outdated load cannot end the newer
              // one's decoding flag or replace its picture.
              if (loadGeneration_ != generation) co_return;
              decoding_ = false;
              refusal_ = std::move(refusal);
              image_ = std::move(image);
              scaled_ = QPixmap();
              setState(image_.isNull() ? State::failed : State::ready);
            });
}

// Also called with an unchanged state, since the picture or text behind it may differ. The state
// is stored first because the accessible name and the box depend on it. Ready always emits
// boxChanged, as a new picture can have another size.
void NoteImage::setState(State state) {
  const bool same = state == state_;
  state_ = state;
  setCursor(state_ == State::ready ? Qt::PointingHandCursor : Qt::ArrowCursor);
  updateAccessibleName();
  updateGeometry();
  update();
  if (!same || state_ == State::ready) emit boxChanged();
}

// Empty while resolving or ready. The same text is measured, painted and given to screen readers;
// a missing picture with the alt text "cat" reads "Картинка не найдена: cat".
QString NoteImage::message() const {
  QString text;
  switch (state_) {
    case State::missing:
      text = l10n::tr("Картинка не найдена");
      break;
    case State::offline:
      text = l10n::tr("Картинка появится, когда будет связь");
      break;
    case State::failed:
      text = refusal_ ? *refusal_ : l10n::tr("Не удалось загрузить картинку");
      break;
    default:
      return {};
  }
  if (!alt_.isEmpty()) text += QStringLiteral(": ") + alt_;
  return text;
}

void NoteImage::updateAccessibleName() {
  if (state_ == State::resolving) {
    setAccessibleName(l10n::tr("Картинка загружается"));
  } else if (state_ == State::ready) {
    setAccessibleName(alt_.isEmpty() ? l10n::tr("Картинка") : alt_);
  } else {
    setAccessibleName(message());
  }
}

// The single source of the widget's size: layout asks through sizeHint() and heightForWidth(), and
// painting uses the same box.
QSize NoteImage::boxFor(int availableWidth) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int width = std::max(1, availableWidth);
  switch (state_) {
    case State::resolving:
      return QSize(std::min(width, m.px(kImagePlaceholderWidth)), m.px(kImagePlaceholderHeight));
    case State::ready: {
      if (image_.isNull()) return QSize(1, 1);
      // Works in logical pixels and never enlarges. With a scale of 1, 1600x1200 pixels at ratio 2
      // are 800x600; in a width of 500 with a height limit of 300 the factors are 0.625 and 0.5,
      // so the box is 400x300.
      const double logicalW = image_.width() / image_.devicePixelRatio();
      const double logicalH = image_.height() / image_.devicePixelRatio();
      const double scale =
          std::min({1.0, double(width) / logicalW, double(m.px(maxHeight_)) / logicalH});
      return QSize(std::max(1, int(std::lround(logicalW * scale))),
                   std::max(1, int(std::lround(logicalH * scale))));
    }
    default: {
      const int minW = std::min(width, m.px(kMessageMinWidth));
      const int maxW = std::max(minW, std::min(width, m.px(kMessageMaxWidth)));
      const QFontMetrics fm(font());
      // At scale 1 and a width of 600, maxW is 320 and the text gets 320 - 24 - 20 - 8 = 268. A
      // text measuring 100x17 needs 152 across, is raised to the minimum of 200, and gets a height
      // of 20 + 24 = 44. The 10000 only leaves room for wrapped lines.
      const int textRoom = maxW - 2 * m.px(kPadding) - m.px(kIconSize) - m.px(8);
      const QRect text =
          fm.boundingRect(QRect(0, 0, std::max(1, textRoom), 10000), Qt::TextWordWrap, message());
      const int w =
          std::clamp(text.width() + 2 * m.px(kPadding) + m.px(kIconSize) + m.px(8), minW, maxW);
      const int h = std::max(text.height(), m.px(kIconSize)) + 2 * m.px(kPadding);
      return QSize(w, h);
    }
  }
}

QSize NoteImage::sizeHint() const {
  // Without a parent the large number means that width sets no practical limit.
  const int room = parentWidget() ? std::max(1, parentWidget()->width()) : 100000;
  return boxFor(room);
}

int NoteImage::heightForWidth(int width) const { return boxFor(width).height(); }

void NoteImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QSize box = boxFor(width()).boundedTo(size());
  const QRectF area(QPointF(0, 0), QSizeF(box));
  if (state_ == State::resolving) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(scheme.surfaceContainerHighest));
    painter.drawRoundedRect(area, m.px(8), m.px(8));
    const double d = m.px(20);
    const QRectF ring(area.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    QPen pen(widgets::roleColor(scheme.primary), m.px(2.5));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: three quarters
    // of a ring starting at the top.
    painter.drawArc(ring, 90 * 16, -270 * 16);
    return;
  }
  if (state_ == State::ready) {
    if (image_.isNull()) return;
    // Scaled to device pixels and then tagged with the ratio, so the picture stays sharp yet fills
    // the logical box: 400x300 at 1.5 is scaled to 600x450. The result is kept until the size or
    // the picture changes.
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(box) * dpr).toSize();
    if (scaled_.isNull() || scaled_.size() != device) {
      scaled_ =
          QPixmap::fromImage(image_.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      scaled_.setDevicePixelRatio(dpr);
    }
    painter.drawPixmap(QPointF(0, 0), scaled_);
    return;
  }
  // Being offline can pass by itself, so it gets neutral colours; missing and failed use the error
  // colours.
  const bool error = state_ != State::offline;
  const QColor ink = widgets::roleColor(error ? scheme.error : scheme.onSurfaceVariant);
  painter.setPen(QPen(widgets::roleColor(error ? scheme.error : scheme.outlineVariant), 1));
  painter.setBrush(error ? widgets::roleColor(scheme.errorContainer, 0.35)
                         : widgets::roleColor(scheme.surfaceContainerHighest));
  // The half-pixel inset centres the one-pixel outline inside the edge, where it would otherwise
  // be partly cut off.
  painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), m.px(8), m.px(8));
  const int pad = m.px(kPadding);
  const int icon = m.px(kIconSize);
  const QRectF iconRect(pad, (box.height() - icon) / 2.0, icon, icon);
  widgets::paintIcon(painter, iconRect,
                     error ? QStringLiteral("broken_image") : QStringLiteral("cloud_off"), ink);
  painter.setPen(ink);
  const QRectF textRect(pad + icon + m.px(8), pad, box.width() - 2 * pad - icon - m.px(8),
                        box.height() - 2 * pad);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, message());
}

void NoteImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && state_ == State::ready) {
    // Accepting the press makes this widget receive the matching release; in other states the
    // press goes on to the parent.
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void NoteImage::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the picture before letting go cancels the click.
  if (event->button() == Qt::LeftButton && state_ == State::ready &&
      rect().contains(event->position().toPoint())) {
    open();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void NoteImage::keyPressEvent(QKeyEvent* event) {
  if (state_ == State::ready && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                                 event->key() == Qt::Key_Space)) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The viewer gets its own QImage, so a later reload here does not change what it shows.
void NoteImage::open() {
  QCoro::Task<void> showing = showNoteImage(this, image_, alt_);
  jobs_.run(QStringLiteral("notes.image.view"), std::move(showing));
}

// ---- the viewer ----------------------------------------------------------------

namespace {
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 16.0;
constexpr double kZoomStep = 1.25;

QToolButton* whiteButton(const QString& text, const QString& iconName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  widgets::setButtonText(button, text);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIcon(widgets::icon(iconName, Qt::white));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::StrongFocus);
  // The picture's page is black in both themes, so its buttons are white.
  button->setStyleSheet(QStringLiteral(
      "QToolButton { color: white; background: rgba(0,0,0,90); border: none; padding: 6px 10px;"
      " border-radius: 18px; } QToolButton:hover { background: rgba(255,255,255,40); }"));
  return button;
}
}  // namespace

ImageViewer::ImageViewer(QImage image, QString alt, QWidget* parent)
    : QWidget(parent), image_(std::move(image)) {
  setObjectName(QStringLiteral("imageViewer"));
  setAccessibleName(alt.isEmpty() ? l10n::tr("Картинка") : alt);
  setFocusPolicy(Qt::StrongFocus);
  // Qt then does not clear the background, so paintEvent() must cover the whole widget, which its
  // black fill does first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::OpenHandCursor);
  bar_ = new QWidget(this);
  barLayout_ = new QHBoxLayout(bar_);
  barLayout_->setContentsMargins(0, 0, 0, 0);
  barLayout_->setSpacing(8);
  auto* close = whiteButton(l10n::tr("Закрыть"), QStringLiteral("close"), bar_);
  close->setObjectName(QStringLiteral("imageViewerClose"));
  connect(close, &QToolButton::clicked, this, [this] { widgets::dismiss(this); });
  barLayout_->addWidget(close);
}

QToolButton* ImageViewer::addAction(const QString& text, const QString& iconName,
                                    std::function<void()> callback) {
  auto* button = whiteButton(text, iconName, bar_);
  connect(button, &QToolButton::clicked, this, [callback = std::move(callback)] {
    if (callback) callback();
  });
  // Inserted before the last item, which is the close button from the constructor: adding A and
  // then B gives A, B, close. The bar has grown, so it must be placed again.
  barLayout_->insertWidget(barLayout_->count() - 1, button);
  placeButtons();
  return button;
}

// Shows the whole picture without enlarging it: 4000x3000 in a view of 1000x900 gives min(1, 0.25,
// 0.3) = 0.25. An empty image or view gives 1, which avoids a division by zero.
double ImageViewer::fitZoom() const {
  if (image_.isNull() || width() <= 0 || height() <= 0) return 1.0;
  const QSizeF logical = QSizeF(image_.size()) / image_.devicePixelRatio();
  return std::min({1.0, width() / logical.width(), height() / logical.height()});
}

void ImageViewer::placeButtons() {
  const int margin = widgets::Metrics::of(this).px(12);
  bar_->adjustSize();
  const QSize s = bar_->sizeHint();
  const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - s.width() - margin;
  bar_->setGeometry(x, margin, s.width(), s.height());
  bar_->raise();
}

void ImageViewer::resizeEvent(QResizeEvent*) {
  // A zoom of 0 means not fitted yet. Once set, later resizes leave it alone, so the user's zoom
  // survives.
  if (zoom_ == 0) zoom_ = fitZoom();
  placeButtons();
}

void ImageViewer::zoomBy(double factor, QPointF anchor) {
  if (zoom_ == 0) zoom_ = fitZoom();
  // The offset below uses the clamped zoom, so at a limit the ratio is 1 and the picture does not
  // drift.
  const double next = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  // The point under the anchor stays where it is.
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + offset_;
  // The distance from centre to anchor grows by next / zoom_, so the centre moves back by the
  // difference. With the centre at 400, the anchor at 500 and the zoom going from 1 to 1.25, the
  // offset changes by 100 * (1 - 1.25) = -25; the centre is then 375 and the anchor 125 away,
  // which is 100 * 1.25.
  offset_ += (anchor - centre) * (1 - next / zoom_);
  zoom_ = next;
  update();
}

void ImageViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  if (zoom_ == 0) zoom_ = fitZoom();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF size = QSizeF(image_.size()) / image_.devicePixelRatio() * zoom_;
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + offset_;
  painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image_);
}

void ImageViewer::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120 units; finer devices send parts of it, and 60 gives half a step, a
  // factor of about 1.118. A purely horizontal turn zooms nothing but is still accepted, so it
  // does not reach the parent.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomBy(std::pow(kZoomStep, steps), event->position());
  event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press_.press(*event);
    setCursor(Qt::ClosedHandCursor);
  }
  event->accept();
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.held()) return;
  // The press must take in the event before its step is read; the step is added to the offset, so
  // successive drags accumulate.
  press_.move(*event);
  offset_ += press_.step();
  update();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event) {
  press_.release(*event);
  setCursor(Qt::OpenHandCursor);
  event->accept();
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
  // Keys have no pointer position, so they zoom about the middle of the view and whatever is there
  // stays put.
  const QPointF centre(width() / 2.0, height() / 2.0);
  if (event->modifiers().testFlag(Qt::ControlModifier) &&
      (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
    zoomBy(kZoomStep, centre);
  } else if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_Minus) {
    zoomBy(1 / kZoomStep, centre);
  } else if (event->key() == Qt::Key_Escape) {
    widgets::dismiss(this);
  } else {
    // Other keys go to the base class and must not be accepted here, or the parents would never
    // see them.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

// Without a context there is no modal layer to ask, so it ends before a viewer is created.
// Otherwise the task lasts as long as the layer's own, whose result is ignored.
QCoro::Task<void> showNoteImage(QWidget* context, QImage image, QString alt) {
  if (!context) co_return;
  auto* viewer = new ImageViewer(std::move(image), std::move(alt));
  widgets::ModalOptions options;
  options.placement = widgets::ModalPlacement::fullScreen;
  options.owner = context;
  QCoro::Task<std::optional<std::any>> opening =
      widgets::ModalLayer::of(context)->open(viewer, options);
  co_await std::move(opening);
}

}  // namespace features::notes
