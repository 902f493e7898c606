/*
 * Draws the rows of a chat list and loads the pictures inside them. ChatPictures holds one entry
 * per attachment: a painted row requests its pictures, an address arrives from a provider, a
 * coroutine fetches the image, and the changed signal names the message. ChatRowDelegate turns
 * each row into a Layout of rectangles at the current width, and sizes, painting and hit tests
 * read that same Layout. Layouts are cached by message id, while rows not measured yet report a
 * guessed height. Width, filler and context have to be set before rows are measured, since
 * changing them drops the layouts that depend on them.
 */
#include "features/projects/chat_delegate.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/notes/note_image.h"
#include "features/projects/avatar.h"
#include "features/projects/chat_attachments.h"
#include "l10n/l10n.h"
#include "models/note.h"
#include "platform/provider_binding.h"
#include "state/image_fetcher_provider.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace features::projects {

// ---- pictures -----------------------------------------------------------------

struct ChatPictures::Entry {
  QString messageId;
  State state = State::loading;
  QImage image;
  platform::Subscription address;
  std::optional<QUrl> url;
  // Counts the loads started for this entry. A load carries the number it was started with, and
  // its result is dropped when a newer load has raised the count.
  quint64 generation = 0;
  // True from the start of a load until its result is accepted, so the same address arriving again
  // in between starts no second load.
  bool fetching = false;
  // A failed picture asks once for a new address by itself; a click on its
  // placeholder asks again.
  bool renewed = false;
  // Why the picture was refused on purpose (its format), for its placeholder.
  std::optional<QString> refusal;
  // Kept so that a retry or a renewal can ask for a new address without the row at hand.
  std::shared_ptr<const models::ChatAttachment> attachment;
  // The last result of scaled, valid for one device size and crop mode. It saves a smooth rescale
  // on each repaint.
  QPixmap scaled;
  QSize scaledSize;
  bool scaledCrop = false;
};

ChatPictures::ChatPictures(platform::ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
  // A picture that failed while the service could not be reached loads once
  // a pass reaches it again.
  status_ = container_.listen(state::syncStatusProvider,
                              [this](const platform::AsyncValue<data::SyncStatus>& status) {
                                // A status without a value leaves online_ at the last known state,
                                // so a pass in progress does not count as a loss of connection.
                                if (!status.hasValue()) return;
                                const bool online = status.value()->online;
                                // Only the step from offline to online retries. Repeated online
                                // reports would otherwise ask again for each failed picture at
                                // every status change.
                                const bool back = online && !online_;
                                online_ = online;
                                if (back) retryFailed();
                              },
                              {.fireImmediately = true});
}

ChatPictures::~ChatPictures() = default;

// An attachment that was never requested reads as loading, so a row can be measured and painted
// before its first request.
ChatPictures::State ChatPictures::state(const QString& attachmentId) const {
  const auto it = entries_.constFind(attachmentId);
  return it == entries_.constEnd() ? State::loading : (*it)->state;
}

// Gives a reason only in the imageFailed state. A reason left from an earlier load stays hidden
// while the picture loads again.
std::optional<QString> ChatPictures::refusal(const QString& attachmentId) const {
  const auto it = entries_.constFind(attachmentId);
  if (it == entries_.constEnd() || (*it)->state != State::imageFailed) return std::nullopt;
  return (*it)->refusal;
}

QImage ChatPictures::image(const QString& attachmentId) const {
  const auto it = entries_.constFind(attachmentId);
  return it == entries_.constEnd() ? QImage() : (*it)->image;
}

void ChatPictures::setState(Entry& entry, State state) {
  // Ready passes even when the state was ready already, because the image itself may be new: the
  // scaled copy must go and the row must be repainted.
  if (entry.state == state && state != State::ready) return;
  entry.state = state;
  entry.scaled = QPixmap();
  emit changed(entry.messageId);
}

// Starts loading on the first call for an attachment id and does nothing on later ones, so
// painting can call it every time. Later addresses reach the entry through the subscription made
// here.
void ChatPictures::request(const std::shared_ptr<const models::ChatAttachment>& attachment) {
  if (entries_.contains(attachment->id)) return;
  auto entry = std::make_shared<Entry>();
  entry->messageId = attachment->messageId;
  entry->attachment = attachment;
  // The entry goes into the map before listening starts, because the listener fires at once and
  // the load it starts finds its entry by id.
  entries_.insert(attachment->id, entry);
  const QString id = attachment->id;
  // The entry holds the subscription, so the callback holds the entry weakly; a shared pointer
  // here could keep both alive for good.
  std::weak_ptr<Entry> weak = entry;
  entry->address =
      container_.listen(chatAttachmentUrlProvider(*attachment),
                        [this, weak, id](const platform::AsyncValue<QUrl>& value) {
                          auto e = weak.lock();
                          if (!e) return;
                          if (value.hasError()) {
                            // Without an address the comparison below cannot match, so the same
                            // address coming back after an error starts a load again.
                            e->url.reset();
                            // A picture that is already shown stays on screen when its address can
                            // no longer be renewed.
                            if (e->state != State::ready) setState(*e, State::addressFailed);
                            return;
                          }
                          // A renewal first shows the old address again while it asks.
                          if (value.isLoading() || !value.hasValue()) return;
                          // An address already being fetched or already shown needs no work. The
                          // same address after a failed load does pass, which lets a retry work
                          // even when the renewal brings nothing new.
                          if (e->url == *value.value() && (e->fetching || e->state == State::ready))
                            return;
                          e->url = *value.value();
                          // Raising the count makes any load still running for the older address
                          // drop its result when it ends.
                          const quint64 generation = ++e->generation;
                          e->fetching = true;
                          // While a shown picture loads from a new address, the old image stays in
                          // place instead of the spinner.
                          if (e->state != State::ready) setState(*e, State::loading);
                          jobs_.run(QStringLiteral("chat.image"), load(id, *e->url, generation));
                        },
                        {.fireImmediately = true});
}

// Works from the two failed states only, so repeated clicks while loading ask for nothing more.
void ChatPictures::retry(const QString& attachmentId) {
  const auto it = entries_.constFind(attachmentId);
  if (it == entries_.constEnd()) return;
  // A copy of the shared pointer keeps the entry alive through the changed signal, whatever its
  // receivers do to the map.
  const std::shared_ptr<Entry> entry = *it;
  if (entry->state != State::addressFailed && entry->state != State::imageFailed) return;
  // This retry already asks for a new address. If the load after it fails too, the picture goes
  // straight to imageFailed instead of renewing once more.
  entry->renewed = true;
  setState(*entry, State::loading);
  renewChatAttachmentUrl(container_, *entry->attachment);
}

void ChatPictures::retryFailed() {
  // The ids are collected first because retry emits signals and wakes listeners, which should not
  // happen while the map is being iterated.
  QStringList failed;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
    if ((*it)->state == State::addressFailed || (*it)->state == State::imageFailed)
      failed << it.key();
  }
  for (const QString& id : failed) retry(id);
}

