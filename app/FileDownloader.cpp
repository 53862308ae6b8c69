/*
 * Starts a GET in the constructor through its own network manager. When the reply ends, the body
 * is kept only if there was no error, and downloaded() is emitted either way, so a failure shows
 * as empty downloadedData().
 */
#include "app/FileDownloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(const QUrl &url, QObject *parent) : QObject(parent)
{
    connect(&m_WebCtrl, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    m_WebCtrl.get(QNetworkRequest(url));
}

void FileDownloader::fileDownloaded(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::NoError)
        m_DownloadedData = reply->readAll();
    reply->deleteLater();
    emit downloaded();
}
