#pragma once

// A test-only remote control of the running program. Built in only when the
// build enables YANTO_TEST_DRIVER; otherwise this is a no-op and nothing of the
// driver is in the program. When built in, it listens only when the environment
// names a local socket (YANTO_TEST_DRIVER_SOCKET), and takes over the dialog
// seam so a test can read and answer every box. Call once, after the message
// box dialogs are installed and before the event loop runs.
void yantoStartTestDriver();
