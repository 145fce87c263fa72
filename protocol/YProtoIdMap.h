#pragma once

#include <QString>

// Process-wide map between message full names and protocol ids; both directions live
// in one table ("RoomCmd.enter" -> "1001" and "1001" -> "RoomCmd.enter").

// Reads a JSON object of name/id pairs in either orientation into the map. False when
// the file cannot be opened or is not valid JSON; the map is then left as it was.
bool loadProtoIdMap(const QString &path);

// The entry for a full name or an id's decimal text; empty when there is none.
QString protoIdMapValue(const QString &key);

// Empties the map (tests).
void clearProtoIdMap();

// The id of a full name for senders. A name without a decimal id ends the process
// through the repair path.
int protoIdForName(const QString &fullName);

// The definition file of a full name: "RoomCmd.enter" -> "RoomCmd.proto".
QString protoFileForName(const QString &fullName);
