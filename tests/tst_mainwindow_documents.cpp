#include "support/CardDocument.h"
#include "support/TestHarness.h"
#include "support/SpecialFiles.h"

#include "core/AppSettings.h"
#include "app/MainWindow.h"
#include "app/QRibbonSection.h"
#include "app/Startup.h"
#include "core/HeldFile.h"
#include "core/SafeFile.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "document/DocumentFile.h"
#include "document/PreviewFileWidget.h"
#include "document/QFileConvertDialog.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/ShapeCommands.h"
#include "editor/LayerWidget.h"
#include "items/GraphicsRectItem.h"
#include "items/ShapeMimeData.h"
#include "tst_itemfixture.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QTimer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QSemaphore>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

// The document life cycle seen from the main window.
class TestMainWindowDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithOneUntitledDocument();
    void startWithUnreadablePathLeavesAreaEmpty();
    void startWithDocumentPath();
    void startWithDocumentPathNeedsTheOpenRight();
    void newDocumentsWiredAndNumbered();
    void openThroughDialog();
    void openCancelled();
    void oneSubWindowPerFile_data();
    void oneSubWindowPerFile();
    void dropOfSeveralFiles();
    void templateMakesUntitledDocuments();
    void templateUnderASiteKey();
    void failedLoadKeepsTheOtherWindows();
    void openRefusesSpecialFiles_data();
    void openRefusesSpecialFiles();
    void recentFileOpens();
    void saveAndSaveAs();
    void saveOntoAnotherWindowsFile();
    void twoWindowsNeverHoldOneFile();
    void windowMenu();
    void switchingSetsActiveStackAndMenus();
    void closingKeepsStacksOfOthers();
    void closeCommandWithShiftClosesAll();
    void mainWindowCloseCancelledTearsNothingDown();
    void mainWindowCloseAccepted();
    void lookingAtTheBackIsNoChange();
    void aChangeDuringTheClosingSaveKeepsTheWindow_data();
    void aChangeDuringTheClosingSaveKeepsTheWindow();
    void keyboardFollowsActions();
    void contextMenu();
    void dialogItemPermissionsReachTheSides();
    void pasteFollowsClipboardAndDocument();

private:
    MainWindow *makeWindow(const QString *path = nullptr);
    QString savedDocument(const QString &name);
    static QStringList titles(MainWindow *w);
    static void makeModified(DrawView *view);

    QPointer<MainWindow> m_window;
    QString m_folder;
};

namespace {

struct Edit : QUndoCommand
{
    Edit() : QUndoCommand(QStringLiteral("Edit")) {}
};

QList<DrawView *> views(MainWindow *w)
{
    QList<DrawView *> result;
    for (QMdiSubWindow *window : w->mdiArea->subWindowList())
        result << qobject_cast<DrawView *>(window->widget());
    return result;
}

void dropFiles(MainWindow *w, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(w)->event(&drop);
}

} // namespace

void TestMainWindowDocuments::initTestCase()
{
    m_folder = TestHarness::makeFolder(QStringLiteral("cards"));
}

void TestMainWindowDocuments::init()
{
    UiPrompt::clearHistory();
    AppSettings::remove(QStringLiteral("File"), QStringLiteral("RecentFiles"));
    AppSettings::remove(QStringLiteral("Application"), QStringLiteral("Zoom"));
    AppSettings::remove(QStringLiteral("Security"), QStringLiteral("DocumentKey"));
}

void TestMainWindowDocuments::cleanup()
{
    if (m_window) {
        // Nothing is asked when the documents go with the window.
        for (DrawView *view : views(m_window))
            view->undoStack()->setClean();
        delete m_window;
    }
}

MainWindow *TestMainWindowDocuments::makeWindow(const QString *path)
{
    m_window = new MainWindow(path, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    m_window->retranslateUi(m_window);
    return m_window;
}

QStringList TestMainWindowDocuments::titles(MainWindow *w)
{
    QStringList names;
    for (DrawView *view : views(w))
        names << view->documentName();
    return names;
}

void TestMainWindowDocuments::makeModified(DrawView *view)
{
    view->undoStack()->push(new Edit);
}

// A card document file written by a throw-away window.
QString TestMainWindowDocuments::savedDocument(const QString &name)
{
    const QString path = m_folder + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    MainWindow writer(nullptr, nullptr);
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    writer.saveAs();
    return path;
}

void TestMainWindowDocuments::startsWithOneUntitledDocument()
{
    const int next = DrawView::nextUntitledNumber();
    MainWindow *w = makeWindow();
    QCOMPARE(titles(w), QStringList{QStringLiteral("Document%1").arg(next)});
    DrawView *view = w->activeMdiChild();
    QVERIFY(view);
    QVERIFY(view->isUntitled());
    QCOMPARE(w->undoGroup->activeStack(), view->undoStack());
    QVERIFY(w->SaveAct->isEnabled());
    QVERIFY(UiPrompt::history().isEmpty());
}

void TestMainWindowDocuments::startWithUnreadablePathLeavesAreaEmpty()
{
    const QString missing = m_folder + QStringLiteral("/missing.tmb");
    MainWindow *w = makeWindow(&missing);
    QVERIFY(w->mdiArea->subWindowList().isEmpty());
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Load File"));
    QVERIFY(UiPrompt::lastRequest().text.startsWith(QStringLiteral("Cannot read file ") + missing));
    QVERIFY(!w->activeMdiChild());
    QVERIFY(!w->SaveAct->isEnabled());
    QVERIFY(!w->SaveAsAct->isEnabled());
    QVERIFY(!w->closeAct->isEnabled());
    QVERIFY(!w->undoGroup->activeStack());

    const QString wrongSuffix = m_folder + QStringLiteral("/card.tmb.bak");
    delete m_window;
    UiPrompt::clearHistory();
    w = makeWindow(&wrongSuffix);
    QVERIFY(w->mdiArea->subWindowList().isEmpty());
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file %1:\nOnly card documents are opened, and "
                                                          "the name of a card document ends in .tmb.").arg(wrongSuffix));
}

void TestMainWindowDocuments::startWithDocumentPath()
{
    // The document suffix in any case.
    for (const char *name : {"start.tmb", "start.TMB", "start.Tmb"}) {
        const QString path = savedDocument(QString::fromLatin1(name));
        QVERIFY2(QFile::exists(path), name);
        UiPrompt::clearHistory();
        delete m_window;
        MainWindow *w = makeWindow(&path);
        QCOMPARE(views(w).size(), 1);
        QCOMPARE(w->activeMdiChild()->filePath(), QFileInfo(path).canonicalFilePath());
        QVERIFY(!w->activeMdiChild()->isUntitled());
        QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("File loaded"));
        QVERIFY(UiPrompt::history().isEmpty());
    }
}

void TestMainWindowDocuments::startWithDocumentPathNeedsTheOpenRight()
{
    const QString path = savedDocument(QStringLiteral("named.tmb"));
    delete m_window;
    for (const bool denied : {true, false}) {
        Startup::Session session;
        session.userName = QStringLiteral("ALICE");
        if (denied)
            session.deniedMenuActions = QStringList{QStringLiteral("OpenAct")};
        std::unique_ptr<MainWindow> w = Startup::openMainWindow(path, session);
        QCOMPARE(views(w.get()).size(), 1);
        QCOMPARE(w->activeMdiChild()->isUntitled(), denied);
        if (!denied)
            QCOMPARE(w->activeMdiChild()->filePath(), QFileInfo(path).canonicalFilePath());
    }
}

