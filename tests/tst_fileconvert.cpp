/*
 * Tests for a dialog that turns an enciphered card file into its XML text (mode 0) and XML text
 * into an enciphered card file (mode 1). Each test queues replies in UiPrompt in the order the
 * dialog will ask: the file chooser first, then any button for a question. It then calls
 * convertFile and checks three things: the recorded prompt history, the files left in a fresh
 * per-test folder, and the path the dialog shows afterwards. One test re-runs itself in a child
 * process under another account to check how file permissions are reported.
 */
#include "support/TestHarness.h"
#include "support/CardDocument.h"
#include "support/SpecialFiles.h"
#include "support/ChildProcess.h"

#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "core/UiPrompt.h"
#include "document/QFileConvertDialog.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare alike.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray everyKindXml()
{
    return readAll(TOMBRA_TEST_DATA "/document/every_kind.xml");
}

// A document view with both sides, for reading what a conversion wrote.
struct Document : CardDocument
{
    Document() : CardDocument(false) {}
};

} // namespace

class TestFileConvert : public QObject
{
    Q_OBJECT

    QString m_folder;
    // Incremented by each init, so each test function and data row gets its own folder (convert1,
    // convert2, …) and nothing carries over between them.
    int m_run = 0;

    // Runs one conversion of the source as the operator would choose it,
    // answering a question about an existing target with `answer`.
    bool convert(QFileConvertDialog &dialog, int mode, const QString &source,
                 QMessageBox::StandardButton answer = QMessageBox::NoButton)
    {
        // Replies are consumed in the order of the prompts, so the file reply must be queued
        // before the answer to a later question. With NoButton nothing further is queued.
        UiPrompt::queueReply(UiPrompt::Reply::file(source));
        if (answer != QMessageBox::NoButton)
            UiPrompt::queueReply(UiPrompt::Reply::button_(answer));
        return dialog.convertFile(mode);
    }

private slots:
    // Qt runs init before every test function and data row. Clearing the history here lets the
    // tests count prompts from zero.
    void init()
    {
        UiPrompt::clearHistory();
        m_folder = TestHarness::makeFolder(QStringLiteral("convert%1").arg(++m_run));
    }

    // The first button converts card files to XML (mode 0), the second XML to card files (mode 1).
    // Each opens a chooser filtered to its source suffix, starting in the saved OpenPath folder.
    void dialogLayout()
    {
        QFileConvertDialog dialog;
        const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->text(), QString("tmb to xml"));
        QCOMPARE(buttons.at(1)->text(), QString("xml to tmb"));
        QCOMPARE(buttons.at(0)->size(), QSize(100, 50));
        QCOMPARE(dialog.findChild<QLineEdit *>()->size(), QSize(300, 30));

