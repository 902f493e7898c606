#include "features/common/voice_dictation.h"

#include <algorithm>

namespace features::common {

namespace {

bool endsSentence(const QString& before) {
  QString trimmed = before;
  while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
  if (trimmed.isEmpty()) return true;
  const QChar last = trimmed.back();
  return last == u'.' || last == u'!' || last == u'?' || last == u'…';
}

bool joinsWithoutSpace(QChar next) {
  return next.isSpace() || QStringLiteral(".,!?;:").contains(next);
}

}  // namespace

TextEditingValue insertDictation(const TextEditingValue& value, const QString& words) {
  QString inserted = words.trimmed();
  if (inserted.isEmpty()) return value;

  const int length = static_cast<int>(value.text.size());
  int start = std::min(value.anchor, value.position);
  int end = std::max(value.anchor, value.position);
  if (start < 0 || end > length) start = end = length;

  const QString before = value.text.left(start);
  const QString after = value.text.mid(end);
  const bool newLine = before.endsWith(u'\n') || before.endsWith(u'\r') ||
                       before.endsWith(QChar(QChar::ParagraphSeparator)) ||
                       before.endsWith(QChar(QChar::LineSeparator));
  if (endsSentence(before) || newLine) inserted[0] = inserted[0].toUpper();
  if (!before.isEmpty() && !before.back().isSpace()) inserted.prepend(u' ');
  if (!after.isEmpty() && !joinsWithoutSpace(after.front())) inserted.append(u' ');

  TextEditingValue result;
  result.text = before + inserted + after;
  result.anchor = result.position = static_cast<int>(before.size() + inserted.size());
  return result;
}

}  // namespace features::common
