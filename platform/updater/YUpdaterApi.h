#pragma once

// The update checker's plain function interface. A check runs on the
// checker's own thread and the callbacks are called from there. After a
// check exactly one of "found", "not found", "error" or "cancelled" is
// reported; after "found" the user's choice ends in exactly one of
// "shutdown request" (the update is ready and is installed once the program
// has quit), "cancelled" (skipped or postponed) or "error".

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*win_sparkle_did_find_update_callback_t)(void);
typedef void (*win_sparkle_did_not_find_update_callback_t)(void);
typedef void (*win_sparkle_shutdown_request_callback_t)(void);
typedef void (*win_sparkle_error_callback_t)(void);
typedef void (*win_sparkle_update_cancelled_callback_t)(void);

void win_sparkle_set_appcast_url(const char *url);
// PEM text of the DSA public key that update packages must be signed with.
// Returns 1 when it is a usable key, 0 otherwise (every install then fails).
int win_sparkle_set_dsa_pub_pem(const char *dsa_pub_pem);
// 1: check once by itself at init.
void win_sparkle_set_automatic_check_for_updates(int state);
void win_sparkle_set_did_find_update_callback(win_sparkle_did_find_update_callback_t callback);
void win_sparkle_set_did_not_find_update_callback(win_sparkle_did_not_find_update_callback_t callback);
void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback);
void win_sparkle_set_error_callback(win_sparkle_error_callback_t callback);
void win_sparkle_set_update_cancelled_callback(win_sparkle_update_cancelled_callback_t callback);
void win_sparkle_init(void);
// Starts a check with the update window; does nothing while one is running.
void win_sparkle_check_update_with_ui_and_install(void);
// Stops a running check (reported as cancelled) and joins the thread.
void win_sparkle_cleanup(void);

#ifdef __cplusplus
}
#endif