// Fetches one image and stores it in the entry. The arguments are taken by value because the
// coroutine outlives the call that started it, and references to the caller's strings would dangle
// after the first suspension.
widgets::Job ChatPictures::load(QString attachmentId, QUrl url, quint64 generation) {
  std::shared_ptr<services::ImageFetcher> fetcher = container_.read(state::imageFetcherProvider);
  QImage image;
  bool failed = false;
  std::optional<QString> refusal;
  try {
    // Keyed by the attachment: its address changes, its picture does not.
    QCoro::Task<QImage> loading = fetcher->load(QStringLiteral("chat:") + attachmentId, url);
    image = co_await std::move(loading);
  } catch (const services::ImageLoadError& error) {
    // The handlers only record the outcome. Both kinds of failure then go through the same checks
    // after the wait, and only an ImageLoadError can bring a reason.
    failed = true;
    refusal = notes::pictureRefusalText(error.reason());
  } catch (...) {
    failed = true;
  }
  // The entry is looked up again after the wait, since the map may have changed meanwhile. A
  // missing entry or another generation means the result belongs to nobody.
  auto it = entries_.find(attachmentId);
  if (it == entries_.end() || (*it)->generation != generation) co_return;
  const std::shared_ptr<Entry> entry = *it;
  // Must be cleared before a renewal is asked for below: with it still set, the listener would
  // ignore an unchanged address and the picture would stay loading.
  entry->fetching = false;
  entry->refusal = std::move(refusal);
  // An empty image counts as a failure even when the fetcher threw nothing.
  if (failed || image.isNull()) {
    // A failed reload keeps the image that is already shown.
    if (entry->state == State::ready) co_return;
    // A refusal is the picture's own: a new address brings the same bytes.
    if (!entry->renewed && !entry->refusal) {
      // The address may have expired before the cache let it go.
      entry->renewed = true;
      // The state stays loading here, so the placeholder keeps its spinner while the new address
      // is on its way. A first failure thus shows nothing, and a second one reaches imageFailed
      // below.
      renewChatAttachmentUrl(container_, *entry->attachment);
      co_return;
    }
    setState(*entry, State::imageFailed);
    co_return;
  }
  // A success restores the one automatic renewal for a later failure.
  entry->renewed = false;
  entry->image = std::move(image);
  setState(*entry, State::ready);
}

