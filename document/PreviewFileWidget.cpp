#include "document/PreviewFileWidget.h"

#include "core/AppTranslation.h"
#include "document/DocumentPreviewReader.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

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

void PreviewFileWidget::retranslateUi()
{
    m_frontCaption->setText(AppTranslation::translate(QStringLiteral("Front side")));
    m_backCaption->setText(AppTranslation::translate(QStringLiteral("Back side")));
}

void PreviewFileWidget::clear()
{
    m_frontImage->clear();
    m_backImage->clear();
}

void PreviewFileWidget::updatePreview(const QString &filepath)
{
    DocumentPreviewReader reader;
    if (!reader.read(filepath)) {
        clear();
        // A file that gives no preview (a special file too) says so; a
        // folder shows nothing.
        const QFileInfo info(filepath);
        if (info.exists() && !info.isDir()) {
            m_frontImage->setText(AppTranslation::translate(QStringLiteral("No preview")));
            m_frontImage->setAlignment(Qt::AlignCenter);
        }
        return;
    }
    showImage(m_frontImage, reader.frontImage);
    showImage(m_backImage, reader.backImage);
}
