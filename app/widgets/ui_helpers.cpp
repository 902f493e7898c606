/*
 * Runs user actions, confirmations and prompts as coroutines and turns their failures into text on
 * screen. runAction, confirm and promptText hand their arguments to coroutines in the unnamed
 * namespace; the dialogs are built there, opened through the ModalLayer of their context and
 * answered by closeWith or dismiss. A failure travels as a std::exception_ptr to errorText, and
 * from there to a floating message or, in a prompt with submit, to the line under the field.
 * setFieldError marks that line with a property, by which errorLineInterface gives it an alert's
 * accessible role.
 */
#include "widgets/ui_helpers.h"
#include "core/error_reason.h"

#include "l10n/l10n.h"
#include "platform/async.h"
#include "widgets/dialog_box.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/screen_size_of.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace widgets {

namespace {

// The parameters are values kept in the coroutine's frame, so action and its captures outlast the
// wait. The context may be deleted during it, and the QPointer then reads as null.
QCoro::Task<bool> runActionNow(QPointer<QWidget> context, Action action,
                               std::optional<QString> success) {
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // A view that went away meanwhile shows nothing.
  if (!failure) {
    if (success && context) showMessage(context, *success);
    co_return true;
  }
  if (context) showMessage(context, errorText(failure));
  co_return false;
}

QCoro::Task<bool> confirmNow(QWidget* context, QString title, ConfirmOptions options) {
  auto* box = new DialogBox(title);
  box->setObjectName(QStringLiteral("confirmDialog"));
  if (options.message) box->addMessage(*options.message);
  QPushButton* cancel = box->addButton(l10n::tr("Отмена"), ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QPushButton* action =
      box->addButton(options.action.value_or(l10n::tr("Удалить")),
                     options.destructive ? ButtonVariant::destructive : ButtonVariant::filled);
  action->setObjectName(QStringLiteral("actionButton"));
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeWith(box, false); });
  QObject::connect(action, &QPushButton::clicked, box, [box] { closeWith(box, true); });
  // A destructive choice starts on "Отмена", so Enter alone never confirms it.
  box->setFocusProxy(options.destructive ? cancel : action);
  ModalOptions modal;
  modal.owner = context;
  std::optional<bool> answer = co_await ModalLayer::of(context)->openAs<bool>(box, modal);
  // A dialog closed without either button leaves answer empty, which counts as a refusal.
  co_return answer.value_or(false);
}

// One try of a prompt's submit: the dialog waits, then closes with the text
// or shows the failure under the field. A job of the dialog, so it ends with
// the dialog (and with it the field and the error line).
Job submitPrompt(DialogBox* box, QLineEdit* field, QLabel* error,
                 std::function<QCoro::Task<void>(QString)> submit) {
  // Read once before the wait: the field stays editable, so the dialog closes with the text submit
  // was given, not with what the field holds by then.
  const QString text = field->text();
  for (QPushButton* b : box->findChildren<QPushButton*>()) b->setEnabled(false);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> running = submit(text);
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after success and failure alike, as the catch above keeps the exception instead of
  // letting it leave; another try needs the buttons back.
  for (QPushButton* b : box->findChildren<QPushButton*>()) b->setEnabled(true);
  if (!failure) {
    closeWith(box, text);
    co_return;
  }
  setFieldError(field, error, errorText(failure));
  field->setFocus();
}

// A field's error line is an alert to assistive tools: readers speak an
// alert as it shows.
constexpr char kFieldErrorLine[] = "kitFieldErrorLine";
// Holds the error last set on a field, so that setFieldError can tell its own description from one
// given elsewhere.
constexpr char kFieldError[] = "kitFieldError";

