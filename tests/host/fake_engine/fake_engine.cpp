// A stand-in for the UI engine: enough of its behaviour for the host to run
// (a child view window, frames on the message loop, registrars), and a record
// of every call for the tests.
#include "fake_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Implements the engine's C interface with real windows and messages but no rendering, and notes
// the calls as lines of text. An engine is created first, then handed to a view controller that
// owns it; a redraw request posts a message to the view, and viewProc turns it into the frame
// callback. Messages the host offers go to the plugins' delegates and then to the canned answer.
// One shared State holds the record, the forced behaviours and the live controller, through which
// the fake_engine functions reach the engine from a test.
struct dbe_plugin_registrar {
  std::string name;
  std::vector<std::pair<dbe_message_delegate, void*>> delegates;
  dbe_method_handler handler = nullptr;
  void* handlerData = nullptr;
};

// Owns the registrars through the map. The unique_ptr keeps their addresses stable, so the
// pointers given out and those in registrarOrder stay valid as more plugins register.
struct dbe_engine {
  std::map<std::string, std::unique_ptr<dbe_plugin_registrar>> registrars;
  // The map sorts by name, so the order of registration is kept here; it decides which plugin is
  // offered a message first.
  std::vector<dbe_plugin_registrar*> registrarOrder;
  // Holds one callback for one frame: viewProc clears it before calling it, and a later
  // registration replaces one still waiting.
  dbe_frame_callback frameCallback = nullptr;
  void* frameData = nullptr;
};

struct dbe_view {
  HWND window = nullptr;
};

// Owns the engine, and holds the view inside itself, so a view pointer is valid for as long as the
// controller.
struct dbe_view_controller {
  std::unique_ptr<dbe_engine> engine;
  dbe_view view;
};

// Collects the answer to one call. It lives on the stack of fake_engine_call, so a handler has to
// answer before it returns.
struct dbe_reply {
  bool answered = false;
  bool hasResult = false;
  std::string result;
};

