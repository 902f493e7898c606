// The appearance screen and the background screen over the real appearance
// notifier, plus the review pictures of the settings tabs in the dark theme.
#include "features/settings/appearance_screen.h"
#include "core/app_config.h"
#include "features/about/about_screen.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "settings_harness.h"
#include "state/appearance_notifier.h"
#include "widgets/backdrop.h"
#include "widgets/navigator.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QUrlQuery>

using features::AppearanceScreen;
using features::BackgroundScreen;
using settings_testing::SettingsHarness;

namespace {

// Each check calls this again instead of keeping the reference, so it reads the state as it stands
// after the latest flush.
const state::Appearance& appearance(SettingsHarness& s) {
  return s.h->container->read(state::appearanceProvider);
}

// The general tab has to be current, as it is once the harness is built; a test that has moved to
// another tab must go back to tab 0 first. The flush gives the pushed page time to be built before
// the lookup. A null result means that the page did not appear, and callers stop on it with
// ASSERT_NE.
AppearanceScreen* openAppearance(SettingsHarness& s) {
  s.find("appearanceRow")->click();
  s.h->flush();
  return s.find<AppearanceScreen>("appearanceScreen");
}

// The area id is glued to "area_" to name the row, so "tasks" clicks "area_tasks". Callers check
// the returned null, which covers both pages failing to open.
BackgroundScreen* openArea(SettingsHarness& s, const QString& area) {
  AppearanceScreen* screen = openAppearance(s);
  if (!screen) return nullptr;
  s.find("area_" + area)->click();
  s.h->flush();
  return s.find<BackgroundScreen>("backgroundScreen");
}

// Encodes a real picture in memory, so the code that shrinks it has something it can decode. This
// is the counterpart of the "hello" bytes, which only carry a .png name.
QByteArray pngBytes(QColor color) {
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TEST(AppearanceScreenTest, TextSliderStepsAndResets) {
  SettingsHarness s;
  AppearanceScreen* screen = openAppearance(s);
  ASSERT_NE(screen, nullptr);
  features::detail::ScaleSlider* text = screen->textScale();
  EXPECT_EQ(text->title(), "Текст: 100%");
  // isVisibleTo() asks whether the button would show if the slider row did, so the answer depends
  // on the button's own state and not on what covers the page.
  EXPECT_FALSE(text->resetButton()->isVisibleTo(text));
  EXPECT_EQ(text->slider()->maximum(), 16);
  // Position 9 has to mean 125%. Setting the value from code emits the same valueChanged signal as
  // a drag, so the notifier is reached by the usual path.
  text->slider()->setValue(9);
  s.h->flush();
  EXPECT_EQ(text->title(), "Текст: 125%");
  EXPECT_EQ(appearance(s).textScale, 1.25);  // exactly, not 1.2500000000000002
  EXPECT_TRUE(text->resetButton()->isVisibleTo(text));
  text->resetButton()->click();
  s.h->flush();
  EXPECT_EQ(appearance(s).textScale, 1.0);
  EXPECT_EQ(text->title(), "Текст: 100%");
  EXPECT_FALSE(text->resetButton()->isVisibleTo(text));

  features::detail::ScaleSlider* ui = screen->uiScale();
  ui->slider()->setValue(ui->slider()->maximum());
  s.h->flush();
  EXPECT_EQ(ui->title(), "Весь интерфейс: 140%");
  // 1.4 has no exact binary form and EXPECT_EQ compares with ==, so the stored scale must be the
  // very double that the literal gives, not a sum of steps that lands one rounding away.
  EXPECT_EQ(appearance(s).uiScale, 1.4);
}

TEST(AppearanceScreenTest, ThemeAccentAndResetAnsweredNo) {
  SettingsHarness s;
  AppearanceScreen* screen = openAppearance(s);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->themeChoice()->selected(), 0);
  // Both choices are clicked before a single flush, so the second write must not undo the first.
  // Button 2 stores the dark mode and accent button 1 stores 0xFF1E88E5.
  screen->themeChoice()->buttons()[2]->click();
  screen->accent()->buttons()[1]->click();
  s.h->flush();
  EXPECT_EQ(appearance(s).themeMode, state::ThemeMode::dark);
  EXPECT_EQ(appearance(s).seed, 0xFF1E88E5);
  EXPECT_EQ(screen->accent()->selectedButton(), screen->accent()->buttons()[1]);

  // The refusal has to come first: it proves that the chosen values survive, and it leaves
  // something for the second pass to reset. With the order turned round, "no" would be checked
  // against values that are already the defaults.
  for (bool yes : {false, true}) {
    screen->resetButton()->click();
    s.h->flush();
    ASSERT_EQ(s.openDialogs(), 1);
    s.press(yes ? "actionButton" : "cancelButton");
    // The next pass asserts exactly one open dialog, so the answered one must be gone by then.
    s.h->advance(100);
    EXPECT_EQ(appearance(s).seed, yes ? state::Appearance::kDefaultSeed : 0xFF1E88E5) << yes;
    EXPECT_EQ(appearance(s).themeMode, yes ? state::ThemeMode::system : state::ThemeMode::dark);
  }
}

// The whole-app area has nothing to fall back on, so its first kind reads as none, while the other
// areas share the app's background and say so in the subtitle, the button and the hint.
TEST(AppearanceScreenTest, AreaWordingDependsOnTheArea) {
  SettingsHarness s;
  AppearanceScreen* screen = openAppearance(s);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->areaRows().size(), 6u);
  EXPECT_EQ(screen->areaRows()[0]->subtitle(), "Без фона");
  EXPECT_EQ(screen->areaRows()[2]->subtitle(), "Как у приложения");
  for (const char* area : {"app", "tasks"}) {
    // openArea() starts from the settings screen, so each area gets a harness of its own instead
    // of finding its way back from the previous page.
    SettingsHarness t;
    BackgroundScreen* page = openArea(t, area);
    ASSERT_NE(page, nullptr);
    const bool app = QString(area) == "app";
    EXPECT_EQ(page->title()->text(), app ? "Фон: всё приложение" : "Фон: задачи");
    EXPECT_EQ(page->kindChoice()->buttons()[0]->text(), app ? "Нет" : "Общий");
    EXPECT_EQ(page->sharedHint()->isVisibleTo(page), !app);
    // With no background set there is nothing to dim, so the veil slider stays hidden in both
    // cases.
    EXPECT_FALSE(page->veil()->isVisibleTo(page));
  }
}

