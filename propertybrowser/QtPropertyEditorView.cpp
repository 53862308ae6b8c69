/*
 * Subclasses the browser's tree widget to open value editors from the keyboard and the mouse, and
 * to paint rows. Each handler asks the browser's private object, set through setEditorPrivate,
 * which property or browser item a row stands for and whether an editor is already open. Without
 * that object, rows get default colours and no editor is opened from here.
 */
#include "propertybrowser/QtPropertyEditorView.h"

#include "propertybrowser/QtPropertyEditorDelegate.h"
#include "propertybrowser/QtTreePropertyBrowser_p.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Both flags must be set for a row to open an editor; an enabled row without ItemIsEditable is
// left to the base class.
constexpr Qt::ItemFlags kEditable = Qt::ItemIsEditable | Qt::ItemIsEnabled;

// Distance from the left edge within which a press toggles a marked group.
constexpr int kToggleMargin = 20;

} // namespace

QtPropertyEditorView::QtPropertyEditorView(QWidget *parent) : QTreeWidget(parent)
{
    // A double-click on a header section fits that column to its contents.
    connect(header(), &QHeaderView::sectionDoubleClicked, this,
            &QtPropertyEditorView::resizeColumnToContents);
}

void QtPropertyEditorView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    bool hasValue = true;
    if (m_editorPrivate) {
        if (QtProperty *property = m_editorPrivate->indexToProperty(index))
            hasValue = property->hasValue();
    }
    // hasValue stays true when there is no private object, so this dereference is reached only
    // when m_editorPrivate is set.
    if (!hasValue && m_editorPrivate->markPropertiesWithoutValue()) {
        const QColor c = option.palette.color(QPalette::Dark);
        painter->fillRect(option.rect, c);
        opt.palette.setColor(QPalette::AlternateBase, c);
    } else if (m_editorPrivate) {
        const QColor c =
            m_editorPrivate->calculatedBackgroundColor(m_editorPrivate->indexToBrowserItem(index));
        if (c.isValid()) {
            painter->fillRect(option.rect, c);
            // Alternate rows get a slightly lighter tint of the same colour, so alternation stays
            // visible on a coloured background.
            opt.palette.setColor(QPalette::AlternateBase, c.lighter(112));
        }
    }
    QTreeWidget::drawRow(painter, opt, index);
    // A grid line is drawn along the bottom of every row after the base class paints it.
    const QColor color =
        static_cast<QRgb>(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &opt));
    painter->save();
    painter->setPen(QPen(color));
    painter->drawLine(opt.rect.x(), opt.rect.bottom(), opt.rect.right(), opt.rect.bottom());
    painter->restore();
}

void QtPropertyEditorView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Keys open an editor only when none is open; otherwise the base class handles them.
        if (m_editorPrivate && !m_editorPrivate->editedItem()) {
            const QTreeWidgetItem *item = currentItem();
            if (item && item->columnCount() >= 2 && (item->flags() & kEditable) == kEditable) {
                event->accept();
                QModelIndex index = currentIndex();
                // A key on the name column edits the value column of the same row.
                if (index.column() == 0) {
                    index = index.sibling(index.row(), 1);
                    setCurrentIndex(index);
                }
                edit(index);
                return;
            }
        }
        break;
    default:
        break;
    }
    QTreeWidget::keyPressEvent(event);
}

void QtPropertyEditorView::mousePressEvent(QMouseEvent *event)
{
    QTreeWidget::mousePressEvent(event);
    QTreeWidgetItem *item = itemAt(event->pos());
    if (!item || !m_editorPrivate)
        return;
    if (item != m_editorPrivate->editedItem() && event->button() == Qt::LeftButton
        && header()->logicalIndexAt(event->pos().x()) == 1 && (item->flags() & kEditable) == kEditable) {
        editItem(item, 1);
    } else if (!m_editorPrivate->hasValue(item) && m_editorPrivate->markPropertiesWithoutValue()
               && !rootIsDecorated()) {
        // Adding the header offset measures from the left edge of the content rather than the
        // viewport, so the margin still holds when scrolled horizontally.
        if (event->pos().x() + header()->offset() < kToggleMargin)
            item->setExpanded(!item->isExpanded());
    }
}
