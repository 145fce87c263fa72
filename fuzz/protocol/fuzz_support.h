#pragma once

#include <QString>

class YProtoMsg;

// Shared set-up for the protocol fuzz targets: a Qt application object, silent logs
// and dialogs, and a private working folder holding the test definitions and a map
// whose every id has a definition (so no input can take the repair exit).
void fuzzSetUpProtocol();

// Reads every field of the message (and of nested repeated messages) through the
// wrapper's accessors, and serializes it.
void fuzzWalkMessage(YProtoMsg &msg, int depth = 0);
