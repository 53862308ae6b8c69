#pragma once

#include <QWidget>

class QLabel;

// The thumbnails of the front and the back of a card document file, shown
// in the main window's thumbnail dock while the open dialog runs.
class PreviewFileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewFileWidget(QWidget *parent = nullptr);

    // Empties both thumbnails.
    void clear();
    void retranslateUi();

    QLabel *frontImageLabel() const { return m_frontImage; }
    QLabel *backImageLabel() const { return m_backImage; }

public slots:
    void updatePreview(const QString &filepath);

private:
    QLabel *m_frontCaption = nullptr;
    QLabel *m_frontImage = nullptr;
    QLabel *m_backCaption = nullptr;
    QLabel *m_backImage = nullptr;
};
