#pragma once
// Opens a link in the system's browser or mail program. Only web, mail and
// phone links are opened: a link from a message or a note must not start a
// local file or another program.

#include <QStringList>
#include <QUrl>

#include <vector>

namespace platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the link was refused or nothing could open it.
  virtual bool open(const QUrl& url) = 0;

  // http, https, mailto and tel, with a target.
  static bool isAllowed(const QUrl& url);
  // The link as it is handed to the program that opens it: a mail link keeps
  // only its subject, body, cc and bcc fields (some mail programs take
  // attach= and the like, so a link in a shared note could attach a local
  // file to a message). Links written out for other programs (the HTML
  // export) take the same form.
  static QUrl openedForm(const QUrl& url);
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool open(const QUrl& url) override;
};

// The test double: records what would have been opened.
class RecordingUrlOpener final : public UrlOpener {
 public:
  bool open(const QUrl& url) override;
  const std::vector<QUrl>& opened() const { return opened_; }
  void setResult(bool result) { result_ = result; }

 private:
  std::vector<QUrl> opened_;
  bool result_ = true;
};

}  // namespace platform
