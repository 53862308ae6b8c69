#pragma once

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/Updater.h"

namespace Ui {
class CheckUpdateDialog;
}

// The online update dialog: checks the update service half a second after
// it is built, offers a newer version, downloads and starts it.
//
// The service's base address and token are the settings
// Application/UpdateUrl and Application/UpdateToken. The dialog says the
// software is up to date only after the service said so; a check that could
// not be made (no service set up, no answer, refused, unreadable reply) is
// shown as such, with its reason.
class CheckUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CheckUpdateDialog(QWidget *parent = nullptr);
    ~CheckUpdateDialog() override;

    Updater *updater() const { return m_updater.get(); }

public slots:
    void onUpdateAvailable(QString remoteVersion, QUrl url);
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onUpdateFinished(bool success);
    void onUpToDate();
    void onCheckFailed(Updater::Failure failure, QString reason);

private slots:
    void on_btnUpdate_clicked();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void on_btnCheckForUpdate_clicked();

private:
    std::unique_ptr<Ui::CheckUpdateDialog> ui;
    std::unique_ptr<Updater> m_updater;
    QUrl m_packageUrl;
    QTimer m_checkTimer;
};
