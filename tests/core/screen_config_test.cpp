/*
 * Checks the width breakpoints that choose a screen size and the values AppConfig reports for this
 * build. The expected site, mail address and switches arrive as DAYBERN_EXPECTED_* macros, so a
 * build with other settings has to define both sides alike. The version is compared with a literal
 * and changes by hand.
 */
#include "core/app_config.h"
#include "core/screen_size.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace core;

TEST(ScreenSize, Breakpoints) {
  struct Case {
    double width;
    ScreenSize size;
  };
  // Breakpoints are tried on both sides: 599.9 is still compact and 600 is already medium, so a
  // bound belongs to the larger size.
  const Case cases[] = {
      {0, ScreenSize::compact},     {599.9, ScreenSize::compact}, {600, ScreenSize::medium},
      {1099.9, ScreenSize::medium}, {1100, ScreenSize::expanded}, {4000, ScreenSize::expanded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screenSizeOf(c.width), c.size) << c.width;
    EXPECT_EQ(isCompact(c.width), c.size == ScreenSize::compact) << c.width;
  }
}

TEST(AppConfigTest, ApiAddressIsAnOriginFollowedByApi) {
  const QUrl url(AppConfig::apiUrl());
  ASSERT_TRUE(url.isValid()) << AppConfig::apiUrl().toStdString();
  // Plain http passes only for the two loopback names.
  EXPECT_TRUE(url.scheme() == "https" || url.host() == "127.0.0.1" || url.host() == "localhost");
  EXPECT_FALSE(url.host().isEmpty());
  EXPECT_TRUE(url.path() == "/api" || url.path() == "/api/") << url.path().toStdString();
  EXPECT_FALSE(AppConfig::version().isEmpty());
}

// The contacts are settings of their own: a build against another API host
// (the local test double on a loopback port) still names the maker.
TEST(AppConfigTest, MakerAddressesAreTheirOwnSettingsNotTheApiHost) {
  EXPECT_EQ(AppConfig::version(), "1.8.1");
  EXPECT_EQ(AppConfig::siteUrl(), QStringLiteral(DAYBERN_EXPECTED_SITE_URL));
  EXPECT_EQ(AppConfig::feedbackEmail(), QStringLiteral(DAYBERN_EXPECTED_FEEDBACK_EMAIL));
  const QUrl site(AppConfig::siteUrl());
  EXPECT_EQ(site.scheme(), "https");
  EXPECT_TRUE(site.path().isEmpty() || site.path() == "/") << site.path().toStdString();
  // Takes what follows the first @. An address without one gives an empty host, which the loop
  // below rejects.
  const QString mailHost = AppConfig::feedbackEmail().section(QLatin1Char('@'), 1);
  for (const QString& host : {site.host(), mailHost}) {
    EXPECT_FALSE(host.isEmpty());
    EXPECT_NE(host, "127.0.0.1");
    EXPECT_NE(host, "localhost");
  }
}

TEST(AppConfigTest, SwitchesFollowTheBuildOptions) {
  EXPECT_EQ(AppConfig::demo(), DAYBERN_EXPECTED_DEMO != 0);
  EXPECT_EQ(AppConfig::voice(), DAYBERN_EXPECTED_VOICE != 0);
}
