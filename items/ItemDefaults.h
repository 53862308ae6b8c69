#pragma once

#include <QString>
#include <QVariant>

// The per-type defaults of new items, kept in the settings under
// "Item/Default/<type name>/<subgroup>/<key>". Every item made (a document's
// reading, a paste, a new item, an undone delete) starts with them, so they
// are read from the settings once and kept as long as the settings stay as
// they are (SettingsGeneration): a change of the settings by any path
// is seen by the next item made. A default written here goes to the
// settings and into what is kept.
class ItemDefaults
{
public:
    static QVariant value(const QString &typeName, const QString &subgroup, const QString &key,
                          const QVariant &fallback = QVariant());
    static void setValue(const QString &typeName, const QString &subgroup, const QString &key,
                         const QVariant &value);

    // Tests: how often the defaults have been read from the settings.
    static int readings();

private:
    ItemDefaults() = delete;
};
