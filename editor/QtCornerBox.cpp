/*
 * Paints the short name of the current AppUnit on a light grey square. On a double-click it sets
 * the program-wide unit, emits changeUnit and repaints.
 */
#include "editor/QtCornerBox.h"

#include "core/AppUnit.h"

#include <QPainter>

QtCornerBox::QtCornerBox(QWidget *parent)
    : QWidget(parent)
{
}

QString QtCornerBox::unitText(int unitCode)
{
    switch (unitCode) {
    case AppUnit::PX:
        return QStringLiteral("px");
    case AppUnit::IN:
        return QStringLiteral("in");
    // Any unknown code reads as millimetres, as QtRuleBar::metrics does.
    default:
        return QStringLiteral("mm");
    }
}

void QtCornerBox::mouseDoubleClickEvent(QMouseEvent *)
{
    AppUnit::setUnit(AppUnit::unit() == AppUnit::MM ? AppUnit::IN : AppUnit::MM);
    emit changeUnit();
    update();
}

void QtCornerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(240, 240, 240));
    painter.setPen(Qt::lightGray);
    painter.drawText(rect(), Qt::AlignCenter, unitText(AppUnit::unit()));
}
