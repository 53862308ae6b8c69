#pragma once

#include <QByteArray>
#include <QDialog>

class QLineEdit;
class QPushButton;

// A small tool window that converts a card document file between its
// enciphered form (".tmb") and its plain XML (".xml"). Each button asks for
// a source file and writes the converted file beside it. The content is read
// as a document is opened: a card file whose content no document opens from
// is told, and its text written only when the operator asks for it; no card
// file is made of a text that would not open.
class QFileConvertDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode { TmbToXml = 0, XmlToTmb = 1 };

    explicit QFileConvertDialog(QWidget *parent = nullptr);

    // One conversion; true when the converted file was written.
    bool convertFile(int mode);

    // The converted file of a source: beside it, with the source's complete
    // base name and the target extension ("card.v2.xml" gives "card.v2.tmb").
    static QString targetPath(const QString &source, int mode);

    // The document transform of the document files.
    static QByteArray cryptDocument(const QByteArray &data, bool encipher, int *error = nullptr);

    QString shownPath() const;

public slots:
    void tmb2xml();
    void xml2tmb();

private:
    QPushButton *m_pBtnToXml = nullptr;
    QPushButton *m_pBtnToTmb = nullptr;
    QLineEdit *m_pPathEdit = nullptr;
};
