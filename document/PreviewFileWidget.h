#pragma once

#include <QWidget>

#include <memory>

class QLabel;

// The thumbnails of the front and the back of a card document file, shown
// in the main window's thumbnail dock while the open dialog runs. A
// document is read as an open reads it, a few items at a time between
// which the window (and the dialog) goes on answering: a new selection, the
// widget hidden or the program asked to end gives up the reading under way,
// and a thumbnail is only ever that of the file selected.
class PreviewFileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewFileWidget(QWidget *parent = nullptr);
    ~PreviewFileWidget() override;

    // Empties both thumbnails and gives up a reading under way.
    void clear();
    void retranslateUi();

    QLabel *frontImageLabel() const { return m_frontImage; }
    QLabel *backImageLabel() const { return m_backImage; }

    // Whether a document is being read for the thumbnails.
    bool isReading() const;
    // The steps the reading under way has taken, else those the last one
    // took (each reads or draws a few items).
    int readingSteps() const;
    // Items each step reads or draws at most.
    static constexpr int StepItems = 64;

public slots:
    void updatePreview(const QString &filepath);

signals:
    // The thumbnails of the file are shown (or "No preview" for it).
    void previewShown(const QString &filepath, bool shown);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    struct Reading;
    void stepReading(quint64 generation);
    void finishReading(bool shown);
    void showNoPreview(const QString &filepath);

    QLabel *m_frontCaption = nullptr;
    QLabel *m_frontImage = nullptr;
    QLabel *m_backCaption = nullptr;
    QLabel *m_backImage = nullptr;
    std::unique_ptr<Reading> m_reading;
    quint64 m_generation = 0;
    int m_lastSteps = 0;
};