void TestMainWindowDocuments::newDocumentsWiredAndNumbered()
{
    MainWindow *w = makeWindow();
    const int next = DrawView::nextUntitledNumber();
    w->NewAct->trigger();
    w->newFile();
    QCOMPARE(titles(w).mid(1), (QStringList{QStringLiteral("Document%1").arg(next),
                                            QStringLiteral("Document%1").arg(next + 1)}));

    DrawView *view = w->activeMdiChild();
    QCOMPARE(view, views(w).last());
    QVERIFY(w->undoGroup->stacks().contains(view->undoStack()));
    QCOMPARE(w->undoGroup->stacks().size(), 3);

    // Both sides share the document's stack, belong to the window and know
    // their view; the back side is marked as such.
    DrawScene *front = view->frontScene();
    DrawScene *back = view->backScene();
    QVERIFY(front && back);
    QCOMPARE(front->parent(), w);
    QCOMPARE(back->parent(), w);
    QCOMPARE(front->m_pView, view);
    QCOMPARE(back->m_pView, view);
    QCOMPARE(front->undoStack(), view->undoStack());
    QCOMPARE(back->undoStack(), view->undoStack());
    QVERIFY(!front->isBackSide());
    QVERIFY(back->isBackSide());
    QCOMPARE(w->layerPanel->scene(), front);

    // Default zoom, render settings.
    QCOMPARE(view->transform().m11(), 0.482253);
    QCOMPARE(view->transform().m22(), 0.482253);
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QCOMPARE(view->cacheMode(), QGraphicsView::CacheBackground);
    QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    QCOMPARE(view->transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QVERIFY(w->mdiArea->activeSubWindow()->isMaximized());

    // A stored zoom is taken by the next document.
    AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 1.2);
    w->newFile();
    QCOMPARE(w->activeMdiChild()->transform().m11(), 1.2);

    // The chip actions follow the active document's card type.
    DrawScene *scene = w->activeMdiChild()->frontScene();
    scene->setContactlessCardType(DrawScene::M1);
    QVERIFY(w->cardM1Act->isEnabled());
    QVERIFY(!w->cardUlAct->isEnabled());
    QVERIFY(w->findChild<QRibbonSection *>(QStringLiteral("s7"))->button(QStringLiteral("cardM1Act"))->isEnabled());
    scene->setContactlessCardType(DrawScene::ULNtag);
    QVERIFY(!w->cardM1Act->isEnabled());
    QVERIFY(w->cardUlAct->isEnabled());

    // A document's mouse position reaches the status bar.
    emit view->positionChanged(12.345, 6.78);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("12.3,6.8"));
}

void TestMainWindowDocuments::openThroughDialog()
{
    const QString path = savedDocument(QStringLiteral("dialog.tmb"));
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("OpenPath"), m_folder);
    MainWindow *w = makeWindow();
    UiPrompt::clearHistory();
    QString shownTitle;
    QString shownDirectory;
    QStringList shownFilters;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        shownTitle = dialog->windowTitle();
        shownDirectory = dialog->directory().absolutePath();
        shownFilters = dialog->nameFilters();
        dialog->selectFile(path);
    }));
    w->OpenAct->trigger();
    QCOMPARE(shownTitle, QStringLiteral("Open file"));
    QCOMPARE(shownDirectory, m_folder);
    QCOMPARE(shownFilters, (QStringList{QStringLiteral("Card Files (*.tmb)"), QStringLiteral("All files (*.*)")}));
    QCOMPARE(views(w).size(), 2);
    QCOMPARE(w->activeMdiChild()->filePath(), QFileInfo(path).canonicalFilePath());
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("File loaded"));
    QVERIFY(w->thumbnailDock->isHidden());
}

void TestMainWindowDocuments::openCancelled()
{
    AppSettings::remove(QStringLiteral("File"), QStringLiteral("OpenPath"));
    MainWindow *w = makeWindow();
    QString shownDirectory;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&](QDialog *d) {
        shownDirectory = qobject_cast<QFileDialog *>(d)->directory().absolutePath();
    }));
    w->open();
    QCOMPARE(shownDirectory, QDir::homePath());
    QCOMPARE(views(w).size(), 1);
}

void TestMainWindowDocuments::oneSubWindowPerFile_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("same path") << "same";
    QTest::newRow("relative path") << "relative";
    QTest::newRow("doubled separators") << "separators";
    QTest::newRow("symbolic link") << "symlink";
}

void TestMainWindowDocuments::oneSubWindowPerFile()
{
    QFETCH(QString, form);
    const QString path = savedDocument(QStringLiteral("once.tmb"));
    MainWindow *w = makeWindow();
    QVERIFY(w->loadFile(path, false));
    QMdiSubWindow *first = w->mdiArea->activeSubWindow();
    w->newFile();
    QVERIFY(w->mdiArea->activeSubWindow() != first);

    QString again = path;
    if (form == QLatin1String("relative"))
        again = QDir::current().relativeFilePath(path);
    else if (form == QLatin1String("separators"))
        again = QString(path).replace(QStringLiteral("/once.tmb"), QStringLiteral("//./once.tmb"));
    else if (form == QLatin1String("symlink")) {
        again = m_folder + QStringLiteral("/link.tmb");
        QFile::remove(again);
        QVERIFY(QFile::link(path, again));
    }
    QVERIFY(again != path || form == QLatin1String("same"));

    w->statusBar()->clearMessage();
    UiPrompt::clearHistory();
    QVERIFY(w->loadFile(again, false));
    QCOMPARE(w->mdiArea->subWindowList().size(), 3);
    QCOMPARE(w->mdiArea->activeSubWindow(), first);
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    QVERIFY(UiPrompt::history().isEmpty());
}

void TestMainWindowDocuments::dropOfSeveralFiles()
{
    const QString a = savedDocument(QStringLiteral("drop_a.tmb"));
    const QString b = savedDocument(QStringLiteral("drop_b.tmb"));
    const QString wrong = m_folder + QStringLiteral("/notes.txt");
    TestHarness::writeFile(wrong, "text");
    MainWindow *w = makeWindow();
    UiPrompt::clearHistory();
    dropFiles(w, {a, wrong, b});

    QCOMPARE(views(w).size(), 3);
    QCOMPARE(views(w).at(1)->filePath(), QFileInfo(a).canonicalFilePath());
    QCOMPARE(views(w).at(2)->filePath(), QFileInfo(b).canonicalFilePath());
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file %1:\nOnly card documents are opened, "
                                                          "and the name of a card document ends in .tmb.").arg(wrong));

    // Dropping an open file again only activates it.
    dropFiles(w, {a});
    QCOMPARE(views(w).size(), 3);
    QCOMPARE(w->activeMdiChild(), views(w).at(1));
}

void TestMainWindowDocuments::templateMakesUntitledDocuments()
{
    MainWindow *w = makeWindow();
    w->statusBar()->clearMessage();
    const int next = DrawView::nextUntitledNumber();
    w->templateAct->trigger();
    w->openTemplate();
    QCOMPARE(titles(w).mid(1), (QStringList{QStringLiteral("Document%1").arg(next),
                                            QStringLiteral("Document%1").arg(next + 1)}));
    QVERIFY(w->activeMdiChild()->isUntitled());
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    QVERIFY(AppSettings::value(QStringLiteral("File"), QStringLiteral("RecentFiles")).toStringList().isEmpty());
    QVERIFY(UiPrompt::history().isEmpty());
}

