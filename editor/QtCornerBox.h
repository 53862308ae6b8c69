#pragma once

#include <QWidget>

// The square where a document view's two rulers meet. It shows the short
// name of the measurement unit and switches the unit on a double-click:
// millimetres to inches, any other unit to millimetres.
class QtCornerBox : public QWidget
{
    Q_OBJECT
public:
    explicit QtCornerBox(QWidget *parent = nullptr);

    // The text shown for an AppUnit code.
    static QString unitText(int unitCode);

signals:
    void changeUnit();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
