/*
 * Places a check box over the first section of a horizontal header, forwards its clicks as the
 * checked signal, and shows a sort indicator where the sort slot says.
 */
#include "database/CheckableHeaderView.h"

#include <QCheckBox>

CheckableHeaderView::CheckableHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    m_checkBox = new QCheckBox(this);
    m_checkBox->show();
    connect(m_checkBox, &QCheckBox::clicked, this, &CheckableHeaderView::checked);
}

CheckableHeaderView::~CheckableHeaderView() = default;

void CheckableHeaderView::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

void CheckableHeaderView::slotHeaderClick(int index, Qt::SortOrder order)
{
    setSortIndicatorShown(true);
    setSortIndicator(index, order);
}

void CheckableHeaderView::updateGeometries()
{
    // The base class lays out the sections first, so sectionPosition(0) is current when the box
    // moves.
    QHeaderView::updateGeometries();
    // Over the first section wherever it has been moved; horizontal
    // scrolling is not followed.
    m_checkBox->move(sectionPosition(0) + 3, 6);
}