namespace {

constexpr UINT frameMessage = WM_APP + 1;
constexpr const wchar_t* viewClass = L"DAYBERN_FAKE_ENGINE_VIEW";

struct State {
  std::vector<std::string> records;
  std::map<UINT, std::size_t> offered;
  bool failView = false;
  bool closeAfterFrame = false;
  bool closeAfterEvent = false;
  // 0 means that no message is answered.
  UINT answeredMessage = 0;
  LRESULT answer = 0;
  // The controller created last, not owned. It is cleared when that controller is destroyed, so it
  // does not outlive it.
  dbe_view_controller* live = nullptr;
  // Keeps the text behind the pointer that fake_engine_call returned last.
  std::string lastReply;
};

// Reads the mode from the environment on first use and not again. An unknown mode changes nothing,
// and fake_engine_reset clears what was read, so the variable matters to a program that does not
// reset.
State& state() {
  static State instance;
  static bool configured = false;
  if (!configured) {
    configured = true;
    if (const char* mode = std::getenv("DAYBERN_FAKE_ENGINE_MODE")) {
      instance.failView = std::strcmp(mode, "fail-view") == 0;
      instance.closeAfterFrame = std::strcmp(mode, "close-after-frame") == 0;
      instance.closeAfterEvent = std::strcmp(mode, "close-after-event") == 0;
    }
  }
  return instance;
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') {
    return {};
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length -1 makes the size include the terminator: "data" gives 5 and is cut to 4 below. A
  // size of 1 is empty text and 0 is a failure; both give an empty string.
  if (size <= 1) {
    return {};
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

void record(std::string line) {
  if (const char* path = std::getenv("DAYBERN_FAKE_ENGINE_LOG")) {
    // Opened in append mode and closed again for each line, so the lines are in the file however
    // the process ends, and two processes can add to the same log.
    if (FILE* log = std::fopen(path, "ab")) {
      std::fwrite(line.data(), 1, line.size(), log);
      std::fputc('\n', log);
      std::fclose(log);
    }
  }
  state().records.push_back(std::move(line));
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == frameMessage) {
    dbe_view_controller* controller = state().live;
    // A frame message that finds no live controller, or another one's window, is dropped.
    if (controller != nullptr && controller->view.window == window) {
      dbe_engine* engine = controller->engine.get();
      HWND root = ::GetAncestor(window, GA_ROOT);
      // Noted before the callback, because the callback is what makes the host show its window.
      record(std::string("frame hidden-before=") + (::IsWindowVisible(root) ? "0" : "1"));
      dbe_frame_callback callback = engine->frameCallback;
      void* data = engine->frameData;
      // Cleared before the call, so a callback that asks for another frame does not have its new
      // registration wiped afterwards.
      engine->frameCallback = nullptr;
      if (callback != nullptr) {
        callback(data);
      }
      // The close is posted and not sent, so the controller is not destroyed while this function
      // is still using it.
      if (state().closeAfterFrame) {
        ::PostMessageW(root, WM_CLOSE, 0, 0);
      }
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Finds the module this code is linked into by the address of viewProc, which works in a DLL as
// well as in the program. The reference count is left unchanged, so nothing has to be released.
HINSTANCE moduleInstance() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&viewProc), &module);
  return module;
}

}  // namespace

extern "C" {

dbe_engine* dbe_engine_create(const dbe_engine_project* project) {
  // Refuses a project whose struct is smaller than the one known here or that lacks one of the
  // three paths. A larger struct is accepted, and the entry point and arguments are optional.
  if (project == nullptr || project->struct_size < sizeof(dbe_engine_project) ||
      project->asset_folder == nullptr || project->icu_data_file == nullptr ||
      project->application_library == nullptr) {
    record("create refused");
    return nullptr;
  }
  record("create asset=" + utf8(project->asset_folder) + " icu=" + utf8(project->icu_data_file) +
         " app=" + utf8(project->application_library) +
         " entry=" + (project->entry_point != nullptr ? project->entry_point : ""));
  for (std::size_t i = 0; i < project->entry_argument_count; ++i) {
    record(std::string("arg ") + project->entry_arguments[i]);
  }
  return new dbe_engine;
}

void dbe_engine_destroy(dbe_engine* engine) { delete engine; }

// Asking again for the same name returns the same registrar, though the request is recorded each
// time. The engine keeps ownership.
dbe_plugin_registrar* dbe_engine_plugin_registrar(dbe_engine* engine, const char* name) {
  if (engine == nullptr || name == nullptr || *name == '\0') {
    return nullptr;
  }
  record(std::string("registrar ") + name);
  auto& slot = engine->registrars[name];
  if (!slot) {
    slot = std::make_unique<dbe_plugin_registrar>();
    slot->name = name;
    engine->registrarOrder.push_back(slot.get());
  }
  return slot.get();
}

void dbe_engine_on_next_frame(dbe_engine* engine, dbe_frame_callback callback, void* data) {
  engine->frameCallback = callback;
  engine->frameData = data;
}

void dbe_engine_reload_system_fonts(dbe_engine*) { record("fonts"); }

dbe_view_controller* dbe_view_controller_create(int width, int height, dbe_engine* engine) {
  // Takes the engine over at once, so it is also deleted when the view cannot be made. The caller
  // must not destroy it after this call, whatever the result.
  std::unique_ptr<dbe_engine> owned(engine);
  if (engine == nullptr || state().failView) {
    record("view failed");
    return nullptr;
  }
  static bool registered = false;
  // The class is registered once per process; after a failure the next view tries again.
  if (!registered) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = viewProc;
    windowClass.hInstance = moduleInstance();
    windowClass.lpszClassName = viewClass;
    registered = ::RegisterClassW(&windowClass) != 0;
  }
  // The parent is HWND_MESSAGE, so the view is not on screen until the host gives it a window as
  // its parent.
  HWND window = ::CreateWindowW(viewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                HWND_MESSAGE, nullptr, moduleInstance(), nullptr);
  if (window == nullptr) {
    record("view failed");
    return nullptr;
  }
  record("view " + std::to_string(width) + "x" + std::to_string(height));
  auto* controller = new dbe_view_controller;
  controller->engine = std::move(owned);
  controller->view.window = window;
  state().live = controller;
  return controller;
}

void dbe_view_controller_destroy(dbe_view_controller* controller) {
  if (controller == nullptr) {
    return;
  }
  record("release");
  // A newer controller may have taken this place, and it must stay reachable when an older one is
  // destroyed.
  if (state().live == controller) {
    state().live = nullptr;
  }
  ::DestroyWindow(controller->view.window);
  delete controller;
}

dbe_engine* dbe_view_controller_engine(dbe_view_controller* controller) {
  return controller->engine.get();
}

dbe_view* dbe_view_controller_view(dbe_view_controller* controller) { return &controller->view; }

HWND dbe_view_native_window(dbe_view* view) { return view->window; }

// The first taker wins: delegates in the order their plugins registered, then the canned answer.
// On false the host has to handle the message itself.
bool dbe_view_controller_offer_message(dbe_view_controller* controller, HWND window, UINT message,
                                       WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Counted before anyone may take it, so the number includes the messages that were answered.
  ++state().offered[message];
  for (dbe_plugin_registrar* registrar : controller->engine->registrarOrder) {
    for (auto& [delegate, data] : registrar->delegates) {
      if (delegate(window, message, wparam, lparam, result, data)) {
        return true;
      }
    }
  }
  if (state().answeredMessage != 0 && message == state().answeredMessage) {
    *result = state().answer;
    return true;
  }
  return false;
}

// The frame is posted, so it comes when the message loop runs and not inside this call. This gives
// the host time to finish creating its window.
void dbe_view_controller_force_redraw(dbe_view_controller* controller) {
  record("redraw");
  ::PostMessageW(controller->view.window, frameMessage, 0, 0);
}

UINT dbe_monitor_dpi(HMONITOR monitor) {
  UINT x = 0;
  UINT y = 0;
  // Falls back to 96, the DPI of unscaled display, when the monitor cannot be asked.
  const UINT dpi = SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) ? x : 96;
  record("dpi " + std::to_string(dpi));
  return dpi;
}