// Create > Template with the site's own document key: the built-in template
// is program data and opens all the same.
void TestMainWindowDocuments::templateUnderASiteKey()
{
    AppSettings::setValue(QStringLiteral("Security"), QStringLiteral("DocumentKey"),
                          QStringLiteral("0123456789ABCDEF"));
    MainWindow *w = makeWindow();
    QMdiSubWindow *first = w->mdiArea->activeSubWindow();
    UiPrompt::clearHistory();
    w->templateAct->trigger();
    QVERIFY(UiPrompt::history().isEmpty());
    QCOMPARE(views(w).size(), 2);
    QVERIFY(w->activeMdiChild()->isUntitled());
    QVERIFY(!w->activeMdiChild()->frontScene()->items().isEmpty());
    QVERIFY(w->mdiArea->activeSubWindow() != first);
    QVERIFY(w->mdiArea->activeSubWindow()->isMaximized());
}

// A document that fails to load leaves the other windows as they were: the
// active one stays active and maximised.
void TestMainWindowDocuments::failedLoadKeepsTheOtherWindows()
{
    const QString bad = m_folder + QStringLiteral("/no document.tmb");
    QVERIFY(TestHarness::writeFile(bad, "no document"));
    MainWindow *w = makeWindow();
    w->show();
    QMdiSubWindow *first = w->mdiArea->activeSubWindow();
    QVERIFY(first->isMaximized());
    UiPrompt::clearHistory();
    QVERIFY(!w->loadFile(bad, false));
    QCOMPARE(UiPrompt::history().size(), 1);
    QCOMPARE(w->mdiArea->subWindowList(), QList<QMdiSubWindow *>{first});
    QCOMPARE(w->mdiArea->activeSubWindow(), first);
    QVERIFY(first->isMaximized());
    QCOMPARE(w->undoGroup->activeStack(), views(w).first()->undoStack());

    // A second document, not maximised, keeps its state as well.
    w->newFile();
    QMdiSubWindow *second = w->mdiArea->activeSubWindow();
    second->showNormal();
    QVERIFY(!second->isMaximized());
    QVERIFY(!w->loadFile(bad, false));
    QCOMPARE(w->mdiArea->subWindowList().size(), 2);
    QCOMPARE(w->mdiArea->activeSubWindow(), second);
    QVERIFY(!second->isMaximized());
}

// File > Open of a FIFO or an oversized file named like a document: neither
// the thumbnails nor the open block or read it; the operator is told why.
void TestMainWindowDocuments::openRefusesSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo" << "The file is not a regular file";
    QTest::newRow("sparse file above the cap") << "sparse"
                                               << "The file is too large for a card document (64 MiB)";
}

void TestMainWindowDocuments::openRefusesSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = TestHarness::makeFolder(QStringLiteral("special-") + kind) + QStringLiteral("/x.tmb");
    if (kind == QLatin1String("fifo"))
        QVERIFY(SpecialFiles::makeFifo(path));
    else
        QVERIFY(SpecialFiles::makeSparse(path, DocumentFile::MaxFileSize + 1));
    MainWindow *w = makeWindow();
    w->show();
    QMdiSubWindow *first = w->mdiArea->activeSubWindow();
    UiPrompt::clearHistory();
    SpecialFiles::FifoGuard guard(path, TestHarness::EventWaitMs);
    QString previewText;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        dialog->selectFile(path);
        emit dialog->currentChanged(path);
        previewText = w->previewPanel->frontImageLabel()->text();
    }));
    w->OpenAct->trigger();
    guard.dismiss();
    QVERIFY2(!guard.fired(), "opening the file blocked");
    QCOMPARE(previewText, QStringLiteral("No preview"));
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Load File"));
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file %1:\n%2.").arg(path, reason));
    QCOMPARE(w->mdiArea->subWindowList(), QList<QMdiSubWindow *>{first});
    QVERIFY(first->isMaximized());
}

void TestMainWindowDocuments::recentFileOpens()
{
    const QString path = savedDocument(QStringLiteral("recent.tmb"));
    const QString gone = m_folder + QStringLiteral("/gone.tmb");
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("RecentFiles"), QStringList{gone, path});
    MainWindow *w = makeWindow();
    emit w->recentFilesMenu->aboutToShow();
    const QList<QAction *> entries = w->recentFilesMenu->actions();
    QCOMPARE(entries.size(), 2);

    entries.at(1)->trigger();
    QCOMPARE(views(w).size(), 2);
    QCOMPARE(w->activeMdiChild()->filePath(), QFileInfo(path).canonicalFilePath());

    // A file that is gone: the view's own message, no sub-window left over.
    UiPrompt::clearHistory();
    entries.at(0)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(views(w).size(), 2);
    QVERIFY(UiPrompt::lastRequest().text.startsWith(QStringLiteral("Cannot read file ") + gone));
    QVERIFY(!w->dbFirstAct->isEnabled());
}

void TestMainWindowDocuments::saveAndSaveAs()
{
    MainWindow *w = makeWindow();
    const QString path = m_folder + QStringLiteral("/saved");
    QFile::remove(path + QStringLiteral(".tmb"));
    makeModified(w->activeMdiChild());

    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    w->SaveAct->trigger(); // untitled: asks for a name
    QVERIFY(QFile::exists(path + QStringLiteral(".tmb")));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("File saved"));
    QVERIFY(!w->activeMdiChild()->isModified());

    // A cancelled Save As shows no confirmation.
    w->statusBar()->clearMessage();
    UiPrompt::queueReply(UiPrompt::Reply::cancel());
    w->SaveAsAct->trigger();
    QVERIFY(w->statusBar()->currentMessage().isEmpty());

    // Without a document nothing happens.
    w->mdiArea->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w->activeMdiChild());
    UiPrompt::clearHistory();
    w->save();
    w->saveAs();
    QVERIFY(UiPrompt::history().isEmpty());
}

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The refusal of a save onto a file another window holds, as it is told.
QString heldRefusal(const QString &target, const QString &holder)
{
    return QStringLiteral("Cannot write file %1:\nThe file is open in another window (%2).\n"
                          "The file is left as it is. Do you want to save the document elsewhere?")
        .arg(target, holder);
}

bool isHeldRefusal(const UiPrompt::Request &request)
{
    return request.kind == UiPrompt::Message && request.text.startsWith(QStringLiteral("Cannot write file "))
           && request.text.contains(QStringLiteral(":\nThe file is open in another window ("));
}

int heldRefusals()
{
    const QList<UiPrompt::Request> requests = UiPrompt::history();
    return int(std::count_if(requests.cbegin(), requests.cend(), isHeldRefusal));
}

// The card items a file's document holds on its front, -1 when it does not
// open.
int itemsIn(const QString &path)
{
    CardDocument reopened(false);
    if (!reopened.view->loadFile(path))
        return -1;
    int count = 0;
    for (QGraphicsItem *item : reopened.front->items())
        count += item->type() == GraphicsItem::Type && !item->parentItem() ? 1 : 0;
    return count;
}

// Every pair of the window's documents that hold one file: the same place,
// or two names of one file (judged here from the file system alone).
QStringList sharedFiles(MainWindow *w)
{
    QList<DrawView *> titled;
    for (DrawView *view : views(w)) {
        if (view && !view->isUntitled())
            titled << view;
    }
    QStringList shared;
    for (int i = 0; i < titled.size(); ++i) {
        for (int j = i + 1; j < titled.size(); ++j) {
            const QString a = titled.at(i)->filePath();
            const QString b = titled.at(j)->filePath();
            struct stat sa {};
            struct stat sb {};
            const bool oneFile = ::stat(QFile::encodeName(a).constData(), &sa) == 0
                                 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
                                 && sa.st_ino == sb.st_ino;
            if (a == b || oneFile)
                shared << a + QStringLiteral(" and ") + b;
        }
    }
    return shared;
}

