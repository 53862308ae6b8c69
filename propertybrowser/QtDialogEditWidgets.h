#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;
class QToolButton;

// A swatch, the colour's text and a "..." button that opens the colour
// chooser. Return, Enter and Escape never press the button: they go on to
// the enclosing widgets.
class QtColorEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtColorEditWidget(QWidget *parent = nullptr);

    QColor value() const { return m_color; }
    QToolButton *chooserButton() const { return m_button; }
    QString text() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    // Shows a colour; emits nothing.
    void setValue(const QColor &value);

Q_SIGNALS:
    void valueChanged(const QColor &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void buttonClicked();

private:
    QColor m_color;
    QLabel *m_swatch = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_button = nullptr;
};

// The same for a font, with the standard font chooser. No factory of the
// program makes it: fonts are edited in the font panel.
class QtFontEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtFontEditWidget(QWidget *parent = nullptr);

    QFont value() const { return m_font; }
    QToolButton *chooserButton() const { return m_button; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void setValue(const QFont &value);

Q_SIGNALS:
    void valueChanged(const QFont &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void buttonClicked();

private:
    QFont m_font;
    QLabel *m_sample = nullptr;
    QLabel *m_label = nullptr;
    QToolButton *m_button = nullptr;
};
