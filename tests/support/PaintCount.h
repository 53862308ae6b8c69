#pragma once

#include <QWidget>

// A window that counts how often it is drawn.
class PaintCount : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};
