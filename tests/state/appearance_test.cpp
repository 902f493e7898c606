// The appearance read from its settings value, its writes through the
// settings map, the shrinking of chosen pictures and the picture sync.
#include "data/app_exception.h"
#include "data/run_task.h"
#include "harness.h"
#include "state/appearance_notifier.h"
#include "state/background_images.h"
#include "state/settings_notifier.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>

namespace state::testing {
namespace {

using models::Json;

// Writes an image as file bytes for the tests to feed in. The transformation goes into the file as
// an orientation tag and leaves the stored pixels as they are. A failed write is reported, but the
// bytes are still returned.
QByteArray encoded(
    const QImage& image, const char* format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(60);
  writer.setTransformation(transformation);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

QByteArray photo(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  return encoded(image, "jpeg");
}

// Bytes that are no picture give a null image rather than an error, so a failed decode shows up in
// the size or isNull() checks.
QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

TEST(AppearanceFromJson, ReadsTheStoredValue) {
  // What the device has stored, as area to version and bytes. The versions differ from area to
  // area, so a case can tell a version taken from here from one named in the JSON.
  const BackgroundPictures pictures = {
      {"app", {"local", "APP"}}, {"tasks", {"v7", "TASKS"}}, {"notes", {"v1", "NOTES"}}};
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const Appearance&)> check;
  };
  const Appearance defaults;
  // Compares the whole value. Several malformed cases also carry "theme": "dark", so passing means
  // that one field of the wrong type discards everything, the valid theme included.
  const auto isDefault = [&](const Appearance& a) { EXPECT_EQ(a, defaults); };
  const Case cases[] = {
      {"absent", "null", isDefault},
      {"not an object", "[1, 2]", isDefault},
      {"empty object", "{}", isDefault},
      {"scales clamped, an integer scale", R"({"text": 2.0, "ui": 0.5})",
       [](const Appearance& a) {
         // Both ends of the clamping are hit: 2.0 comes down to 1.6, and 0.5 goes up to 0.8.
         EXPECT_EQ(a.textScale, 1.6);
         EXPECT_EQ(a.uiScale, 0.8);
       }},
      {"integer text scale", R"({"text": 1, "ui": 1.25})",
       [](const Appearance& a) {
         EXPECT_EQ(a.textScale, 1.0);
         EXPECT_EQ(a.uiScale, 1.25);
       }},
      {"the former accent", R"({"seed": 4281944491})",
       [](const Appearance& a) { EXPECT_EQ(a.seed, 0xFF5B52D9); }},
      {"another seed kept, truncated", R"({"seed": 4281944492.9, "theme": "dark"})",
       [](const Appearance& a) {
         // One above the former accent 4281944491, so the replacement by the default is shown to
         // go by the exact number. The fraction .9 is cut off, not rounded up to 4281944493.
         EXPECT_EQ(a.seed, 4281944492);
         EXPECT_EQ(a.themeMode, ThemeMode::dark);
       }},
      {"unknown theme", R"({"theme": "sepia"})",
       [](const Appearance& a) { EXPECT_EQ(a.themeMode, ThemeMode::system); }},
      {"a seed of 1e300 falls back", R"({"seed": 1e300})",
       [](const Appearance& a) { EXPECT_EQ(a.seed, 0xFF5B52D9); }},
      {"a negative seed falls back", R"({"seed": -1e300})",
       [](const Appearance& a) { EXPECT_EQ(a.seed, 0xFF5B52D9); }},
      {"colours of 1e300 saturate",
       R"({"backgrounds": {"app": {"kind": "color", "c1": 1e300, "c2": -1e300}}})",
       [](const Appearance& a) {
         // Colours out of range end at the limits of qint64, unlike a seed out of range, which
         // falls back to the default.
         EXPECT_EQ(a.background("app").color1, std::numeric_limits<qint64>::max());
         EXPECT_EQ(a.background("app").color2, std::numeric_limits<qint64>::min());
       }},
      {"a veil of 5 is kept as stored", R"({"backgrounds": {"app": {"kind": "color", "veil": 5}}})",
       [](const Appearance& a) { EXPECT_EQ(a.background("app").veil, 5.0); }},
      {"a style that is a string", R"({"backgrounds": {"tasks": "blue"}})",
       [](const Appearance& a) {
         EXPECT_EQ(a.background("tasks"), BackgroundStyle());
         // The area keeps an entry with the default style, so being in the map does not mean that
         // a background is shown; hasAnyBackground() tells that.
         EXPECT_TRUE(a.backgrounds.contains("tasks"));
         EXPECT_FALSE(a.hasAnyBackground());
       }},
      {"unknown areas ignored",
       R"({"backgrounds": {"garage": {"kind": "color"}}, "images": {"garage": "v1"}})",
       [](const Appearance& a) {
         EXPECT_TRUE(a.backgrounds.empty());
         EXPECT_TRUE(a.imageVersions.empty());
       }},
      {"backgrounds as an array", R"({"backgrounds": [], "theme": "dark"})", isDefault},
      {"seed as a string", R"({"seed": "4284175065", "theme": "dark"})", isDefault},
      {"veil as a string", R"({"backgrounds": {"app": {"veil": "0.5"}}, "theme": "dark"})",
       isDefault},
      {"images as a number", R"({"images": 3, "theme": "dark"})", isDefault},
      {"unknown kind, nothing else", R"({"backgrounds": {"notes": {"kind": "video"}}})",
       [](const Appearance& a) { EXPECT_EQ(a.background("notes"), BackgroundStyle()); }},
      {"a version that is a number", R"({"images": {"tasks": 5}})",
       [](const Appearance& a) {
         // A single bad version is skipped, whereas "images" of the wrong type resets the whole
         // value. With no version left for "tasks", its stored picture is not attached either.
         EXPECT_TRUE(a.imageVersions.empty());
         EXPECT_TRUE(a.imageBytes.empty());
       }},
      {"versions attach pictures, matching or not", R"({"images": {"tasks": "v8"}})",
       [](const Appearance& a) {
         EXPECT_EQ(a.imageVersions, (std::map<QString, QString>{{"tasks", "v8"}}));
         // The device holds v7 while the settings name v8, and the v7 bytes are attached all the
         // same. The "app" picture stays out, since no version names it.
         EXPECT_EQ(a.imageFor("tasks"), QByteArray("TASKS"));
         EXPECT_TRUE(a.imageFor("app").isEmpty());
       }},
      {"no images: versions from the stored pictures of image areas",
       R"({"backgrounds": {"app": {"kind": "image"}, "notes": {"kind": "color"}}})",
       [](const Appearance& a) {
         // With no "images" at all, the versions come from the stored pictures of areas whose kind
         // is image. "notes" has a stored picture too, but its kind is color, so it gets none.
         EXPECT_EQ(a.imageVersions, (std::map<QString, QString>{{"app", "local"}}));
         EXPECT_EQ(a.imageFor("app"), QByteArray("APP"));
         EXPECT_TRUE(a.hasAnyBackground());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Appearance::fromJson(Json::parse(c.json), pictures));
  }
}

TEST(AppearanceFromJson, WhatIsWrittenReadsBack) {
  Appearance a;
  a.themeMode = ThemeMode::light;
  a.seed = 0xFF1E88E5;
  a.textScale = 1.25;
  a.backgrounds["tasks"] = BackgroundStyle{BackgroundKind::gradient, 0xFF0F2027, 0xFF2C5364, 0.5};
  a.imageVersions["app"] = "v1";
  const Json json = a.toJson();
  // Compared as text, so the order of the keys and the form of the numbers count: the untouched ui
  // scale is written as 1.0, and colours are decimal, 0xFF1E88E5 being 4280191205.
  EXPECT_EQ(
      json.dump(),
      R"({"theme":"light","seed":4280191205,"text":1.25,"ui":1.0,"backgrounds":{"tasks":)"
      R"({"kind":"gradient","c1":4279181351,"c2":4281095012,"veil":0.5}},"images":{"app":"v1"}})");
  // Read back without any stored pictures: the version of "app" must survive even when there are
  // no bytes for it.
  EXPECT_EQ(Appearance::fromJson(json), a);
}

TEST(CompressBackground, LongerSideAtMost1600) {
  struct Case {
    QSize in, out;
  };
  // The factor is 1600 over the longer side, and smaller pictures are not enlarged. The last two
  // cases pin the rounding: 10 × 1600 / 1601 is 9.99 and gives 10, and 10 × 1600 / 3201 is 4.998
  // and gives 5, where cutting off would give 9 and 4.
  const Case cases[] = {{{4000, 3000}, {1600, 1200}}, {{3000, 3000}, {1600, 1600}},
                        {{1600, 900}, {1600, 900}},   {{800, 600}, {800, 600}},
                        {{1601, 10}, {1600, 10}},     {{10, 3201}, {5, 1600}}};
  for (const Case& c : cases) {
    const QByteArray out = compressBackground(photo(c.in.width(), c.in.height()));
    QBuffer buffer;
    buffer.setData(out);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), c.out) << c.in.width() << "x" << c.in.height();
  }
}

