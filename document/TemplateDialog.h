#pragma once

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QString>

class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;

// Lists the template documents compiled into the program (":/Template",
// "*.tmb") with a thumbnail of each front side; the chosen one's path is
// templatePath().
class TemplateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TemplateDialog(QWidget *parent = nullptr);

    QString templatePath() const { return m_templatePath; }
    QListWidget *list() const { return m_list; }
    // Full-size front image of each listed template.
    QMap<QString, QPixmap> thumbnails() const { return m_thumbnails; }

    // Lists the templates of a resource or file folder.
    void loadTemplates(const QString &folder = QStringLiteral(":/Template"));

private slots:
    void onItemClicked(QListWidgetItem *item);
    void onItemDoubleClicked(QListWidgetItem *item);

private:
    QListWidget *m_list = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QMap<QString, QPixmap> m_thumbnails;
    QString m_templatePath;
};