// Each area's thumbnail stands out from its row, hovered or not, in both
// themes: a style as plain as the surface (no background of its own) is
// still a framed box, not an empty patch that shows only under the hover
// layer.
TEST(AppearanceScreenTest, EveryThumbnailHasAVisibleBoundaryOnItsRow) {
  for (const auto scheme :
       {platform::ColorSchemePreference::light, platform::ColorSchemePreference::dark}) {
    SettingsHarness s(SettingsHarness::Options{.scheme = scheme});
    AppearanceScreen* screen = openAppearance(s);
    ASSERT_NE(screen, nullptr);
    for (features::ListRow* row : screen->areaRows()) {
      auto* thumbnail = row->findChild<widgets::BackgroundPreview*>();
      ASSERT_NE(thumbnail, nullptr);
      for (const bool hovered : {false, true}) {
        SCOPED_TRACE(row->objectName().toStdString() + (hovered ? " hovered" : "") +
                     (scheme == platform::ColorSchemePreference::dark ? " dark" : " light"));
        // The event goes straight to the row, with no real pointer involved. sendEvent() delivers
        // before it returns, so the grab below already shows the new hover state, and it leaves
        // ownership of the event here, which is why a stack object will do.
        QEvent event(hovered ? QEvent::Enter : QEvent::Leave);
        QCoreApplication::sendEvent(row, &event);
        // Widget coordinates are used as pixel positions in the grabbed image, which holds at a
        // device pixel ratio of 1. The thumbnail's geometry is relative to its parent, so it also
        // has to sit directly in the row.
        const QImage shown = row->grab().toImage();
        const QPoint at = thumbnail->geometry().topLeft();
        // The row just beside the thumbnail, and the thumbnail's edge.
        const QRgb beside = shown.pixel(at.x() - 2, at.y() + thumbnail->height() / 2);
        // Half the height keeps the sample away from the corners, where a rounded frame would
        // leave the first column showing the row.
        const QRgb edge = shown.pixel(at.x(), at.y() + thumbnail->height() / 2);
        EXPECT_GE(testing_layout::contrastRatio(edge, beside), 3.0);
      }
    }
  }
}

