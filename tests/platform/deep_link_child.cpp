// A later start of the program, as far as the hand-over goes: the socket's
// name and the data's lock file first, then the program's own arguments.
// Exits 0 when the running program took the link (or raised its window), 1
// when this start could neither lock the data nor hand over, 3 when it got
// the lock and became the running program itself.
#include "platform/local_deep_links.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 3) return 2;
  const QString name = arguments.takeAt(1);
  const QString lock = arguments.takeAt(1);
  platform::LocalDeepLinkSource source(arguments, name, lock);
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
