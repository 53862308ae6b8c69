#pragma once

#include <QModelIndex>
#include <QObject>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

class DrawView;

// Process-wide signal hub: parts that do not know each other meet through its
// signals. It holds no state. The declaration order of the signals is fixed.
class AppEvent : public QObject
{
    Q_OBJECT
public:
    static AppEvent *instance();

signals:
    void UnitChanged();
    void updateSourceText(int timing);
    void databaseFieldNameChanged(QStringList fieldnameList);
    void databaseSelectionChanged(QSqlRecord aRecord);
    void databaseDisconnected();
    void updateLayerOrder();
    void updateLayerName();
    void updateDrawRect();
    void updateCropImage();
    void changeCardSideSignal(int side);
    void changeDbIndexSignal(int newRow);
    void dodb_remapping(DrawView *view);
    void dodb_disconnect(DrawView *view);
    void db_updateModelDatacheck(const QModelIndex &index, const QVariant &value);

private:
    AppEvent() = default;
};

Q_DECLARE_OPAQUE_POINTER(DrawView *)
