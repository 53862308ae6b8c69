#pragma once

#include "core/ActionRights.h"
#include "propertypanel/PropertyController.h"

#include <QMap>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPair>
#include <QPointer>

class DrawScene;
class QScrollArea;
class QtButtonPropertyBrowser;
class QtProperty;
class QtVariantProperty;
class QtVariantPropertyManager;

// The panel's state and work: the groups and their rows, the caption and
// attribute tables, the rules that show, hide, enable and disable rows, and
// the way from an edit to the undo stack.
class PropertyControllerPrivate
{
public:
    explicit PropertyControllerPrivate(PropertyController *q) : q(q) {}

    // Selection kinds beyond the item kinds 1 to 7 and 255 (group).
    enum { KindNone = -1, KindMixed = 0, KindCard = 512 };

    static QStringList groupPropertyNames(const QString &group);

    // Structure (PropertyController.cpp).
    int kindOf(DrawScene *scene, QObject **shown) const;
    void setupGroups(int kind, bool force);
    void collectMetaProperties(const QMetaObject *meta);
    void saveExpandedState();
    void restoreExpandedState();
    void updateGroup(const QString &group);
    void applyPermissionState(const QString &group);
    bool isDenied(const QString &group) const;
    QVariant commandValue(const QString &name, const QVariant &rowValue) const;
    QList<QObject *> editTargets() const;
    // Whether the document still has room for its pictures after the edit
    // (a new file for the selected pictures; a fit mode that stores an
    // older document's picture whole; a source that shows their own
    // pictures again): told when not.
    bool admitsPictures(const QString &name, const QVariant &value) const;

    // Tables (PropertyController_tables.cpp).
    void initCaptions();
    void initAttributes();
    QString caption(const QString &name) const { return captions.value(name, name); }

    // Rows (PropertyController_rows.cpp).
    void createGroup(const QString &group);
    void ensureRows(const QString &group);
    QtVariantProperty *buildRow(const QString &group, const QString &name, int *selector);
    QStringList choiceNames(const QMetaEnum &meta, bool flags) const;
    static QList<int> choiceValues(const QMetaEnum &meta, bool flags);
    static int enumToIndex(const QMetaEnum &meta, int value);
    static int indexToEnum(const QMetaEnum &meta, int index);
    static int flagToIndexMask(const QMetaEnum &meta, int flags);
    static int indexMaskToFlag(const QMetaEnum &meta, int mask);
    QVariant rowValueOf(const QString &name, const QVariant &objectValue) const;
    // The meta-property of the shown object for a name (invalid when the
    // object has none): reads and writes always use the object's own.
    QMetaProperty objectProperty(const QString &name) const;
    void applyUnitAttributes(const QString &group, const QString &name);
    void retranslateGroup(const QString &group);
    void retranslateProperty(const QString &group, const QString &name);

    // Rules (PropertyController_rules.cpp).
    void applyRules(const QString &group, int selector);
    void applyBasicRules();
    void applyCardSetupRules();
    void applyImageRules();
    void applySourceRules();
    void applyOutlineFillRules(int shape);
    void applyBarcodeRules(int symbology);
    void applyBarcode2DRules(int symbology);
    void setPropertyVisible(const QString &group, const QString &name, bool visible);
    void setPropertyEnabled(const QString &group, const QString &name, bool enabled);
    // A row and the rows it is made of (a position's X and Y): an editor
    // is open only while its row and every row above it are.
    static void enableRow(QtProperty *target, bool enabled);
    int propertyIntValue(const QString &group, const QString &name) const;
    bool propertyBoolValue(const QString &group, const QString &name) const;

    QtVariantProperty *row(const QString &group, const QString &name) const
    {
        return nameToProperty.value(qMakePair(group, name), nullptr);
    }

    PropertyController *const q;
    QPointer<DrawScene> scene;
    QPointer<QObject> object;
    int kind = KindNone;
    QList<QtProperty *> groupProperties;
    QMap<QString, QtVariantProperty *> groupToProperty;
    QMap<QtProperty *, QString> propertyToGroup;
    QMap<QtProperty *, QString> propertyToName;
    QMap<QPair<QString, QString>, QtVariantProperty *> nameToProperty;
    QMap<QString, bool> expandedGroups;
    QMap<QString, QString> captions;
    QMap<QString, QString> enumCaptions;
    QMap<QString, QString> suffixes;
    QMap<QString, QString> specialValueTexts;
    QMap<QString, QVariant> maximums;
    QMap<QString, QVariant> minimums;
    QMap<QString, QVariant> singleSteps;
    QMap<QString, QVariant> decimalCounts;
    QMap<QString, QStringList> choiceLists;
    QMap<QString, QMetaProperty> metaProperties;
    QStringList shownGroups;
    QStringList createdGroups;
    QStringList permissionGroups;
    bool permissionEnabled = true;
    QtButtonPropertyBrowser *browser = nullptr;
    QScrollArea *scrollArea = nullptr;
    QtVariantPropertyManager *manager = nullptr;
    QtVariantPropertyManager *readOnlyManager = nullptr;
    // Above zero while the panel itself puts values, names or attributes
    // into rows: the value changes that causes are no edits.
    int filling = 0;
    // Judges a group's right when an edit of it acts (setRightJudge).
    ActionRights::Judge rightJudge;
};

// Marks the panel as filling its rows for the lifetime of the object.
class PanelFilling
{
public:
    explicit PanelFilling(PropertyControllerPrivate *d) : m_d(d) { ++m_d->filling; }
    ~PanelFilling() { --m_d->filling; }

private:
    PropertyControllerPrivate *const m_d;
    Q_DISABLE_COPY(PanelFilling)
};
