/* The form of a link that reaches the program from outside (its first
 * argument, a second start's hand-over): plain C, shared by the Windows
 * plugin and the Linux application library, so both accept the same texts. */
#ifndef DEEP_LINKS_LINK_FORM_H
#define DEEP_LINKS_LINK_FORM_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Longer texts are not links this program takes. */
#define DEEP_LINKS_MAX_LENGTH 8192

/* Whether `text` has the form of a link: a scheme of letters, digits, '+',
 * '-' or '.' after a letter, a ':', then no control characters. */
bool deep_links_is_link(const char* text);

#ifdef __cplusplus
}
#endif

#endif
