// The language menu, switching languages at run time, help and About.

#include "app/MainWindow.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "app/QRibbonButton.h"
#include "core/UiPrompt.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <QUrl>

namespace {

QString languageDisplayName(const QString &code)
{
    static const struct
    {
        const char *code;
        const char *name;
    } kNames[] = {
        {"zh_tw", "繁體中文"}, {"zh_cn", "简体中文"}, {"en_us", "English"},  {"fr_fr", "Français"},
        {"es_es", "Español"},  {"pt_pt", "Português"}, {"ru", "русский"},    {"ar", "االعربي"},
        {"de_de", "Deutsch"},  {"tr", "Türk"},
    };
    for (const auto &entry : kNames) {
        if (code == QLatin1String(entry.code))
            return QString::fromUtf8(entry.name);
    }
    return QStringLiteral("Unknown");
}

} // namespace

void MainWindow::createLanguageMenu()
{
    const QString buttonName = QStringLiteral("languageBtn");
    m_languageButton = new QRibbonButton(actionIcon(QStringLiteral("help_lang.png")),
                                         AppTranslation::translate(QStringLiteral("&Language")),
                                         &buttonName, this);
    m_languageButton->setObjectName(buttonName);
    m_languageButton->setToolTip(AppTranslation::translate(QStringLiteral("Setup UI language")));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);

    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    // The old-style string connection is checked only at run time; if the slot's signature no
    // longer matches, Qt prints a warning and choosing a language does nothing.
    connect(m_languageGroup, SIGNAL(triggered(QAction *)), this, SLOT(slotLanguageChanged(QAction *)));

    // The stored setting wins. Only when it is empty does the system locale name (such as "de_DE")
    // stand in. The case-insensitive compare below lets that name match the table "de_de".
    QString startLanguage = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language"))
                                .toString();
    if (startLanguage.isEmpty())
        startLanguage = QLocale::system().name();

    m_langPath = AppSettings::programDir() + QStringLiteral("/translations/");
    // Each *.dat file in the program's translations folder becomes one menu entry. So the folder
    // decides which languages are offered, and kNames only supplies their shown names.
    const QStringList tables = QDir(m_langPath).entryList(QStringList() << QStringLiteral("*.dat"));

    bool found = false;
    for (const QString &table : tables) {
        // The code is the file name up to its last dot: "pt_pt.dat" gives "pt_pt". A name with no
        // dot gives left(-1), which is the whole name.
        const QString code = table.left(table.lastIndexOf(QLatin1Char('.')));
        auto *action = new QAction(actionIcon(QStringLiteral("help_lang.png")), languageDisplayName(code),
                                   this);
        // findChild looks actions up by this object name, both for the "en_us" fallback and for
        // re-checking the entry of m_currLang after a refused change.
        action->setObjectName(code);
        action->setData(code);
        action->setCheckable(true);
        m_languageGroup->addAction(action);
        // A match loads that language at once, before the menu exists. The loop still goes on, so
        // every table gets its entry.
        if (startLanguage.compare(code, Qt::CaseInsensitive) == 0) {
            showLanguage(action);
            found = true;
        }
    }
    // The start language is shown, never stored: the setting stays as the
    // operator left it (a table named in other letters, or one that is
    // gone, changes nothing of it).
    if (!found)
        showLanguage(findChild<QAction *>(QStringLiteral("en_us")));

    m_languageMenu = new QMenu(this);
    // The menu shares the group's actions, so checking one entry in the menu unchecks the others
    // through the exclusive group.
    m_languageMenu->addActions(m_languageGroup->actions());
    m_languageButton->setMenu(m_languageMenu);
}

void MainWindow::slotLanguageChanged(QAction *action)
{
    if (!action)
        return;
    // Refused: the entry of the language in use stays checked.
    if (!permits(QStringLiteral("languageBtn"))) {
        // Re-checking the current entry makes the exclusive group uncheck the refused one. If
        // m_currLang names no action, the refused entry stays checked.
        if (QAction *current = findChild<QAction *>(m_currLang))
            current->setChecked(true);
        return;
    }
    // The setting is written only when the language really changed. Choosing the language already
    // in use stores nothing.
    if (showLanguage(action))
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), m_currLang);
}

