#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace testing_layout {

namespace {

// A pixel of slack for rounding between layouts and font metrics.
constexpr int kSlack = 1;

QString pathOf(const QWidget* w, const QWidget* root) {
  QStringList parts;
  for (const QWidget* at = w; at; at = at->parentWidget()) {
    QString name = at->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(at->metaObject()->className());
    parts.prepend(name);
    if (at == root) break;
  }
  return parts.join(QLatin1Char('/'));
}

QString describe(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return QStringLiteral(" \"%1\"").arg(label->text().left(40));
  if (const auto* button = qobject_cast<const QAbstractButton*>(w))
    return QStringLiteral(" \"%1\"").arg(button->text().left(40));
  return {};
}

bool isInScrolledContent(const QWidget* w) {
  // The content of a scroll area moves under its viewport: it may stand out
  // of it by design.
  const QWidget* parent = w->parentWidget();
  if (!parent) return false;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
  return area && area->viewport() == parent;
}

// Widgets that show something of their own, as opposed to containers: the
// controls, and any leaf of a class of ours (it paints itself). A bare
// QWidget or QFrame leaf is an empty slot or a spacer.
bool showsContent(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return !label->text().isEmpty() || !label->pixmap().isNull();
  if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
      qobject_cast<const QAbstractScrollArea*>(w))
    return true;
  const QMetaObject* kind = w->metaObject();
  if (kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject) return false;
  if (QByteArray(kind->className()).startsWith('Q')) return false;  // Qt's own parts
  return w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

double luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The visible part of w's rectangle in root's coordinates: its own rectangle
// cut by every ancestor's up to root.
QRect visibleRect(const QWidget* w, const QWidget* root) {
  QRect rect(w->mapTo(root, QPoint(0, 0)), w->size());
  for (const QWidget* at = w->parentWidget(); at; at = at->parentWidget()) {
    rect &= QRect(at->mapTo(root, QPoint(0, 0)), at->size());
    if (at == root) break;
  }
  return rect;
}

QStringList linesOf(const QString& text) { return text.split(QLatin1Char('\n')); }

void checkLabelText(const QLabel* label, QStringList& faults, const QString& name) {
  if (label->text().isEmpty()) return;
  // A label of a class of its own paints its text itself (cut with an
  // ellipsis): what it holds is not what it shows.
  if (typeid(*label) != typeid(QLabel)) return;
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  if (rich) return;  // laid out by a text document; our labels show plain text
  const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                   -label->margin(), -label->margin());
  const QFontMetrics metrics(label->font());
  if (label->wordWrap()) {
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height() + kSlack)
      faults << QStringLiteral("%1: text cut off: %2 px of wrapped text in %3 px")
                    .arg(name)
                    .arg(needed)
                    .arg(label->height());
    return;
  }
  const QStringList lines = linesOf(label->text());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  if (widest > box.width() + kSlack)
    faults << QStringLiteral("%1: text clipped: %2 px wide in %3 px")
                  .arg(name)
                  .arg(widest)
                  .arg(box.width());
  const int tall = metrics.height() * static_cast<int>(lines.size());
  if (tall > box.height() + kSlack)
    faults << QStringLiteral("%1: text cut off: %2 px tall in %3 px")
                  .arg(name)
                  .arg(tall)
                  .arg(box.height());
}

void checkButtonText(const QAbstractButton* button, QStringList& faults, const QString& name) {
  if (button->text().isEmpty()) return;
  QSize least = button->minimumSizeHint();
  // A button whose label wraps needs the height of its lines at its width.
  if (button->hasHeightForWidth())
    least.setHeight(std::max(least.height(), button->heightForWidth(button->width())));
  if (button->width() + kSlack < least.width() || button->height() + kSlack < least.height())
    faults << QStringLiteral("%1: smaller (%2x%3) than its text needs (%4x%5)")
                  .arg(name)
                  .arg(button->width())
                  .arg(button->height())
                  .arg(least.width())
                  .arg(least.height());
}

