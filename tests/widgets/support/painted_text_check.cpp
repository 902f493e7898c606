/*
 * Renders a widget onto a paint device that draws nothing and records the text it is given, then
 * judges where that text landed. The engine stores each run with its font, box and visible part,
 * in painting order; runs that continue each other are merged before anything is judged. The fault
 * check then assigns every text to a row by its middle and collects one line per fault, which the
 * last function turns into a test result. Boxes are in the rendered widget's coordinates, the same
 * ones the list's rows are compared in.
 */
#include "painted_text_check.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <cmath>

namespace testing_layout {

namespace {

// A pixel of slack for rounding between layouts and font metrics.
constexpr double kSlack = 1.0;

// Takes every feature, so the painter hands the engine text as text (not as
// paths) and leaves the transform to it.
class RecordingEngine final : public QPaintEngine {
 public:
  // With an empty icon family no text counts as an icon.
  explicit RecordingEngine(QString iconFamily)
      : QPaintEngine(QPaintEngine::AllFeatures), iconFamily_(std::move(iconFamily)) {}

  // QPainter gives up on a device whose engine returns false here, and nothing would be recorded.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Nothing is copied from the state, because drawTextItem reads the transform and the clip at the
  // moment the text is drawn.
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  // Shapes and images are swallowed by these empty overrides, so only text leaves a record.
  void drawRects(const QRect*, int) override {}
  void drawRects(const QRectF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    DrawnText drawn;
    drawn.text = item.text();
    drawn.font = item.font();
    drawn.icon = !iconFamily_.isEmpty() && drawn.font.family() == iconFamily_;
    double width = item.width();
    // A wrapped line keeps the space it broke at; it takes no room.
    qsizetype end = drawn.text.size();
    while (end > 0 && drawn.text.at(end - 1).isSpace()) --end;
    // The width covers the trailing space as well, so its advance is taken off: a run 40 wide that
    // ends in a space of 4 gets a box 36 wide. A run of spaces alone is dropped below.
    if (end < drawn.text.size()) {
      width -= QFontMetricsF(drawn.font).horizontalAdvance(drawn.text.mid(end));
      drawn.text.truncate(end);
    }
    if (drawn.text.isEmpty()) return;
    // The given point lies on the baseline, so the top of the box is one ascent above it.
    const QRectF box(at.x(), at.y() - item.ascent(), std::max(0.0, width),
                     item.ascent() + item.descent());
    QRectF shown = box;
    const QPainter* painter = state->painter();
    if (painter && painter->hasClipping()) {
      // The clip is in the painter's logical coordinates, as the box still is, so they are
      // compared before the transform is applied. The slack only decides whether the text counts
      // as clipped; the shown part is cut exactly.
      const QRectF clip = painter->clipBoundingRect();
      drawn.clipped = !clip.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(box);
      shown = box.intersected(clip);
    }
    drawn.box = state->transform().mapRect(box);
    drawn.shown = state->transform().mapRect(shown);
    texts.push_back(std::move(drawn));
  }

  std::vector<DrawnText> texts;

 private:
  QString iconFamily_;
};

class RecordingDevice final : public QPaintDevice {
 public:
  RecordingDevice(QSize size, const QString& iconFamily) : size_(size), engine_(iconFamily) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<DrawnText>& texts() { return engine_.texts; }

