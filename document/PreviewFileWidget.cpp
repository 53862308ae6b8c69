#include "document/PreviewFileWidget.h"

#include "core/AppTranslation.h"
#include "core/Wait.h"
#include "document/DocumentPreviewReader.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

QLabel *imageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(200, 200);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    return label;
}

void showImage(QLabel *label, const QImage &image)
{
    label->clear();
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull())
        return;
    label->setPixmap(pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
}

} // namespace

// The reading of one selected file: its text deciphered aside, then read
// and drawn in steps.
struct PreviewFileWidget::Reading
{
    QString path;
    quint64 generation = 0;
    QFutureWatcher<QByteArray> deciphering;
    DocumentPreviewReader reader;
};

PreviewFileWidget::PreviewFileWidget(QWidget *parent) : QWidget(parent)
{
    m_frontCaption = new QLabel(this);
    m_frontCaption->setFixedHeight(30);
    m_frontImage = imageLabel(this);
    m_backCaption = new QLabel(this);
    m_backCaption->setFixedHeight(30);
    m_backImage = imageLabel(this);
    retranslateUi();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frontCaption);
    layout->addWidget(m_frontImage);
    layout->addWidget(m_backCaption);
    layout->addWidget(m_backImage);
    layout->addStretch(1);
}

PreviewFileWidget::~PreviewFileWidget() = default;

void PreviewFileWidget::retranslateUi()
{
    m_frontCaption->setText(AppTranslation::translate(QStringLiteral("Front side")));
    m_backCaption->setText(AppTranslation::translate(QStringLiteral("Back side")));
}

bool PreviewFileWidget::isReading() const
{
    return m_reading != nullptr;
}

int PreviewFileWidget::readingSteps() const
{
    return m_reading ? m_reading->reader.steps() : m_lastSteps;
}

void PreviewFileWidget::clear()
{
    // A reading under way is given up: what it would show is no longer
    // asked for.
    if (m_reading)
        m_lastSteps = m_reading->reader.steps();
    m_reading.reset();
    ++m_generation;
    m_frontImage->clear();
    m_backImage->clear();
}

void PreviewFileWidget::hideEvent(QHideEvent *event)
{
    if (m_reading)
        clear();
    QWidget::hideEvent(event);
}

void PreviewFileWidget::showNoPreview(const QString &filepath)
{
    // A file that gives no preview (a special file too) says so; a folder
    // or nothing shows nothing.
    const QFileInfo info(filepath);
    if (info.exists() && !info.isDir()) {
        m_frontImage->setText(AppTranslation::translate(QStringLiteral("No preview")));
        m_frontImage->setAlignment(Qt::AlignCenter);
    }
}

void PreviewFileWidget::updatePreview(const QString &filepath)
{
    // Another file's thumbnails never stand for this one, not even while
    // it is read.
    clear();
    m_lastSteps = 0;
    QByteArray data;
    quint64 key = 0;
    if (Wait::ending() || !DocumentPreviewReader::readFile(filepath, &data, &key)) {
        showNoPreview(filepath);
        emit previewShown(filepath, false);
        return;
    }
    m_reading = std::make_unique<Reading>();
    Reading *reading = m_reading.get();
    reading->path = filepath;
    reading->generation = m_generation;
    const quint64 generation = m_generation;
    // Unpacked aside (up to the text an open takes), so the window answers
    // meanwhile; given up, the work ends aside and is dropped.
    connect(&reading->deciphering, &QFutureWatcher<QByteArray>::finished, this, [this, generation] {
        if (!m_reading || m_reading->generation != generation)
            return;
        const QByteArray text = m_reading->deciphering.result();
        if (!m_reading->reader.begin(text)) {
            finishReading(false);
            return;
        }
        stepReading(generation);
    });
    reading->deciphering.setFuture(QtConcurrent::run(&DocumentPreviewReader::decipher, data, key));
}

void PreviewFileWidget::stepReading(quint64 generation)
{
    if (!m_reading || m_reading->generation != generation)
        return;
    // The program asked to end gives the reading up at once.
    if (Wait::ending()) {
        finishReading(false);
        return;
    }
    switch (m_reading->reader.step(StepItems)) {
    case DocumentPreviewReader::Going:
        // The next step after what waits (the operator's input, a new
        // selection among it).
        QTimer::singleShot(0, this, [this, generation] { stepReading(generation); });
        return;
    case DocumentPreviewReader::Done:
        finishReading(true);
        return;
    case DocumentPreviewReader::Failed:
        finishReading(false);
        return;
    }
}

void PreviewFileWidget::finishReading(bool shown)
{
    const std::unique_ptr<Reading> reading = std::move(m_reading);
    m_lastSteps = reading->reader.steps();
    if (shown) {
        showImage(m_frontImage, reading->reader.frontImage);
        showImage(m_backImage, reading->reader.backImage);
    } else {
        m_frontImage->clear();
        m_backImage->clear();
        if (!Wait::ending())
            showNoPreview(reading->path);
    }
    emit previewShown(reading->path, shown);
}
