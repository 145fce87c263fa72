#pragma once

// SIGTERM, SIGINT and SIGHUP end the event loop through QCoreApplication::quit,
// so the normal exit path runs. Call after the application object exists.
bool installQuitOnSignals();