// Makes an entry current. It loads its language, checks the entry and makes it the button's
// default action, so the button shows it. It returns whether the language changed, even when it
// did not (the entry is still checked).
bool MainWindow::showLanguage(QAction *action)
{
    if (!action)
        return false;
    const bool changed = loadLanguage(action->data().toString());
    action->setChecked(true);
    if (m_languageButton)
        m_languageButton->setDefaultAction(action);
    return changed;
}

bool MainWindow::loadLanguage(const QString &language)
{
    // The compare is case-sensitive. The same code again reloads nothing and returns false, so
    // callers store no setting.
    if (m_currLang == language)
        return false;
    m_currLang = language;

    const QLocale locale(m_currLang);
    // QLocale::setDefault affects only QLocale objects built after this call, such as those that
    // format numbers from now on.
    QLocale::setDefault(locale);
    // The language in its own name, as the menu shows it ("Deutsch").
    const QString languageName = languageDisplayName(m_currLang);

    // The compiled-in catalogues are named with lower-case codes.
    const QString code = m_currLang.toLower();
    // The catalogues come from the resources under :/translations/ with the lower-cased code:
    // "fr_fr" gives "Tombra_fr_fr.qm". A catalogue that fails to load stays uninstalled. Its
    // result is ignored here, so the switch still counts as made.
    switchTranslator(m_translator, QStringLiteral("Tombra_%1.qm").arg(code));
    switchTranslator(m_translatorQt, QStringLiteral("qt_%1.qm").arg(code));
    switchTranslator(m_translatorQtBase, QStringLiteral("qtbase_%1.qm").arg(code));

    // AppTranslation gets the code as stored, not lower-cased.
    AppTranslation::instance()->load(m_currLang);

    statusBar()->showMessage(QStringLiteral("%1 %2").arg(
        AppTranslation::translate(QStringLiteral("Current Language changed to")), languageName));

    // retranslateUi runs last, so it reads every text through the catalogues just installed.
    retranslateUi(this);
    return true;
}

// Removing the translator before loading means a failed load leaves the previous language's
// catalogue out too. Texts then fall back to their untranslated source, not to the old language.
bool MainWindow::switchTranslator(QTranslator &translator, const QString &fileName)
{
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(QStringLiteral(":/translations/") + fileName))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

QString MainWindow::helpDocumentPath() const
{
    // The compare is exact against the lower-case codes. Every other code, including "ZH_TW", gets
    // the English document.
    const bool chinese = m_currLang == QLatin1String("zh_tw") || m_currLang == QLatin1String("zh_cn");
    return AppSettings::programDir()
           + (chinese ? QStringLiteral("/Help/Halvex TOMBRA2 Operation Instruction_zh.pdf")
                      : QStringLiteral("/Help/Halvex TOMBRA2 Operation Instruction_en.pdf"));
}

void MainWindow::help()
{
    if (!permits(helpAct))
        return;
    // The desktop shows the document with its viewer for PDF files; where it
    // has none (or no desktop runs), the operator learns where the file is.
    const QString path = helpDocumentPath();
    const QString title = AppTranslation::translate(QStringLiteral("Help"));
    const QString where = QStringLiteral(":\n") + QDir::toNativeSeparators(path);
    // A missing file is reported with its full native path before any viewer is asked to open it.
    if (!QFileInfo(path).isFile()) {
        UiPrompt::warning(this, title, AppTranslation::translate(QStringLiteral("The help document is missing")) + where);
        return;
    }
    // openUrl returns false when the desktop cannot open the file. That case gets the gentler
    // information box, with the same path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        UiPrompt::information(this, title,
                              AppTranslation::translate(QStringLiteral(
                                  "No program to show PDF documents was found. Open the help document "
                                  "with a PDF viewer"))
                                  + where);
    }
}

void MainWindow::about()
{
    if (!permits(aboutAct))
        return;
    // Only the word "version" is translated; the product heading and the number are fixed text.
    UiPrompt::information(this, AppTranslation::translate(QStringLiteral("About")),
                          QStringLiteral("<h2>TOMBRA</h2><p>%1 %2</p>")
                              .arg(AppTranslation::translate(QStringLiteral("version")),
                                   QStringLiteral("1.4.0.26")));
}