// What a folder holds: each entry's bytes, or where a link leads.
QMap<QString, QByteArray> folderEntries(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : list) {
        entries.insert(entry.fileName(), entry.isSymLink()
                                             ? "link to " + QFile::encodeName(entry.symLinkTarget())
                                             : bytesOf(entry.filePath()));
    }
    return entries;
}

QMdiSubWindow *windowOf(MainWindow *w, DrawView *view)
{
    for (QMdiSubWindow *window : w->mdiArea->subWindowList()) {
        if (window->widget() == view)
            return window;
    }
    return nullptr;
}

void chooseInOpenDialog(const QString &path)
{
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [path](QDialog *d) {
        qobject_cast<QFileDialog *>(d)->selectFile(path);
    }));
}

} // namespace

// Two documents of the main window: Save As (and Save of an untitled
// document) onto the file the other holds is told and refused, the file
// keeps the other's content, File > Open of it brings that window forward,
// and its Ctrl+S keeps its own content there. Asked to save elsewhere, the
// document takes a file of its own; once the holder is closed, its file is
// free. Ten documents, each refused onto each of the others' files.
void TestMainWindowDocuments::saveOntoAnotherWindowsFile()
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("held"));
    const QString path = folder + QStringLiteral("/first.tmb");
    MainWindow *w = makeWindow();
    DrawView *first = w->activeMdiChild();
    first->frontScene()->addItem(new GraphicsRectItem(QRect(0, 0, 80, 40), false));
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    w->SaveAsAct->trigger();
    QCOMPARE(first->filePath(), QFileInfo(path).canonicalFilePath());
    const QString canonical = first->filePath();
    const QByteArray firstBytes = bytesOf(path);
    QVERIFY(!firstBytes.isEmpty());

    w->newFile();
    DrawView *second = w->activeMdiChild();
    QVERIFY(second != first);
    for (int i = 0; i < 2; ++i)
        second->frontScene()->addItem(new GraphicsRectItem(QRect(0, 0, 30 + i, 30), false));
    makeModified(second);

    for (QAction *action : {w->SaveAsAct, w->SaveAct}) {
        UiPrompt::clearHistory();
        w->statusBar()->clearMessage();
        UiPrompt::queueReply(UiPrompt::Reply::file(path));
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        action->trigger();
        QCOMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save File"));
        QCOMPARE(UiPrompt::lastRequest().text, heldRefusal(path, canonical));
        QCOMPARE(bytesOf(path), firstBytes);
        QVERIFY(second->isUntitled());
        QVERIFY(second->isModified());
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
        QCOMPARE(sharedFiles(w), QStringList());
    }

    // File > Open of the file: the first window, nothing read again.
    UiPrompt::clearHistory();
    chooseInOpenDialog(path);
    w->OpenAct->trigger();
    QCOMPARE(views(w).size(), 2);
    QCOMPARE(w->activeMdiChild(), first);
    QCOMPARE(UiPrompt::history().size(), 1);

    // Its Ctrl+S keeps its own content in its file.
    makeModified(first);
    w->SaveAct->trigger();
    QVERIFY(!first->isModified());
    QCOMPARE(itemsIn(path), 1);

    // Saved elsewhere when asked: the second takes a file of its own.
    const QString elsewhere = folder + QStringLiteral("/second.tmb");
    w->mdiArea->setActiveSubWindow(windowOf(w, second));
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
    UiPrompt::queueReply(UiPrompt::Reply::file(elsewhere));
    w->SaveAsAct->trigger();
    QCOMPARE(heldRefusals(), 1);
    QCOMPARE(second->filePath(), QFileInfo(elsewhere).canonicalFilePath());
    QCOMPARE(first->filePath(), canonical);
    QCOMPARE(itemsIn(path), 1);
    QCOMPARE(itemsIn(elsewhere), 2);
    QCOMPARE(sharedFiles(w), QStringList());

    // Closed, the first lets go of its file.
    windowOf(w, first)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(views(w).size(), 1);
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::file(path));
    w->SaveAsAct->trigger();
    QCOMPARE(heldRefusals(), 0);
    QCOMPARE(second->filePath(), canonical);
    QCOMPARE(itemsIn(path), 2);

    // Ten documents, each onto each other's file.
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        w->newFile();
        files << folder + QStringLiteral("/many%1.tmb").arg(i);
        UiPrompt::queueReply(UiPrompt::Reply::file(files.last()));
        w->SaveAsAct->trigger();
    }
    QMap<QString, QByteArray> before = folderEntries(folder);
    const QList<DrawView *> many = views(w).mid(1);
    QCOMPARE(many.size(), 10);
    UiPrompt::clearHistory();
    for (int i = 0; i < many.size(); ++i) {
        w->mdiArea->setActiveSubWindow(windowOf(w, many.at(i)));
        for (int j = 0; j < files.size(); ++j) {
            if (j == i)
                continue;
            UiPrompt::queueReply(UiPrompt::Reply::file(files.at(j)));
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
            w->SaveAsAct->trigger();
        }
        QCOMPARE(many.at(i)->filePath(), QFileInfo(files.at(i)).canonicalFilePath());
    }
    QCOMPARE(heldRefusals(), 90);
    QCOMPARE(folderEntries(folder), before);
    QCOMPARE(sharedFiles(w), QStringList());

    // Another program makes a document's own name a hard link to another
    // window's file: its save replaces its own name, never the other's
    // file, and is not refused. Made a symbolic link to it, the name would
    // write the other's file: refused.
    const QByteArray zeroBytes = bytesOf(files.at(0));
    const QString scratch = folder + QStringLiteral("/scratch");
    QVERIFY(::link(QFile::encodeName(files.at(0)).constData(), QFile::encodeName(scratch).constData()) == 0);
    QVERIFY(::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(files.at(1)).constData()) == 0);
    QVERIFY(QFile::remove(files.at(2)));
    QVERIFY(QFile::link(files.at(0), files.at(2)));
    UiPrompt::clearHistory();
    w->mdiArea->setActiveSubWindow(windowOf(w, many.at(1)));
    makeModified(many.at(1));
    w->SaveAct->trigger();
    QCOMPARE(heldRefusals(), 0);
    QVERIFY(!many.at(1)->isModified());
    w->mdiArea->setActiveSubWindow(windowOf(w, many.at(2)));
    makeModified(many.at(2));
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
    w->SaveAct->trigger();
    QCOMPARE(heldRefusals(), 1);
    QVERIFY(many.at(2)->isModified());
    QCOMPARE(bytesOf(files.at(0)), zeroBytes);
}

