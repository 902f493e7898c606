// Note pictures in virtual time over a scripted repository that counts its
// attachment address calls: what each source resolves to, the states and
// texts a picture shows, and the 600 s keep of a resolved attachment.

#include "features/notes/note_image.h"
#include "../../data/run_task.h"
#include "../../state/harness.h"
#include "data/app_exception.h"
#include "services/image_fetcher.h"
#include "state/image_fetcher_provider.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

using features::notes::ImageViewer;
using features::notes::NoteImage;
using features::notes::NoteImageMissing;
using features::notes::noteImageProvider;
using features::notes::NoteImageReady;
using features::notes::NoteImageSource;
using State = NoteImage::State;

namespace note_image_test {

namespace {

// A real 40 by 20 PNG wrapped in a data: address. Its size is what a drawn picture is later
// compared with, and no network is needed to show it.
QString pngDataAddress() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

std::shared_ptr<const models::NoteAttachment> attachment(const QString& id) {
  models::NoteAttachment a;
  a.id = id;
  a.noteId = QStringLiteral("n1");
  a.fileName = QStringLiteral("plan.png");
  a.sizeBytes = 1000;
  return std::make_shared<const models::NoteAttachment>(a);
}

// Ties a scripted repository in virtual time to real widgets. The picture widgets are locals of
// the tests, so they are gone before the window and the container they refer to.
class NoteImageTest : public testing::Test {
 protected:
  NoteImageTest() {
    // The list starts with one attachment, "present". A reference to any other id is a missing
    // picture until a test adds a list that contains it.
    h.repo().noteAttachments.add({attachment(QStringLiteral("present"))});
    // Attachment addresses answer with a picture's own bytes: no network.
    h.repo().attachmentUrlAnswer = QUrl(pngDataAddress());
    window.resize(400, 300);
  }

  // The widget has a parent and a unique_ptr at once. This is sound because the pointer deletes it
  // first, and a QObject leaves its parent's list when it is destroyed. Tests release it early to
  // end its watch on the provider.
  std::unique_ptr<NoteImage> image(const QString& source, const QString& alt = {}) {
    auto widget = std::make_unique<NoteImage>(*h.container, source, alt, 360, &window);
    widget->resize(360, 200);
    return widget;
  }
  // Virtual time for the repository, real events for the decoding worker.
  bool reach(NoteImage& widget, State state) {
    // The first step lets the repository answer. The polling then advances by 0, which delivers
    // what is due without moving the clock, so waiting for the real decoding worker uses up none
    // of the keep time that other tests measure.
    h.advance(100);
    const bool reached = testing_support::pumpUntil(
        [&] {
          h.advance(0);
          return widget.state() == state;
        },
        5000);
    // Reports both states here, as a picture that settles in the wrong one would otherwise show
    // only as a timeout. The result lets a test stop with ASSERT_TRUE.
    EXPECT_TRUE(reached) << "state " << int(widget.state()) << " instead of " << int(state);
    return reached;
  }
  NoteImageSource resolved(const QString& source) {
    // Held until the function returns, so the provider's entry has a watcher while its answer is
    // on the way.
    auto subscription = h.container->listen<platform::AsyncValue<NoteImageSource>>(
        noteImageProvider(source), [](const auto&) {});
    h.advance(100);
    const auto& value = h.read(noteImageProvider(source));
    EXPECT_TRUE(value.hasValue()) << source.toStdString();
    // A source still loading or in error has already failed the check above; the fallback only
    // gives the caller something to hold.
    return value.valueOr(NoteImageMissing{});
  }

  state::testing::Harness h;
  QWidget window;
};

TEST_F(NoteImageTest, SourcesResolveByKindWithoutAskingForAddressesTheyDoNotNeed) {
  const QString data = pngDataAddress();
  struct Case {
    QString source;
    bool ready;
  };
  // An unsupported scheme, a relative path and an attachment that is not in the list all resolve
  // to missing. An https address is ready without being fetched, since resolving only decides
  // where the picture comes from.
  const Case cases[] = {
      {QStringLiteral("ftp://host/x.png"), false},
      {QStringLiteral("pics/x.png"), false},
      {QStringLiteral("javascript:alert(1)"), false},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("attachment:nothere"), false},
      {QStringLiteral("https://host/x.png"), true},
      {data, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.left(40).toStdString());
    const NoteImageSource source = resolved(c.source);
    EXPECT_EQ(std::holds_alternative<NoteImageReady>(source), c.ready);
  }
  const auto ready = std::get<NoteImageReady>(resolved(data));
  ASSERT_TRUE(ready.bytes.has_value());
  EXPECT_FALSE(ready.bytes->isEmpty());
  // "attachment:nothere" is settled from the list alone, so the repository was not asked for an
  // address. The https case likewise left the fetcher's count at 0.
  EXPECT_TRUE(h.repo().attachmentUrlCalls.empty());
  EXPECT_EQ(h.read(state::imageFetcherProvider)->requestCount(), 0);

