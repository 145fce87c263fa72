#pragma once

// Installs the QMessageBox-based dialog handler; the GUI calls it at start-up.
void installMessageBoxDialogs();