 protected:
  // A fixed 96 dpi and a pixel ratio of 1 keep the measured sizes independent of the screen the
  // test runs on.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return qRound(size_.width() * 25.4 / 96);
      case PdmHeightMM:
        return qRound(size_.height() * 25.4 / 96);
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      // Qt reads this ratio as a fixed-point number, so 1 is given as the scale factor itself and
      // agrees with the plain ratio above.
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  QSize size_;
  // Mutable because paintEngine() is const but has to hand out an engine that can be written to.
  mutable RecordingEngine engine_;
};

// Runs of one line that follow each other (a fallback font's glyphs, an
// ellipsis of its own) are one text.
std::vector<DrawnText> joined(std::vector<DrawnText> runs) {
  std::vector<DrawnText> out;
  for (DrawnText& run : runs) {
    if (!out.empty()) {
      DrawnText& last = out.back();
      // Either edge may match, since a fallback font can have another ascent or descent on the
      // same line.
      const bool sameLine = std::abs(last.box.bottom() - run.box.bottom()) <= kSlack ||
                            std::abs(last.box.top() - run.box.top()) <= kSlack;
      if (!last.icon && !run.icon && sameLine &&
          std::abs(run.box.left() - last.box.right()) <= kSlack) {
        last.text += run.text;
        last.box = last.box.united(run.box);
        last.shown = last.shown.united(run.shown);
        last.clipped = last.clipped || run.clipped;
        continue;
      }
    }
    out.push_back(std::move(run));
  }
  return out;
}

bool overlaps(const QRectF& a, const QRectF& b) {
  const QRectF common = a.intersected(b);
  return common.width() > kSlack && common.height() > kSlack;
}

QString quoted(const DrawnText& text) {
  return QStringLiteral("\"%1\" (%2 px at %3,%4 %5×%6)")
      .arg(text.text.left(60))
      .arg(text.font.pixelSize() > 0 ? text.font.pixelSize() : text.font.pointSizeF())
      .arg(text.box.x(), 0, 'f', 0)
      .arg(text.box.y(), 0, 'f', 0)
      .arg(text.box.width(), 0, 'f', 0)
      .arg(text.box.height(), 0, 'f', 0);
}

QString rowName(int row, const QRect& rect) {
  return QStringLiteral("row %1 (%2,%3 %4×%5)")
      .arg(row)
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

}  // namespace

std::vector<DrawnText> drawnTexts(QWidget* widget, const QString& iconFamily) {
  RecordingDevice device(widget->size(), iconFamily);
  // An empty region means the whole widget; child widgets are rendered too, so their texts are
  // recorded as well.
  widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return joined(std::move(device.texts()));
}

QStringList paintedTextFaults(const PaintedList& list, const QString& iconFamily) {
  QStringList faults;
  std::vector<DrawnText> texts = drawnTexts(list.view, iconFamily);
  // Where clipping is intended, only the visible part is judged and wholly hidden texts are
  // dropped. This has to come before the rows are assigned, because it moves the middles and
  // shortens the list.
  if (list.clipsByDesign) {
    for (DrawnText& t : texts) {
      t.box = t.shown;
      t.clipped = false;
    }
    std::erase_if(texts, [](const DrawnText& t) { return t.box.isEmpty(); });
  }
  const QRectF area = QRectF(list.view->rect()).adjusted(-kSlack, -kSlack, kSlack, kSlack);
  // Where each text belongs: the row its middle lies in, -1 for none.
  std::vector<int> rowOf(texts.size(), -1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t r = 0; r < list.rows.size(); ++r) {
      // The first row that holds the middle wins. With rows at 0 to 30 and 30 to 60, a text from
      // 18 to 34 has its middle at 26, belongs to the first row and is reported for leaving it.
      if (QRectF(list.rows[r]).contains(texts[i].box.center())) {
        rowOf[i] = static_cast<int>(r);
        break;
      }
    }
  }
  if (list.rowsInView) {
    for (std::size_t r = 0; r < list.rows.size(); ++r) {
      if (!area.contains(list.rows[r]))
        faults << QStringLiteral("%1 outside the view").arg(rowName(int(r), list.rows[r]));
    }
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const DrawnText& t = texts[i];
    // Icons are not judged themselves, but they stay in the list so that the inner loop can find
    // texts lying under them.
    if (t.icon) continue;
    const int r = rowOf[i];
    const QString where = r >= 0 ? rowName(r, list.rows[r]) : QStringLiteral("the view");
    if (t.clipped) faults << QStringLiteral("cut by a clip: %1 in %2").arg(quoted(t), where);
    const QRectF bounds =
        r >= 0 ? QRectF(list.rows[r]).adjusted(-kSlack, -kSlack, kSlack, kSlack) : area;
    if (!bounds.contains(t.box)) {
      faults << QStringLiteral("outside %1: %2").arg(where, quoted(t));
    }
    if (t.text.endsWith(QChar(0x2026)) && t.text.size() > 1) {
      // "Quarterly rep…" leaves "Quarterly rep", which begins the expected "Quarterly report". A
      // text that is expected with its own ellipsis equals t.text and is not reported.
      const QString kept = t.text.chopped(1).trimmed();
      for (const QString& whole : list.whole) {
        if (whole != t.text && whole.startsWith(kept)) {
          faults << QStringLiteral("\"%1\" shortened to %2 in %3").arg(whole, quoted(t), where);
          break;
        }
      }
    }
    if (r < 0) continue;
    for (std::size_t j = 0; j < texts.size(); ++j) {
      // Only texts of the same row are compared. A pair of texts is reported once, from the
      // earlier one; an icon is reported from the text's side whichever was drawn first, because
      // its own turn is skipped above.
      if (j == i || rowOf[j] != r || !overlaps(t.box, texts[j].box)) continue;
      if (texts[j].icon) {
        faults << QStringLiteral("under the icon \"%1\": %2 in %3")
                      .arg(texts[j].text, quoted(t), where);
      } else if (j > i) {
        faults << QStringLiteral("over another text: %1 and %2 in %3")
                      .arg(quoted(t), quoted(texts[j]), where);
      }
    }
  }
  return faults;
}

::testing::AssertionResult paintedTextSound(const PaintedList& list, const QString& iconFamily) {
  const QStringList faults = paintedTextFaults(list, iconFamily);
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

}  // namespace testing_layout
