// A later start of the program, as far as the hand-over goes: the socket's
// name first, then the program's own arguments. Exits 0 when the running
// program took the link (or raised its window), 1 when it did not answer,
// 3 when it found nobody and became the running program itself.
#include "platform/local_deep_links.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 2) return 2;
  const QString name = arguments.takeAt(1);
  platform::LocalDeepLinkSource source(arguments, name);
  switch (source.start()) {
    case platform::LocalDeepLinkSource::Role::handedOver:
      return 0;
    case platform::LocalDeepLinkSource::Role::failed:
      return 1;
    case platform::LocalDeepLinkSource::Role::running:
      return 3;
  }
  return 2;
}
