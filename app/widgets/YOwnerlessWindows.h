#pragma once

// Floating windows have no Qt parent and one owner: a member (by value or std::unique_ptr) of the window that shows them, or, when nobody keeps them, themselves through delete-on-close.

// Deletes the top-level windows that nobody but Qt owns (those that delete
// themselves on close), for an exit that did not close them. Members of
// another window are left to their owner, which frees them once.
void deleteOwnerlessWindows();