// Two windows never hold one file, whatever name reaches it and whichever
// path gives a window its file or writes one. Each way a name can lead to
// the file the first window holds (every spelling of it, links of each
// kind, the name the file had after another program moved, removed or
// replaced it, a hard link to the file that replaced it) and the names
// beside it that lead elsewhere (a free name, a copy, other capitals, a hard
// link the holder saved away from, a file made after the holder's file was
// replaced, the file another program moved away from the holder's name,
// under its new name or a hard link), meets each path:
// Save As, Save of an untitled document and of a template, the question of
// a closing document, File > Open, a recent file, a drop, conversion, any
// other writer (one that follows links, one that replaces the name itself),
// and the holder's own Save As. The oracle: a name that leads
// to the held file is refused for a save (told; the answers No, Save
// elsewhere then cancelled, and Save elsewhere are drawn in turn), nothing
// in the folder changes, and an open brings the holder forward (told when
// the name is another name of the file); any other name is saved to or
// opened as usual; the holder saves anywhere. After each, no two documents
// hold one file, judged from the file system.
void TestMainWindowDocuments::twoWindowsNeverHoldOneFile()
{
    struct Form
    {
        const char *name;
        bool held;
        bool told;
        // Makes the name beside the held file; the holder is given for a
        // form that saves it.
        std::function<QString(const QString &folder, const QString &held, DrawView *holder)> make;
    };
    const auto outsideReplace = [](const QString &folder, const QString &held) {
        const QString made = folder + QStringLiteral("/made by another program");
        return TestHarness::writeFile(made, bytesOf(held))
               && ::rename(QFile::encodeName(made).constData(), QFile::encodeName(held).constData()) == 0;
    };
    const auto copyOf = [](const QString &held, const QString &name) {
        const QString copy = QFileInfo(held).path() + QLatin1Char('/') + name;
        return TestHarness::writeFile(copy, bytesOf(held)) ? copy : QString();
    };
    const auto linked = [](const QString &target, const QString &name) {
        return QFile::link(target, name) ? name : QString();
    };
    const auto hardLinked = [](const QString &held, const QString &name) {
        return ::link(QFile::encodeName(held).constData(), QFile::encodeName(name).constData()) == 0 ? name
                                                                                                      : QString();
    };
    const auto moved = [](const QString &held, const QString &name) {
        return ::rename(QFile::encodeName(held).constData(), QFile::encodeName(name).constData()) == 0;
    };
    const QList<Form> forms = {
        {"the same path", true, false, [](const QString &, const QString &held, DrawView *) { return held; }},
        {"a relative path", true, false,
         [](const QString &, const QString &held, DrawView *) { return QDir::current().relativeFilePath(held); }},
        {"doubled separators", true, false,
         [](const QString &folder, const QString &, DrawView *) { return folder + QStringLiteral("//./held.tmb"); }},
        {"a symbolic link", true, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             return linked(held, folder + QStringLiteral("/link.tmb"));
         }},
        {"a chain of links", true, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             linked(held, folder + QStringLiteral("/link.tmb"));
             return linked(folder + QStringLiteral("/link.tmb"), folder + QStringLiteral("/chain.tmb"));
         }},
        {"a link to its folder", true, false,
         [&](const QString &folder, const QString &, DrawView *) {
             return linked(folder, folder + QStringLiteral("/same folder")).isEmpty()
                        ? QString()
                        : folder + QStringLiteral("/same folder/held.tmb");
         }},
        {"a hard link", true, true,
         [&](const QString &folder, const QString &held, DrawView *) {
             return hardLinked(held, folder + QStringLiteral("/hard.tmb"));
         }},
        {"a hard link to the file that replaced it", true, true,
         [&](const QString &folder, const QString &held, DrawView *) {
             return outsideReplace(folder, held) ? hardLinked(held, folder + QStringLiteral("/hard.tmb")) : QString();
         }},
        {"the name it was moved from", true, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             return moved(held, folder + QStringLiteral("/moved.tmb")) ? held : QString();
         }},
        {"its name after it was removed", true, false,
         [](const QString &, const QString &held, DrawView *) { return QFile::remove(held) ? held : QString(); }},
        {"a link to it after it was removed", true, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             return QFile::remove(held) ? linked(held, folder + QStringLiteral("/dangling.tmb")) : QString();
         }},
        {"its name after another program replaced it", true, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             return outsideReplace(folder, held) ? held : QString();
         }},
        {"the name another program moved it to", false, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             const QString name = folder + QStringLiteral("/moved.tmb");
             return moved(held, name) ? name : QString();
         }},
        {"a hard link to it once it was moved away", false, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             const QString name = hardLinked(held, folder + QStringLiteral("/hard.tmb"));
             return moved(held, folder + QStringLiteral("/moved.tmb")) ? name : QString();
         }},
        {"another name in its folder", false, false,
         [](const QString &folder, const QString &, DrawView *) { return folder + QStringLiteral("/other.tmb"); }},
        {"a copy of it", false, false,
         [&](const QString &, const QString &held, DrawView *) { return copyOf(held, QStringLiteral("copy.tmb")); }},
        {"its name in other capitals", false, false,
         [&](const QString &, const QString &held, DrawView *) { return copyOf(held, QStringLiteral("HELD.tmb")); }},
        {"a hard link the holder saved away from", false, false,
         [&](const QString &folder, const QString &held, DrawView *holder) {
             const QString name = hardLinked(held, folder + QStringLiteral("/hard.tmb"));
             return holder->save() ? name : QString();
         }},
        {"a file made after the held one was replaced", false, false,
         [&](const QString &folder, const QString &held, DrawView *) {
             return outsideReplace(folder, held) ? copyOf(held, QStringLiteral("fresh.tmb")) : QString();
         }},
    };
    enum Path { SaveAs, SaveUntitled, SaveTemplate, CloseAsks, OpenDialog, Recent, Drop, Convert, OtherWriter,
                NameReplacer, OwnSaveAs, PathCount };
    static const char *const pathNames[] = {"Save As", "Save of an untitled document", "Save of a template",
                                            "the question of a closing document", "File > Open", "a recent file",
                                            "a drop", "conversion", "another writer",
                                            "a writer that replaces the name itself", "the holder's own Save As"};

    QStringList failures;
    int cases = 0;
    int refused = 0;
    int brought = 0;
    for (int f = 0; f < forms.size(); ++f) {
        const Form &form = forms.at(f);
        for (int path = 0; path < PathCount; ++path) {
            const QString where = QStringLiteral("%1, %2: ").arg(QLatin1String(form.name), QLatin1String(pathNames[path]));
            auto fail = [&](const QString &what) { failures << where + what; };
            ++cases;
            const QString folder = TestHarness::makeFolder(QStringLiteral("hold%1").arg(cases));
            const QString held = folder + QStringLiteral("/held.tmb");
            QScopedPointer<MainWindow> w(new MainWindow(nullptr, nullptr));
            w->applyPermissions({}, {}, {}, {}, false);
            DrawView *holder = w->activeMdiChild();
            holder->frontScene()->addItem(new GraphicsRectItem(QRect(0, 0, 80, 40), false));
            QVERIFY(holder->saveFile(held));
            const QString target = form.make(folder, held, holder);
            QVERIFY2(!target.isEmpty(), qPrintable(where + QStringLiteral("the name was not made")));
            const bool expectHeld = form.held && path != OwnSaveAs;
            // The answer to a refusal: No, Save elsewhere then cancelled,
            // Save elsewhere.
            const int answer = (f + path) % 3;
            const QString elsewhere = folder + QStringLiteral("/elsewhere.tmb");
            const QString source = target.left(target.size() - 4) + QStringLiteral(".xml");
            if (path == Convert)
                QVERIFY(TestHarness::writeFile(source, holder->documentXml()));
            AppSettings::setValue(QStringLiteral("File"), QStringLiteral("OpenPath"), QDir::currentPath());

            // Guarded: a closing document may go.
            QPointer<DrawView> saver;
            if (path == SaveAs || path == CloseAsks || path == SaveUntitled) {
                w->newFile();
                saver = w->activeMdiChild();
                saver->frontScene()->addItem(new GraphicsRectItem(QRect(0, 0, 20, 20), false));
                makeModified(saver);
            } else if (path == SaveTemplate) {
                w->templateAct->trigger();
                saver = w->activeMdiChild();
            } else if (path == OwnSaveAs) {
                saver = holder;
                w->mdiArea->setActiveSubWindow(windowOf(w.data(), holder));
            }
            const int windowsBefore = views(w.data()).size();
            const QMap<QString, QByteArray> before = folderEntries(folder);

            int saveDialogs = 0;
            UiPrompt::clearHistory();
            UiPrompt::setHandler([&](const UiPrompt::Request &request) {
                switch (request.kind) {
                case UiPrompt::SaveFile:
                    if (++saveDialogs == 1)
                        return UiPrompt::Reply::file(target);
                    return answer == 2 ? UiPrompt::Reply::file(elsewhere) : UiPrompt::Reply::cancel();
                case UiPrompt::OpenFile:
                    return UiPrompt::Reply::file(source);
                case UiPrompt::Dialog:
                    return UiPrompt::Reply::dialogDone(QDialog::Accepted, [&](QDialog *d) {
                        qobject_cast<QFileDialog *>(d)->selectFile(target);
                    });
                default:
                    if (request.text.contains(QStringLiteral("has been modified")))
                        return UiPrompt::Reply::button_(QMessageBox::Save);
                    if (request.text.contains(QStringLiteral("already exists")))
                        return UiPrompt::Reply::button_(QMessageBox::Yes);
                    if (isHeldRefusal(request))
                        return UiPrompt::Reply::button_(answer == 0 ? QMessageBox::No : QMessageBox::Yes);
                    return UiPrompt::Reply::button_(QMessageBox::Ok);
                }
            });

            bool written = false;
            SafeFile::Refusal refusal = SafeFile::NotRefused;
            switch (path) {
            case SaveAs:
            case OwnSaveAs:
                w->SaveAsAct->trigger();
                break;
            case SaveUntitled:
            case SaveTemplate:
                w->SaveAct->trigger();
                break;
            case CloseAsks:
                windowOf(w.data(), saver.data())->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                break;
            case OpenDialog:
                w->OpenAct->trigger();
                break;
            case Recent: {
                AppSettings::setValue(QStringLiteral("File"), QStringLiteral("RecentFiles"), QStringList{target});
                emit w->recentFilesMenu->aboutToShow();
                w->recentFilesMenu->actions().value(0)->trigger();
                break;
            }
            case Drop:
                dropFiles(w.data(), {target});
                break;
            case Convert: {
                QFileConvertDialog dialog;
                written = dialog.convertFile(QFileConvertDialog::XmlToTmb);
                break;
            }
            case OtherWriter:
                written = SafeFile::write(target, "written by another writer", nullptr, &refusal);
                break;
            case NameReplacer:
                written = SafeFile::replace(target, "written by another writer", nullptr, &refusal);
                break;
            default:
                break;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            UiPrompt::setHandler({});
            const int windows = views(w.data()).size();
            const int told = heldRefusals();

            if (path <= CloseAsks || path == OwnSaveAs) {
                const bool closing = path == CloseAsks;
                if (told != (expectHeld ? 1 : 0))
                    fail(QStringLiteral("%1 refusals").arg(told));
                if (expectHeld) {
                    ++refused;
                    QMap<QString, QByteArray> expected = before;
                    if (answer == 2)
                        expected.insert(QStringLiteral("elsewhere.tmb"), bytesOf(elsewhere));
                    if (folderEntries(folder) != expected)
                        fail(QStringLiteral("the folder changed"));
                    if (answer == 2 && !closing
                        && (!saver || saver->filePath() != QFileInfo(elsewhere).canonicalFilePath()))
                        fail(QStringLiteral("not saved elsewhere"));
                    if (answer != 2 && (!saver || !saver->isUntitled()))
                        fail(QStringLiteral("took the name ") + (saver ? saver->filePath() : target));
                    if (closing && windows != windowsBefore - (answer == 2 ? 1 : 0))
                        fail(QStringLiteral("%1 windows left of %2").arg(windows).arg(windowsBefore));
                } else if (closing) {
                    if (windows != windowsBefore - 1 || itemsIn(target) != 1)
                        fail(QStringLiteral("not saved and closed"));
                } else if (!saver || saver->filePath() != QFileInfo(target).canonicalFilePath()) {
                    fail(QStringLiteral("not saved: %1").arg(target));
                }
            } else if (path <= Drop) {
                if (expectHeld) {
                    ++brought;
                    if (windows != windowsBefore || w->activeMdiChild() != holder)
                        fail(QStringLiteral("the holder not brought forward (%1 windows)").arg(windows));
                    const bool toldName = UiPrompt::lastRequest().kind == UiPrompt::Message
                                          && UiPrompt::lastRequest().text
                                                 == QStringLiteral("%1 is the file open as %2; its window is shown.")
                                                        .arg(target, holder->filePath());
                    if (toldName != form.told)
                        fail(QStringLiteral("told: ") + UiPrompt::lastRequest().text);
                } else if (QFileInfo::exists(target)) {
                    if (windows != windowsBefore + 1
                        || w->activeMdiChild()->filePath() != QFileInfo(target).canonicalFilePath())
                        fail(QStringLiteral("not opened (%1 windows)").arg(windows));
                } else if (windows != windowsBefore
                           || !UiPrompt::lastRequest().text.startsWith(QStringLiteral("Cannot read file "))) {
                    fail(QStringLiteral("a missing file opened"));
                }
            } else {
                if (written == expectHeld)
                    fail(written ? QStringLiteral("written") : QStringLiteral("not written"));
                if (expectHeld) {
                    ++refused;
                    if (folderEntries(folder) != before)
                        fail(QStringLiteral("the folder changed"));
                    const QString reason = QStringLiteral("The file is open in another window (%1)").arg(holder->filePath());
                    // A name that is a link is no file the name replacer
                    // takes, for that reason.
                    const bool link = QFileInfo(target).isSymLink();
                    if ((path == OtherWriter || (path == NameReplacer && !link)) && refusal != SafeFile::HeldElsewhere)
                        fail(QStringLiteral("refused as %1").arg(int(refusal)));
                    const QList<UiPrompt::Request> asked = UiPrompt::history();
                    if (path == Convert && std::any_of(asked.cbegin(), asked.cend(), [](const UiPrompt::Request &r) {
                            return r.text.contains(QStringLiteral("already exists"));
                        }))
                        fail(QStringLiteral("asked whether to replace a file it keeps"));
                    if (path == Convert
                        && UiPrompt::lastRequest().text
                               != QStringLiteral("Cannot write file %1:\n%2.").arg(QFileConvertDialog::targetPath(source, QFileConvertDialog::XmlToTmb), reason))
                        fail(QStringLiteral("told: ") + UiPrompt::lastRequest().text);
                }
            }
            const QStringList shared = sharedFiles(w.data());
            if (!shared.isEmpty())
                fail(QStringLiteral("one file held twice: ") + shared.join(QStringLiteral("; ")));

            for (DrawView *view : views(w.data()))
                view->undoStack()->setClean();
        }
    }
    for (const QString &failure : qAsConst(failures))
        qWarning().noquote() << failure;
    qInfo("%d cases: %d saves and writes refused, %d opens brought the holder forward", cases, refused, brought);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 failures").arg(failures.size())));
}