// The kind buttons are used by index: 0 goes back to the shared background, 1 is a colour, 2 a
// gradient and 3 a picture. The test walks through 1, 2 and 0 on an area with nothing stored.
TEST(AppearanceScreenTest, FreshAreaStartsOnTheDefaultColours) {
  SettingsHarness s;
  BackgroundScreen* page = openArea(s, "tasks");
  ASSERT_NE(page, nullptr);
  page->kindChoice()->buttons()[1]->click();
  s.h->flush();
  EXPECT_EQ(appearance(s).background("tasks").kind, state::BackgroundKind::color);
  EXPECT_TRUE(page->colors()->isVisibleTo(page));
  // The default colour must be one of the offered swatches; otherwise no button would be marked
  // although a colour is in use.
  ASSERT_NE(page->colors()->selectedButton(), nullptr);
  EXPECT_EQ(page->colors()->selected(), 0xFFE8EAF6);
  EXPECT_EQ(page->veil()->title(), "Приглушить фон: 35%");
  // Unlike the scale sliders, which hide their reset button at the default, the veil slider has
  // none at all.
  EXPECT_EQ(page->veil()->resetButton(), nullptr);
  EXPECT_EQ(page->veil()->slider()->maximum(), 18);
  EXPECT_FALSE(page->sharedHint()->isVisibleTo(page));

  page->kindChoice()->buttons()[2]->click();
  s.h->flush();
  // Choosing the gradient kind alone already matches the first preset, so the page has to mark it
  // before any preset is clicked.
  EXPECT_EQ(page->markedPreset(), 0);
  // One click on a preset sets both ends of the gradient.
  page->presets()[5]->click();
  s.h->flush();
  EXPECT_EQ(page->markedPreset(), 5);
  EXPECT_EQ(appearance(s).background("tasks").color1, 0xFF89F7FE);
  EXPECT_EQ(appearance(s).background("tasks").color2, 0xFF66A6FF);
  EXPECT_EQ(page->secondColors()->buttons().size(), 33u);

  page->veil()->slider()->setValue(10);
  s.h->flush();
  EXPECT_EQ(appearance(s).background("tasks").veil, 0.5);
  // Moving the veil must change only that one field of the style and leave the kind as it was.
  EXPECT_EQ(appearance(s).background("tasks").kind, state::BackgroundKind::gradient);

  page->kindChoice()->buttons()[0]->click();
  s.h->flush();
  // The entry itself has to be gone from the map, not replaced by a stored style without a
  // background. That is why count() is checked here and not background().
  EXPECT_EQ(appearance(s).backgrounds.count("tasks"), 0u);
}

namespace {

// A chosen picture is shrunk on a worker: its answer comes back through the
// window's loop.
void shrunk(SettingsHarness& s) {
  // The order inside a round matters: the pool has to be idle before its queued answer can be
  // delivered, and the delivered answer may start timers that advance() then runs. Several rounds
  // cover an answer that sets off further work.
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    s.h->advance(100);
  }
}

}  // namespace

