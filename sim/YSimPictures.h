#pragma once

#include <QByteArray>
#include <QString>

// Pictures the resource server hands out, drawn on demand at the asked size so
// no picture files need to ship with the simulator. No text is drawn: fonts need
// a GUI application, and the simulator runs without one.
namespace YSimPictures {

enum class Kind { Gift, Avatar, RoomLogo, CuteIcon, ThirdPartyAvatar };

// PNG bytes; the same key and size always give the same picture.
QByteArray draw(Kind kind, const QString &key, int width, int height);

// A well-formed 8-bit grey PNG of side x side black pixels: a few hundred kilobytes
// that decode to side * side bytes (20000 gives 400 MB). Built without ever holding
// the pixels, so the simulator pays nothing for it.
QByteArray bomb(int side);

} // namespace YSimPictures