void TestMainWindowDocuments::windowMenu()
{
    MainWindow *w = makeWindow();
    for (int i = 0; i < 10; ++i)
        w->newFile();
    emit w->windowMenu->aboutToShow();
    const QList<QAction *> entries = w->windowMenu->actions();
    QCOMPARE(entries.size(), 11);
    const QStringList names = titles(w);
    for (int i = 0; i < 11; ++i) {
        const QString expected = i < 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2");
        QCOMPARE(entries.at(i)->text(), expected.arg(i + 1).arg(names.at(i)));
        QVERIFY(entries.at(i)->isCheckable());
        QCOMPARE(entries.at(i)->isChecked(), i == 10);
    }
    QVERIFY(w->separatorAct->isVisible());

    // Choosing an entry activates its document.
    entries.at(2)->trigger();
    QCOMPARE(w->activeMdiChild(), views(w).at(2));
    w->setActiveSubWindow(nullptr);
    QCOMPARE(w->activeMdiChild(), views(w).at(2));
}

void TestMainWindowDocuments::switchingSetsActiveStackAndMenus()
{
    MainWindow *w = makeWindow();
    w->newFile();
    DrawView *first = views(w).at(0);
    DrawView *second = views(w).at(1);
    QCOMPARE(w->undoGroup->activeStack(), second->undoStack());

    makeModified(first);
    w->mdiArea->setActiveSubWindow(w->mdiArea->subWindowList().at(0));
    QCOMPARE(w->activeMdiChild(), first);
    QCOMPARE(w->undoGroup->activeStack(), first->undoStack());
    QVERIFY(w->undoAct->isEnabled());
    QCOMPARE(w->undoAct->text(), QStringLiteral("Undo Edit"));

    // A portrait card labels the layout command.
    first->frontScene()->setCardDirection(DrawScene::Portrait);
    w->updateMenus();
    QVERIFY(w->layoutAct->isChecked());
    auto *layoutButton = qobject_cast<QToolButton *>(
        w->findChild<QRibbonSection *>(QStringLiteral("s3_2"))->button(QStringLiteral("layoutAct")));
    QCOMPARE(layoutButton->text(), QStringLiteral("Portrait"));
    first->frontScene()->setCardDirection(DrawScene::Landscape);
    QVERIFY(!w->layoutAct->isChecked());
    QCOMPARE(layoutButton->text(), QStringLiteral("Landscape"));

    // The database commands stay off while no document is bound.
    QVERIFY(!w->dbConnectAct->isChecked());
    QVERIFY(!w->dbNextAct->isEnabled());
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database"));
}