void checkContrast(const QWidget* w, const QWidget* root, const QImage& shot,
                   const CheckOptions& options, QStringList& faults, const QString& name) {
  QRect inner;
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return;
    inner = label->contentsRect();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (button->text().isEmpty()) return;
    inner = button->rect().adjusted(3, 3, -3, -3);  // inside its outline and focus ring
  } else {
    return;
  }
  if (!w->isEnabled()) return;  // dimmed on purpose
  const QRect whole(w->mapTo(root, inner.topLeft()), inner.size());
  const QRect seen = whole & visibleRect(w, root) & shot.rect();
  if (seen != whole || seen.width() < 2 || seen.height() < 2) return;  // partly scrolled away

  QHash<QRgb, int> counts;
  for (int y = seen.top(); y <= seen.bottom(); ++y)
    for (int x = seen.left(); x <= seen.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, contrastRatio(it.key(), background));
  if (best < options.minContrast)
    faults << QStringLiteral("%1: text of contrast %2 with its background %3 (at least %4)")
                  .arg(name)
                  .arg(best, 0, 'f', 2)
                  .arg(QColor(background).name())
                  .arg(options.minContrast);
}

}  // namespace

double contrastRatio(QRgb a, QRgb b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList layoutFaults(QWidget* root, const CheckOptions& options) {
  QStringList faults;
  if (!root) return {QStringLiteral("no widget")};
  QApplication::processEvents();
  if (root->width() <= 0 || root->height() <= 0)
    return {QStringLiteral("%1: zero size").arg(pathOf(root, root))};
  const QImage shot = root->grab().toImage().scaled(root->size());

  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(root) && w != root) continue;
    if (w != root && w->isWindow()) continue;  // a popup or dialog window of its own
    const QString name = pathOf(w, root) + describe(w);
    if (showsContent(w) && (w->width() <= 0 || w->height() <= 0)) {
      faults << QStringLiteral("%1: zero size").arg(name);
      continue;
    }
    if (isInScrolledContent(w)) {
      // The content of a list that scrolls only up and down (a strip of
      // chips may scroll sideways without a bar) stands out of its viewport
      // only that way: what is wider is cut at the side.
      const auto* area = static_cast<const QAbstractScrollArea*>(w->parentWidget()->parentWidget());
      const int viewport = w->parentWidget()->width();
      if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
          area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
          w->geometry().right() >= viewport + kSlack)
        faults << QStringLiteral(
                      "%1: wider (%2 px from %3) than the viewport (%4 px) that "
                      "does not scroll sideways")
                      .arg(name)
                      .arg(w->width())
                      .arg(w->x())
                      .arg(viewport);
    }
    if (w != root && w->parentWidget() && !isInScrolledContent(w) && w->width() > 0 &&
        w->height() > 0) {
      const QRect inParent = w->geometry();
      const QRect parent = w->parentWidget()->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
      if (!parent.contains(inParent) && showsContent(w))
        faults << QStringLiteral("%1: outside its parent (%2,%3 %4x%5 in %6x%7)")
                      .arg(name)
                      .arg(inParent.x())
                      .arg(inParent.y())
                      .arg(inParent.width())
                      .arg(inParent.height())
                      .arg(w->parentWidget()->width())
                      .arg(w->parentWidget()->height());
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) checkLabelText(label, faults, name);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      checkButtonText(button, faults, name);
    checkContrast(w, root, shot, options, faults, name);
  }
  return faults;
}

::testing::AssertionResult layoutSound(QWidget* root, const CheckOptions& options) {
  const QStringList faults = layoutFaults(root, options);
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.size() << " layout fault(s):\n"
                                       << faults.join(QLatin1Char('\n')).toStdString();
}

void expectSound(QWidget* root, const QString& what, const CheckOptions& options) {
  EXPECT_TRUE(layoutSound(root, options)) << what.toStdString();
}

}  // namespace testing_layout