        // A button asks for its kind of source.
        AppSettings::setValue("File", "OpenPath", m_folder);
        buttons.at(0)->click();
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::OpenFile);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Open file"));
        QCOMPARE(UiPrompt::lastRequest().filter, QString("Card Files (*.tmb)"));
        QCOMPARE(UiPrompt::lastRequest().directory, m_folder);
        buttons.at(1)->click();
        QCOMPARE(UiPrompt::lastRequest().filter, QString("TOMBRA Files (*.xml)"));
        // Removed so the saved folder does not reach later tests.
        AppSettings::remove("File", "OpenPath");
    }

    // Only the last suffix is swapped: "card.v2.xml" becomes "card.v2.tmb", and dots in folder
    // names stay. A name without a suffix gets ".tmb" appended.
    void targetNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");
        QTest::newRow("to xml") << "/cards/a.tmb" << 0 << "/cards/a.xml";
        QTest::newRow("to tmb") << "/cards/a.xml" << 1 << "/cards/a.tmb";
        QTest::newRow("dots in name") << "/cards/card.v2.xml" << 1 << "/cards/card.v2.tmb";
        QTest::newRow("dotted folder") << "/x.y/a.b.tmb" << 0 << "/x.y/a.b.xml";
        QTest::newRow("no suffix") << "/cards/plain" << 1 << "/cards/plain.tmb";
    }

    void targetNames()
    {
        QFETCH(QString, source);
        QFETCH(int, mode);
        QFETCH(QString, target);
        QCOMPARE(QFileConvertDialog::targetPath(source, mode), target);
    }

    // A document with items of every kind goes to its enciphered form and
    // back unchanged, and the enciphered file opens as that document.
    void roundTrip()
    {
        const QByteArray xml = everyKindXml();
        const QString source = m_folder + "/every.kind.xml";
        QVERIFY(TestHarness::writeFile(source, xml));
        QFileConvertDialog dialog;
        // A conversion killed earlier left its temporary file beside the
        // document; writing the document removes it, and only it.
        const QString leftover = m_folder + "/.every.kind.tmb.tombra-xYz1bC";
        // Both files hold the same single byte, so only their names tell them apart.
        QVERIFY(TestHarness::writeFile(leftover, QByteArray(1, DataCipher::Version)));
        const QString operatorsCopy = m_folder + "/every.kind.tmb.xYzAbC";
        QVERIFY(TestHarness::writeFile(operatorsCopy, QByteArray(1, DataCipher::Version)));

        QVERIFY(convert(dialog, 1, source));
        const QString tmb = m_folder + "/every.kind.tmb";
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(operatorsCopy));
        // After a successful conversion the dialog shows the source it converted.
        QCOMPARE(dialog.shownPath(), source);
        const QByteArray enciphered = readAll(tmb);
        QVERIFY(!enciphered.isEmpty());
        // Deciphering the written file must give back the XML byte for byte.
        QCOMPARE(DataCipher::cryptDocument(enciphered, false), xml);

        // It opens as a document with the items of the XML.
        Document fromXml;
        QXmlStreamReader reader(xml);
        QVERIFY(fromXml.view->readDocument(&reader));
        Document fromTmb;
        QVERIFY(fromTmb.view->loadFile(tmb, false));
        // Walks both sides through a pointer to member and compares the object names of the
        // top-level items, in order.
        for (auto side : {&Document::front, &Document::back}) {
            QStringList read, opened;
            for (QGraphicsItem *item : (fromXml.*side)->topLevelItems())
                read << dynamic_cast<QObject *>(item)->objectName();
            for (QGraphicsItem *item : (fromTmb.*side)->topLevelItems())
                opened << dynamic_cast<QObject *>(item)->objectName();
            // More than three items per side, so an empty or near-empty document cannot pass the
            // comparison.
            QVERIFY(read.size() > 3);
            QCOMPARE(opened, read);
        }

        // Back to XML: the existing XML is replaced only after a question.
        UiPrompt::clearHistory();
        QVERIFY(convert(dialog, 0, tmb, QMessageBox::Yes));
        QCOMPARE(UiPrompt::history().size(), 2);
        const UiPrompt::Request question = UiPrompt::history().at(1);
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.title, QString("Save File"));
        // The target here is the original XML, so the question begins with that path and a
        // newline.
        QVERIFY(question.text.startsWith(source + "\n"));
        QCOMPARE(question.defaultButton, QMessageBox::No);
        QCOMPARE(readAll(source), xml);
        // The shown path now follows the last converted source, the card file.
        QCOMPARE(dialog.shownPath(), tmb);
    }

    void existingTargetKeptOnNo()
    {
        const QString source = m_folder + "/a.xml";
        const QString target = m_folder + "/a.tmb";
        QVERIFY(TestHarness::writeFile(source, everyKindXml()));
        QVERIFY(TestHarness::writeFile(target, "older card"));
        QFileConvertDialog dialog;
        // Answering No makes convertFile return false. The old target keeps its bytes, and a fresh
        // dialog still shows no path.
        QVERIFY(!convert(dialog, 1, source, QMessageBox::No));
        QCOMPARE(readAll(target), QByteArray("older card"));
        QVERIFY(dialog.shownPath().isEmpty());
    }

    // A target the account may not replace is told at once, with the
    // reason the write would give: no question whether to replace it, and
    // the file stays as it was (the conversion run as another account).
    void targetTheAccountMayNotReplaceIsToldAtOnce_data()
    {
        QTest::addColumn<int>("folderMode");
        // The rows set 01777 (world-writable with the sticky bit) or 0555 for the folder,
        // 0444/0644/0666 for the existing target. A row with an empty reason expects the
        // replacement to succeed.
        QTest::addColumn<int>("owner"); // 0 the converting account, 1 another, 2 its own but another group's
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("reason");
        const QString readOnly = "This account may not write the file";
        QTest::newRow("own file read-only") << 01777 << 0 << 0444 << readOnly;
        QTest::newRow("another account's file") << 01777 << 1 << 0644 << readOnly;
        QTest::newRow("another account's file everyone may write")
            << 01777 << 1 << 0666 << "The file belongs to another account";
        QTest::newRow("own file of another group")
            << 01777 << 2 << 0666 << "The file belongs to a group of which this account is not a member";
        QTest::newRow("folder that takes no new file") << 0555 << 0 << 0644 << "Permission denied";
        QTest::newRow("own file") << 01777 << 0 << 0644 << QString();
    }

    // Runs twice: as root to build the files, then in a child started by setpriv as nobody, where
    // ChildProcess::task() names the second branch.
    void targetTheAccountMayNotReplaceIsToldAtOnce()
    {
        QFETCH(int, folderMode);
        QFETCH(int, owner);
        QFETCH(int, fileMode);
        QFETCH(QString, reason);
        if (ChildProcess::task() == "convert as another account") {
            const QString folder = qEnvironmentVariable("TOMBRA_FOLDER");
            QFileConvertDialog dialog;
            // Yes is queued so the own-file row, which gets a question, goes on to replace the
            // target.
            const bool written = convert(dialog, 1, folder + "/card.xml", QMessageBox::Yes);
            const QList<UiPrompt::Request> asked = UiPrompt::history();
            if (reason.isEmpty()) {
                QVERIFY(written);
                // The chooser and the question whether to replace it.
                QCOMPARE(asked.size(), 2);
                QVERIFY(asked.at(1).text.contains("The file already exists."));
                return;
            }
            QVERIFY(!written);
            // In a refused row the second prompt is the refusal itself, not a question whether to
            // replace.
            QCOMPARE(asked.size(), 2);
            QCOMPARE(asked.at(1).title, QString("Save File"));
            QCOMPARE(asked.at(1).text, "Cannot write file " + folder + "/card.tmb:\n" + reason + ".");
            return;
        }
        // chown to other accounts needs root.
        if (::geteuid() != 0)
            QSKIP("another account's file can be made by root only");
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("setpriv is not installed");
        // The converting account is nobody; another one owns files.
        const uid_t converter = 65534;
        QTemporaryDir shared(QStringLiteral("/tmp/tombra-convert-XXXXXX"));
        QVERIFY(shared.isValid());
        const QString folder = shared.path();
        QVERIFY(TestHarness::writeFile(folder + "/card.xml", everyKindXml()));
        QVERIFY(TestHarness::writeFile(folder + "/card.tmb", "older card"));
        // The source stays nobody's with mode 0644. The target's owner follows the row: owner 0
        // gives uid/gid 65534/65534, 1 gives 65533/65533, and 2 gives 65534/65533, a group the
        // child is not in after --clear-groups.
        for (const QString &file : {folder + "/card.xml", folder + "/card.tmb"}) {
            const bool target = file.endsWith("tmb");
            const uid_t uid = target && owner == 1 ? 65533 : converter;
            const gid_t gid = target && owner >= 1 ? 65533 : 65534;
            QCOMPARE(::chown(QFile::encodeName(file).constData(), uid, gid), 0);
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), target ? mode_t(fileMode) : 0644), 0);
        }
        // Set after the files are written, since the row's folder mode may forbid creating them.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
        QProcessEnvironment env;
        env.insert("TOMBRA_FOLDER", folder);
        // The environment starts empty, so the folder and a temporary directory for the child are
        // passed explicitly.
        env.insert("TMPDIR", "/tmp");
        QByteArray output;
        // The data tag makes the child run only this row.
        const QString function = "targetTheAccountMayNotReplaceIsToldAtOnce:" + QString(QTest::currentDataTag());
        const int code = ChildProcess::run({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"}, function,
                                           "convert as another account", env, &output);
        // Restored before the checks, which return early on failure, so the folder is never left
        // at the row's mode.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QVERIFY2(code == 0, output.constData());
        // A refused row keeps the old bytes; the own-file row holds the enciphered fixture.
        if (!reason.isEmpty())
            QCOMPARE(readAll(folder + "/card.tmb"), QByteArray("older card"));
        else
            QCOMPARE(DataCipher::cryptDocument(readAll(folder + "/card.tmb"), false), everyKindXml());
    }

    // Sources that hold no document: the reason is told and nothing is
    // written, least of all over an existing file.
    void undecipherableSources_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // A valid enciphered document with the lowest bit of byte 12 flipped.
        QByteArray changed = DataCipher::cryptDocument("<view/>", true);
        changed[12] = char(changed[12] ^ 0x01);
        // Unenciphered XML and an empty file get the same reason.
        QTest::newRow("plain XML") << everyKindXml() << "The file is not an enciphered card document";
        QTest::newRow("empty") << QByteArray() << "The file is not an enciphered card document";
        QTest::newRow("changed byte") << changed
                                      << "The file is damaged, or it was written with another document key";
    }

    void undecipherableSources()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString source = m_folder + "/bad.tmb";
        const QString target = m_folder + "/bad.xml";
        QVERIFY(TestHarness::writeFile(source, content));
        QVERIFY(TestHarness::writeFile(target, "kept"));
        QFileConvertDialog dialog;
        QVERIFY(!convert(dialog, 0, source));
        // Two prompts: the chooser and the refusal, with no question.
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot read file " + source + ":\n" + reason + ".");
        QCOMPARE(readAll(target), QByteArray("kept"));
        // Only the source and the kept target remain, so no temporary file was left behind.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 2);
    }

    // Contents that Open refuses, enciphered with the right key (cut short,
    // a byte changed, a piece taken out), and contents it takes: Open itself
    // is the oracle. A refused content is told with Open's reason, and its
    // text is written only when the operator says Yes to writing it; a
    // content that opens converts without a question. Seeded:
    // TOMBRA_CONVERT_ROUNDS (default 30), TOMBRA_CONVERT_SEED.
    void unreadableContentIsTold()
    {
        // Rounds and seed come from the environment, with defaults 30 and 4099, so a failing run
        // can be repeated.
        const int rounds = TestHarness::envNumber("TOMBRA_CONVERT_ROUNDS", 30);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_CONVERT_SEED", 4099));
        QRandomGenerator random(seed);
        const QByteArray xml = everyKindXml();
        // The explicit length keeps the embedded NUL; the 12 bytes are XML-significant characters,
        // a space, a letter, control bytes and a lone UTF-8 lead byte.
        const QByteArray swaps("<>&\"'/= x\0\x01\xc3", 12);
        QFileConvertDialog dialog;
        QStringList failures;
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            QByteArray content = xml;
            // at lies in [0, size). how 0 cuts the text there, how 1 replaces that byte, and how 2
            // removes 1 to 16 bytes from there.
            const int at = int(random.bounded(quint32(xml.size())));
            const int how = int(random.bounded(3u));
            if (how == 0)
                content.truncate(at);
            else if (how == 1)
                content[at] = swaps.at(int(random.bounded(quint32(swaps.size()))));
            else
                content.remove(at, 1 + int(random.bounded(16u)));
            // Seed, round, kind of change and position are enough to rebuild the content of a
            // failed round.
            const QString where = QStringLiteral("seed %1, round %2 (%3 at %4): ").arg(seed).arg(round).arg(how).arg(at);
            const QString source = m_folder + QStringLiteral("/round%1.tmb").arg(round);
            const QString target = m_folder + QStringLiteral("/round%1.xml").arg(round);
            // Enciphered with the right key, so only the XML inside is damaged.
            QVERIFY(TestHarness::writeFile(source, DataCipher::cryptDocument(content, true)));
            bool opens = false;
            {
                Document doc;
                opens = doc.view->loadFile(source);
            }
            // Drawn in every round, even when Open accepts, so the draws of later rounds never
            // depend on Open's verdict.
            const bool yes = random.bounded(2u) == 1;
            UiPrompt::clearHistory();
            UiPrompt::queueReply(UiPrompt::Reply::file(source));
            // A button is queued only when a question is expected, that is, when Open refuses.
            if (!opens)
                UiPrompt::queueReply(UiPrompt::Reply::button_(yes ? QMessageBox::Yes : QMessageBox::No));
            const bool converted = dialog.convertFile(0);
            const QList<UiPrompt::Request> asked = UiPrompt::history();
            if (opens) {
                // An accepted content must convert after the chooser alone and be written exactly
                // as enciphered.
                if (!converted || asked.size() != 1 || readAll(target) != content)
                    failures << where + QStringLiteral("opens, but was not converted as it is");
                continue;
            }
            ++refused;
            const QString told = asked.size() == 2 ? asked.at(1).text : QString();
            // The refusal is a Question titled "Load File" with No as default. Its text is Open's
            // reason between a fixed prefix and an offer to write the text to the target.
            if (asked.size() != 2 || asked.at(1).icon != QMessageBox::Question || asked.at(1).title != "Load File"
                || asked.at(1).defaultButton != QMessageBox::No
                || !told.startsWith("Cannot read file " + source + ":\nIts content is no readable card document: ")
                || !told.endsWith(".\nWrite the text it holds to " + target + " all the same?"))
                failures << where + QStringLiteral("told otherwise: %1").arg(told);
            // Yes must write the content unchanged and report success; No must write nothing and
            // report failure.
            if (converted != yes || QFile::exists(target) != yes || (yes && readAll(target) != content))
                failures << where + QStringLiteral("written otherwise than answered");
        }
        // Failures are collected instead of stopping at the first, so one run lists every bad
        // round.
        for (const QString &failure : qAsConst(failures))
            qWarning().noquote() << failure;
        qInfo("seed %u: %d contents, %d refused by Open", seed, rounds, refused);
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 failures").arg(failures.size())));
        // Both outcomes must occur. A seed whose changes were all refused or all accepted would
        // have tested only one path.
        QVERIFY(refused > 0 && refused < rounds);
    }

    // No card file is made of a text Open would refuse: the reason is told
    // and nothing is written.
    void unreadableXmlIsNotEnciphered_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray xml = everyKindXml();
        // Half of the fixture: the reason only starts with the given text, and the parser's detail
        // follows.
        QTest::newRow("cut short") << xml.left(xml.size() / 2) << "The text is no well-formed card document: ";
        QTest::newRow("no card document") << QByteArray("<html/>") << "The file is not a card document";
        // One level deeper than DrawView::MaxGroupDepth allows.
        QTest::newRow("groups too deep")
            << QByteArray("<view><Scene side=\"1\">") + QByteArray("<group>").repeated(DrawView::MaxGroupDepth + 1)
                   + QByteArray("</group>").repeated(DrawView::MaxGroupDepth + 1) + "</Scene></view>"
            << "The document nests groups more than 100 deep";
    }
    void unreadableXmlIsNotEnciphered()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString source = m_folder + "/bad.xml";
        QVERIFY(TestHarness::writeFile(source, content));
        QFileConvertDialog dialog;
        QVERIFY(!convert(dialog, 1, source));
        QCOMPARE(UiPrompt::history().size(), 2);
        // From XML the refusal is a Warning with no offer to write anyway, unlike the card-to-XML
        // direction.
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        const QString told = UiPrompt::lastRequest().text;
        QVERIFY2(told.startsWith("Cannot read file " + source + ":\nIts content is no readable card document: " + reason),
                 qPrintable(told));
        // Only the source is in the folder, so no card file or temporary file was made.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"bad.xml"});
        QVERIFY(dialog.shownPath().isEmpty());
    }

    // Sources that are no regular file or exceed a card document's size:
    // refused before they are read (a FIFO would block the dialog), and
    // nothing is written.
    void specialSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
        const QString notRegular = QStringLiteral("The file is not a regular file");
        const QString tooLarge = QStringLiteral("The file is too large for a card document (64 MiB)");
        QTest::newRow("fifo to xml") << "fifo" << 0 << notRegular;
        QTest::newRow("fifo to tmb") << "fifo" << 1 << notRegular;
        // Its size is MaxFileSize + 1 without data being written, so only the size check can
        // refuse it.
        QTest::newRow("sparse file to tmb") << "sparse" << 1 << tooLarge;
        QTest::newRow("readable document above the cap to xml") << "document" << 0 << tooLarge;
    }

    void specialSourcesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        // The source suffix follows the mode: ".tmb" for mode 0, ".xml" for mode 1.
        const QString source = m_folder + (mode == 0 ? "/x.tmb" : "/x.xml");
        if (kind == "fifo")
            QVERIFY(SpecialFiles::makeFifo(source));
        else if (kind == "sparse")
            QVERIFY(SpecialFiles::makeSparse(source, DocumentFile::MaxFileSize + 1));
        else
            QVERIFY(SpecialFiles::makeOversizedDocument(source));
        QFileConvertDialog dialog;
        // Armed before the conversion and dismissed after it. fired() reports that the guard had
        // to act because the read blocked.
        SpecialFiles::FifoGuard guard(source, TestHarness::EventWaitMs);
        const bool converted = convert(dialog, mode, source);
        guard.dismiss();
        QVERIFY2(!guard.fired(), "reading the source blocked");
        QVERIFY(!converted);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Load File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot read file " + source + ":\n" + reason + ".");
        // QDir::System lists special files such as FIFOs, so the source must be the only entry.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::System), QStringList{QFileInfo(source).fileName()});
        QVERIFY(dialog.shownPath().isEmpty());
    }

    // Converting to XML where doc.xml is a FIFO: refused before anything is
    // written, without waiting for a reader of the pipe.
    void fifoTargetIsRefused()
    {
        const QString source = m_folder + "/doc.tmb";
        const QString target = m_folder + "/doc.xml";
        QVERIFY(TestHarness::writeFile(source, DataCipher::cryptDocument(everyKindXml(), true)));
        QVERIFY(SpecialFiles::makeFifo(target));
        QFileConvertDialog dialog;
        // Writer mode guards against the conversion waiting for a reader of the target pipe.
        SpecialFiles::FifoGuard guard(target, TestHarness::EventWaitMs, SpecialFiles::FifoGuard::Writer);
        // Yes is queued in case a question comes; the refusal must come first either way.
        const bool converted = convert(dialog, 0, source, QMessageBox::Yes);
        guard.dismiss();
        QVERIFY2(!guard.fired(), "the conversion waited for a reader of the FIFO");
        QVERIFY(!converted);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot write file " + target + ":\nNot a regular file.");
        QVERIFY(QFileInfo(target).exists() && !QFileInfo(target).isFile());
        // The listing includes special files, so any temporary file beside the FIFO would show up.
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{"doc.tmb", "doc.xml"}));
        QVERIFY(dialog.shownPath().isEmpty());
    }

    // A target name that is a link, to a file or to nothing, is refused by
    // the rule of the write (the name itself is written, never through a
    // link) before any question: the file it points to is not replaced,
    // and nothing is made where a dangling link points.
    void linkTargetsAreRefused_data()
    {
        QTest::addColumn<QString>("points");
        QTest::addColumn<int>("mode");
        // Three rows per direction, six in all.
        for (int mode : {0, 1}) {
            const char *direction = mode == 0 ? "tmb to xml" : "xml to tmb";
            QTest::newRow(qPrintable(QStringLiteral("%1, link to a file").arg(direction))) << "file" << mode;
            QTest::newRow(qPrintable(QStringLiteral("%1, dangling link").arg(direction))) << "nothing" << mode;
            QTest::newRow(qPrintable(QStringLiteral("%1, link to a folder").arg(direction))) << "folder" << mode;
        }
    }

    void linkTargetsAreRefused()
    {
        QFETCH(QString, points);
        QFETCH(int, mode);
        const QString source = m_folder + (mode == 0 ? "/doc.tmb" : "/doc.xml");
        const QString target = m_folder + (mode == 0 ? "/doc.xml" : "/doc.tmb");
        QVERIFY(TestHarness::writeFile(source, mode == 0 ? DataCipher::cryptDocument(everyKindXml(), true)
                                                         : everyKindXml()));
        // m_run makes the pointed-to folder distinct for each row.
        const QString elsewhere = TestHarness::makeFolder(QStringLiteral("elsewhere%1").arg(m_run));
        const QString pointed = elsewhere + "/kept";
        if (points == "file")
            QVERIFY(TestHarness::writeFile(pointed, "kept as it was"));
        if (points == "folder")
            QVERIFY(QDir().mkpath(pointed));
        // QFile::link creates a symbolic link at the target name pointing to the pointed path,
        // whether or not it exists.
        QVERIFY(QFile::link(pointed, target));
        QFileConvertDialog dialog;
        QVERIFY(!convert(dialog, mode, source, QMessageBox::Yes));
        // No question: the file chooser and the refusal.
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, "Cannot write file " + target + ":\nNot a regular file.");
        // The link itself stays and still points where it did.
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(QFileInfo(target).symLinkTarget(), pointed);
        if (points == "file")
            QCOMPARE(readAll(pointed), QByteArray("kept as it was"));
        if (points == "nothing")
            QVERIFY(!QFileInfo::exists(pointed));
        if (points == "folder")
            QVERIFY(QDir(pointed).isEmpty());
        QVERIFY(dialog.shownPath().isEmpty());
    }

    void failuresWriteNothing()
    {
        QFileConvertDialog dialog;

        // A source that cannot be read.
        const QString missing = m_folder + "/missing.tmb";
        // A missing source is reported as a read failure, and no XML is made.
        QVERIFY(!convert(dialog, 0, missing));
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot read file " + missing + ":\n"));
        QVERIFY(!QFile::exists(m_folder + "/missing.xml"));

        // A target that cannot be written (a folder of that name).
        const QString source = m_folder + "/card.xml";
        QVERIFY(TestHarness::writeFile(source, everyKindXml()));
        // A folder named like the target makes the write fail after Yes is answered.
        QVERIFY(QDir(m_folder).mkdir("card.tmb"));
        QVERIFY(!convert(dialog, 1, source, QMessageBox::Yes));
        QCOMPARE(UiPrompt::lastRequest().title, QString("Save File"));
        QVERIFY(UiPrompt::lastRequest().text.startsWith("Cannot write file " + m_folder + "/card.tmb:\n"));
        QVERIFY(QFileInfo(m_folder + "/card.tmb").isDir());

        // No document key: nothing is enciphered with a made-up one.
        AppSettings::instance()->appDirPath = TestHarness::makeFolder("nokeys");
        const QString other = m_folder + "/other.xml";
        QVERIFY(TestHarness::writeFile(other, everyKindXml()));
        const bool written = convert(dialog, 1, other);
        // Restored before the checks, which return early, so later tests see the real application
        // folder.
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
        QVERIFY(!written);
        QVERIFY(UiPrompt::lastRequest().text.endsWith("check the document key."));
        QVERIFY(!QFile::exists(m_folder + "/other.tmb"));

        // Cancelled file dialog: nothing at all.
        UiPrompt::clearHistory();
        // A cancelled chooser ends the conversion with no further prompt and no shown path.
        UiPrompt::queueReply(UiPrompt::Reply::cancel());
        QVERIFY(!dialog.convertFile(0));
        QCOMPARE(UiPrompt::history().size(), 1);
        QVERIFY(dialog.shownPath().isEmpty());
    }
};

TOMBRA_TEST_MAIN(TestFileConvert)
#include "tst_fileconvert.moc"