void TestMainWindowDocuments::closingKeepsStacksOfOthers()
{
    MainWindow *w = makeWindow();
    w->newFile();
    DrawView *first = views(w).at(0);
    QPointer<DrawView> second = views(w).at(1);
    QUndoStack *firstStack = first->undoStack();
    makeModified(first);
    makeModified(second);

    // A cancelled close keeps the document and its stack.
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Cancel));
    w->closeAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(second);
    QVERIFY(w->undoGroup->stacks().contains(second->undoStack()));
    QCOMPARE(w->undoGroup->activeStack(), second->undoStack());
    QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Document"));

    // An accepted close takes only that document's stack out of the group.
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Discard));
    w->closeAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
    QCOMPARE(w->undoGroup->stacks(), QList<QUndoStack *>{firstStack});
    QCOMPARE(w->activeMdiChild(), first);
    QCOMPARE(w->undoGroup->activeStack(), firstStack);
    QVERIFY(w->undoAct->isEnabled());
    w->undoAct->trigger();
    QVERIFY(firstStack->isClean());

    // The last document closed: nothing is active.
    w->closeAllAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w->mdiArea->subWindowList().isEmpty());
    QVERIFY(!w->undoGroup->activeStack());
    QVERIFY(w->undoGroup->stacks().isEmpty());
    QVERIFY(!w->layerPanel->scene());
    QVERIFY(!w->undoAct->isEnabled());
    QVERIFY(!w->SaveAct->isEnabled());
    QVERIFY(!w->separatorAct->isVisible());
}

void TestMainWindowDocuments::closeCommandWithShiftClosesAll()
{
    MainWindow *w = makeWindow();
    w->newFile();
    w->newFile();
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(w, &shift);
    w->closeAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w->mdiArea->subWindowList().isEmpty());

    w->newFile();
    w->newFile();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(w, &release);
    w->closeAct->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w->mdiArea->subWindowList().size(), 1);
}

void TestMainWindowDocuments::mainWindowCloseCancelledTearsNothingDown()
{
    MainWindow *w = makeWindow();
    w->newFile();
    DrawView *modified = views(w).at(0);
    makeModified(modified);
    QDockWidget *dock = w->databaseDock;

    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Cancel));
    QCloseEvent close;
    QApplication::sendEvent(w, &close);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!close.isAccepted());
    QCOMPARE(views(w), QList<DrawView *>{modified});
    QCOMPARE(w->databaseDock, dock);
    QVERIFY(w->findChildren<QDockWidget *>().contains(dock));
    QVERIFY(w->undoGroup->stacks().contains(modified->undoStack()));
    QCOMPARE(UiPrompt::history().size(), 1);
}

void TestMainWindowDocuments::mainWindowCloseAccepted()
{
    MainWindow *w = makeWindow();
    w->newFile();
    makeModified(views(w).at(1));
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Discard));
    QCloseEvent close;
    QApplication::sendEvent(w, &close);
    QVERIFY(close.isAccepted());
    QVERIFY(w->mdiArea->subWindowList().isEmpty());
    QVERIFY(!w->databaseDock);
}

// Showing the other side is an undo step, but no change of the document:
// the title shows no mark and closing after only looking asks nothing.
void TestMainWindowDocuments::lookingAtTheBackIsNoChange()
{
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    w->backSideAct->trigger();
    w->frontSideAct->trigger();
    w->backSideAct->trigger();
    QCOMPARE(view->cardSide(), 2);
    QVERIFY(view->undoStack()->count() > 0);
    QVERIFY(!view->isModified());
    QVERIFY(!view->isWindowModified());

    // A real change after looking still counts, and undoing it alone
    // brings the document back to unmodified.
    makeModified(view);
    QVERIFY(view->isModified());
    view->undoStack()->undo();
    QVERIFY(!view->isModified());

    UiPrompt::clearHistory();
    QCloseEvent close;
    QApplication::sendEvent(w, &close);
    QVERIFY(close.isAccepted());
    QVERIFY(UiPrompt::history().isEmpty());
}

// "Save" in the question of a closing window, or of the program quitting
// with several documents: a change that arrives while that save runs (an
// edit, an undo, a print job's end that moved a counter on) is not in the
// file, so the window stays open, modified and told, and the program stays
// with it; the next close asks again and saves the change. A save that
// nothing changed during closes the window as before.
void TestMainWindowDocuments::aChangeDuringTheClosingSaveKeepsTheWindow_data()
{
    QTest::addColumn<bool>("quit");
    QTest::addColumn<QString>("change");
    for (bool quit : {false, true}) {
        for (const char *change : {"an edit", "an undo", "a print job's end", "nothing"})
            QTest::addRow("%s, %s during the save", quit ? "program quit with three documents" : "window closed",
                          change)
                << quit << QString::fromLatin1(change);
    }
}

