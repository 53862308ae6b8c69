#pragma once

#include <QIcon>
#include <QMap>
#include <QMetaType>

class QtProperty;
class QtBrowserItem;

// Icons of enumeration entries, keyed by entry index.
typedef QMap<int, QIcon> QtIconMap;

// The property grid adds five property types with fixed type ids (1025 to
// 1029). Qt hands out the ids of newly registered meta-types from 1024 on,
// so a meta-type of the grid registered early in a process would take one of
// those ids and clash with a property type. Every meta-type of the grid is
// therefore registered only after the fixed ids have been taken out of the
// pool of free ids.
namespace QtPropertyBrowserMetaTypes {

constexpr int FirstFixedTypeId = 1025;
constexpr int LastFixedTypeId = 1029;

// Registers placeholder types until every id up to LastFixedTypeId is in use
// (by them or by types registered before). Runs once per process.
void reserveFixedTypeIds();

// Registers every meta-type of the grid (after reserveFixedTypeIds). Called
// by the constructors of managers, browsers and factories, so that signal
// spies and queued connections know the types.
void registerAll();

} // namespace QtPropertyBrowserMetaTypes

// Like Q_DECLARE_METATYPE, but the first registration of the type reserves
// the fixed property type ids first, whichever code asks for the id first.
#define QT_PROPERTYBROWSER_DECLARE_METATYPE(TYPE)                                     \
    QT_BEGIN_NAMESPACE                                                                \
    template<>                                                                        \
    struct QMetaTypeId<TYPE>                                                          \
    {                                                                                 \
        enum { Defined = 1 };                                                         \
        static int qt_metatype_id()                                                   \
        {                                                                             \
            static QBasicAtomicInt metatype_id = Q_BASIC_ATOMIC_INITIALIZER(0);       \
            if (const int id = metatype_id.loadAcquire())                             \
                return id;                                                            \
            QtPropertyBrowserMetaTypes::reserveFixedTypeIds();                        \
            const int newId = qRegisterMetaType<TYPE>(#TYPE,                          \
                                                      reinterpret_cast<TYPE *>(       \
                                                          quintptr(-1)));             \
            metatype_id.storeRelease(newId);                                          \
            return newId;                                                             \
        }                                                                             \
    };                                                                                \
    QT_END_NAMESPACE

Q_DECLARE_OPAQUE_POINTER(QtProperty *)
Q_DECLARE_OPAQUE_POINTER(QtBrowserItem *)
QT_PROPERTYBROWSER_DECLARE_METATYPE(QtProperty *)
QT_PROPERTYBROWSER_DECLARE_METATYPE(QtBrowserItem *)
