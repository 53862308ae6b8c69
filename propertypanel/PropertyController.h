#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class DrawScene;
class PropertyControllerPrivate;
class QtButtonPropertyBrowser;
class QtProperty;
class QtVariantPropertyManager;

// The property dock's panel: the properties of the selected items of the
// active card side, or of the card itself when nothing is selected, as rows
// under named groups ("Basic", "Outline/Fill", "Source", ...). Every edit
// becomes a SetItemParametersCommand on the side's undo stack; showing a
// selection never makes one. Units, language and permissions change the
// panel in place. The panel never scrolls sideways: its minimum width is
// what the widest row needs, so a dock narrower than that widens.
class PropertyController : public QWidget
{
    Q_OBJECT
public:
    explicit PropertyController(QWidget *parent = nullptr);
    ~PropertyController() override;

    // Shows the selection of the scene (the card when nothing is selected);
    // a null scene shows nothing.
    void updateProperties(DrawScene *scene);
    // Applies the current user interface language to every group and row.
    void retranslate();

    // Permissions: forces every row of the named groups ("Basic", "CardSetup",
    // "Outline/Fill", "Text", "Image", "Barcode", "Barcode2D", "Source") to the
    // enabled state, for the groups shown now and those shown later. Denying
    // is (groups, false); undoing a denial is (the same groups, true), after
    // which the groups' own rules decide again.
    void setPropertiesEnabled(const QStringList &groups, bool enabled);
    // The same two steps by name, for the permission handling.
    void denyPropertyGroups(const QStringList &groups) { setPropertiesEnabled(groups, false); }
    void resetDeniedPropertyGroups(const QStringList &groups) { setPropertiesEnabled(groups, true); }
    // Who judges a group's right ("CardSetup") when an edit of one of its
    // rows acts, whatever reached it (a row's editor, a colour, font or
    // file dialog it opened): on the users database as it is then. A
    // refused edit changes nothing and the rows show the items again.
    // Without a judge every edit is taken.
    void setRightJudge(std::function<bool(const QStringList &groups)> judge);

    // For inspection (tests, tools): the browser, the editing manager, the
    // shown groups and the row of a Qt property name in a group.
    QtButtonPropertyBrowser *browser() const;
    QtVariantPropertyManager *manager() const;
    QStringList shownGroups() const;
    QtProperty *groupProperty(const QString &group) const;
    QtProperty *row(const QString &group, const QString &name) const;
    int shownKind() const;

public Q_SLOTS:
    void UnitChanged();

private Q_SLOTS:
    void slotValueChanged(QtProperty *property, const QVariant &value);

private:
    friend class PropertyControllerPrivate;
    std::unique_ptr<PropertyControllerPrivate> d_ptr;
};