class ErrorLineInterface final : public QAccessibleWidget {
 public:
  explicit ErrorLineInterface(QLabel* line) : QAccessibleWidget(line, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text t) const override {
    // The base class does not take a name from a label's text, so it is read here at each query
    // and follows the line as its error changes.
    if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* errorLineInterface(const QString&, QObject* object) {
  auto* line = qobject_cast<QLabel*>(object);
  // Null leaves the object to Qt's other factories, so a label without the mark keeps its stock
  // interface.
  if (!line || !line->property(kFieldErrorLine).toBool()) return nullptr;
  return new ErrorLineInterface(line);
}

QCoro::Task<std::optional<QString>> promptNow(QWidget* context, QString label, QString title,
                                              PromptOptions options) {
  auto* box = new DialogBox(title);
  box->setObjectName(QStringLiteral("promptDialog"));
  QLabel* fieldLabel = plainLabel(label);
  fieldLabel->setWordWrap(true);
  setStyleProperty(fieldLabel, "muted", true);
  // Room for a line of text, narrower only in a narrow window.
  box->setContentWidth(280);
  auto* field = new QLineEdit(options.initial);
  field->setObjectName(QStringLiteral("promptField"));
  field->setAccessibleName(label);
  if (options.masked) {
    field->setEchoMode(QLineEdit::Password);
    // The echo mode hides the characters on screen; the hints ask the input method not to predict
    // or store them.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  limitLength(field, options.maxLength);
  fieldLabel->setBuddy(field);
  box->addContent(fieldLabel);
  box->addContent(field);
  // Where a failed submit says why; hidden until then.
  QLabel* error = plainLabel(QString());
  error->setObjectName(QStringLiteral("promptError"));
  error->setWordWrap(true);
  error->hide();
  box->addContent(error);
  QPushButton* cancel = box->addButton(l10n::tr("Отмена"), ButtonVariant::text);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  QPushButton* action =
      box->addButton(options.action.value_or(l10n::tr("Сохранить")), ButtonVariant::filled);
  action->setObjectName(QStringLiteral("actionButton"));
  // Dismissing answers with nothing, which the caller can tell from an empty text that was
  // accepted.
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { dismiss(box); });
  std::function<void()> accept = [box, field] { closeWith(box, field->text()); };
  if (options.submit) {
    // With submit, accepting starts a job instead of closing; submitPrompt closes the dialog once
    // the job succeeds.
    accept = [box, field, error, submit = options.submit] {
      box->jobs().single(QStringLiteral("prompt.submit"), submitPrompt(box, field, error, submit));
    };
  }
  // Each connection copies accept, so its final form has to be chosen before these two lines.
  QObject::connect(action, &QPushButton::clicked, box, accept);
  QObject::connect(field, &QLineEdit::returnPressed, box, accept);
  box->setFocusProxy(field);
  ModalOptions modal;
  modal.owner = context;
  co_return co_await ModalLayer::of(context)->openAs<QString>(box, modal);
}

}  // namespace

QString whatOf(std::exception_ptr error) {
  try {
    // The type of a held exception shows only when it is thrown again. A null pointer must not be
    // rethrown, so it skips to the empty result.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return {};
}

QString errorText(std::exception_ptr error) {
  QString text;
  try {
    // The handlers are tried in order, so an error with a reason gets its words before what() is
    // considered.
    if (error) std::rethrow_exception(error);
  } catch (const core::ReasonedError& e) {
    // Its words are made now, in the language shown.
    text = core::errorWords(e.reason());
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  const QString prefix = QStringLiteral("Exception: ");
  // Removes the first occurrence wherever it stands: "Upload failed: Exception: disk full" becomes
  // "Upload failed: disk full". A text of the prefix alone ends up empty and gets the generic
  // words below.
  if (const qsizetype at = text.indexOf(prefix); at >= 0) text.remove(at, prefix.size());
  if (text.trimmed().isEmpty()) text = l10n::tr("Что-то пошло не так");
  return text;
}

QCoro::Task<bool> runAction(QWidget* context, Action action, std::optional<QString> success) {
  return runActionNow(QPointer<QWidget>(context), std::move(action), std::move(success));
}

void setFieldError(QWidget* field, QLabel* line, const QString& text) {
  // Factories serve the whole application, so the static installs this one once, at the first
  // call.
  static const bool installed = [] {
    QAccessible::installFactory(&errorLineInterface);
    return true;
  }();
  (void)installed;
  // The field's own description gives way to the error, and comes back with
  // none.
  const QString before = field->property(kFieldError).toString();
  // Writes only into an empty description or over the previous error: "Required" gives way to "Too
  // long", and an empty text then clears it. A description that differs from the recorded error
  // stays.
  if (field->accessibleDescription().isEmpty() || field->accessibleDescription() == before) {
    field->setAccessibleDescription(text);
  }
  field->setProperty(kFieldError, text);
  if (text.isEmpty()) {
    line->hide();
    return;
  }
  if (!line->property(kFieldErrorLine).toBool()) {
    line->setProperty(kFieldErrorLine, true);
    // An interface made before it was marked answers with the stock role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(line);
        made && made->role() != QAccessible::AlertMessage) {
      // Qt keeps an interface for each object it was asked about. With the old one gone, the next
      // query reaches errorLineInterface, which now finds the mark; that is why the property is
      // set first.
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
  }
  // The colour is looked up at each error, so a line used again after a change of scheme gets the
  // current one.
  line->setStyleSheet(
      QStringLiteral("color: %1;").arg(roleColor(Theme::scheme(line).error).name(QColor::HexArgb)));
  setPlainText(line, text);
  // Showing a visible line does nothing, so it is hidden first and a repeated error appears anew.
  // The text is already set by then, so the alert below finds the new words as the line's name.
  line->hide();
  line->show();
  QAccessibleEvent alert(line, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void showMessage(const QWidget* context, const QString& text) {
  if (MessageHost* host = MessageHost::of(context)) host->showMessage(text);
}

QCoro::Task<bool> confirm(QWidget* context, QString title, ConfirmOptions options) {
  return confirmNow(context, std::move(title), std::move(options));
}

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString label, QString title,
                                               PromptOptions options) {
  return promptNow(context, std::move(label), std::move(title), std::move(options));
}

QCoro::Task<std::optional<std::any>> showEditor(QWidget* context, QWidget* editor,
                                                double maxWidth) {
  ModalOptions modal;
  modal.owner = context;
  if (isCompact(context)) {
    modal.placement = ModalPlacement::fullScreen;
  } else {
    modal.maxWidth = maxWidth;
    // In a window 1000 high the editor may take up to 900.
    modal.maxHeightFraction = 0.9;
    modal.fillWidth = true;
  }
  // Hands the layer's task straight to the caller; the result is a std::any, which showEditorAs
  // turns into a typed one.
  return ModalLayer::of(context)->open(editor, modal);
}

QFont brandTitle(QFont font) {
  font.setWeight(QFont::Bold);
  // Absolute spacing is added between letters, so 0 also drops any spacing the given font carried.
  // The font is a copy, and the caller's own stays unchanged.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  return font;
}

}  // namespace widgets
