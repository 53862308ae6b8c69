#include <QString>

// The settings reader compiled into the device libraries words its reasons
// through the program's translation; a device library keeps them English
// (it hands none of them to the operator).
QString tr_(const char *english)
{
    return QString::fromUtf8(english);
}
