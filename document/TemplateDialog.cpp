/*
 * Shows a chooser of template documents. The constructor builds an icon list and an OK/Cancel box,
 * then calls loadTemplates. loadTemplates reads each "*.tmb" file of a folder through
 * DocumentPreviewReader and lists only those with a usable front image. Clicking an item stores
 * its path as the chosen template, and double-clicking also accepts the dialog. The first listed
 * item is selected and stored, so accepting without any click still yields a path.
 */
#include "document/TemplateDialog.h"

#include "core/AppTranslation.h"
#include "document/DocumentPreviewReader.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

TemplateDialog::TemplateDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(AppTranslation::translate(QStringLiteral("Select Template")));
    resize(800, 600);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("TemplateListWgt"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(150, 150));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(10);
    m_list->setMovement(QListView::Static);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_buttons);
    connect(m_list, &QListWidget::itemClicked, this, &TemplateDialog::onItemClicked);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TemplateDialog::onItemDoubleClicked);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    loadTemplates();
}

// Each call empties the list and the thumbnail map, so two folders never mix. m_templatePath is
// not reset, so a folder that lists nothing keeps the earlier choice.
void TemplateDialog::loadTemplates(const QString &folder)
{
    m_list->clear();
    m_thumbnails.clear();
    const QDir dir(folder);
    // With QDir::Unsorted the entries come in the order the folder gives them, not in alphabetical
    // order.
    const QStringList names = dir.entryList({QStringLiteral("*.tmb")}, QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        DocumentPreviewReader reader;
        // A file the reader cannot parse is skipped without a message. One that parses but has a
        // null front image is logged and then skipped.
        if (!reader.read(path))
            continue;
        const QPixmap pixmap = QPixmap::fromImage(reader.frontImage);
        if (pixmap.isNull()) {
            qDebug().noquote() << "Failed to load template:" << path;
            continue;
        }
        // The map keeps the full-size pixmap under its path. Only the icon is scaled, to fit 200
        // by 150 with the aspect ratio kept.
        m_thumbnails.insert(path, pixmap);
        auto *item = new QListWidgetItem(
            QIcon(pixmap.scaled(200, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
            QFileInfo(path).baseName(), m_list);
        // The path travels in Qt::UserRole so that onItemClicked can read it back. The label is
        // the base name, which is the name up to its first dot.
        item->setData(Qt::UserRole, path);
        item->setToolTip(name);
    }
    // setCurrentRow emits no itemClicked, so the slot is called directly to store the first
    // template's path.
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        onItemClicked(m_list->item(0));
    }
}

void TemplateDialog::onItemClicked(QListWidgetItem *item)
{
    if (item)
        m_templatePath = item->data(Qt::UserRole).toString();
}

void TemplateDialog::onItemDoubleClicked(QListWidgetItem *item)
{
    if (item)
        accept();
}
