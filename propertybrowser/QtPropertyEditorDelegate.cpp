/*
 * Implements the item delegate of the tree browser. Column 1 gets editors from the browser's
 * private part, and the cells are painted with bold, colour and grid-line rules. Open editors are
 * tracked in maps from property to editor and back, plus the currently edited item and widget.
 * slotEditorDestroyed keeps these in step when an editor goes away, and closeEditor only schedules
 * deletion. While an editor covers its own cell, paint sets m_disablePainting so the
 * drawDecoration and drawDisplay overrides skip the icon and text underneath.
 */
#include "propertybrowser/QtPropertyEditorDelegate.h"

#include "propertybrowser/QtPropertyEditorView.h"
#include "propertybrowser/QtTreePropertyBrowser_p.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>

QWidget *QtPropertyEditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                const QModelIndex &index) const
{
    // Only the value column is editable, and a delegate not attached to a browser creates no
    // editors.
    if (index.column() != 1 || !m_editorPrivate)
        return nullptr;
    QtProperty *property = m_editorPrivate->indexToProperty(index);
    QTreeWidgetItem *item = m_editorPrivate->indexToItem(index);
    if (!property || !item || !(item->flags() & Qt::ItemIsEnabled))
        return nullptr;
    QWidget *editor = m_editorPrivate->createEditor(property, parent);
    if (editor) {
        editor->setAutoFillBackground(true);
        // Installs this delegate as the filter, so eventFilter below sees the editor's focus
        // events; the const_cast is needed because createEditor is const.
        editor->installEventFilter(const_cast<QtPropertyEditorDelegate *>(this));
        connect(editor, &QObject::destroyed, this, &QtPropertyEditorDelegate::slotEditorDestroyed);
        // These members are written from a const method, so they must be mutable.
        m_propertyToEditor[property] = editor;
        m_editorToProperty[editor] = property;
        m_editedItem = item;
        m_editedWidget = editor;
    }
    return editor;
}

void QtPropertyEditorDelegate::slotEditorDestroyed(QObject *object)
{
    // Compares addresses only; the object is being destroyed and is never dereferenced.
    for (auto it = m_editorToProperty.begin(); it != m_editorToProperty.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == object) {
            m_propertyToEditor.remove(it.value());
            m_editorToProperty.erase(it);
            break;
        }
    }
    if (static_cast<QObject *>(m_editedWidget) == object) {
        m_editedWidget = nullptr;
        m_editedItem = nullptr;
    }
}

void QtPropertyEditorDelegate::closeEditor(QtProperty *property)
{
    // Deletion is deferred, so the maps are cleared later by slotEditorDestroyed; a property
    // without an editor is ignored.
    if (QWidget *editor = m_propertyToEditor.value(property))
        editor->deleteLater();
}

void QtPropertyEditorDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                    const QModelIndex &) const
{
    // The editor is one pixel shorter than the cell, leaving the cell's bottom pixel row
    // uncovered.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

void QtPropertyEditorDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QtProperty *property = m_editorPrivate ? m_editorPrivate->indexToProperty(index) : nullptr;
    // An index with no property counts as having a value.
    const bool hasValue = property ? property->hasValue() : true;

    QStyleOptionViewItem opt = option;
    // Bold marks a modified property in the name column, or across the whole row when it has no
    // value.
    if ((m_editorPrivate && index.column() == 0) || !hasValue) {
        if (property && property->isModified()) {
            opt.font.setBold(true);
            // The metrics are refreshed so that text layout measures the bold font.
            opt.fontMetrics = QFontMetrics(opt.font);
        }
    }
    QColor c;
    // Value-less rows, when marking is on, get the Dark colour with BrightText text. Otherwise the
    // browser's colour is used, and lighter(112) brightens it by 12% on alternate rows.
    if (!hasValue && m_editorPrivate && m_editorPrivate->markPropertiesWithoutValue()) {
        c = opt.palette.color(QPalette::Dark);
        opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::BrightText));
    } else if (m_editorPrivate) {
        c = m_editorPrivate->calculatedBackgroundColor(m_editorPrivate->indexToBrowserItem(index));
        if (c.isValid() && (opt.features & QStyleOptionViewItem::Alternate))
            c = c.lighter(112);
    }
    if (c.isValid())
        painter->fillRect(option.rect, c);
    // No focus rectangle is drawn in any cell.
    opt.state &= ~QStyle::State_HasFocus;
    // The flag is set only for the base paint call and is cleared right after it.
    if (index.column() == 1 && m_editorPrivate && m_editedItem
        && m_editedItem == m_editorPrivate->indexToItem(index))
        m_disablePainting = true;
    QItemDelegate::paint(painter, opt, index);
    m_disablePainting = false;

    opt.palette.setCurrentColorGroup(QPalette::Active);
    // The grid-line colour comes from the style as an RGB value.
    const QColor color =
        static_cast<QRgb>(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &opt));
    // Draws a vertical separator at the trailing edge: the right edge in left-to-right layouts,
    // the left edge otherwise. It is skipped for the last column and for value-less rows.
    if (!m_editorPrivate || (!m_editorPrivate->lastColumn(index.column()) && hasValue)) {
        painter->save();
        painter->setPen(QPen(color));
        const int x = option.direction == Qt::LeftToRight ? option.rect.right() : option.rect.left();
        painter->drawLine(x, option.rect.y(), x, option.rect.bottom());
        painter->restore();
    }
}

void QtPropertyEditorDelegate::drawDecoration(QPainter *painter, const QStyleOptionViewItem &option,
                                              const QRect &rect, const QPixmap &pixmap) const
{
    if (!m_disablePainting)
        QItemDelegate::drawDecoration(painter, option, rect, pixmap);
}

void QtPropertyEditorDelegate::drawDisplay(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QRect &rect, const QString &text) const
{
    if (!m_disablePainting)
        QItemDelegate::drawDisplay(painter, option, rect, text);
}

QSize QtPropertyEditorDelegate::sizeHint(const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    // Adds 3 pixels of width and 4 of height to the base hint.
    return QItemDelegate::sizeHint(option, index) + QSize(3, 4);
}

bool QtPropertyEditorDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Switching to another window keeps the editor open.
    if (event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
        return false;
    // Other events reach QItemDelegate's handling, which commits and closes the editor on an
    // ordinary focus loss.
    return QItemDelegate::eventFilter(object, event);
}
