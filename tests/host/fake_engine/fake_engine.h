/* Control of the recording stand-in engine that the host's tests run on.
 * It implements the engine interface, records what the host asks of it as
 * text lines, and can be told to fail or to answer messages.
 *
 * Records: "create asset=<path> icu=<path> app=<path> entry=<text>",
 * "arg <text>" per entry argument, "dpi <n>", "view <w>x<h>",
 * "view failed", "registrar <name>", "redraw", "frame hidden-before=<0|1>",
 * "fonts", "event <plugin> <text>", "release", "resync".
 *
 * The program stand-in also reads DAYBERN_FAKE_ENGINE_LOG (a file that
 * every record is appended to) and DAYBERN_FAKE_ENGINE_MODE ("fail-view",
 * "close-after-frame"). */
#ifndef DAYBERN_FAKE_ENGINE_H
#define DAYBERN_FAKE_ENGINE_H

#include "daybern_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

DBE_API void fake_engine_reset(void);
DBE_API void fake_engine_fail_view(bool fail);
/* Answers `message` with `result` from now on (0 stops answering). */
DBE_API void fake_engine_answer(UINT message, LRESULT result);
DBE_API size_t fake_engine_record_count(void);
DBE_API const char* fake_engine_record(size_t index);
/* How often a top-level message was offered since the last reset. */
DBE_API size_t fake_engine_offered(UINT message);
/* The view window of the live view controller, or NULL. */
DBE_API HWND fake_engine_view_window(void);
/* Calls a plugin's method as the application would; the answer, or NULL
 * for no plugin or no such method. Valid until the next call. */
DBE_API const char* fake_engine_call(const char* plugin, const char* method, const char* argument);

#ifdef __cplusplus
}
#endif

#endif