TEST(AppearanceScreenTest, PhotoPicksAPictureOnlyWhenThereIsNone) {
  SettingsHarness s;
  BackgroundScreen* page = openArea(s, "notes");
  ASSERT_NE(page, nullptr);
  page->kindChoice()->buttons()[2]->click();
  s.h->flush();

  // Cancelled: the kind stays.
  page->kindChoice()->buttons()[3]->click();
  s.h->flush();
  // No answer has been scripted yet, so this first request counts as cancelled. The recorder keeps
  // each request, which lets the end of the test count them.
  ASSERT_EQ(s.h->dialogs->openRequests().size(), 1u);
  const platform::OpenFileOptions& asked = s.h->dialogs->openRequests()[0];
  EXPECT_EQ(asked.title, "Выберите картинку");
  EXPECT_FALSE(asked.multiple);
  ASSERT_EQ(asked.nameFilters.size(), 1);
  EXPECT_TRUE(asked.nameFilters[0].contains("*.png"));
  EXPECT_EQ(appearance(s).background("notes").kind, state::BackgroundKind::gradient);
  // The control must move back to the gradient too, not stay on the photo button that was just
  // clicked.
  EXPECT_EQ(page->kindChoice()->selected(), 2);

  // Not a picture: the error shows and nothing changes.
  s.h->dialogs->answerOpen({{.name = "a.png", .path = "/tmp/a.png", .size = 5, .bytes = "hello"}});
  // The five bytes carry a .png name, so the name filter would let them through and only decoding
  // them can tell that they are no picture.
  page->kindChoice()->buttons()[3]->click();
  shrunk(s);
  EXPECT_FALSE(s.message().isEmpty());
  EXPECT_EQ(appearance(s).background("notes").kind, state::BackgroundKind::gradient);

  const QByteArray png = pngBytes(Qt::darkCyan);
  s.h->dialogs->answerOpen(
      {{.name = "b.png", .path = "/tmp/b.png", .size = png.size(), .bytes = png}});
  page->kindChoice()->buttons()[3]->click();
  shrunk(s);
  // The kind changes once the picture is kept and sent, after the upload's latency.
  s.h->advance(5000);
  EXPECT_EQ(appearance(s).background("notes").kind, state::BackgroundKind::image);
  // The bytes are kept by area, apart from the style, so switching to a colour below does not lose
  // them.
  EXPECT_EQ(appearance(s).imageBytes.count("notes"), 1u);
  EXPECT_EQ(page->pictureButton()->text(), "Другая картинка");

  // Back to a colour and to the photo again: no dialog, the picture returns.
  page->kindChoice()->buttons()[1]->click();
  s.h->flush();
  page->kindChoice()->buttons()[3]->click();
  s.h->flush();
  // Three requests in all: the cancelled one, the one with bad bytes and the one with the real
  // picture. The last photo click adds none, because the area already has its picture.
  EXPECT_EQ(s.h->dialogs->openRequests().size(), 3u);
  EXPECT_EQ(appearance(s).background("notes").kind, state::BackgroundKind::image);
}

TEST(AboutScreenTest, InEnglishWithEightEarlierVersions) {
  SettingsHarness s;
  // The language is global. It is English only while the screen is constructed, which is enough
  // because the checked texts are made there; it goes back to Russian at once so that the rest of
  // the app keeps its language.
  l10n::setAppLanguage(l10n::AppLanguage::en);
  auto* about = new features::AboutScreen(*s.h->container);
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  s.h->app->navigator()->push(about);
  s.h->flush();
  EXPECT_EQ(s.find<QLabel>("versionLine", about)->text(), "Version 1.8.1, October 23, 2026");
  std::vector<QString> items;
  for (QLabel* item : about->findChildren<QLabel*>("releaseItem")) items.push_back(item->text());
  // A fatal check, since front() on an empty vector is undefined.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(),
            "The Alice skill is called “My Daybern”: “Алиса, запусти навык Мой Дайберн”");
  EXPECT_EQ(items[1], "Alice tells the times of tasks and events in your time zone");

  QWidget* earlier = about->findChild<QWidget*>("earlierVersions");
  EXPECT_FALSE(earlier->isVisibleTo(about));
  QStringList versions;
  // findChildren() ignores visibility, so the rows can be read while the section is still closed.
  // The comparison is ordered, newest release first.
  for (features::ListRow* row : earlier->findChildren<features::ListRow*>("earlierVersion")) {
    versions << row->title();
  }
  EXPECT_EQ(versions,
            (QStringList{"Version 1.8.0", "Version 1.7.1", "Version 1.7.0", "Version 1.6.0",
                         "Version 1.5.0", "Version 1.2.0", "Version 1.1.0", "Version 1.0.0"}));
  s.find("earlierVersionsTile", about)->click();
  // Checked without a flush: the click itself has to open the section.
  EXPECT_TRUE(earlier->isVisibleTo(about));
}

