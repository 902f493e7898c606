/* The UI engine's C embedding interface: the one contract between the
 * Windows host program and the engine that runs the application library.
 *
 * The host describes what to run (a project), lets the engine make a view
 * controller whose view is a native child window, offers the engine every
 * top-level window message first and releases the view controller at the
 * end, which ends the engine. Native plugins reach the engine through a
 * registrar per plugin name.
 *
 * Texts are UTF-8 unless a parameter is a wide string (paths). Every
 * function runs on the thread that created the engine. */
#ifndef DAYBERN_ENGINE_H
#define DAYBERN_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <windows.h>

#if defined(DBE_BUILDING_ENGINE)
#define DBE_API __declspec(dllexport)
#else
#define DBE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The file name of the engine library beside the program. */
#define DBE_ENGINE_LIBRARY_NAME L"daybern_engine.dll"
/* The name of the engine's asset folder inside the host's data folder. */
#define DBE_ASSET_FOLDER_NAME L"assets"

typedef struct dbe_engine dbe_engine;
typedef struct dbe_view_controller dbe_view_controller;
typedef struct dbe_view dbe_view;
typedef struct dbe_plugin_registrar dbe_plugin_registrar;
typedef struct dbe_reply dbe_reply;

/* What the engine runs. The engine copies everything it keeps; the
 * structure and its texts only need to live through dbe_engine_create. */
typedef struct dbe_engine_project {
  /* Size of this structure, so later fields can be added. */
  size_t struct_size;
  /* Absolute paths. The engine loads the application library by exactly
   * this path, never through the library search order. */
  const wchar_t* asset_folder;
  const wchar_t* icu_data_file;
  const wchar_t* application_library;
  /* The application's entry point; NULL or "" for its default entry. */
  const char* entry_point;
  /* The arguments handed to the application's entry, UTF-8. */
  size_t entry_argument_count;
  const char* const* entry_arguments;
} dbe_engine_project;

/* --- engine ------------------------------------------------------------ */

/* Creates an engine for the project; NULL when it cannot run it. */
DBE_API dbe_engine* dbe_engine_create(const dbe_engine_project* project);

/* Releases an engine that was never handed to a view controller. */
DBE_API void dbe_engine_destroy(dbe_engine* engine);

/* The registrar through which the plugin of this name talks to the engine;
 * it lives as long as the engine. NULL for a NULL or empty name. */
DBE_API dbe_plugin_registrar* dbe_engine_plugin_registrar(dbe_engine* engine,
                                                          const char* plugin_name);

/* Calls `callback` once, on the engine's thread, after the next frame has
 * been drawn. A later call replaces a callback that has not fired yet. */
typedef void (*dbe_frame_callback)(void* user_data);
DBE_API void dbe_engine_on_next_frame(dbe_engine* engine, dbe_frame_callback callback,
                                      void* user_data);

/* Reloads the system fonts (after the system's font list changed). */
DBE_API void dbe_engine_reload_system_fonts(dbe_engine* engine);

/* --- view controller ----------------------------------------------------- */

/* Creates a view controller of the given size in physical pixels on the
 * engine and takes ownership of the engine, also when it fails. NULL when
 * no view can be made. */
DBE_API dbe_view_controller* dbe_view_controller_create(int width, int height, dbe_engine* engine);

/* Releases the view controller and, with it, its engine. */
DBE_API void dbe_view_controller_destroy(dbe_view_controller* controller);

/* The engine and the view of a view controller (NULL when it has none). */
DBE_API dbe_engine* dbe_view_controller_engine(dbe_view_controller* controller);
DBE_API dbe_view* dbe_view_controller_view(dbe_view_controller* controller);

/* The native child window that shows the view. */
DBE_API HWND dbe_view_native_window(dbe_view* view);

/* Offers a message of the top-level window to the engine and its plugins
 * before the host handles it. Returns true and sets *result when they
 * answered it; the host then does nothing more with it. */
DBE_API bool dbe_view_controller_offer_message(dbe_view_controller* controller, HWND window,
                                               UINT message, WPARAM wparam, LPARAM lparam,
                                               LRESULT* result);

/* Asks for a frame even when nothing changed. */
DBE_API void dbe_view_controller_force_redraw(dbe_view_controller* controller);

/* --- process ------------------------------------------------------------- */

/* The DPI the engine draws with on this monitor (96 means 100 %). */
DBE_API UINT dbe_monitor_dpi(HMONITOR monitor);

/* Points the engine's output streams at the process's current standard
 * output and error (after a console was attached). */
DBE_API void dbe_resync_output_streams(void);

/* --- plugins ------------------------------------------------------------- */

/* Sees top-level window messages before the engine; returns true and sets
 * *result to answer one. */
typedef bool (*dbe_message_delegate)(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     LRESULT* result, void* user_data);
DBE_API void dbe_registrar_add_message_delegate(dbe_plugin_registrar* registrar,
                                                dbe_message_delegate delegate, void* user_data);

/* Handles the application's calls to the plugin: a method name and an
 * argument (UTF-8, never NULL), answered through `reply` exactly once,
 * now or later. */
typedef void (*dbe_method_handler)(const char* method, const char* argument, dbe_reply* reply,
                                   void* user_data);
DBE_API void dbe_registrar_set_method_handler(dbe_plugin_registrar* registrar,
                                              dbe_method_handler handler, void* user_data);

/* Answers a call: a UTF-8 result, or NULL for a method the plugin lacks.
 * The reply is released by this call. */
DBE_API void dbe_reply_send(dbe_reply* reply, const char* result);

/* Sends an event (UTF-8) from the plugin to the application. */
DBE_API void dbe_registrar_send_event(dbe_plugin_registrar* registrar, const char* event);

#ifdef __cplusplus
}
#endif

#endif /* DAYBERN_ENGINE_H */
