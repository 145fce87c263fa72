#pragma once

// Deletes the top-level windows that nobody but Qt owns (those that delete
// themselves on close), for an exit that did not close them. A parentless
// window can also be a member or a shared pointer of another window; those are
// left to their owner.
void deleteOwnerlessWindows();
