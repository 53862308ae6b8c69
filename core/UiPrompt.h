#pragma once

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QDialog;
class QWidget;

// Every message box, file dialog, input dialog and modal run of a dialog goes
// through here. File dialogs are Qt's own (non-native).
//
// In test mode nothing modal is shown: each request is recorded and answered
// from the queued replies, else by the handler, else by a default answer
// (the default button, or the first of the buttons; Cancel for dialogs).
//
// Nothing shown while a wait runs (core/Wait.h) runs the rest of the
// program: a box that only tells (its one button is OK) is shown once the
// wait has ended (and answers OK at once); a question or a dialog is run
// as the wait's notice, through the wait, which only draws meanwhile and
// ends it on a termination signal.
class UiPrompt
{
public:
    enum Kind {
        Message,
        OpenFile,
        OpenFiles,
        SaveFile,
        Directory,
        Text,
        Item,
        Int,
        Double,
        Dialog,
        Color,
        Font
    };

    struct Request
    {
        Kind kind = Message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString directory;
        QString filter;
        QStringList items;
        QVariant value;
        QDialog *dialog = nullptr;
    };

    struct Reply
    {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QStringList files;     // file dialogs: the chosen paths (empty: cancelled)
        QVariant value;        // input dialogs: the entered value
        bool accepted = false; // input dialogs: OK pressed
        int dialogResult = 0;  // exec(): how the dialog is closed (accept, reject or done)
        // exec(): called with the dialog before the result is returned, so a
        // test can fill it in.
        std::function<void(QDialog *)> prepare;

        static Reply button_(QMessageBox::StandardButton b) { Reply r; r.button = b; return r; }
        static Reply file(const QString &path) { Reply r; r.files << path; r.accepted = true; return r; }
        static Reply input(const QVariant &v) { Reply r; r.value = v; r.accepted = true; return r; }
        static Reply cancel() { return Reply(); }
        static Reply dialogDone(int result, std::function<void(QDialog *)> fill = {})
        {
            Reply r; r.dialogResult = result; r.prepare = std::move(fill); return r;
        }
    };

    using Handler = std::function<Reply(const Request &)>;

    // Test mode.
    static void setTestMode(bool on);
    static bool testMode();
    static void setHandler(Handler handler);
    static void queueReply(const Reply &reply);
    static QList<Request> history();
    static Request lastRequest();
    static void clearHistory();

    // Message boxes.
    static QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent,
                                               const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // File dialogs.
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                        const QString &filter = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());
    static QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());

    // Input dialogs.
    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode mode = QLineEdit::Normal, const QString &text = QString(),
                           bool *ok = nullptr);
    static QString getItem(QWidget *parent, const QString &title, const QString &label,
                           const QStringList &items, int current = 0, bool editable = true, bool *ok = nullptr);
    static int getInt(QWidget *parent, const QString &title, const QString &label, int value = 0,
                      int min = -2147483647, int max = 2147483647, int step = 1, bool *ok = nullptr);
    static double getDouble(QWidget *parent, const QString &title, const QString &label, double value = 0,
                            double min = -2147483647, double max = 2147483647, int decimals = 1,
                            bool *ok = nullptr);

    // Colour and font choosers (Qt's own dialogs). The test answer is a
    // reply with accepted set and the chosen QColor / QFont as value.
    // getColor gives an invalid colour when cancelled.
    static QColor getColor(const QColor &initial, QWidget *parent, const QString &title = QString(),
                           QColorDialog::ColorDialogOptions options = {});
    static QFont getFont(bool *ok, const QFont &initial, QWidget *parent,
                         const QString &title = QString(), QFontDialog::FontDialogOptions options = {});

    // Runs any dialog modally and returns its result.
    static int exec(QDialog *dialog);

private:
    static Reply answer(const Request &request);
};
