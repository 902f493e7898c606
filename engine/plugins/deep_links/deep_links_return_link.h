/* The sign-in return link: the one link the program registers with the
 * system (its scheme as the protocol handler, its host and path as the page
 * the service's sign-in ends on) and the only one the application acts on.
 * Plain C so that both the plugin and the application library include it. */
#ifndef DEEP_LINKS_RETURN_LINK_H
#define DEEP_LINKS_RETURN_LINK_H

#define DEEP_LINKS_SCHEME "daybern"
#define DEEP_LINKS_RETURN_HOST "auth"
#define DEEP_LINKS_RETURN_PATH "/return"
/* DEEP_LINKS_SCHEME "://" DEEP_LINKS_RETURN_HOST DEEP_LINKS_RETURN_PATH */
#define DEEP_LINKS_RETURN_LINK "daybern://auth/return"

#endif
