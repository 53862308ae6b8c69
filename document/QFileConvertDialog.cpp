#include "document/QFileConvertDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"
#include "core/HeldFile.h"
#include "core/SafeFile.h"
#include "core/UiPrompt.h"
#include "document/DocumentFile.h"
#include "editor/DrawView.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kMessage = QStringLiteral("%1 %2:\n%3.");

} // namespace

QFileConvertDialog::QFileConvertDialog(QWidget *parent) : QDialog(parent, Qt::WindowCloseButtonHint)
{
    m_pBtnToXml = new QPushButton(QStringLiteral("tmb to xml"), this);
    m_pBtnToXml->setFixedSize(100, 50);
    connect(m_pBtnToXml, &QPushButton::clicked, this, &QFileConvertDialog::tmb2xml);
    m_pBtnToTmb = new QPushButton(QStringLiteral("xml to tmb"), this);
    m_pBtnToTmb->setFixedSize(100, 50);
    connect(m_pBtnToTmb, &QPushButton::clicked, this, &QFileConvertDialog::xml2tmb);
    m_pPathEdit = new QLineEdit(this);
    m_pPathEdit->setFixedSize(300, 30);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_pBtnToXml, 0, 0);
    layout->addWidget(m_pBtnToTmb, 0, 2);
    layout->addWidget(m_pPathEdit, 1, 0, 1, 3);
}

void QFileConvertDialog::tmb2xml()
{
    convertFile(TmbToXml);
}

void QFileConvertDialog::xml2tmb()
{
    convertFile(XmlToTmb);
}

QString QFileConvertDialog::shownPath() const
{
    return m_pPathEdit->text();
}

QByteArray QFileConvertDialog::cryptDocument(const QByteArray &data, bool encipher, int *error)
{
    return DataCipher::cryptDocument(data, encipher, error);
}

QString QFileConvertDialog::targetPath(const QString &source, int mode)
{
    const QFileInfo info(source);
    const QString extension = mode == TmbToXml ? QStringLiteral("xml") : QStringLiteral("tmb");
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

bool QFileConvertDialog::convertFile(int mode)
{
    const bool toXml = mode == TmbToXml;
    const QString filter = toXml ? QStringLiteral("%1 (*.%2)").arg(tr_("Card Files"), QStringLiteral("tmb"))
                                 : QStringLiteral("%1 (*.xml)").arg(tr_("TOMBRA Files"));
    const QString folder = AppSettings::value(QStringLiteral("File"), QStringLiteral("OpenPath"),
                                              QDir::toNativeSeparators(QDir::homePath()))
                               .toString();
    const QString source = UiPrompt::getOpenFileName(nullptr, tr_("Open file"), folder, filter);
    if (source.isEmpty())
        return false;

    // Only a regular file of a card document's size is read.
    QByteArray data;
    QString why;
    if (!DocumentFile::read(source, &data, &why)) {
        UiPrompt::warning(this, tr_("Load File"), kMessage.arg(tr_("Cannot read file"), source, why));
        return false;
    }

    // Nothing is written from a file that gave no document.
    if (toXml) {
        int error = DataCipher::ErrorNoError;
        data = DocumentFile::decipher(source, data, &error);
        if (error != DataCipher::ErrorNoError) {
            UiPrompt::warning(this, tr_("Load File"),
                              kMessage.arg(tr_("Cannot read file"), source, DocumentFile::decipherFailure(error)));
            return false;
        }
    }

    const QString target = targetPath(source, mode);
    // The content is read as a document is opened. A card file whose
    // content no document opens from is told; its text is written only when
    // the operator asks for it, to mend it by hand. No card file is made of
    // a text that would not open.
    QString unreadable;
    if (!DrawView::opensAsDocument(data, &unreadable)) {
        const QString reason =
            QStringLiteral("%1 %2:\n%3: %4.").arg(tr_("Cannot read file"), source,
                                                  tr_("Its content is no readable card document"), unreadable);
        if (!toXml) {
            UiPrompt::warning(this, tr_("Load File"), reason);
            return false;
        }
        const QString question =
            QStringLiteral("%1\n%2").arg(reason, tr_("Write the text it holds to %1 all the same?").arg(target));
        if (UiPrompt::question(this, tr_("Load File"), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No)
            != QMessageBox::Yes)
            return false;
    }
    auto failWrite = [&](const QString &reason) {
        UiPrompt::warning(this, tr_("Save File"), kMessage.arg(tr_("Cannot write file"), target, reason));
        return false;
    };
    // A file a document holds is not replaced (nor asked about): its
    // window would keep the content it no longer has.
    QString held;
    if (HeldFile::heldByAnother(target, nullptr, &held))
        return failWrite(held);
    // The name is written itself, never through a link (to a file, or to
    // nothing): anything there but a regular file is refused before any
    // question, by the rule of the write below.
    QString notReplaceable;
    if (!SafeFile::isReplaceableTarget(target, &notReplaceable))
        return failWrite(notReplaceable);
    if (QFileInfo::exists(target)) {
        const QString question = QStringLiteral("%1\n%2\n%3").arg(
            target, tr_("The file already exists."), tr_("Do you want to replace it?"));
        if (UiPrompt::question(this, tr_("Save File"), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No)
            != QMessageBox::Yes)
            return false;
    }

    // A card file is made only when open would take it again (its size and
    // the size it unpacks to included).
    if (!toXml) {
        QByteArray packed;
        QString refusal;
        if (!DocumentFile::pack(data, &packed, &refusal))
            return failWrite(refusal);
        data = packed;
    }

    QString reason;
    if (!SafeFile::replace(target, data, &reason))
        return failWrite(reason);

    m_pPathEdit->setText(source);
    return true;
}
