// daybern-fake-service: the service's test double as a program, so the
// client built for it (the `local` preset) can be tried by hand: sign-in with
// any phone number, offline work, rejections and two programs on one
// account. Loopback only; everything lives in memory and ends with it.
//
//   daybern-fake-service [--port N] [--seed empty|demo] [--code NNNNNN]
//
// The sign-in code is random for each run unless --code gives one: any user
// of the machine can reach the port, and only whoever reads the first line
// of the output (the log) should get in.
//
// SIGUSR1 takes the service off the network (the port closes, the data
// stays), SIGUSR2 brings it back; SIGINT and SIGTERM end it.
#include "fake_service.h"
#include "fake_service_seed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the number.
void onSignal(int number) {
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("daybern-fake-service"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("The service's test double on 127.0.0.1, its data in memory."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"),
                                      QStringLiteral("The port to listen on (default 8765)."),
                                      QStringLiteral("port"), QStringLiteral("8765"));
  const QCommandLineOption seedOption(
      QStringLiteral("seed"),
      QStringLiteral("What a new account starts with: %1 (default demo).")
          .arg(fake::seedNames().join(QStringLiteral(", "))),
      QStringLiteral("name"), QStringLiteral("demo"));
  const QCommandLineOption codeOption(
      QStringLiteral("code"),
      QStringLiteral("The code every phone number signs in with (default: a random one, printed "
                     "at start)."),
      QStringLiteral("code"));
  parser.addOption(portOption);
  parser.addOption(seedOption);
  parser.addOption(codeOption);
  parser.process(app);

  bool ok = false;
  const uint port = parser.value(portOption).toUInt(&ok);
  if (!ok || port == 0 || port > 65535) {
    std::fprintf(stderr, "daybern-fake-service: --port takes 1 to 65535\n");
    return 2;
  }
  const QString seed = parser.value(seedOption);
  if (!fake::seedNames().contains(seed)) {
    std::fprintf(stderr, "daybern-fake-service: --seed takes %s\n",
                 fake::seedNames().join(QStringLiteral(", ")).toLocal8Bit().constData());
    return 2;
  }

  fake::FakeService service;
  service.smsCode = parser.isSet(codeOption)
                        ? parser.value(codeOption).trimmed()
                        : QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000),
                                                   6, 10, QLatin1Char('0'));
  if (service.smsCode.isEmpty()) {
    std::fprintf(stderr, "daybern-fake-service: --code takes a code\n");
    return 2;
  }
  service.recordRequests = false;
  service.separateAccounts = true;
  if (seed == QLatin1String("demo")) {
    service.onNewAccount = [&service](const QString& userId) {
      fake::seedDemoAccount(service, userId, QDateTime::currentDateTime());
    };
  }
  service.onAnswer = [](const fake::RecordedRequest& request, const fake::Response& response) {
    // The path only: queries and bodies may carry codes and tokens.
    say(QStringLiteral("%1 %2 %3 -> %4")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), request.method,
                 request.rawPath)
            .arg(response.status));
  };
  if (service.start(static_cast<quint16>(port)) != port) {
    std::fprintf(stderr, "daybern-fake-service: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char number = 0;
    if (::read(signalPipe[0], &number, 1) != 1) return;
    if (number == SIGUSR1 || number == SIGUSR2) {
      const bool up = number == SIGUSR2;
      if (!service.setReachable(up))
        say(QStringLiteral("cannot open port %1 again").arg(port));
      else
        say(up ? QStringLiteral("back on the network") : QStringLiteral("off the network"));
    } else {
      QCoreApplication::quit();
    }
  });
  for (int number : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM}) {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }

  say(QStringLiteral("daybern-fake-service on %1, new accounts start %2; every phone number "
                     "signs in with the code %3")
          .arg(service.baseUrl(),
               seed == QLatin1String("demo") ? QStringLiteral("with the demo data")
                                             : QStringLiteral("empty"),
               service.smsCode));
  if (seed == QLatin1String("demo"))
    say(QStringLiteral("%1 signs in as the demo project's second member")
            .arg(fake::secondMemberPhone));
  return app.exec();
}