  // A data: picture is drawn from its own bytes.
  auto widget = image(data);
  ASSERT_TRUE(reach(*widget, State::ready));
  EXPECT_EQ(widget->image().size(), QSize(40, 20));
  // No alternative text was given, so the general word for a picture serves as the accessible
  // name.
  EXPECT_EQ(widget->accessibleName(), QStringLiteral("Картинка"));
  EXPECT_EQ(h.read(state::imageFetcherProvider)->requestCount(), 0);
}

TEST_F(NoteImageTest, AMissingAttachmentLoadsOnceItArrives) {
  auto widget = image(QStringLiteral("attachment:abc"));
  ASSERT_TRUE(reach(*widget, State::missing));
  EXPECT_EQ(widget->message(), QStringLiteral("Картинка не найдена"));
  // The new list holds the old attachment and the awaited one. The widget is not touched: its
  // watch on the provider alone takes it from missing to ready.
  h.repo().noteAttachments.add(
      {attachment(QStringLiteral("present")), attachment(QStringLiteral("abc"))});
  h.advance(0);
  ASSERT_TRUE(reach(*widget, State::ready));
  EXPECT_EQ(h.repo().attachmentUrlCalls, std::vector<QString>{QStringLiteral("abc")});
  // Another change of the list does not ask again.
  h.repo().noteAttachments.add({attachment(QStringLiteral("abc"))});
  // Time for a second request to show up, if the changed list had caused one.
  h.advance(100);
  EXPECT_EQ(h.repo().attachmentUrlCalls.size(), 1u);
}

TEST_F(NoteImageTest, FailuresShowCloudOffOnlyForALostConnection) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    bool offline;
    State expected;
    QString message;
  };
  const QString later = QStringLiteral("Картинка появится, когда будет связь");
  const QString failed = QStringLiteral("Не удалось загрузить картинку");
  // A network error counts as offline even while the status says connected, and any other error
  // does so only while the status says disconnected. The last two cases carry the same kind of
  // error and differ in the connection alone.
  const Case cases[] = {
      {"network", std::make_exception_ptr(data::NetworkException(QStringLiteral("нет сети"))),
       false, State::offline, later},
      {"refused", std::make_exception_ptr(data::AppException(QStringLiteral("нет доступа"))), false,
       State::failed, failed},
      {"offline", std::make_exception_ptr(data::AppException(QStringLiteral("нет доступа"))), true,
       State::offline, later},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.repo().attachmentUrlError = c.error;
    // The first field says whether there is a connection, hence the negation. It is delivered
    // before the widget exists, so the first state shown already reflects it.
    h.repo().syncStatus.add(data::SyncStatus{!c.offline, 0});
    h.advance(0);
    auto widget = image(QStringLiteral("attachment:present"));
    ASSERT_TRUE(reach(*widget, c.expected));
    EXPECT_EQ(widget->message(), c.message);
    // The message follows the connection as it changes.
    if (c.offline) {
      h.repo().syncStatus.add(data::SyncStatus{true, 0});
      h.advance(0);
      // The stored error was not about the network, so once the connection is back it reads as a
      // plain failure.
      EXPECT_EQ(widget->state(), State::failed);
    }
    // The widget goes first, so that nobody watches the entry, and then the keep time runs out.
    // Otherwise the next case, which uses the same address, could meet what this one left behind.
    widget.reset();
    h.advance(features::notes::kNoteImageKeepMs);
  }
}

TEST_F(NoteImageTest, AFailedPictureNamesItsAlternativeText) {
  // A data: address whose bytes are no picture: it resolves, then fails to draw.
  auto widget = image(QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("Схема"));
  ASSERT_TRUE(reach(*widget, State::failed));
  // The alternative text follows the message after a colon, and a screen reader is given the same
  // full text.
  EXPECT_EQ(widget->message(), QStringLiteral("Не удалось загрузить картинку: Схема"));
  EXPECT_EQ(widget->accessibleName(), widget->message());
}