void TestMainWindowDocuments::aChangeDuringTheClosingSaveKeepsTheWindow()
{
    QFETCH(bool, quit);
    QFETCH(QString, change);
    MainWindow *w = makeWindow();
    const int documents = quit ? 3 : 1;
    for (int i = 1; i < documents; ++i)
        w->newFile();
    QList<DrawView *> all = views(w);
    QCOMPARE(all.size(), documents);
    // A change of the document's text: a rectangle on its front.
    auto addRectangle = [](DrawView *view) {
        auto *rect = new TestItem(QRect(0, 0, 40, 20), QStringLiteral("Rectangle"), 1);
        rect->normalizeGeometry();
        view->undoStack()->push(new AddShapeCommand(rect, view->frontScene()));
    };
    QStringList paths;
    for (int i = 0; i < documents; ++i) {
        paths << m_folder + QStringLiteral("/closing%1.tmb").arg(i);
        QFile::remove(paths.last());
        addRectangle(all.at(i));
        QVERIFY(all.at(i)->saveFile(paths.last()));
        addRectangle(all.at(i));
        addRectangle(all.at(i));
        QVERIFY(all.at(i)->isModified());
    }
    // The first document closed gets the change while its save waits for
    // its packing, which waits until then.
    DrawView *changed = all.first();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore held;
    pool->start([&held] { held.acquire(); });
    bool delivered = false;
    QByteArray whenSaveBegan;
    Wait::setRoundObserver([&] {
        if (delivered || !changed->isSaving())
            return;
        delivered = true;
        whenSaveBegan = changed->documentXml();
        if (change == QLatin1String("an edit"))
            addRectangle(changed);
        else if (change == QLatin1String("an undo"))
            changed->undoStack()->undo();
        else if (change == QLatin1String("a print job's end")) {
            // A counter moved on, outside the undo stack.
            auto *counter = new TestItem(QRect(0, 0, 30, 10), QStringLiteral("Rectangle"), 1);
            counter->normalizeGeometry();
            changed->frontScene()->addItem(counter);
            changed->setModified(true);
        }
        held.release();
    });
    const auto restore = qScopeGuard([&] {
        Wait::setRoundObserver({});
        if (!delivered)
            held.release();
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
    });
    UiPrompt::clearHistory();
    for (int i = 0; i < documents; ++i)
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Save));
    bool closed = false;
    if (quit)
        closed = w->close();
    else
        closed = w->mdiArea->subWindowList().constFirst()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(delivered, "the save took no round of its wait");
    auto textOf = [](const QString &path) {
        QByteArray data;
        return DocumentFile::read(path, &data) ? DocumentFile::decipher(path, data) : QByteArray();
    };
    // The file holds the document as the save began.
    QCOMPARE(textOf(paths.first()), whenSaveBegan);
    const bool stays = change != QLatin1String("nothing");
    QVERIFY2(views(w).contains(changed) == stays, "the window with the change closed, or one without stayed");
    QCOMPARE(closed, !stays);
    if (quit) {
        // The others are saved and closed.
        QCOMPARE(views(w).size(), stays ? 1 : 0);
        for (int i = 1; i < documents; ++i)
            QVERIFY(!textOf(paths.at(i)).isEmpty());
    }
    if (!stays)
        return;
    QVERIFY(changed->isModified());
    QVERIFY(changed->isWindowModified());
    bool told = false;
    for (const UiPrompt::Request &request : UiPrompt::history())
        told = told || request.text.contains(QStringLiteral("was changed while it was being saved"));
    QVERIFY2(told, "the window stayed open without a word");
    // The next close asks again, saves the change and closes.
    const QByteArray now = changed->documentXml();
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Save));
    QVERIFY(quit ? w->close() : w->mdiArea->subWindowList().constFirst()->close());
    QCOMPARE(UiPrompt::history().constFirst().title, QStringLiteral("Document"));
    QCOMPARE(textOf(paths.first()), now);
}

void TestMainWindowDocuments::keyboardFollowsActions()
{
    MainWindow *w = makeWindow();
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(views(w).size(), 2);

    // A denied command does not run from the keyboard either.
    delete m_window;
    m_window = new MainWindow(nullptr, nullptr);
    w = m_window;
    w->applyPermissions({QStringLiteral("NewAct")}, {}, {}, {}, false);
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(views(w).size(), 1);
}

namespace {

// Opens the window's context menu and returns the entries it showed, by
// object name ("-" for a separator); the menu is closed at once.
QStringList contextMenuEntries(MainWindow *w)
{
    QStringList entries;
    bool shown = false;
    QTimer::singleShot(0, w, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = true;
            for (QAction *action : menu->actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w, &event);
    QCoreApplication::processEvents();
    if (!shown)
        return {QStringLiteral("(no menu)")};
    return entries;
}

} // namespace

void TestMainWindowDocuments::contextMenu()
{
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    QCOMPARE(contextMenuEntries(w),
             (QStringList{"selectAllAct", "-", "pasteAct", "-", "zoomInAct", "zoomOutAct", "-", "rulerAct",
                          "gridAct"}));

    auto *text = new TestItem(QRect(0, 0, 100, 50), QStringLiteral("Text"), 2);
    auto *track = new TestItem(QRect(0, 100, 100, 50), QStringLiteral("MagTrack"), 6);
    scene->addItem(text);
    scene->addItem(track);
    text->setSelected(true);
    const QStringList withSelection = {"cutAct", "copyAct", "pasteAct", "duplicateAct", "deleteAct", "-",
                                       "bringToFrontAct", "sendToBackAct", "bringForwardAct",
                                       "sendBackwardAct", "-", "fitToCardAct", "adjustToRealSize"};
    QCOMPARE(contextMenuEntries(w), withSelection);
    QVERIFY(w->adjustToRealSize->isEnabled());
    QVERIFY(w->cutAct->isEnabled());
    QVERIFY(w->bringToFrontAct->isEnabled());

    // A magnetic track (or print block) among the selection: no stacking.
    track->setSelected(true);
    QCOMPARE(contextMenuEntries(w), withSelection);
    QVERIFY(w->adjustToRealSize->isEnabled());
    for (QAction *action : {w->bringToFrontAct, w->sendToBackAct, w->bringForwardAct, w->sendBackwardAct})
        QVERIFY(!action->isEnabled());
    text->setSelected(false);
    QVERIFY(contextMenuEntries(w).contains(QStringLiteral("adjustToRealSize")));
    QVERIFY(!w->adjustToRealSize->isEnabled());

    // Without a document no menu opens.
    w->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(contextMenuEntries(w), QStringList{QStringLiteral("(no menu)")});
}

void TestMainWindowDocuments::dialogItemPermissionsReachTheSides()
{
    m_window = new MainWindow(nullptr, nullptr);
    MainWindow *w = m_window;
    const QStringList denied = {QStringLiteral("ImageFile")};
    w->applyPermissions({}, {}, {}, denied, false);
    DrawView *first = w->activeMdiChild();
    QCOMPARE(first->frontScene()->deniedActions(), denied);
    QCOMPARE(first->backScene()->deniedActions(), denied);
    w->newFile();
    QCOMPARE(w->activeMdiChild()->frontScene()->deniedActions(), denied);
    QCOMPARE(w->activeMdiChild()->backScene()->deniedActions(), denied);

    w->applyPermissions({}, {}, {}, {}, true);
    QVERIFY(w->activeMdiChild()->frontScene()->deniedActions().isEmpty());
    QVERIFY(w->activeMdiChild()->backScene()->deniedActions().isEmpty());
}

void TestMainWindowDocuments::pasteFollowsClipboardAndDocument()
{
    MainWindow *w = makeWindow();
    QWidget *button = w->findChild<QRibbonSection *>(QStringLiteral("s2_2"))->button(QStringLiteral("pasteAct"));
    TestItem item(QRect(0, 0, 10, 10));
    QGuiApplication::clipboard()->setMimeData(new ShapeMimeData({&item}));
    w->updateMenus();
    QVERIFY(w->pasteAct->isEnabled());
    QVERIFY(button->isEnabled());

    // Other clipboard content is no paste payload.
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    w->updateMenus();
    QVERIFY(!w->pasteAct->isEnabled());

    QGuiApplication::clipboard()->setMimeData(new ShapeMimeData({&item}));
    w->updateMenus();
    QVERIFY(w->pasteAct->isEnabled());
    w->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w->pasteAct->isEnabled());
    QVERIFY(!button->isEnabled());
    QGuiApplication::clipboard()->clear();
}

TOMBRA_TEST_MAIN(TestMainWindowDocuments)
#include "tst_mainwindow_documents.moc"
