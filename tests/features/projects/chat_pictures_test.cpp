// Chat pictures against the server repository over the service's test
// double, whose download links are signed and retired at will: a picture
// whose kept address has gone stale loads through a new one, and a picture
// that failed loads again when asked.
#include "../../e2e/sync_container.h"
#include "../../e2e/sync_harness.h"
#include "features/projects/chat_attachments.h"
#include "features/projects/chat_delegate.h"
#include "state/image_fetcher_provider.h"
#include "state/root_providers.h"

#include <QBuffer>
#include <QImage>

namespace chat_pictures_test {
namespace {

using e2e::kUser;
using features::projects::ChatPictures;

QByteArray pngBytes() {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class ChatPicturesTest : public e2e::SyncTest {
 protected:
  void SetUp() override {
    e2e::SyncTest::SetUp();
    if (HasFatalFailure()) return;
    service.signedFileLinks = true;
    service.storedFiles.insert(QStringLiteral("pic-1"), pngBytes());
    seed(QStringLiteral("chat_attachments"), {{"id", "a1"},
                                              {"message_id", "m1"},
                                              {"project_id", "p1"},
                                              {"file_name", "photo.png"},
                                              {"size_bytes", 100},
                                              {"mime_type", "image/png"},
                                              {"storage_path", "pic-1"},
                                              {"created_at", "2026-03-10T09:00:00.000Z"}});
    // A drawing another member attached: SVG, which can name the reader's files.
    service.storedFiles.insert(
        QStringLiteral("pic-2"),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"16\">"
        "<rect width=\"24\" height=\"16\" fill=\"red\"/></svg>");
    seed(QStringLiteral("chat_attachments"), {{"id", "a2"},
                                              {"message_id", "m1"},
                                              {"project_id", "p1"},
                                              {"file_name", "drawing.svg"},
                                              {"size_bytes", 100},
                                              {"mime_type", "image/svg+xml"},
                                              {"storage_path", "pic-2"},
                                              {"created_at", "2026-03-10T09:00:00.000Z"}});
    open();
    settle();
    // The service's own files, on loopback here, as the program lets them through.
    std::vector<platform::Override> origins;
    origins.push_back(state::pictureServiceOriginsProvider.overrideWithValue(
        QList<QUrl>{QUrl(service.baseUrl())}));
    container = e2e::containerOver(*repo, time, timers, std::move(origins));
    attachment = std::make_shared<const models::ChatAttachment>(
        models::ChatAttachment{"a1", "m1", "p1", "photo.png", 100, QStringLiteral("image/png")});
  }
  void TearDown() override {
    container.reset();
    e2e::SyncTest::TearDown();
  }

  // A chat view's pictures, as a view opened later would have them: the
  // fetcher's own cache has let the picture go, the addresses' cache has not.
  std::unique_ptr<ChatPictures> freshView() {
    container->invalidate(state::imageFetcherProvider);
    auto pictures = std::make_unique<ChatPictures>(*container);
    pictures->request(attachment);
    return pictures;
  }
  bool settlesAt(ChatPictures& pictures, ChatPictures::State state,
                 const QString& id = QStringLiteral("a1")) {
    testing_support::pumpUntil([&] {
      const ChatPictures::State now = pictures.state(id);
      return now != ChatPictures::State::loading;
    });
    return pictures.state(id) == state;
  }

  std::unique_ptr<platform::ProviderContainer> container;
  std::shared_ptr<const models::ChatAttachment> attachment;
};

TEST_F(ChatPicturesTest, AStaleAddressIsRenewedAndAFailedPictureLoadsOnRequest) {
  {
    SCOPED_TRACE("the first view loads through the first address");
    auto view = freshView();
    EXPECT_TRUE(settlesAt(*view, ChatPictures::State::ready));
    EXPECT_EQ(service.fileLinksIssued(), 1);
    EXPECT_EQ(view->image("a1").size(), QSize(24, 16));
  }
  {
    SCOPED_TRACE("three minutes on the address has expired, well inside the cache's time");
    service.expireFileLinks();
    time.advance(3 * 60 * 1000);
    auto view = freshView();
    EXPECT_TRUE(settlesAt(*view, ChatPictures::State::ready));
    EXPECT_EQ(service.fileLinksIssued(), 2);
  }
  {
    SCOPED_TRACE("the new address is refused too: the placeholder, and a click loads it");
    service.expireFileLinks();
    service.failNext(QStringLiteral("GET"), QStringLiteral("/chat-attachments/a1/url"), 404);
    auto view = freshView();
    EXPECT_TRUE(settlesAt(*view, ChatPictures::State::addressFailed));
    view->retry("a1");
    EXPECT_TRUE(settlesAt(*view, ChatPictures::State::ready));
    EXPECT_EQ(service.fileLinksIssued(), 3);
    // A picture on show stays when asked again.
    view->retry("a1");
    EXPECT_EQ(view->state("a1"), ChatPictures::State::ready);
  }
}

TEST_F(ChatPicturesTest, AnSvgPictureIsRefusedWithItsReasonAndNoNewAddress) {
  const auto drawing = std::make_shared<const models::ChatAttachment>(models::ChatAttachment{
      "a2", "m1", "p1", "drawing.svg", 100, QStringLiteral("image/svg+xml")});
  ChatPictures pictures(*container);
  pictures.request(drawing);
  EXPECT_TRUE(settlesAt(pictures, ChatPictures::State::imageFailed, QStringLiteral("a2")));
  EXPECT_TRUE(pictures.image("a2").isNull());
  EXPECT_EQ(pictures.refusal("a2"),
            QStringLiteral("Показываются только картинки PNG, JPEG, GIF, WebP и BMP"));
  // The bytes are the picture's own: a new address would bring them again.
  EXPECT_EQ(service.fileLinksIssued(), 1);
}

TEST_F(ChatPicturesTest, APictureThatFailedOfflineLoadsOnceTheServiceAnswersAgain) {
  service.offline = true;
  advance(data::ApiRepository::kPollMs);
  ASSERT_TRUE(lastStatus && !lastStatus->online);
  auto view = freshView();
  EXPECT_TRUE(settlesAt(*view, ChatPictures::State::addressFailed));

  service.offline = false;
  advance(data::ApiRepository::kPollMs);
  EXPECT_TRUE(settlesAt(*view, ChatPictures::State::ready));
  EXPECT_EQ(view->image("a1").size(), QSize(24, 16));

  // Failed again while online: opening the chat (or a click) tries again.
  service.expireFileLinks();
  service.failNext(QStringLiteral("GET"), QStringLiteral("/chat-attachments/a1/url"), 500);
  auto another = freshView();
  EXPECT_TRUE(settlesAt(*another, ChatPictures::State::addressFailed));
  another->retryFailed();
  EXPECT_TRUE(settlesAt(*another, ChatPictures::State::ready));
}

}  // namespace
}  // namespace chat_pictures_test
