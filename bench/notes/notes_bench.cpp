// The note screens' costs, offscreen at 1280 × 800 (medians of several runs):
// - a realistic 1 MB note in the rendered view: from building the view to
//   the end of its first grab() (view_1m_first_paint_ms), and one page of
//   scrolling followed by a render (view_scroll_frame_ms);
// - the notes grid over 2,000 notes of about 5 KB: one letter typed in the
//   search field, then the grid rendered (grid_search_ms);
// - a 100 KB note in the highlighting editor: one key typed mid-text, events
//   processed and the viewport rendered, re-highlighting included
//   (keystroke_ms);
// - the note editor's page opened on a stored note of 2,000,000 characters,
//   from building the page to the end of its first grab(): in its title
//   (open_2m_title_ms), in a body of one paragraph (open_2m_paragraph_ms) and
//   in a body of many blocks (open_2m_blocks_ms); each under 300 ms, with the
//   range of its runs;
// - the same page switched to writing on such a body, from the click to the
//   end of the first grab() after the events it queued: a body of one
//   paragraph (edit_2m_paragraph_ms) and of many blocks (edit_2m_blocks_ms),
//   each under 300 ms; and the longest event-loop turn while the rest of the
//   body comes into the field.
#include "data/memory_repository.h"
#include "features/notes/markdown_editing_controller.h"
#include "features/notes/markdown_view.h"
#include "features/notes/note_body_field.h"
#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "platform/async.h"
#include "platform/memory_preferences_store.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString realisticNote(qsizetype bytes) {
  static const QString pieces[] = {
      QStringLiteral("## Раздел про планы на неделю\n\n"),
      QStringLiteral("Обычный абзац с *курсивом*, **жирным** словом, `кодом` и ссылкой "
                     "[на сайт](example.com/path). Ещё немного текста, чтобы строка "
                     "переносилась на ширине окна и была похожа на настоящую заметку.\n\n"),
      QStringLiteral("- [ ] купить хлеб и молоко\n- [x] позвонить маме\n- обычный пункт\n"
                     "  - вложенный пункт с ~~зачёркнутым~~ словом\n1. первый\n2. второй\n\n"),
      QStringLiteral("> Цитата из книги, которая занимает\n> две строки текста\n\n"),
      QStringLiteral(
          "```\nfor (int i = 0; i < 10; ++i) { total += values[i]; }\nreturn total;\n```\n\n"),
      QStringLiteral("| Товар | Кол-во | Цена |\n|:------|:------:|-----:|\n| Яблоки | 2 | 150 |\n"
                     "| Груши | 10 | 1200 |\n\n"),
      QStringLiteral("---\n\n"),
  };
  QString text;
  int i = 0;
  while (text.size() * 2 < bytes) text += pieces[i++ % 7];
  return text;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::ProviderContainer container;
  const QSize size(1280, 800);

  // ---- the rendered view --------------------------------------------------------
  const QString big = realisticNote(1024 * 1024);
  std::vector<double> firstPaint;
  std::vector<double> scrollFrame;
  for (int run = 0; run < 7; ++run) {
    QElapsedTimer timer;
    timer.start();
    features::notes::MarkdownView view(container, big);
    view.resize(size);
    view.show();
    QPixmap frame = view.grab();
    firstPaint.push_back(ms(timer));
    for (int page = 0; page < 5; ++page) {
      timer.restart();
      QScrollBar* bar = view.verticalScrollBar();
      bar->setValue(bar->value() + bar->pageStep());
      frame = view.grab();
      scrollFrame.push_back(ms(timer));
    }
    QApplication::processEvents();
  }
  std::printf("view blocks: %d\n", features::notes::MarkdownView(container, big).blockCount());
  std::printf("view_scroll_frame_ms: %.2f\n", median(scrollFrame));
  std::printf("view_1m_first_paint_ms: %.2f\n", median(firstPaint));

  // ---- the notes grid --------------------------------------------------------------
  {
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    theme.apply({});
    auto clock = std::make_shared<platform::VirtualClock>(
        QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
    auto timers = std::make_shared<platform::VirtualTimerFactory>(*clock);
    data::Rows<models::Note> notes;
    const QString body = realisticNote(5 * 1024);
    for (int i = 0; i < 2000; ++i) {
      auto note = std::make_shared<models::Note>();
      note->id = QStringLiteral("n%1").arg(i);
      note->ownerId = QStringLiteral("u");
      note->title = QStringLiteral("Заметка номер %1").arg(i);
      note->body = QStringLiteral("Пункт %1. ").arg(i) + body;
      note->isPinned = i % 50 == 0;
      note->updatedAt = clock->now().addSecs(-60 * i);
      notes.push_back(std::move(note));
    }
    platform::ProviderContainer gridContainer(
        {
            state::prefsProvider.overrideWithValue(
                std::make_shared<platform::MemoryPreferencesStore>()),
            state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
            state::timerFactoryProvider.overrideWithValue(
                std::shared_ptr<platform::TimerFactory>(timers)),
            state::notesProvider.overrideWith([notes](platform::Ref&) {
              return platform::AsyncValue<data::TableRows<models::Note>>::data(notes);
            }),
            state::attachmentsProvider.overrideWith([](platform::Ref&) {
              return platform::AsyncValue<data::TableRows<models::NoteAttachment>>::data({});
            }),
            state::projectsProvider.overrideWith([](platform::Ref&) {
              return platform::AsyncValue<data::TableRows<models::Project>>::data({});
            }),
            state::membersProvider.overrideWith([](platform::Ref&) {
              return platform::AsyncValue<data::TableRows<models::ProjectMember>>::data({});
            }),
        },
        timers.get());
    QWidget window;
    window.resize(size);
    platform::attachContainer(&window, &gridContainer);
    auto* grid = new features::notes::NotesGrid(gridContainer, std::nullopt, false, true, &window);
    grid->resize(size);
    window.show();
    QApplication::processEvents();
    QPixmap frame = window.grab();
    std::vector<double> searches;
    // A letter every note holds (its code block), one of its check boxes,
    // and a digit of some titles. Typed as keys: QTest knows Latin keys only.
    const QString letters[] = {QStringLiteral("e"), QStringLiteral("x"), QStringLiteral("9")};
    for (int run = 0; run < 21; ++run) {
      grid->searchField()->clear();
      QApplication::processEvents();
      frame = window.grab();
      QElapsedTimer timer;
      timer.start();
      QTest::keyClicks(grid->searchField(), letters[run % 3]);
      QApplication::processEvents();
      frame = window.grab();
      searches.push_back(ms(timer));
    }
    std::printf("grid notes shown for \"9\": %d\n", grid->model()->rowCount());
    std::printf("grid_search_ms: %.2f\n", median(searches));
  }

  // ---- the editor ------------------------------------------------------------------
  const QString note = realisticNote(100 * 1024);
  QPlainTextEdit field;
  field.resize(size);
  field.setPlainText(note);
  field.show();
  features::notes::MarkdownEditingController controller(container, &field);
  QApplication::processEvents();
  QApplication::processEvents();
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(note.size() / 2);
  field.setTextCursor(cursor);
  field.centerCursor();
  QApplication::processEvents();
  std::vector<double> keys;
  for (int i = 0; i < 41; ++i) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&field, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
    QApplication::processEvents();
    QPixmap frame = field.viewport()->grab();
    keys.push_back(ms(timer));
  }
  std::printf("keystroke highlights: %d\n", controller.highlightCount());
  std::printf("keystroke_ms: %.2f\n", median(keys));

  // ---- the note editor on a note larger than any screen ---------------------------
  {
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    theme.apply({});
    auto clock = std::make_shared<platform::VirtualClock>(
        QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
    auto timers = std::make_shared<platform::VirtualTimerFactory>(*clock);
    auto repository = std::make_shared<data::MemoryRepository>(clock);
    auto auth = std::make_shared<services::DemoAuthService>();
    platform::ProviderContainer demo(
        {
            state::prefsProvider.overrideWithValue(std::shared_ptr<platform::PreferencesStore>(
                std::make_shared<platform::MemoryPreferencesStore>())),
            state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
            state::timerFactoryProvider.overrideWithValue(
                std::shared_ptr<platform::TimerFactory>(timers)),
            state::authServiceProvider.overrideWithValue(
                std::shared_ptr<services::AuthService>(auth)),
            state::repositoryFactoryProvider.overrideWithValue([repository](const QString&) {
              return std::shared_ptr<data::AppRepository>(repository);
            }),
            state::isDemoProvider.overrideWithValue(true),
        },
        timers.get());
    platform::spawn(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")),
                    QStringLiteral("bench.signIn"));
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      clock->flush();
    }
    constexpr qsizetype kLength = 2'000'000;
    QString longLine;
    while (longLine.size() < kLength) longLine += QStringLiteral("Очень длинная строка без конца ");
    longLine.truncate(kLength);
    QString blocks = realisticNote(kLength * 2);
    blocks.truncate(kLength);
    const struct {
      const char* name;
      const char* editName;
      QString title;
      QString body;
    } cases[] = {
        {"open_2m_title_ms", nullptr, longLine, QStringLiteral("Короткий текст")},
        {"open_2m_paragraph_ms", "edit_2m_paragraph_ms", QStringLiteral("Заметка"), longLine},
        {"open_2m_blocks_ms", "edit_2m_blocks_ms", QStringLiteral("Заметка"), blocks},
    };
    for (const auto& c : cases) {
      models::Note note;
      note.id = QStringLiteral("big");
      note.ownerId = QStringLiteral("u");
      note.title = c.title;
      note.body = c.body;
      note.createdAt = clock->now();
      note.updatedAt = clock->now();
      std::vector<double> opens;
      std::vector<double> edits;
      std::vector<double> turns{0.0};
      const bool bigBody = c.body.size() > 1000;
      for (int run = 0; run < 5; ++run) {
        QWidget window;
        window.resize(size);
        platform::attachContainer(&window, &demo);
        window.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        auto* editor = new features::notes::NoteEditor(demo, note, &window);
        editor->resize(size);
        editor->show();
        QPixmap frame = window.grab();
        opens.push_back(ms(timer));
        if (editor->current().title.size() != c.title.trimmed().size() ||
            editor->current().body.size() != c.body.size()) {
          std::printf("%s: the page does not hold the whole note\n", c.name);
          return 1;
        }
        if (!bigBody) continue;
        timer.restart();
        editor->editSegment()->click();
        QApplication::processEvents();
        QApplication::processEvents();
        frame = window.grab();
        edits.push_back(ms(timer));
        // The rest of the body comes in a slice a turn: the longest turn.
        features::notes::NoteBodyField* field = editor->bodyField();
        while (field->loading()) {
          timer.restart();
          QApplication::processEvents();
          turns.push_back(ms(timer));
        }
        if (!field->isVisible() || field->document()->characterCount() != c.body.size() + 1 ||
            field->text() != c.body) {
          std::printf("%s: writing does not hold the whole body\n", c.name);
          return 1;
        }
      }
      const auto range = [](const char* name, const std::vector<double>& values) {
        std::printf("%s: %.2f (%.2f to %.2f)\n", name, median(values),
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()));
      };
      range(c.name, opens);
      if (bigBody) {
        range(c.editName, edits);
        std::printf("%s longest turn after: %.2f\n", c.editName,
                    *std::max_element(turns.begin(), turns.end()));
      }
    }
  }
  return 0;
}