// Returns the picture at a logical size, drawn at device resolution: 124 by 124 at ratio 2 gives
// 248 by 248 pixels. An unknown or empty picture gives a null pixmap. One result is kept per
// attachment, so asking by turns for two sizes rescales each time.
QPixmap ChatPictures::scaled(const QString& attachmentId, QSize size, bool crop, qreal ratio) {
  auto it = entries_.find(attachmentId);
  if (it == entries_.end() || (*it)->image.isNull()) return {};
  Entry& e = **it;
  const QSize device = size * ratio;
  if (!e.scaled.isNull() && e.scaledSize == device && e.scaledCrop == crop) return e.scaled;
  QImage out;
  if (crop) {
    // The image is scaled to cover the box and its middle is cut out. An image of 400 by 300 for a
    // box of 124 by 124 becomes about 165 by 124, and the cut starts 20 pixels from the left.
    const QImage filled =
        e.image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    out = filled.copy((filled.width() - device.width()) / 2,
                      (filled.height() - device.height()) / 2, device.width(), device.height());
  } else {
    // The proportions need no care here, because measure has already given a single ready picture
    // a rectangle of its own shape.
    out = e.image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  e.scaled = QPixmap::fromImage(out);
  // With the ratio set, drawPixmap at a plain point covers the logical size instead of the device
  // size.
  e.scaled.setDevicePixelRatio(ratio);
  e.scaledSize = device;
  e.scaledCrop = crop;
  return e.scaled;
}

// ---- layout -------------------------------------------------------------------

namespace {

// A text broken into the lines it takes at width (between words where it can).
QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

// These sizes are logical pixels and go through px before use. The bubble's maximum includes its
// padding.
constexpr double kMargin = 8;
constexpr double kBubbleMax = 520;
constexpr double kAvatarColumn = 32;
constexpr double kAvatarGap = 6;
constexpr double kMineGap = 4;
constexpr double kPadH = 12;
constexpr double kPadV = 8;
constexpr double kGap = 4;
constexpr double kSingleSide = 260;
constexpr double kGridSide = 124;
// A single picture is fitted into a box of kSingleSide by this height, so a tall one gets narrower
// instead of filling the list.
constexpr double kSingleMaxHeight = 320;
constexpr double kFileHeight = 40;
constexpr double kFileIcon = 20;

// One bit for each property of a row that changes its layout. Together they form the flags of a
// cache key, so a new property that moves or resizes anything needs its own bit here.
enum Flag {
  newDayFlag = 1,
  showAuthorFlag = 2,
  mineFlag = 4,
  mentionsMeFlag = 8,
  taskFlag = 16,
};

int flagsOf(const ChatRow& row, bool taskKnown) {
  return (row.newDay ? newDayFlag : 0) | (row.showAuthor ? showAuthorFlag : 0) |
         (row.mine ? mineFlag : 0) | (row.mentionsMe ? mentionsMeFlag : 0) |
         (taskKnown ? taskFlag : 0);
}

// Multiplies the colour's own alpha instead of replacing it, so a colour that is already
// translucent gets fainter still.
QColor withAlpha(QRgb rgb, double alpha) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

QString footerText(const models::ChatMessage& m) {
  const QString time = core::fmtTime(core::LocalZone::current()->toLocal(m.createdAt));
  if (m.editedAt && !m.deletedAt) return l10n::tr("изменено · ") + time;
  return time;
}

// The colour is optional because measuring passes none: the bold font changes widths, the colour
// does not. Positions count from the start of the text given to the layout.
QList<QTextLayout::FormatRange> mentionFormats(const std::vector<MentionSpan>& spans,
                                               const QFont& bold, const QColor* color) {
  QList<QTextLayout::FormatRange> formats;
  for (const MentionSpan& span : spans) {
    QTextLayout::FormatRange range;
    range.start = int(span.start);
    range.length = int(span.length);
    range.format.setFont(bold);
    if (color) range.format.setForeground(*color);
    formats.append(range);
  }
  return formats;
}

// Lays the body out in width; its natural width and height.
QSize layOutBody(QTextLayout& layout, int width) {
  QTextOption option(Qt::AlignLeft);
  // Breaks between words where possible and inside a word that is wider than the line, such as a
  // long address.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  qreal natural = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    natural = std::max(natural, line.naturalTextWidth());
  }
  layout.endLayout();
  return {int(std::ceil(natural)), int(std::ceil(y))};
}

// The start of a message body that a bubble lays out: a member may send one
// of megabytes, and a layout measures every character it is given (a second
// for each sizing and paint). Copying the message still gives it whole.
QString shownBody(const QString& body) {
  // The cut applies before mentions are searched and lines are broken. Measuring and painting both
  // start from this text, since spans found in the full body could point past its end.
  constexpr qsizetype kShownChars = 4000;
  return widgets::textStart(body, kShownChars);
}

QString bodyText(const QString& body) {
  QString text = body;
  // QTextLayout starts a new line at a line separator but not at a newline. The swap is one
  // character for one, so mention positions found in the original text still fit.
  text.replace(u'\n', QChar::LineSeparator);
  return text;
}

QString authorName(const ChatRow& row) {
  return row.author ? row.author->label() : l10n::tr("Бывший участник");
}
// Empty when there is no author, no nickname or only a blank display name; the author line then
// shows the label alone. The two leading spaces set the nickname off from the name.
QString authorNick(const ChatRow& row) {
  if (!row.author || !row.author->nickname || row.author->displayName.trimmed().isEmpty())
    return {};
  return QStringLiteral("  @") + *row.author->nickname;
}

void paintSpinner(QPainter& p, const QRectF& box, const QColor& color) {
  // Half the shorter side of the box, at most 20: a box of 32 by 32 gets an arc 16 wide.
  const qreal side = std::min<qreal>(20, std::min(box.width(), box.height()) / 2);
  const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  QPen pen(color, 2.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, so this is three quarters of a circle starting at
  // the top.
  p.drawArc(r, 90 * 16, 270 * 16);
}

}  // namespace

// The fonts of a row with their metrics, plus the widths measured so far. Each font has its own
// cache, because the same word has another width in another weight or size.
struct ChatRowDelegate::Fonts {
  QFont body;
  QFont bold;
  QFont italic;
  QFont author;
  QFont authorBold;
  QFont small;
  QFont file;
  QFontMetrics bodyFm{body};
  QFontMetrics italicFm{italic};
  QFontMetrics authorFm{author};
  QFontMetrics authorBoldFm{authorBold};
  QFontMetrics smallFm{small};
  QFontMetrics fileFm{file};
  int linePitch = 0;
  int averageChar = 0;
  // Widths of words and short texts, measured once: shaping is the cost of a
  // chat's layout, and chats repeat their words.
  mutable QHash<QString, int> bodyWidths;
  mutable QHash<QString, int> boldWidths;
  mutable QHash<QString, int> smallWidths;
  mutable QHash<QString, int> authorWidths;
  mutable QHash<QString, int> authorBoldWidths;

  // The cache is emptied as a whole once it holds more than 200,000 texts, which bounds memory
  // without tracking use. Losing it costs time only, as widths are measured again on demand.
  static int widthIn(QHash<QString, int>& cache, const QFontMetrics& fm, const QString& text) {
    auto it = cache.constFind(text);
    if (it != cache.constEnd()) return *it;
    if (cache.size() > 200'000) cache.clear();
    const int w = fm.horizontalAdvance(text);
    cache.insert(text, w);
    return w;
  }
  int bodyWidth(const QString& text) const { return widthIn(bodyWidths, bodyFm, text); }
  int boldWidth(const QString& text) const { return widthIn(boldWidths, boldFm, text); }
  int smallWidth(const QString& text) const { return widthIn(smallWidths, smallFm, text); }
  QFontMetrics boldFm{bold};

  explicit Fonts(const widgets::Metrics& m) {
    body = m.font(widgets::TextRole::body);
    bold = body;
    bold.setWeight(QFont::DemiBold);
    italic = body;
    italic.setItalic(true);
    author = m.font(12, QFont(), QFont::Medium);
    authorBold = author;
    authorBold.setWeight(QFont::DemiBold);
    small = m.font(widgets::TextRole::labelSmall);
    file = m.font(widgets::TextRole::body);
    file.setWeight(QFont::Medium);
    file.setUnderline(true);
    // The metrics members were first built from default fonts, before this body ran, so each is
    // rebuilt from its finished font.
    bodyFm = QFontMetrics(body);
    italicFm = QFontMetrics(italic);
    authorFm = QFontMetrics(author);
    authorBoldFm = QFontMetrics(authorBold);
    smallFm = QFontMetrics(small);
    fileFm = QFontMetrics(file);
    boldFm = QFontMetrics(bold);
    // The taller of the two weights, so a line has the same height with or without a mention, and
    // a body's height is the number of lines times this value.
    linePitch = std::max(bodyFm.height(), boldFm.height());
    averageChar = bodyFm.averageCharWidth();
  }
};

namespace {

// A body broken into lines at spaces (and at its line breaks) by cached word
// widths; not ok when a word is wider than the width (QTextLayout then wraps
// it anywhere). Painting breaks it the same way, so both agree exactly.
struct BodyBreak {
  std::vector<std::pair<int, int>> lines;  // start, length
  int width = 0;
  bool ok = true;
};

template <typename Fonts>
int segmentWidth(const QString& body, int start, int end, const std::vector<MentionSpan>& spans,
                 const Fonts& f) {
  int w = 0;
  int at = start;
  while (at < end) {
    // The part up to the next span boundary, in its weight.
    bool bold = false;
    // The part ends at the nearest span edge after at, or at end. Each candidate lies beyond at,
    // so the loop moves forward on every pass.
    int next = end;
    for (const MentionSpan& span : spans) {
      const int s0 = int(span.start);
      const int s1 = int(span.start + span.length);
      if (at >= s0 && at < s1) {
        bold = true;
        next = std::min(next, s1);
      } else if (s0 > at) {
        next = std::min(next, s0);
      }
    }
    const QString part = body.mid(at, next - at);
    w += bold ? f.boldWidth(part) : f.bodyWidth(part);
    at = next;
  }
  return w;
}

template <typename Fonts>
BodyBreak breakBody(const QString& body, const std::vector<MentionSpan>& spans, int maxWidth,
                    const Fonts& f) {
  BodyBreak out;
  const int space = f.bodyWidth(QStringLiteral(" "));
  const int n = int(body.size());
  int paragraph = 0;
  // The comparison includes n so that an empty body, or the empty part after a final newline,
  // still yields a line of length zero.
  while (paragraph <= n) {
    int paragraphEnd = int(body.indexOf(u'\n', paragraph));
    if (paragraphEnd < 0) paragraphEnd = n;
    int lineStart = paragraph;
    int lineWidth = 0;
    int lineEnd = paragraph;  // end of the last word on the line
    bool empty = true;
    int at = paragraph;
    while (at <= paragraphEnd) {
      int wordEnd = int(body.indexOf(u' ', at));
      // A space found beyond the newline belongs to a later paragraph, so the word ends with this
      // one.
      if (wordEnd < 0 || wordEnd > paragraphEnd) wordEnd = paragraphEnd;
      // Two spaces in a row give an empty word of width zero. It still adds a space to the line,
      // which matches the text that is later cut out and drawn.
      const int w = segmentWidth(body, at, wordEnd, spans, f);
      if (w > maxWidth) {
        out.ok = false;
        return out;
      }
      if (empty) {
        lineWidth = w;
        empty = false;
      } else if (lineWidth + space + w <= maxWidth) {
        lineWidth += space + w;
      } else {
        // The line ends at its last word, so the space where it breaks is neither measured nor
        // drawn.
        out.lines.emplace_back(lineStart, lineEnd - lineStart);
        out.width = std::max(out.width, lineWidth);
        lineStart = at;
        lineWidth = w;
      }
      lineEnd = wordEnd;
      at = wordEnd + 1;
    }
    // The last line of a paragraph is closed here, since the loop above closes a line only when
    // another word overflows it.
    out.lines.emplace_back(lineStart, lineEnd - lineStart);
    out.width = std::max(out.width, lineWidth);
    paragraph = paragraphEnd + 1;
  }
  return out;
}

}  // namespace

// Scale and fonts come from the parent widget's metrics. The pictures pointer may be null;
// pictures are then laid out and drawn as if still loading.
ChatRowDelegate::ChatRowDelegate(ChatPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(pictures) {
  const widgets::Metrics metrics = widgets::Metrics::of(qobject_cast<QWidget*>(parent));
  scale_ = metrics.uiScale();
  fonts_ = std::make_unique<Fonts>(metrics);
}

// Defined here because destroying fonts_ needs the complete Fonts type, which exists only in this
// source.
ChatRowDelegate::~ChatRowDelegate() = default;

// Rounds each value by itself, so a sum scaled at once can differ by a pixel from its parts scaled
// one by one. Matching places should use the same expression.
int ChatRowDelegate::px(double logical) const { return int(std::lround(logical * scale_)); }

void ChatRowDelegate::setContext(Context context) {
  // Both comparisons have to run before the move below replaces the old context.
  const bool tasksChanged = context.taskIds != context_.taskIds;
  const bool namesChanged = context.nicknames != context_.nicknames;
  context_ = std::move(context);
  // The history row depends on the button and loading flags of the context, so it is measured
  // again after any change.
  historyMeasured_ = false;
  if (namesChanged) {
    forgetAll();  // semi-bold mentions change the widths
  } else if (tasksChanged) {
    // Only notices show whether their task exists.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) it->flags = -1;
  }
}

// Line breaks and bubble positions depend on the width, so a new one drops every layout. An equal
// width returns early, which keeps the cache through repeated calls.
void ChatRowDelegate::setWidth(int width) {
  if (width == width_) return;
  width_ = width;
  forgetAll();
}

// Extra height placed above the history button or spinner. Only the history row uses it, so
// message layouts stay cached.
void ChatRowDelegate::setFiller(int filler) {
  if (filler == filler_) return;
  filler_ = filler;
  historyMeasured_ = false;
}

// Needed when something outside the key changes a layout. The state of a picture is such a case:
// measure reads it, but keyOf does not include it.
void ChatRowDelegate::forget(const QString& messageId) { cache_.remove(messageId); }

void ChatRowDelegate::forgetAll() {
  cache_.clear();
  historyMeasured_ = false;
}

// Describes what a cached layout was built from, apart from the message itself, the width and the
// nicknames.
ChatRowDelegate::Key ChatRowDelegate::keyOf(const ChatRow& row) const {
  const bool taskKnown = row.kind == ChatRow::Kind::notice && row.message->taskId &&
                         context_.taskIds.contains(*row.message->taskId);
  Key key{flagsOf(row, taskKnown), row.attachments.size()};
  // Mixes the count, order and addresses of the attachment objects into one number. Their contents
  // are not looked at, so a changed attachment has to arrive as a new object.
  for (const auto& a : row.attachments) key.attachments = key.attachments * 31 + quintptr(a.get());
  return key;
}

const ChatRowDelegate::Layout* ChatRowDelegate::cached(const ChatRow& row, const Key& key) const {
  const auto it = cache_.constFind(row.message->id);
  // Messages are compared by address, not by content: an edited message is noticed because it
  // comes as another object under the same id.
  if (it != cache_.constEnd() && it->message == row.message.get() && it->flags == key.flags &&
      it->attachments == key.attachments) {
    return &*it;
  }
  return nullptr;
}

// Returns the exact layout, measuring and caching it if needed. The reference points into the
// cache or at historyLayout_, so it should not be held across a call that may change either.
const ChatRowDelegate::Layout& ChatRowDelegate::layoutOf(const QModelIndex& index) const {
  const auto* model = static_cast<const ChatRowModel*>(index.model());
  const ChatRow& row = model->row(index.row());
  if (row.kind == ChatRow::Kind::history) {
    if (!historyMeasured_) {
      historyLayout_ = measure(row, true);
      historyMeasured_ = true;
    }
    return historyLayout_;
  }
  const Key key = keyOf(row);
  if (const Layout* layout = cached(row, key)) return *layout;
  if (cache_.isEmpty()) cache_.reserve(model->rowCount());
  Layout layout = measure(row, true);
  layout.message = row.message.get();
  layout.flags = key.flags;
  layout.attachments = key.attachments;
  // Inserting under the same id replaces the outdated layout, so a message never has more than
  // one.
  return *cache_.insert(row.message->id, std::move(layout));
}

// Tells whether sizeHint would give an exact height for this row. The history row counts as
// measured, because its size hint measures it on the spot.
bool ChatRowDelegate::measured(const QModelIndex& index) const {
  const ChatRow& row = static_cast<const ChatRowModel*>(index.model())->row(index.row());
  return row.kind == ChatRow::Kind::history || cached(row, keyOf(row));
}

// The guess is not cached, so measured stays false for the row until layoutOf is called for it by
// a paint, a hit test or another caller.
QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const ChatRow& row = static_cast<const ChatRowModel*>(index.model())->row(index.row());
  if (row.kind == ChatRow::Kind::history) return {width_, layoutOf(index).height};
  if (const Layout* layout = cached(row, keyOf(row))) return {width_, layout->height};
  // Not measured yet: the view measures the rows it shows and those near
  // them, and lays the list out again when a guess was wrong.
  return {width_, measure(row, false).height};
}

// The lines of a text at width guessed from its length: a paragraph takes
// at least one, and a word's widths are never shaped.
int ChatRowDelegate::guessedLines(const QString& text, int width) const {
  // Both divisors are kept at 1 or more for very narrow widths and empty metrics.
  const int perLine = std::max(1, width / std::max(1, fonts_->averageChar));
  int lines = 0;
  qsizetype start = 0;
  for (;;) {
    qsizetype end = text.indexOf(u'\n', start);
    const bool last = end < 0;
    if (last) end = text.size();
    // Rounds up, with one line for an empty paragraph. At a width of 300 and an average character
    // of 7, a line holds 42 characters, so 100 characters take (100 + 41) / 42 = 3 lines.
    lines += std::max<qsizetype>(1, (end - start + perLine - 1) / perLine);
    if (last) return lines;
    start = end + 1;
  }
}

// Builds the rectangles of a row from its top left corner. With exact false only the height is
// meaningful: text widths are left at zero and line counts are guessed, which avoids shaping text
// for rows far from view. Any change in the vertical steps must be made for both modes, or guesses
// drift from the measured heights.
ChatRowDelegate::Layout ChatRowDelegate::measure(const ChatRow& row, bool exact) const {
  const Fonts& f = *fonts_;
  Layout l;
  const int W = width_;
  const int margin = px(kMargin);
  if (row.kind == ChatRow::Kind::history) {
    // With neither button nor spinner the row is empty space, and the bubble stays null, which
    // paintHistory takes as nothing to draw.
    if (!context_.historyButton && !context_.loadingOlder) {
      l.height = px(8) + filler_;
      return l;
    }
    const int h = px(32);
    // The 48 beyond the text matches paintHistory, which starts the text 36 from the left, after
    // the icon, and leaves 12 on the right.
    const int w = context_.loadingOlder
                      ? h
                      : f.bodyFm.horizontalAdvance(l10n::tr("Показать более ранние")) + px(48);
    l.bubble = QRect((W - w) / 2, filler_ + px(6), w, h);
    l.height = filler_ + h + px(12);
    return l;
  }
  const models::ChatMessage& m = *row.message;
  int y = 0;
  if (row.newDay) {
    const int chipH = px(24);
    // The text is today's word or a date: measured with a generous sample.
    const int chipW = f.smallWidth(QStringLiteral("00 сентября 0000 г.")) + px(24);
    l.dayChip = QRect((W - chipW) / 2, px(8), chipW, chipH);
    // QRect::bottom is the last row inside the rectangle, so 1 is added to get the edge below it.
    // At scale 1 the chip spans 8 to 32 and the content starts from 36.
    y = l.dayChip.bottom() + 1 + px(4);
  }
  // A received message without its author line sits closer to the row above, 2 instead of 6, so
  // messages of one author read as a group.
  y += (row.showAuthor || row.mine || row.kind == ChatRow::Kind::notice) ? px(6) : px(2);

  if (row.kind == ChatRow::Kind::notice) {
    const bool chevron = m.taskId && context_.taskIds.contains(*m.taskId);
    const int cardMax = std::min(px(kBubbleMax), W - 2 * margin);
    const int pad = px(12);
    const int lead = px(20) + px(8);
    const int trail = chevron ? px(28) : 0;
    // At scale 1 and a width of 600, a card with a chevron leaves 520 - 24 - 28 - 28 = 440 for
    // text. The lower bound of 40 keeps the layout usable in a very narrow list.
    const int textMax = std::max(px(40), cardMax - 2 * pad - lead - trail);
    if (!exact) {
      // Adds the same parts as cardH below, with guessed lines in place of the laid-out body.
      l.height = y + 2 * pad + guessedLines(shownBody(m.body), textMax) * f.bodyFm.height() +
                 px(2) + f.smallFm.height();
      return l;
    }
    QTextLayout text(bodyText(shownBody(m.body)), f.body);
    const QSize body = layOutBody(text, textMax);
    // paintNotice builds the same line again, so a change to its wording belongs in both places.
    QString meta = core::fmtTime(core::LocalZone::current()->toLocal(m.createdAt));
    if (row.author) meta = row.author->label() + QStringLiteral(" · ") + meta;
    const int metaW = std::min(textMax, f.smallFm.horizontalAdvance(meta));
    // The text block is as wide as the wider of body and footer, so a short notice still has room
    // for its author and time.
    const int inner = std::max(body.width(), metaW);
    const int cardW = std::min(cardMax, 2 * pad + lead + inner + trail);
    const int cardH = 2 * pad + body.height() + px(2) + f.smallFm.height();
    l.bubble = QRect((W - cardW) / 2, y, cardW, cardH);
    l.body = QRect(l.bubble.left() + pad + lead, y + pad, inner, body.height());
    l.footer = QRect(l.body.left(), l.body.bottom() + 1 + px(2), inner, f.smallFm.height());
    if (chevron)
      l.chevron = QRect(l.bubble.right() - pad - px(20), y + (cardH - px(20)) / 2, px(20), px(20));
    l.height = l.bubble.bottom() + 1;
    return l;
  }

  // The side column for the avatar is reserved for each received message, even when no avatar is
  // drawn, so grouped bubbles line up. At scale 1 and a width of 400, a received bubble gets at
  // most 400 - 16 - 38 = 346, and its content 322.
  const int sideSpace = row.mine ? px(kMineGap) : px(kAvatarColumn + kAvatarGap);
  const int maxBubble = std::max(px(80), std::min(px(kBubbleMax), W - 2 * margin - sideSpace));
  const int padH = px(kPadH);
  const int padV = px(kPadV);
  const int innerMax = maxBubble - 2 * padH;
  const int gap = px(kGap);

  // Heights and widths of the parts, placed from (0,0) of the inner box.
  int inner = 0;
  int cy = 0;
  // Reserves h below the parts placed so far and returns its top. The gap goes between parts, not
  // before the first: heights of 16 and 40 get tops 0 and 20, and the next part starts at 64.
  auto advance = [&](int h) {
    if (cy > 0) cy += gap;
    const int top = cy;
    cy += h;
    return top;
  };
  if (row.showAuthor) {
    const int w = !exact ? 0
                         : Fonts::widthIn(f.authorBoldWidths, f.authorBoldFm, authorName(row)) +
                               Fonts::widthIn(f.authorWidths, f.authorFm, authorNick(row));
    const int top = advance(f.authorFm.height());
    l.author = QRect(0, top, std::min(w, innerMax), f.authorFm.height());
    inner = std::max(inner, l.author.width());
  }
  // A deleted message shows one line in italics; its body and attachments are neither measured nor
  // painted.
  if (m.deletedAt) {
    const int w = f.italicFm.horizontalAdvance(l10n::tr("Сообщение удалено"));
    const int top = advance(f.italicFm.height());
    l.body = QRect(0, top, std::min(w, innerMax), f.italicFm.height());
    inner = std::max(inner, l.body.width());
  } else {
    const SplitAttachments split = splitAttachments(row.attachments);
    if (!split.pictures.empty()) {
      const bool single = split.pictures.size() == 1;
      const int side = std::min(innerMax, px(single ? kSingleSide : kGridSide));
      // A height of zero only opens the gap and gives the top. The real height is known after the
      // loop, which then sets cy itself.
      const int top = advance(0);
      int x = 0;
      int lineTop = top;
      int lineH = 0;
      int rowW = 0;
      for (const auto& a : split.pictures) {
        // A picture that is not ready gets a 4 to 3 placeholder, 260 by 195 for a single one at
        // full width. Its rectangle can change once the image is there, and the row's height with
        // it.
        QSize size(side, int(std::lround(side * 0.75)));
        if (pictures_ && pictures_->state(a->id) == ChatPictures::State::ready) {
          if (single) {
            // Fits the image into the box in its own proportions, enlarging small ones: 1000 by
            // 500 becomes 260 by 130. At least one pixel each way keeps an extremely thin image
            // from vanishing.
            size = pictures_->image(a->id)
                       .size()
                       .scaled(side, px(kSingleMaxHeight), Qt::KeepAspectRatio)
                       .expandedTo(QSize(1, 1));
          } else {
            // Pictures in a group become squares once ready, and paintMessage crops them to fill
            // the square.
            size = QSize(side, side);
          }
        }
        // With 322 available, squares of 124 and gaps of 4, the second ends at 252 and fits; a
        // third would end at 380, so it starts a new line. The check on x lets the first picture
        // of a line stay even if it is too wide.
        if (x > 0 && x + size.width() > innerMax) {
          lineTop += lineH + gap;
          x = 0;
          lineH = 0;
        }
        l.pictures.emplace_back(x, lineTop, size.width(), size.height());
        x += size.width() + gap;
        rowW = std::max(rowW, x - gap);
        lineH = std::max(lineH, size.height());
      }
      cy = lineTop + lineH;
      inner = std::max(inner, rowW);
    }
    for (const auto& a : split.files) {
      const int nameW = exact ? f.fileFm.horizontalAdvance(a->fileName) : 0;
      const int sizeW = exact ? f.smallFm.horizontalAdvance(models::formatBytes(a->sizeBytes)) : 0;
      // Room for the icon, 8 between icon and text, the wider of name and size, and 4 to spare. A
      // longer name is elided when painted.
      const int w = std::min(innerMax, px(kFileIcon + 8) + std::max(nameW, sizeW) + px(4));
      const int top = advance(px(kFileHeight));
      l.files.emplace_back(0, top, w, px(kFileHeight));
      inner = std::max(inner, w);
    }
    if (!m.body.isEmpty() && !exact) {
      // The pitch is the one used for exact lines, so a guess with the right number of lines has
      // the exact height.
      advance(guessedLines(shownBody(m.body), innerMax) * f.linePitch);
    } else if (!m.body.isEmpty()) {
      QSize body;
      const QString shown = shownBody(m.body);
      const std::vector<MentionSpan> spans = mentionSpans(shown, context_.nicknames);
      const BodyBreak lines = breakBody(shown, spans, innerMax, f);
      if (lines.ok) {
        body = QSize(lines.width, int(lines.lines.size()) * f.linePitch);
      } else {
        // Some word is wider than the bubble, so QTextLayout wraps the body instead. The bold
        // formats go in as well, because heavier text can move a line break.
        QTextLayout text(bodyText(shown), f.body);
        text.setFormats(mentionFormats(spans, f.bold, nullptr));
        body = layOutBody(text, innerMax);
      }
      // paintMessage breaks the body again at this width, which gives the same lines as the height
      // reserved here. l.body may be narrower, as it is only as wide as the longest line.
      l.wrapWidth = innerMax;
      const int top = advance(body.height());
      l.body = QRect(0, top, body.width(), body.height());
      inner = std::max(inner, body.width());
    }
  }
  // The footer sits on its own line at the bottom right.
  const int clock = m.pending ? px(4 + 12) : 0;
  const int footerW = (exact ? f.smallWidth(footerText(m)) : 0) + clock;
  const int footerTop = advance(f.smallFm.height());
  // The bubble is as wide as its widest part, the footer included, but never wider than the limit.
  inner = std::min(innerMax, std::max(inner, footerW));
  l.footer = QRect(inner - footerW, footerTop, footerW, f.smallFm.height());

  const int bubbleW = inner + 2 * padH;
  const int bubbleH = cy + 2 * padV;
  const int bx =
      row.mine ? W - margin - px(kMineGap) - bubbleW : margin + px(kAvatarColumn + kAvatarGap);
  l.bubble = QRect(bx, y, bubbleW, bubbleH);
  // Parts were placed from the corner of the inner box; this moves them to the coordinates of the
  // row, padding included.
  const QPoint shift(bx + padH, y + padV);
  auto move = [&](QRect& r) {
    if (!r.isNull()) r.translate(shift);
  };
  move(l.author);
  move(l.body);
  move(l.footer);
  for (QRect& r : l.pictures) r.translate(shift);
  for (QRect& r : l.files) r.translate(shift);
  if (!row.mine && row.showAuthor)
    l.avatar = QRect(margin, y, px(kAvatarColumn), px(kAvatarColumn));
  // The avatar can reach below a short bubble, so the row takes the lower of the two bottoms.
  l.height = std::max(l.bubble.bottom() + 1, l.avatar.isNull() ? 0 : l.avatar.bottom() + 1);
  return l;
}

// ---- painting -----------------------------------------------------------------

void ChatRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const auto* model = static_cast<const ChatRowModel*>(index.model());
  const ChatRow& row = model->row(index.row());
  const Layout& l = layoutOf(index);
  // The view laid this row out with a height that is not the measured one, usually a guess. The
  // exact layout is cached by now, so a new pass over the list gets the right height from
  // sizeHint. The cast is needed because paint is const and the signal is not.
  if (row.kind != ChatRow::Kind::history && option.rect.height() != l.height) {
    emit const_cast<ChatRowDelegate*>(this)->paintedUnmeasured();
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QPoint origin = option.rect.topLeft();
  if (row.kind == ChatRow::Kind::history) {
    paintHistory(*painter, l, origin);
  } else {
    if (row.newDay) paintDayChip(*painter, row, l, origin);
    if (row.kind == ChatRow::Kind::notice) {
      paintNotice(*painter, row, l, origin);
    } else {
      paintMessage(*painter, row, l, origin);
    }
  }
  // The ring is drawn around the bubble instead of the whole row, 2 outside its edge, and is
  // skipped for a history row without a bubble.
  if (focusRing_ && (option.state & QStyle::State_HasFocus) && !l.bubble.isNull()) {
    const double width = px(2);
    const QRectF ring = QRectF(l.bubble.translated(origin)).adjusted(-width, -width, width, width);
    painter->setPen(QPen(QColor::fromRgba(widgets::Theme::scheme().primary), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(ring, px(14), px(14));
  }
  painter->restore();
}

void ChatRowDelegate::paintHistory(QPainter& p, const Layout& l, QPoint origin) const {
  if (l.bubble.isNull()) return;
  const core::ColorScheme& scheme = widgets::Theme::scheme();
  const QRect r = l.bubble.translated(origin);
  if (context_.loadingOlder) {
    paintSpinner(p, r, QColor::fromRgba(scheme.primary));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(scheme.surfaceContainerHigh));
  p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
  const QColor color = QColor::fromRgba(scheme.primary);
  widgets::paintIcon(
      p, QRectF(r.left() + px(12), r.top() + (r.height() - px(18)) / 2.0, px(18), px(18)),
      QStringLiteral("history"), color);
  p.setPen(color);
  p.setFont(fonts_->body);
  p.drawText(r.adjusted(px(36), 0, -px(12), 0), Qt::AlignVCenter | Qt::AlignLeft,
             l10n::tr("Показать более ранние"));
}

void ChatRowDelegate::paintDayChip(QPainter& p, const ChatRow& row, const Layout& l,
                                   QPoint origin) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme();
  // The system time serves when no container is found for the parent; otherwise the provided clock
  // decides which day counts as today.
  QDateTime now = QDateTime::currentDateTimeUtc();
  if (auto* container = platform::containerFor(parent())) {
    now = container->read(state::clockProvider)->now();
  }
  const QString text = dayHeaderText(row.message->createdAt, now);
  // The layout reserved a width from a sample text. The real text is measured here and the chip is
  // centred on the same point, so its height and place stay as laid out.
  const int w = fonts_->smallFm.horizontalAdvance(text) + px(24);
  QRect r = l.dayChip.translated(origin);
  r = QRect(r.center().x() - w / 2, r.top(), w, r.height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(scheme.surfaceContainerHighest));
  p.drawRoundedRect(r, px(12), px(12));
  p.setPen(QColor::fromRgba(scheme.onSurfaceVariant));
  p.setFont(fonts_->small);
  p.drawText(r, Qt::AlignCenter, text);
}

void ChatRowDelegate::paintNotice(QPainter& p, const ChatRow& row, const Layout& l,
                                  QPoint origin) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme();
  const models::ChatMessage& m = *row.message;
  const QRect card = l.bubble.translated(origin);
  p.setPen(Qt::NoPen);
  p.setBrush(
      QColor::fromRgba(row.mentionsMe ? scheme.tertiaryContainer : scheme.surfaceContainerHigh));
  p.drawRoundedRect(card, px(12), px(12));
  const QRect body = l.body.translated(origin);
  widgets::paintIcon(p, QRectF(card.left() + px(12), body.top(), px(20), px(20)),
                     QStringLiteral("assignment_ind"), QColor::fromRgba(scheme.primary));
  const QColor text =
      QColor::fromRgba(row.mentionsMe ? scheme.onTertiaryContainer : scheme.onSurface);
  QTextLayout layout(bodyText(shownBody(m.body)), fonts_->body);
  // The body rectangle is at least as wide as the longest line measured, so the text breaks here
  // as it did in measure. The lower bound of 1 guards against an empty rectangle.
  layOutBody(layout, std::max(1, body.width()));
  p.setPen(text);
  layout.draw(&p, body.topLeft());
  QString meta = core::fmtTime(core::LocalZone::current()->toLocal(m.createdAt));
  if (row.author) meta = row.author->label() + QStringLiteral(" · ") + meta;
  p.setFont(fonts_->small);
  p.setPen(QColor::fromRgba(scheme.outline));
  const QRect footer = l.footer.translated(origin);
  p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
             widgets::elidedText(fonts_->smallFm, meta, Qt::ElideRight, footer.width()));
  if (!l.chevron.isNull()) {
    widgets::paintIcon(p, QRectF(l.chevron.translated(origin)), QStringLiteral("chevron_right"),
                       QColor::fromRgba(scheme.onSurfaceVariant));
  }
}

void ChatRowDelegate::paintMessage(QPainter& p, const ChatRow& row, const Layout& l,
                                   QPoint origin) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme();
  const Fonts& f = *fonts_;
  const models::ChatMessage& m = *row.message;
  QRgb background = scheme.surfaceContainerHighest;
  QRgb foreground = scheme.onSurface;
  // The sender's own colours come first, so an own message that also mentions the user keeps them.
  if (row.mine) {
    background = scheme.primaryContainer;
    foreground = scheme.onPrimaryContainer;
  } else if (row.mentionsMe) {
    background = scheme.tertiaryContainer;
    foreground = scheme.onTertiaryContainer;
  }
  const QColor text = QColor::fromRgba(foreground);

  if (!l.avatar.isNull()) paintAvatar(p, QRectF(l.avatar.translated(origin)), row.author.get());

  // Radius 16, except 4 at the lower corner on the sender's side.
  const QRectF b = QRectF(l.bubble.translated(origin));
  const qreal big = px(16);
  const qreal small = px(4);
  const qreal bl = row.mine ? big : small;
  const qreal br = row.mine ? small : big;
  QPainterPath path;
  path.moveTo(b.left() + big, b.top());
  path.lineTo(b.right() - big, b.top());
  path.quadTo(b.right(), b.top(), b.right(), b.top() + big);
  path.lineTo(b.right(), b.bottom() - br);
  path.quadTo(b.right(), b.bottom(), b.right() - br, b.bottom());
  path.lineTo(b.left() + bl, b.bottom());
  path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - bl);
  path.lineTo(b.left(), b.top() + big);
  path.quadTo(b.left(), b.top(), b.left() + big, b.top());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(background));
  p.drawPath(path);

  if (!l.author.isNull()) {
    const QRect r = l.author.translated(origin);
    const QString name = authorName(row);
    const QString nick = authorNick(row);
    p.setPen(text);
    p.setFont(f.authorBold);
    // The name has priority: it is elided to the whole line, and the nickname gets what is left,
    // if anything.
    const QString shownName = widgets::elidedText(f.authorBoldFm, name, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    const int used = f.authorBoldFm.horizontalAdvance(shownName);
    if (!nick.isEmpty() && used < r.width()) {
      p.setFont(f.author);
      p.setPen(withAlpha(foreground, 0.6));
      const QRect rest(r.left() + used, r.top(), r.width() - used, r.height());
      p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                 widgets::elidedText(f.authorFm, nick, Qt::ElideRight, rest.width()));
    }
  }

  if (m.deletedAt) {
    p.setFont(f.italic);
    p.setPen(withAlpha(foreground, 0.6));
    p.drawText(l.body.translated(origin), Qt::AlignLeft | Qt::AlignVCenter,
               l10n::tr("Сообщение удалено"));
  } else {
    const SplitAttachments split = splitAttachments(row.attachments);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The split lists pictures in the order measure used, so the same index finds the rectangle.
    // Both bounds are checked because the two lists are built at different times.
    for (std::size_t i = 0; i < split.pictures.size() && i < l.pictures.size(); ++i) {
      const auto& a = split.pictures[i];
      const QRect r = l.pictures[i].translated(origin);
      // Requesting from paint means a picture starts loading when its row is first drawn. The
      // state is read afterwards, since the listener can run during the request and change it.
      if (pictures_) pictures_->request(a);
      const ChatPictures::State state =
          pictures_ ? pictures_->state(a->id) : ChatPictures::State::loading;
      QPainterPath clip;
      clip.addRoundedRect(QRectF(r), px(10), px(10));
      if (state == ChatPictures::State::ready) {
        // Only groups are cropped; a single picture already has a rectangle in its own
        // proportions.
        const QPixmap pixmap = pictures_->scaled(a->id, r.size(), split.pictures.size() > 1, ratio);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(r.topLeft(), pixmap);
        p.restore();
      } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(scheme.surfaceContainerLow));
        p.drawPath(clip);
        if (state == ChatPictures::State::addressFailed ||
            state == ChatPictures::State::imageFailed) {
          const int side = px(28);
          const QColor ink = QColor::fromRgba(scheme.onSurfaceVariant);
          const std::optional<QString> refusal = pictures_->refusal(a->id);
          if (!refusal) {
            widgets::paintIcon(
                p, QRectF(r.center().x() - side / 2.0, r.center().y() - side / 2.0, side, side),
                QStringLiteral("broken_image"), ink);
          } else {
            // The reason under the icon; where both do not fit (a small
            // square), the reason alone, in whole lines.
            const QRect room = r.adjusted(px(8), px(8), -px(8), -px(8));
            const QStringList lines = wrappedLines(*refusal, f.smallFm, room.width());
            const int lineH = f.smallFm.lineSpacing();
            const int textH = int(lines.size()) * lineH;
            // In a placeholder of 124 by 93 the room is 108 by 77. Four lines of 14 with the icon
            // need 56 + 28 + 4 = 88, so the icon is left out and the text alone is centred.
            const bool withIcon = textH + side + px(4) <= room.height();
            const int shownLines = std::max(1, std::min(int(lines.size()), room.height() / lineH));
            const int blockH = withIcon ? textH + side + px(4) : shownLines * lineH;
            int y = room.top() + (room.height() - blockH) / 2;
            if (withIcon) {
              widgets::paintIcon(p, QRectF(r.center().x() - side / 2.0, y, side, side),
                                 QStringLiteral("broken_image"), ink);
              y += side + px(4);
            }
            p.save();
            p.setFont(f.small);
            p.setPen(ink);
            for (int i = 0; i < shownLines; ++i) {
              QString line = lines[i];
              if (i == shownLines - 1 && shownLines < int(lines.size())) {
                // The last line that fits is joined with the one after it, so eliding has text to
                // cut and the ellipsis shows that more follows.
                line = widgets::elidedText(f.smallFm, line + QStringLiteral(" ") + lines[i + 1],
                                           Qt::ElideRight, room.width());
              }
              p.drawText(QRect(room.left(), y + i * lineH, room.width(), lineH),
                         Qt::AlignHCenter | Qt::AlignVCenter, line);
            }
            p.restore();
          }
        } else {
          paintSpinner(p, r, QColor::fromRgba(scheme.primary));
        }
      }
    }
    for (std::size_t i = 0; i < split.files.size() && i < l.files.size(); ++i) {
      const auto& a = split.files[i];
      const QRect r = l.files[i].translated(origin);
      const int icon = px(kFileIcon);
      widgets::paintIcon(p, QRectF(r.left(), r.top() + (r.height() - icon) / 2.0, icon, icon),
                         QStringLiteral("insert_drive_file"), text);
      const QRect textBox = r.adjusted(icon + px(8), px(2), 0, -px(2));
      p.setFont(f.file);
      p.setPen(text);
      // The name and the size are stacked in the box to the right of the icon, each one font
      // height tall, and a long name gets an ellipsis.
      p.drawText(QRect(textBox.left(), textBox.top(), textBox.width(), f.fileFm.height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 widgets::elidedText(f.fileFm, a->fileName, Qt::ElideRight, textBox.width()));
      p.setFont(f.small);
      p.setPen(withAlpha(foreground, 0.7));
      p.drawText(QRect(textBox.left(), textBox.top() + f.fileFm.height(), textBox.width(),
                       f.smallFm.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, models::formatBytes(a->sizeBytes));
    }
    if (!m.body.isEmpty()) {
      const QRect r = l.body.translated(origin);
      const QString shown = shownBody(m.body);
      const std::vector<MentionSpan> spans = mentionSpans(shown, context_.nicknames);
      // In an own message a mention differs by weight alone, as it keeps the text colour of the
      // bubble.
      const QColor mention = row.mine ? text : QColor::fromRgba(scheme.primary);
      p.setPen(text);
      const BodyBreak lines = breakBody(shown, spans, l.wrapWidth, f);
      if (lines.ok) {
        // Each line as measured, with the mentions that fall on it.
        int y = r.top();
        for (const auto& [start, length] : lines.lines) {
          std::vector<MentionSpan> onLine;
          for (const MentionSpan& span : spans) {
            // Cuts the span to this line and counts from the line's start. A span over 8 to 12 on
            // a line that starts at 10 becomes start 0, length 2, so a mention broken across lines
            // is bold on both.
            const qsizetype s0 = std::max<qsizetype>(span.start, start);
            const qsizetype s1 = std::min<qsizetype>(span.start + span.length, start + length);
            if (s1 > s0) onLine.push_back({s0 - start, s1 - s0});
          }
          QTextLayout line(shown.mid(start, length), f.body);
          line.setFormats(mentionFormats(onLine, f.bold, &mention));
          line.beginLayout();
          QTextLine only = line.createLine();
          if (only.isValid()) {
            // Wide enough that the line is never wrapped a second time, even if shaping the whole
            // line gives a slightly different width than the sum of its words.
            only.setLineWidth(1e6);
            only.setPosition(QPointF(0, 0));
          }
          line.endLayout();
          line.draw(
              &p, QPointF(r.left(), y + (f.linePitch - (only.isValid() ? only.height() : 0)) / 2));
          y += f.linePitch;
        }
      } else {
        // The same fallback as in measure, with the mention colour added, which moves no line
        // break.
        QTextLayout layout(bodyText(shown), f.body);
        layout.setFormats(mentionFormats(spans, f.bold, &mention));
        layOutBody(layout, l.wrapWidth);
        layout.draw(&p, r.topLeft());
      }
    }
  }

  const QRect footer = l.footer.translated(origin);
  p.setFont(f.small);
  p.setPen(withAlpha(foreground, 0.6));
  // The same expression as in measure, so the time ends where the space for the clock begins.
  const int clock = m.pending ? px(4 + 12) : 0;
  p.drawText(footer.adjusted(0, 0, -clock, 0), Qt::AlignRight | Qt::AlignVCenter, footerText(m));
  if (m.pending) {
    widgets::paintIcon(
        p, QRectF(footer.right() - px(12) + 1, footer.center().y() - px(6), px(12), px(12)),
        QStringLiteral("schedule"), withAlpha(foreground, 0.6));
  }
}

