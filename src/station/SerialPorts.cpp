/*
 * Lists the system paths of the serial ports Qt finds now, sorted by name.
 */
#include "SerialPorts.h"

#include <QSerialPortInfo>

namespace corvane {

QStringList serialPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) names << port.systemLocation();
    names.sort();
    return names;
}

}  // namespace corvane
