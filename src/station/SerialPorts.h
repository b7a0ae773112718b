#pragma once

#include <QStringList>

namespace corvane {

// The serial ports this machine has now, as device paths (/dev/ttyUSB0...), for a user to
// choose from; a TNC's port may also be typed in.
QStringList serialPortNames();

}  // namespace corvane