TEST(CompressBackground, AppliesTheOrientationTagAndLaysTransparencyOnWhite) {
  // Stored 2400 × 1200, left half red, tagged "rotate 90° clockwise": shown
  // 1200 × 2400 with red on top, so stored as 800 × 1600.
  QImage image(2400, 1200, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // The temporary painter ends with this statement, so the image is no longer being painted on
  // when it is encoded below.
  QPainter(&image).fillRect(0, 0, 1200, 1200, Qt::red);
  const QImage rotated =
      decoded(compressBackground(encoded(image, "jpeg", QImageIOHandler::TransformationRotate90)));
  ASSERT_EQ(rotated.size(), QSize(800, 1600));
  // The halves meet at y = 800, so 300 lies in the red one and 1300 in the blue one. The bound of
  // 200 instead of 255 leaves room for JPEG losses.
  EXPECT_GT(rotated.pixelColor(400, 300).red(), 200);
  EXPECT_GT(rotated.pixelColor(400, 1300).blue(), 200);

  QImage clear(100, 100, QImage::Format_ARGB32);
  // Qt::transparent is black with zero alpha. Dropping the alpha without laying the picture on
  // white would give black, which the lightness check below would catch.
  clear.fill(Qt::transparent);
  const QImage white = decoded(compressBackground(encoded(clear, "png")));
  ASSERT_FALSE(white.isNull());
  EXPECT_GT(white.pixelColor(50, 50).lightness(), 245);
}

TEST(CompressBackground, RefusesWhatIsNotAPictureOrTooLarge) {
  EXPECT_THROW(compressBackground("not a picture"), data::AppException);
  EXPECT_THROW(compressBackground(QByteArray()), data::AppException);
  // Refused by its size alone: the path is never opened.
  const platform::PickedFile huge{.name = "big.jpg",
                                  .path = "/nonexistent/big.jpg",
                                  .size = kMaxPictureFileBytes + 1,
                                  .bytes = {}};
  // Caught by hand because the message matters too: a missing file could also end in an exception,
  // and the text shows that the size was the reason.
  try {
    readPictureFile(huge);
    ADD_FAILURE() << "not refused";
  } catch (const data::AppException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Файл больше 50 МБ"));
  }
  // With the bytes already at hand, no path is needed. "abc" passes because reading does not
  // decode; refusing what is no picture is left to compressBackground().
  const platform::PickedFile small{.name = "a.jpg", .path = {}, .size = 3, .bytes = "abc"};
  EXPECT_EQ(readPictureFile(small), QByteArray("abc"));
}

// Adds to the state harness the two notifiers under test and a way to run their tasks to the end,
// although these tasks wait both on virtual time and on real worker threads.
struct PictureHarness : Harness {
  using Harness::Harness;
  AppearanceNotifier& appearance() { return container->notifier(appearanceProvider); }
  BackgroundImagesNotifier& pictures() { return container->notifier(backgroundImagesProvider); }
  // Runs a task in virtual time until it ends; a picture decoded on a
  // worker (one from the server) is waited for in real time.
  template <typename T>
  void finish(QCoro::Task<T> task) {
    auto out = testing_support::start(std::move(task));
    // Each round moves the clock, lets the workers finish and then delivers their results to this
    // thread; what the task starts next is served by the following round. After 20 rounds, 10
    // seconds of virtual time, the task counts as stuck.
    for (int i = 0; i < 20 && !out->done; ++i) {
      advance(500);
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
    // A failed ASSERT leaves finish() but not the test that called it, which goes on with its next
    // line.
    ASSERT_TRUE(out->done);
    // Passes the task's own exception to the caller, so a test can wrap finish() in EXPECT_THROW.
    if (out->error) std::rethrow_exception(out->error);
  }
  // Syncs against the versions the appearance names at this moment, so changes to the settings
  // must come before the call.
  void syncNow() { finish(pictures().sync(read(appearanceProvider).imageVersions)); }
};

TEST(BackgroundPictures, APictureChosenOfflineIsUploadedLater) {
  // Stands for the device's storage: it outlives the first harness, and the second one starts from
  // what was left in it.
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  QString version;
  {
    PictureHarness h(QStringLiteral("u1"), store);
    // Set before the picture is chosen, because setImage() tries to upload at once.
    h.repo().imagesOffline = true;
    h.finish(h.appearance().setImage("tasks", photo(4000, 3000)));
    const Appearance& a = h.read(appearanceProvider);
    EXPECT_EQ(a.background("tasks").kind, BackgroundKind::image);
    ASSERT_TRUE(a.imageVersions.contains("tasks"));
    // Copied out, since the harness and its appearance are gone at the end of this block.
    version = a.imageVersions.at("tasks");
    EXPECT_EQ(decoded(a.imageFor("tasks")).size(), QSize(1600, 1200));  // shown at once
    EXPECT_EQ(h.pictures().pendingAreas(), QStringList({"tasks"}));
    // The repository records the attempt even though it failed; serverImages below shows that
    // nothing arrived.
    EXPECT_EQ(h.repo().imageUploads.size(), 1u);  // tried once
    EXPECT_TRUE(h.repo().serverImages.empty());
  }
  // The next start, online.
  PictureHarness h(QStringLiteral("u1"), store);
  EXPECT_EQ(h.read(appearanceProvider).imageVersions.at("tasks"), version);
  h.syncNow();
  ASSERT_TRUE(h.repo().serverImages.contains("tasks"));
  // The upload keeps the version given when the picture was chosen, so the name already in the
  // settings stays right.
  EXPECT_EQ(h.repo().serverImages.at("tasks").version, version);
  EXPECT_TRUE(h.pictures().pendingAreas().isEmpty());
  EXPECT_EQ(store->getStringList("appearance.imagepending"), QStringList());
  EXPECT_TRUE(h.repo().imageDownloads.empty());  // its own version: nothing to fetch
}

TEST(BackgroundPictures, ASyncFetchesOnlyTheVersionTheSettingsName) {
  // One round of sync() for the area "notes". A null pointer in stored, server or after means that
  // there is no picture at that place.
  struct Case {
    const char* name;
    const char* stored;  // the device's version of "notes", or none
    const char* server;  // the server's version
    const char* named;   // the version the settings name
    bool asks;
    const char* after;       // the device's version afterwards, or none
    QByteArray served = {};  // what the server sends, when not the picture
  };
  const Case cases[] = {
      {"same version: no download", "v1", "v1", "v1", false, "v1"},
      {"the named version arrives", nullptr, "v2", "v2", true, "v2"},
      {"another version stores nothing", "v1", "v3", "v2", true, "v1"},
      {"the server has none", nullptr, nullptr, "v2", true, nullptr},
      {"a drawing that names the user's files is not kept", nullptr, "v2", "v2", true, nullptr,
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
       "<image width=\"9\" height=\"9\" xlink:href=\"/etc/hostname\"/></svg>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHarness h;
    const QByteArray bytes = compressBackground(photo(40, 30));
    if (c.stored) {
      // Written straight into the store in its own form: the bytes as base64 text, the version
      // under a second key.
      h.prefs->setString("appearance.image.notes", QString::fromLatin1(bytes.toBase64()));
      h.prefs->setString("appearance.imagever.notes", c.stored);
    }
    if (c.server)
      h.repo().serverImages["notes"] = {c.server, c.served.isEmpty() ? bytes : c.served};
    // The wanted version is passed directly, so no appearance value has to be set up.
    h.finish(h.pictures().sync({{"notes", c.named}}));
    // Counts the questions, not the results: in the case with v3 on the server and v2 named, one
    // download is asked for, and v1 still stays on the device.
    EXPECT_EQ(h.repo().imageDownloads.size(), c.asks ? 1u : 0u);
    const BackgroundPictures& now = h.read(backgroundImagesProvider);
    if (c.after) {
      ASSERT_TRUE(now.contains("notes"));
      EXPECT_EQ(now.at("notes").version, c.after);
      // The provider and the store must agree, or the next start would show another version than
      // this one.
      EXPECT_EQ(h.prefs->getString("appearance.imagever.notes"), c.after);
    } else {
      EXPECT_FALSE(now.contains("notes"));
    }
    // These pictures were not chosen here and are not pending, so a sync must send nothing, even
    // where the server's version differs.
    EXPECT_TRUE(h.repo().imageUploads.empty());
  }
}

TEST(BackgroundPictures, APendingPictureWaitsForTheUserWhoChoseIt) {
  PictureHarness h(QStringLiteral("u1"));
  h.repo().imagesOffline = true;
  h.finish(h.appearance().setImage("app", photo(200, 100)));
  const QString version = h.read(appearanceProvider).imageVersions.at("app");
  // The owner is kept beside the pending picture; it is what holds the upload back once another
  // user is signed in.
  EXPECT_EQ(h.pictures().pendingOwner("app"), QStringLiteral("u1"));

  // Someone else signs in on this device; their settings name another
  // picture for the same area.
  h.auth->signIn(QStringLiteral("u2"));
  FakeRepository& other = h.repo();
  ASSERT_EQ(other.userId(), QStringLiteral("u2"));
  // The server has exactly the version that the settings name, so a download would succeed; it is
  // the waiting picture that must prevent it.
  other.serverImages["app"] = {"theirs", compressBackground(photo(20, 20))};
  h.finish(h.pictures().sync({{"app", "theirs"}}));
  EXPECT_TRUE(other.imageUploads.empty());
  EXPECT_TRUE(other.imageDownloads.empty());  // would replace the waiting picture
  EXPECT_EQ(h.pictures().pendingAreas(), QStringList({"app"}));
  EXPECT_EQ(h.read(backgroundImagesProvider).at("app").version, version);

  // Back to the one who chose it.
  h.auth->signIn(QStringLiteral("u1"));
  h.syncNow();
  // Fetched again after the change of user, because other still refers to the repository of "u2".
  FakeRepository& own = h.repo();
  ASSERT_EQ(own.userId(), QStringLiteral("u1"));
  ASSERT_EQ(own.imageUploads.size(), 1u);
  EXPECT_EQ(own.imageUploads[0], std::make_pair(QStringLiteral("app"), version));
  EXPECT_TRUE(h.pictures().pendingAreas().isEmpty());
  EXPECT_EQ(h.pictures().pendingOwner("app"), std::nullopt);
}

TEST(BackgroundPictures, APictureWithoutVersionIsLocalAndUploadedWhenNamed) {
  PictureHarness h;
  const QByteArray bytes = compressBackground(photo(40, 30));
  h.prefs->setString("appearance.image.app", QString::fromLatin1(bytes.toBase64()));
  // Text that does not decode must leave the area without a picture and must not disturb "app"
  // beside it.
  h.prefs->setString("appearance.image.notes", "***not base64***");
  h.container->notifier(settingsProvider)
      .set("appearance", Json::parse(R"({"backgrounds": {"app": {"kind": "image"}}})"));
  const Appearance& a = h.read(appearanceProvider);
  EXPECT_EQ(a.imageVersions, (std::map<QString, QString>{{"app", "local"}}));
  EXPECT_FALSE(h.read(backgroundImagesProvider).contains("notes"));

  // Writes the version worked out on reading into the settings. From then on they name "local"
  // themselves, and the sync below has something to upload.
  h.appearance().migrate();
  EXPECT_EQ(h.read(settingProvider("appearance"))->at("images"), Json({{"app", "local"}}));
  h.syncNow();
  ASSERT_EQ(h.repo().imageUploads.size(), 1u);
  EXPECT_EQ(h.repo().imageUploads[0].second, QStringLiteral("local"));
  EXPECT_TRUE(h.pictures().pendingAreas().isEmpty());
}

TEST(AppearanceNotifier, WritesOnlyTheSettingsKey) {
  PictureHarness h;
  h.appearance().setTextScale(1.25);
  h.appearance().setThemeMode(ThemeMode::dark);
  h.appearance().setBackground("tasks", BackgroundStyle{.kind = BackgroundKind::color});
  // Three setters, one unsent key: each writes the whole appearance under the same name, and the
  // later writes keep what the earlier ones set.
  EXPECT_EQ(h.container->notifier(settingsProvider).unsentKeys(), QStringList({"appearance"}));
  const Appearance& a = h.read(appearanceProvider);
  EXPECT_EQ(a.textScale, 1.25);
  EXPECT_EQ(a.themeMode, ThemeMode::dark);
  EXPECT_EQ(a.background("tasks").kind, BackgroundKind::color);
  h.appearance().setUiScale(3.0);  // not clamped when written, clamped when read
  EXPECT_EQ(h.read(settingProvider("appearance"))->at("ui"), Json(3.0));
  // The stored 3.0 is read as 1.4, the upper end for the ui scale, so code that uses the scale
  // must take it from the appearance and not from the raw setting.
  EXPECT_EQ(h.read(appearanceProvider).uiScale, 1.4);

  // No style means that the area's entry is removed, not that a default style is stored in its
  // place.
  h.appearance().setBackground("tasks", std::nullopt);
  EXPECT_FALSE(h.read(appearanceProvider).backgrounds.contains("tasks"));
  h.finish(h.appearance().reset());
  // Resetting deletes the key instead of writing the default values out.
  EXPECT_EQ(h.read(settingProvider("appearance")), std::nullopt);
  EXPECT_EQ(h.read(appearanceProvider), Appearance());
}

// A large picture is shrunk on a worker: the window's loop goes on turning
// meanwhile, and the picture is stored once the worker is done.
TEST(AppearanceNotifier, APictureIsShrunkOffTheWindowsThread) {
  PictureHarness h;
  // Made this large so that the shrinking takes long enough for the checks below to find it under
  // way.
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 30));
  const QByteArray png = encoded(image, "png");
  // Started without finish(), which would run the task to its end and hide the state in between.
  auto started = testing_support::start(h.appearance().setImage("app", png));
  // Back in the loop at once, the shrinking still under way.
  EXPECT_FALSE(started->done);
  EXPECT_GT(QThreadPool::globalInstance()->activeThreadCount(), 0);
  EXPECT_TRUE(h.read(backgroundImagesProvider).empty());
  for (int i = 0; i < 20 && !started->done; ++i) {
    h.advance(500);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(started->done);
  ASSERT_FALSE(started->error);
  // 4000 × 1600 / 6000 is 1066.7, rounded to 1067.
  EXPECT_EQ(decoded(h.read(appearanceProvider).imageFor("app")).size(), QSize(1600, 1067));
}

TEST(AppearanceNotifier, APictureThatDoesNotDecodeStoresNothing) {
  PictureHarness h;
  // The error passes from the decoding through the task to finish(), which throws it again here.
  EXPECT_THROW(h.finish(h.appearance().setImage("app", "garbage")), data::AppException);
  EXPECT_TRUE(h.read(backgroundImagesProvider).empty());
  // The settings must stay untouched as well, or they would name a picture that does not exist.
  EXPECT_EQ(h.read(settingProvider("appearance")), std::nullopt);
}

}  // namespace
}  // namespace state::testing