TEST_F(NoteImageTest, APictureRefusedOnPurposeSaysWhyAndDrawsNothing) {
  // An SVG that would draw the reader's own file, and an address on the
  // reader's own network; bytes that are no picture keep the plain text.
  QTemporaryDir home;
  // A valid picture at a real path, so that an SVG which did get drawn would have something to
  // show and the null image check below would notice.
  const QString secret = home.filePath(QStringLiteral("photo.png"));
  {
    QImage photo(32, 32, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(secret, "PNG"));
  }
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"32\" height=\"32\"><image width=\"32\" height=\"32\" xlink:href=\"" +
      secret.toUtf8() + "\"/></svg>";
  // The first case declares PNG but carries SVG bytes, and gets the same text as the one that
  // declares SVG: the content decides, not the declared type. The last one decodes to three zero
  // bytes, which match no format, and keeps the general message.
  const struct {
    QString source;
    QString message;
  } cases[] = {
      {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(svg.toBase64()),
       QStringLiteral("Показываются только картинки PNG, JPEG, GIF, WebP и BMP: Схема")},
      {QStringLiteral("data:image/svg+xml,") + QString::fromLatin1(svg.toPercentEncoding()),
       QStringLiteral("Показываются только картинки PNG, JPEG, GIF, WebP и BMP: Схема")},
      {QStringLiteral("http://192.168.1.1/router.png"),
       QStringLiteral("Картинки с адресов локальной сети не загружаются: Схема")},
      {QStringLiteral("data:image/png;base64,AAAA"),
       QStringLiteral("Не удалось загрузить картинку: Схема")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.left(40).toStdString());
    auto widget = image(c.source, QStringLiteral("Схема"));
    ASSERT_TRUE(reach(*widget, State::failed));
    EXPECT_EQ(widget->message(), c.message);
    EXPECT_TRUE(widget->image().isNull());
  }
  // The http address on the local network was turned down before a request was counted, and the
  // data: sources need none.
  EXPECT_EQ(h.read(state::imageFetcherProvider)->requestCount(), 0);
}

TEST_F(NoteImageTest, OneAttachmentIsAskedForOnceWithinItsKeepTime) {
  {
    // Both widgets are alive together and share one provider entry, so the second finds the
    // request of the first.
    auto preview = image(QStringLiteral("attachment:present"));
    auto view = image(QStringLiteral("attachment:present"));
    ASSERT_TRUE(reach(*preview, State::ready));
    ASSERT_TRUE(reach(*view, State::ready));
  }
  EXPECT_EQ(h.repo().attachmentUrlCalls.size(), 1u);
  // Without watchers, but within 600 s of the answer: the same address.
  h.advance(features::notes::kNoteImageKeepMs - 1000);
  {
    auto again = image(QStringLiteral("attachment:present"));
    ASSERT_TRUE(reach(*again, State::ready));
  }
  EXPECT_EQ(h.repo().attachmentUrlCalls.size(), 1u);
  // 600 s after it and nobody watching: the entry went, a new address is asked for.
  h.advance(2000);
  EXPECT_FALSE(h.container->exists(noteImageProvider(QStringLiteral("attachment:present"))));
  auto later = image(QStringLiteral("attachment:present"));
  ASSERT_TRUE(reach(*later, State::ready));
  EXPECT_EQ(h.repo().attachmentUrlCalls.size(), 2u);
}

TEST_F(NoteImageTest, AClickOpensTheViewerThatZoomsPansTakesActionsAndCloses) {
  window.show();
  auto widget = image(pngDataAddress(), QStringLiteral("Схема"));
  widget->show();
  ASSERT_TRUE(reach(*widget, State::ready));
  EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(5, 5));
  QApplication::processEvents();
  auto* layer = widgets::ModalLayer::of(&window);
  ASSERT_EQ(layer->count(), 1);
  auto* viewer = layer->top()->findChild<ImageViewer*>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->accessibleName(), QStringLiteral("Схема"));
  auto* close = viewer->findChild<QToolButton*>(QStringLiteral("imageViewerClose"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));

  // Drawing into a pixmap forces the layout at once, so the zoom read next is the fitted one.
  viewer->grab();  // laid out and fitted
  const double fitted = viewer->zoom();
  QTest::keyClick(viewer, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_GT(viewer->zoom(), fitted);
  QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
  // Zooming in and out are inverse steps; the tolerance is for floating-point rounding.
  EXPECT_NEAR(viewer->zoom(), fitted, 1e-9);
  const QPointF centre(viewer->width() / 2.0, viewer->height() / 2.0);
  // An angle delta of 120 is one notch of a common mouse wheel. It is sent at the centre with no
  // button or modifier held, so turning the wheel alone zooms.
  QWheelEvent wheel(centre, viewer->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer, &wheel);
  EXPECT_GT(viewer->zoom(), fitted);
  // Read after the zooming, so that the drag is measured on its own. From (100, 100) to (130, 120)
  // the picture has to follow the pointer one to one, by (30, 20).
  const QPointF start = viewer->offset();
  QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(viewer, QPoint(130, 120));
  QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(130, 120));
  EXPECT_EQ(viewer->offset(), start + QPointF(30, 20));

  int saved = 0;
  QToolButton* save =
      viewer->addAction(QStringLiteral("Скачать"), QStringLiteral("download"), [&] { ++saved; });
  // The action runs without closing the viewer, which is still there to receive Escape below.
  save->click();
  EXPECT_EQ(saved, 1);
  QTest::keyClick(viewer, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(layer->count(), 0);
}

}  // namespace

}  // namespace note_image_test
