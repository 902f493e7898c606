#pragma once
// What every screen uses for the same jobs: running a user action and
// reporting its failure, a floating message, a confirmation, one line of
// text, an editor in a dialog or a full-screen page. Texts given here are
// shown as they are (callers translate them); the defaults are translated.
//
// These are plain functions that start a coroutine. Under GCC 12 a class-type
// temporary (a lambda, a QString, options) inside a co_await expression is
// destroyed twice, so name the task first and await it:
//   auto saving = runAction(this, [=] { return repo->saveTask(t); });
//   co_await std::move(saving);

#include "widgets/text_limits.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QString>
#include <QWidget>

#include <any>
#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QLabel;

namespace widgets {

using Action = std::function<QCoro::Task<void>()>;

namespace detail {
template <typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> task) {
  co_await std::move(task);
}
template <typename F>
Action toAction(F action) {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_same_v<Result, QCoro::Task<void>>) {
    return Action(std::move(action));
  } else {
    return [action = std::move(action)]() mutable { return discardValue(action()); };
  }
}
}  // namespace detail

// The text a failure shows: the words for an error's reason
// (core::ReasonedError), else an exception's what() with its first
// "Exception: " removed; anything else a generic text.
QString errorText(std::exception_ptr error);
// An exception's what() as it is; empty for anything else.
QString whatOf(std::exception_ptr error);

// Awaits action(); true when it completed. On success shows success (when
// given) and on failure the error's text, in both cases only while context
// still exists; never throws. The screen keeps its state either way.
QCoro::Task<bool> runAction(QWidget* context, Action action,
                            std::optional<QString> success = std::nullopt);
// The same for any callable that returns a QCoro::Task of any value.
template <typename F>
requires(!std::same_as<std::decay_t<F>, Action> && std::invocable<F&>) QCoro::Task<bool> runAction(
    QWidget* context, F action, std::optional<QString> success = std::nullopt) {
  return runAction(context, detail::toAction(std::move(action)), std::move(success));
}

// The nearest message host of context shows text for 4 seconds, replacing
// the message showing; nothing without a host.
void showMessage(const QWidget* context, const QString& text);

// Says under a field what is wrong with it (nothing for an empty text): the
// line shows the text in the error colour, the field reads it as its
// description, and a screen reader speaks it at once, a repeated error as
// a first one.
void setFieldError(QWidget* field, QLabel* line, const QString& text);

struct ConfirmOptions {
  std::optional<QString> message = std::nullopt;
  std::optional<QString> action = std::nullopt;  // default "Удалить"
  bool destructive = true;                       // the action button in the error colour
};
// True only when the action button was chosen. In a destructive confirmation
// Enter confirms only while the action button has focus.
QCoro::Task<bool> confirm(QWidget* context, QString title, ConfirmOptions options = {});

struct PromptOptions {
  QString initial = {};
  std::optional<QString> action = std::nullopt;  // default "Сохранить"
  bool masked = false;                           // hidden characters, for a password
  // The longest text the field takes (widgets/text_limits.h); a longer paste
  // is cut and told.
  int maxLength = text_limits::name;
  // When given, Enter or the action button runs it with the text as typed
  // and the dialog stays open meanwhile (its buttons disabled); a failure's
  // text shows under the field and the text stays for another try; the
  // dialog closes with the text once it succeeds.
  std::function<QCoro::Task<void>(QString)> submit = nullptr;
};
// The text exactly as typed (not trimmed) on Enter or the action button (with
// submit: once it succeeded); nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString label, QString title,
                                               PromptOptions options = {});

// On a compact window a full-screen dialog page, otherwise a dialog at most
// maxWidth wide and 0.9 of the window high, holding editor (owned from now
// on). The editor closes itself with closeWith(editor, result) or
// dismiss(editor) (widgets/route.h).
QCoro::Task<std::optional<std::any>> showEditor(QWidget* context, QWidget* editor, double maxWidth);
template <typename T>
QCoro::Task<std::optional<T>> showEditorAs(QWidget* context, QWidget* editor, double maxWidth);

// The product name's style: the font with weight 700 and no letter spacing.
QFont brandTitle(QFont font);

}  // namespace widgets

#include "widgets/route.h"

namespace widgets {
template <typename T>
QCoro::Task<std::optional<T>> showEditorAs(QWidget* context, QWidget* editor, double maxWidth) {
  return detail::answerAs<T>(showEditor(context, editor, maxWidth));
}
}  // namespace widgets
