#include "propertybrowser/QtPropertyBrowserMetaTypes.h"

#include <QByteArray>
#include <QRegExp>
#include <QStringList>

namespace {

// Placeholders that only occupy an id; nothing ever holds a value of them.
template<int N>
struct ReservedTypeId
{
};

template<int N>
int registerReserved()
{
    const QByteArray name = "QtPropertyBrowserReservedTypeId" + QByteArray::number(N);
    return qRegisterMetaType<ReservedTypeId<N>>(name.constData(),
                                                reinterpret_cast<ReservedTypeId<N> *>(
                                                    quintptr(-1)));
}

} // namespace

namespace QtPropertyBrowserMetaTypes {

void reserveFixedTypeIds()
{
    static const bool reserved = [] {
        using Register = int (*)();
        // Custom ids are given out in sequence from QMetaType::User (1024):
        // at most six placeholders are needed to pass LastFixedTypeId.
        const Register steps[] = {registerReserved<0>, registerReserved<1>, registerReserved<2>,
                                  registerReserved<3>, registerReserved<4>, registerReserved<5>};
        for (Register step : steps) {
            if (QMetaType::isRegistered(LastFixedTypeId))
                break;
            step();
        }
        return true;
    }();
    Q_UNUSED(reserved)
}

void registerAll()
{
    static const bool registered = [] {
        reserveFixedTypeIds();
        qRegisterMetaType<QtProperty *>();
        qRegisterMetaType<QtBrowserItem *>();
        qRegisterMetaType<QtIconMap>("QtIconMap");
        qRegisterMetaType<QRegExp>();
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace QtPropertyBrowserMetaTypes
