// Helpers of the GUI tests: answering a modal window and loading a language file.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "localisation/temp_folder.h"
#include "localisation/vel_lang.h"

// Waits (in the modal loop) for the next modal window and hands it to answer, which must close it.
inline void AnswerNextModal(std::function<void(QWidget&)> answer) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer = std::move(answer), poll]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      answer(*modal);
      *poll = nullptr;  // breaks the self-reference
      return;
    }
    QTimer::singleShot(10, [poll] {
      if (*poll) (*poll)();
    });
  };
  QTimer::singleShot(0, [poll] {
    if (*poll) (*poll)();
  });
}

// Right-clicks widget and returns the texts of the menu that shows (closing it), or none when
// no menu showed.
inline std::optional<QStringList> ContextMenuTexts(QWidget& widget) {
  struct State {
    QStringList Texts;
    bool Shown = false;
    bool Done = false;
  };
  auto state = std::make_shared<State>();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [state, weak = std::weak_ptr(poll)] {
    if (state->Done) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (auto again = weak.lock()) QTimer::singleShot(10, [again] { (*again)(); });
      return;
    }
    state->Shown = true;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) state->Texts << action->text();
    }
    menu->close();
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
  const QPoint at(widget.width() / 2, widget.height() / 2);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
  QApplication::sendEvent(&widget, &event);
  state->Done = true;
  if (!state->Shown) return std::nullopt;
  return state->Texts;
}

// A language file with the given Strings and ClassProperties lines, loaded into the global
// language object for the lifetime of the fixture.
class GlobalLanguage {
 public:
  GlobalLanguage(const std::string& strings, const std::string& classProperties) {
    const std::string file = folder_.Write("TickoraConverter_en.mnLang",
                                           "[Global]\r\nVersion=1.0\r\nLanguage=English\r\n"
                                           "Locale=en_US\r\n[Strings]\r\n" +
                                               strings + "[ClassProperties]\r\n" + classProperties);
    CreateVelLang().Load(file);
  }
  ~GlobalLanguage() { DestroyVelLang(); }
  GlobalLanguage(const GlobalLanguage&) = delete;
  GlobalLanguage& operator=(const GlobalLanguage&) = delete;

 private:
  TempFolder folder_;
};
