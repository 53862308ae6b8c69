/*
 * Runs one update check and, on request, one download through the Updater it owns. The constructor
 * shows only OK, routes the updater's five signals to the matching slots and starts a one-shot
 * timer that calls on_btnCheckForUpdate_clicked. That call reads the service address and token
 * from the settings and hands an authorised request to the updater. The answer comes back as one
 * of upToDate, checkFailed or updateAvailable. updateAvailable stores the package address in
 * m_packageUrl, which on_btnUpdate_clicked later downloads, so Update is only offered after that
 * signal; progress and the result then come back through onDownloadProgress and onUpdateFinished.
 */
#include "app/CheckUpdateDialog.h"

#include "app/Updater.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "ui_CheckUpdateDialog.h"

#include <QCoreApplication>
#include <QNetworkRequest>

CheckUpdateDialog::CheckUpdateDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CheckUpdateDialog), m_updater(new Updater)
{
    ui->setupUi(this);
    // Only OK is visible at first. Update and Cancel appear in onUpdateAvailable, and the check
    // button stays hidden, so the check starts from the timer.
    ui->progressBar->hide();
    ui->btnUpdate->hide();
    ui->btnCancel->hide();
    ui->btnCheckForUpdate->hide();
    ui->btnOK->show();

    connect(m_updater.get(), &Updater::updateAvailable, this, &CheckUpdateDialog::onUpdateAvailable);
    connect(m_updater.get(), &Updater::downloadProgress, this, &CheckUpdateDialog::onDownloadProgress);
    connect(m_updater.get(), &Updater::updateFinished, this, &CheckUpdateDialog::onUpdateFinished);
    connect(m_updater.get(), &Updater::upToDate, this, &CheckUpdateDialog::onUpToDate);
    connect(m_updater.get(), &Updater::checkFailed, this, &CheckUpdateDialog::onCheckFailed);

    setWindowTitle(tr_("Check for software updates"));
    ui->label->setText(tr_("Check for software updates"));
    // Nothing is known before the service answered.
    ui->labelMsg->setWordWrap(true);
    ui->labelMsg->setText(tr_("Checking for software updates..."));
    ui->btnOK->setText(tr_("OK"));
    ui->btnCancel->setText(tr_("Cancel"));
    ui->btnUpdate->setText(tr_("Download and update"));

    // The check runs once from the event loop, 500 ms after construction, instead of inside the
    // constructor.
    connect(&m_checkTimer, &QTimer::timeout, this, &CheckUpdateDialog::on_btnCheckForUpdate_clicked);
    m_checkTimer.setSingleShot(true);
    m_checkTimer.start(500);
}

CheckUpdateDialog::~CheckUpdateDialog() = default;

void CheckUpdateDialog::on_btnCheckForUpdate_clicked()
{
    // One check for each opening: a check started before the timer's
    // replaces it (a late answer would otherwise overwrite a download's).
    m_checkTimer.stop();
    // A setting that converts to an empty string counts as not set up, just like an absent one.
    const QString base = AppSettings::value(QStringLiteral("Application"), QStringLiteral("UpdateUrl")).toString();
    const QString token =
        AppSettings::value(QStringLiteral("Application"), QStringLiteral("UpdateToken")).toString();
    // No service configured: nothing to ask, and nothing known.
    if (base.isEmpty() || token.isEmpty()) {
        // This calls the same slot the updater's checkFailed reaches, so a missing setting is
        // reported in the same two-line format.
        onCheckFailed(Updater::Failure::NotSetUp, Updater::failureText(Updater::Failure::NotSetUp));
        return;
    }
    // The path is appended to the setting as it stands: base "X" becomes "X/check-update".
    QNetworkRequest request(QUrl(base + QStringLiteral("/check-update")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    m_updater->checkForUpdate(request, QCoreApplication::applicationVersion());
}

void CheckUpdateDialog::onUpToDate()
{
    ui->labelMsg->setText(QStringLiteral("%1.").arg(tr_("Your software is up to date")));
}

void CheckUpdateDialog::onCheckFailed(Updater::Failure, QString reason)
{
    ui->labelMsg->setText(
        QStringLiteral("%1.\n%2.").arg(tr_("The check for software updates could not be made"), reason));
}

void CheckUpdateDialog::onUpdateAvailable(QString remoteVersion, QUrl url)
{
    // The address is kept for on_btnUpdate_clicked; nothing is downloaded until the operator asks.
    m_packageUrl = url;
    ui->labelMsg->setText(QStringLiteral("%1.\n\n%2: %3\n")
                              .arg(tr_("A new software update is available"), tr_("Version"), remoteVersion));
    ui->btnUpdate->show();
    ui->btnCancel->show();
    // With OK hidden, the only way out is Cancel, which also cancels the updater.
    ui->btnOK->hide();
}

void CheckUpdateDialog::on_btnUpdate_clicked()
{
    // The button is disabled so a second click cannot start a second download, and nothing in this
    // dialog enables it again.
    ui->btnUpdate->setEnabled(false);
    m_updater->downloadPackage(m_packageUrl);
}

void CheckUpdateDialog::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // No size from the server: no bar.
    if (bytesTotal <= 0)
        return;
    ui->progressBar->show();
    // Sizes are scaled to KiB to fit an int. For example, 3,145,728 bytes in total and 1,048,576
    // received give a maximum of 3072 and a value of 1024.
    ui->progressBar->setMaximum(int(bytesTotal / 1024));
    ui->progressBar->setValue(int(bytesReceived / 1024));
}

void CheckUpdateDialog::onUpdateFinished(bool success)
{
    if (success) {
        ui->labelMsg->setText(QStringLiteral("%1 - %2.").arg(tr_("Update downloaded"), tr_("installer launched")));
    } else {
        // A service (or a disk) that failed the download is named as the
        // check names it; a package that did not verify is no update.
        const QString reason = m_updater->lastFailureText();
        // An empty reason gives the general message instead of the two-line one.
        if (reason.isEmpty())
            ui->labelMsg->setText(QStringLiteral("%1.").arg(tr_("No update or update failed")));
        else
            ui->labelMsg->setText(
                QStringLiteral("%1.\n%2.").arg(tr_("The software update could not be made"), reason));
        // The bar is hidden only on failure; after a success it keeps its last value.
        ui->progressBar->hide();
    }
}

void CheckUpdateDialog::on_btnCancel_clicked()
{
    // The updater is cancelled before the dialog is rejected, so a download under way ends along
    // with it.
    m_updater->cancel();
    reject();
}

void CheckUpdateDialog::on_btnOK_clicked()
{
    accept();
}