TEST(AboutScreenTest, ContactRowsOpenTheMakersAddresses) {
  SettingsHarness s;
  s.openTab(3);
  s.find("aboutRow")->click();
  s.h->flush();
  s.find("siteRow")->click();
  s.find("feedbackRow")->click();
  ASSERT_EQ(s.h->urlOpener->opened().size(), 2u);
  const QUrl site = s.h->urlOpener->opened()[0];
  EXPECT_EQ(site.scheme(), "https");
  EXPECT_EQ(site, QUrl(core::AppConfig::siteUrl()));
  const QUrl mail = s.h->urlOpener->opened()[1];
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_EQ(mail.path(), core::AppConfig::feedbackEmail());
  // The decoded subject shows that the text survives. The encoded form below also fixes the space
  // as %20, because a mail program may show a "+" in a mailto address literally.
  EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), "Daybern 1.8.1");
  EXPECT_EQ(mail.toString(QUrl::FullyEncoded),
            "mailto:" + core::AppConfig::feedbackEmail() + "?subject=Daybern%201.8.1");
  // A handler that cannot be opened shows nothing.
  s.h->urlOpener->setResult(false);
  s.find("siteRow")->click();
  EXPECT_EQ(s.message(), "");
}

// The four tabs, the appearance screen and the background screen over a
// gradient in the dark theme, in both languages.
TEST(SettingsOnScreen, TheTabsAndTheAppearanceScreensAreSoundOverAGradient) {
  for (bool english : {false, true}) {
    SettingsHarness s({.scheme = platform::ColorSchemePreference::dark, .size = QSize(1000, 760)});
    if (english) s.h->setSetting("app.language", models::Json("en"));
    s.h->flush();
    s.h->container->notifier(state::appearanceProvider).setThemeMode(state::ThemeMode::dark);
    state::BackgroundStyle style;
    style.kind = state::BackgroundKind::gradient;
    style.color1 = 0xFF0F2027;
    style.color2 = 0xFF2C5364;
    // Both areas get the gradient, so the settings area has a style of its own when its background
    // page is opened at the end, not just the one it would share with the app.
    s.h->container->notifier(state::appearanceProvider).setBackground("app", style);
    s.h->container->notifier(state::appearanceProvider).setBackground("settings", style);
    s.h->repo().aliceStatus.forAll = true;
    models::Profile p;
    p.id = "u1";
    p.displayName = "Анна Петрова";
    p.nickname = "anna";
    // The phone row exists only for a profile that has a number, so this one fills every profile
    // row apart from the linked account.
    p.phone = "79161234567";
    s.h->repo().profiles.add({std::make_shared<const models::Profile>(p)});
    s.h->advance(100);
    s.h->app->homeShell()->select(features::settingsSection);
    s.h->flush();
    ASSERT_NE(s.screen(), nullptr);
    const QString suffix = english ? ", English" : "";
    const char* names[] = {"general", "calendar", "notifications", "account"};
    // The names follow the order of the tabs and only label a failure.
    for (int i = 0; i < 4; ++i) {
      s.openTab(i);
      testing_layout::expectSound(s.h->app.get(), names[i] + suffix);
    }
    // The loop ends on the account tab, while the appearance row is on the general one.
    s.openTab(0);
    ASSERT_NE(openAppearance(s), nullptr);
    testing_layout::expectSound(s.h->app.get(), "appearance" + suffix);
    s.find("area_settings")->click();
    s.h->flush();
    testing_layout::expectSound(s.h->app.get(), "background settings" + suffix);
  }
}