// pos counts from the top left corner of the row, like the layout's rectangles. For a picture or
// file the index refers to the matching list of splitAttachments, not to row.attachments; other
// hits carry -1.
ChatRowDelegate::Hit ChatRowDelegate::hitTest(const QModelIndex& index, QPoint pos) const {
  if (!index.isValid()) return {};
  const auto* model = static_cast<const ChatRowModel*>(index.model());
  const ChatRow& row = model->row(index.row());
  const Layout& l = layoutOf(index);
  if (row.kind == ChatRow::Kind::history) {
    // While older messages load, the bubble is a spinner and takes no clicks.
    if (context_.historyButton && !context_.loadingOlder && l.bubble.contains(pos))
      return {HitKind::history, -1};
    return {};
  }
  if (row.kind == ChatRow::Kind::notice) {
    return l.bubble.contains(pos) ? Hit{HitKind::notice, -1} : Hit{};
  }
  // Pictures and files lie inside the bubble, so they are tested first; the bubble would otherwise
  // catch each of their clicks.
  for (std::size_t i = 0; i < l.pictures.size(); ++i) {
    if (l.pictures[i].contains(pos)) return {HitKind::picture, int(i)};
  }
  for (std::size_t i = 0; i < l.files.size(); ++i) {
    if (l.files[i].contains(pos)) return {HitKind::file, int(i)};
  }
  if (l.bubble.contains(pos)) return {HitKind::bubble, -1};
  return {};
}

}  // namespace features::projects
