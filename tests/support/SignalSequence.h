/*
 * The constructor opens one spy per signal the sender declares beyond QObject's own, and routes
 * each of those signals by method index into qt_metacall on this object. qt_metacall pops the
 * arguments that spy has just recorded, writes them through format and appends the entry. take
 * hands the entries over and empties the list. Spies and names are keyed by the signal's method
 * index, which senderSignalIndex reports.
 */
#pragma once

#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtPropertyBrowserMetaTypes.h"

#include <QLocale>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QMetaMethod>
#include <QRegExp>
#include <QSignalSpy>
#include <QStringList>

// Records every signal an object emits, in emission order: one QSignalSpy per
// signal keeps the arguments, and this object notes which signal came next.
// take() gives entries like "rangeChanged(p,7,10)", a property argument
// written as its name.
class SignalSequence : public QObject
{
public:
    explicit SignalSequence(QObject *sender)
    {
        const QMetaObject *mo = sender->metaObject();
        // Starting at QObject's method count leaves out QObject's own signals, such as destroyed.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // QSignalSpy takes the signature in the form the SIGNAL macro produces: a leading "2"
            // before the normalized signature.
            const QByteArray signature = "2" + method.methodSignature();
            m_spies.insert(i, new QSignalSpy(sender, signature.constData()));
            m_names.insert(i, QString::fromLatin1(method.name()));
            // The target index is the first one past QObject's methods, so after
            // QObject::qt_metacall subtracts its own methods, the call arrives in qt_metacall as
            // id 0. The spy was connected first, so with direct connections it has recorded the
            // emission by the time this runs.
            QMetaObject::connect(sender, i, this, QObject::staticMetaObject.methodCount(),
                                 Qt::DirectConnection);
        }
    }

    // The spies are owned here; the name map and the entry list need no clean-up.
    ~SignalSequence() override { qDeleteAll(m_spies); }

    QStringList take()
    {
        const QStringList entries = m_entries;
        m_entries.clear();
        return entries;
    }

    // Each signal is written down as it comes (its spy has seen it already),
    // so that a property deleted afterwards is still named.
    int qt_metacall(QMetaObject::Call call, int id, void **a) override
    {
        id = QObject::qt_metacall(call, id, a);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (id == 0) {
                const int index = senderSignalIndex();
                // takeLast also keeps the spy from growing, so each spy holds nothing between
                // emissions.
                const QList<QVariant> args = m_spies.value(index)->takeLast();
                QStringList texts;
                for (const QVariant &arg : args)
                    texts << format(arg);
                m_entries << m_names.value(index) + "(" + texts.join(",") + ")";
            }
            // Subtracts the one method handled here, as moc-generated qt_metacall does for its own
            // methods.
            --id;
        }
        return id;
    }

    // Examples: QStringList {a, b} gives "[a|b]", QString x gives "'x'", QSizeF 3 by 4 gives
    // "3x4", QRectF at (1, 2) of 3 by 4 gives "[1 2 3x4]", and a null property gives "null". Any
    // other type falls back to QVariant::toString.
    static QString format(const QVariant &arg)
    {
        if (arg.userType() == qMetaTypeId<QtProperty *>()) {
            QtProperty *property = arg.value<QtProperty *>();
            return property ? property->propertyName() : QStringLiteral("null");
        }
        if (arg.userType() == QMetaType::QStringList)
            return "[" + arg.toStringList().join("|") + "]";
        if (arg.userType() == QMetaType::QRegExp)
            return arg.toRegExp().pattern();
        if (arg.userType() == QMetaType::QString)
            return "'" + arg.toString() + "'";
        switch (arg.userType()) {
        case QMetaType::QPoint:
            return QString("(%1 %2)").arg(arg.toPoint().x()).arg(arg.toPoint().y());
        case QMetaType::QPointF:
            return QString("(%1 %2)").arg(arg.toPointF().x()).arg(arg.toPointF().y());
        case QMetaType::QSize:
            return QString("%1x%2").arg(arg.toSize().width()).arg(arg.toSize().height());
        case QMetaType::QSizeF:
            return QString("%1x%2").arg(arg.toSizeF().width()).arg(arg.toSizeF().height());
        case QMetaType::QRect: {
            const QRect r = arg.toRect();
            return QString("[%1 %2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        case QMetaType::QRectF: {
            const QRectF r = arg.toRectF();
            return QString("[%1 %2 %3x%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        case QMetaType::QLocale:
            return arg.toLocale().name();
        default:
            return arg.toString();
        }
    }

private:
    QMap<int, QSignalSpy *> m_spies;
    QMap<int, QString> m_names;
    QStringList m_entries;
};