void dbe_resync_output_streams(void) { record("resync"); }

void dbe_registrar_add_message_delegate(dbe_plugin_registrar* registrar,
                                        dbe_message_delegate delegate, void* data) {
  registrar->delegates.emplace_back(delegate, data);
}

// A registrar has one handler, so a second call replaces the first.
void dbe_registrar_set_method_handler(dbe_plugin_registrar* registrar, dbe_method_handler handler,
                                      void* data) {
  registrar->handler = handler;
  registrar->handlerData = data;
}

// Copies the text, so the plugin may free its own afterwards. Null counts as answered, but without
// a result.
void dbe_reply_send(dbe_reply* reply, const char* result) {
  reply->answered = true;
  reply->hasResult = result != nullptr;
  reply->result = result != nullptr ? result : "";
}

void dbe_registrar_send_event(dbe_plugin_registrar* registrar, const char* event) {
  record("event " + registrar->name + " " + event);
  // The close goes to the top-level window and is posted, so the sender of the event finishes
  // first.
  if (state().closeAfterEvent && state().live != nullptr) {
    ::PostMessageW(::GetAncestor(state().live->view.window, GA_ROOT), WM_CLOSE, 0, 0);
  }
}

// Clears the record, the counts and the forced behaviours, but leaves the live controller alone,
// so a window that is already open goes on working.
void fake_engine_reset(void) {
  State& s = state();
  s.records.clear();
  s.offered.clear();
  s.failView = false;
  s.closeAfterFrame = false;
  s.closeAfterEvent = false;
  s.answeredMessage = 0;
  s.answer = 0;
}

void fake_engine_fail_view(bool fail) { state().failView = fail; }

// Holds one message at a time: a new call replaces the last, and message 0 switches the answer
// off.
void fake_engine_answer(UINT message, LRESULT result) {
  state().answeredMessage = message;
  state().answer = result;
}

size_t fake_engine_record_count(void) { return state().records.size(); }

// Null past the end. The pointer belongs to the record, so it should be copied before the engine
// is called again.
const char* fake_engine_record(size_t index) {
  return index < state().records.size() ? state().records[index].c_str() : nullptr;
}

size_t fake_engine_offered(UINT message) {
  auto found = state().offered.find(message);
  return found != state().offered.end() ? found->second : 0;
}

HWND fake_engine_view_window(void) {
  return state().live != nullptr ? state().live->view.window : nullptr;
}

const char* fake_engine_call(const char* plugin, const char* method, const char* argument) {
  dbe_view_controller* controller = state().live;
  if (controller == nullptr || plugin == nullptr) {
    return nullptr;
  }
  auto found = controller->engine->registrars.find(plugin);
  // A plugin that was never registered and one without a handler look the same to the caller: both
  // give null.
  if (found == controller->engine->registrars.end() || found->second->handler == nullptr) {
    return nullptr;
  }
  dbe_reply reply;
  found->second->handler(method, argument != nullptr ? argument : "", &reply,
                         found->second->handlerData);
  if (!reply.answered || !reply.hasResult) {
    return nullptr;
  }
  // The reply ends with this call, so its text is moved to shared state. The returned pointer
  // holds until the next call that brings a result.
  state().lastReply = reply.result;
  return state().lastReply.c_str();
}

}  // extern "C"
