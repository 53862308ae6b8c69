/*
 * Routes every message box, file, input, colour and font dialog and modal dialog run either to
 * Qt's real dialog or, in test mode, to answer(), which records the request and replies from a
 * queue, a handler or a default. All test-mode state lives in one function-local static guarded by
 * one mutex. While a Wait runs, a box that only tells is deferred through Wait::whenFree, even in
 * test mode, and a question or dialog runs as the wait's notice through runAsNotice. Once
 * Wait::ending() holds, real boxes and dialogs are not shown and answer none or Rejected.
 */
#include "core/UiPrompt.h"
#include "core/Wait.h"

#include <QCoreApplication>
#include <QDialog>
#include <QInputDialog>
#include <QPointer>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

namespace {
// Test-mode state, shared by every caller; each read and write below holds the mutex.
struct PromptState
{
    QMutex mutex;
    bool testMode = false;
    // Consulted only when no queued reply is left.
    UiPrompt::Handler handler;
    // Consumed first in, first out, one per request, ahead of the handler.
    QQueue<UiPrompt::Reply> replies;
    // Every request answered in test mode, whichever source answered it.
    QList<UiPrompt::Request> history;
};

// Built on first use, so setters called before any prompt find it ready.
PromptState &state()
{
    static PromptState s;
    return s;
}

// Scans flag bits from lowest to highest, so the lowest set button wins: for Yes|No it returns
// Yes, whose bit is lower than No's; with no flag in range it returns NoButton.
QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return QMessageBox::StandardButton(bit);
    }
    return QMessageBox::NoButton;
}

// Shared by all four file dialogs; getExistingDirectory adds ShowDirsOnly to it.
QFileDialog::Options fileDialogOptions()
{
    return QFileDialog::DontUseNativeDialog;
}

// Whether a box only tells (its one button acknowledges it).
bool onlyTells(QMessageBox::StandardButtons buttons)
{
    // NoButton counts as telling too, so a box with no buttons is also deferred during a wait.
    return buttons == QMessageBox::NoButton || buttons == QMessageBox::Ok;
}

// A box or dialog that must be answered while a wait runs: it is the wait's
// notice, run through the wait (core/Wait.h), so that nothing but drawing
// and the box's own input runs meanwhile, and a termination signal ends it.
// Its result; Rejected (0) where the wait ended first.
int runAsNotice(QDialog *dialog)
{
    // Application-modal and marked before showing, so the wait finds it as the active modal notice
    // and lets input through to it alone.
    dialog->setWindowModality(Qt::ApplicationModal);
    Wait::markNotice(dialog);
    dialog->show();
    Wait::Steps answered;
    // accept(), reject() and done() hide the dialog, which ends the wait.
    answered.over = [dialog] { return !dialog->isVisible(); };
    // With no limit or cancel set, only the program being asked to end stops the wait early; the
    // dialog is then hidden and reported Rejected.
    if (Wait::run(answered) != Wait::Done) {
        dialog->hide();
        return QDialog::Rejected;
    }
    return dialog->result();
}
} // namespace

void UiPrompt::setTestMode(bool on)
{
    QMutexLocker lock(&state().mutex);
    state().testMode = on;
}

bool UiPrompt::testMode()
{
    QMutexLocker lock(&state().mutex);
    return state().testMode;
}

void UiPrompt::setHandler(Handler handler)
{
    QMutexLocker lock(&state().mutex);
    state().handler = std::move(handler);
}

void UiPrompt::queueReply(const Reply &reply)
{
    QMutexLocker lock(&state().mutex);
    state().replies.enqueue(reply);
}

QList<UiPrompt::Request> UiPrompt::history()
{
    QMutexLocker lock(&state().mutex);
    return state().history;
}

UiPrompt::Request UiPrompt::lastRequest()
{
    QMutexLocker lock(&state().mutex);
    // With an empty history this gives a default Request (kind Message, empty texts).
    return state().history.isEmpty() ? Request() : state().history.last();
}

void UiPrompt::clearHistory()
{
    QMutexLocker lock(&state().mutex);
    // Also drops queued replies no request has taken yet.
    state().history.clear();
    state().replies.clear();
}

// Records the request, then takes the next queued reply, else calls the handler, else builds a
// default. For a Message the default is the given default button or the first button. For any
// other kind it is a bare Reply: not accepted, no files, dialogResult 0 (Rejected).
UiPrompt::Reply UiPrompt::answer(const Request &request)
{
    Handler handler;
    {
        // The lock is released before the handler runs, so a handler may call queueReply or
        // history without locking the same mutex again.
        QMutexLocker lock(&state().mutex);
        Request recorded = request;
        state().history.append(recorded);
        if (!state().replies.isEmpty())
            return state().replies.dequeue();
        handler = state().handler;
    }
    if (handler)
        return handler(request);
    Reply reply;
    // E.g. question with Yes|No and no default gives Yes; with defaultButton No it gives No.
    if (request.kind == Message)
        reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton
                                                                       : firstButton(request.buttons);
    return reply;
}

QMessageBox::StandardButton UiPrompt::message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    // Nothing a wait shows runs the rest of the program: what only tells is
    // told once the wait has ended (the program back in its event loop).
    if (Wait::waiting() && onlyTells(buttons)) {
        // A guarded pointer, so a parent destroyed before the deferred box shows leaves it
        // parentless instead of dangling.
        const QPointer<QWidget> owner(parent);
        // Kept with the application as context, so the work is dropped only if the application
        // object goes away.
        Wait::whenFree(QCoreApplication::instance(), [icon, owner, title, text, buttons, defaultButton] {
            message(icon, owner.data(), title, text, buttons, defaultButton);
        });
        // The caller gets OK at once (NoButton for a button-less box), before the operator has
        // seen anything.
        return buttons == QMessageBox::NoButton ? QMessageBox::NoButton : QMessageBox::Ok;
    }
    // Reached in test mode only when the box was not deferred above.
    if (testMode()) {
        Request r;
        r.kind = Message;
        r.icon = icon;
        r.title = title;
        r.text = text;
        r.buttons = buttons;
        r.defaultButton = defaultButton;
        return answer(r).button;
    }
    // The program asked to end (core/Wait.h) asks nothing more: no box
    // shows, and the answer is none (a dialog's is Rejected).
    if (Wait::ending())
        return QMessageBox::NoButton;
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A question asked while a wait runs is answered in the wait.
    const int result = Wait::waiting() ? runAsNotice(&box) : box.exec();
    return QMessageBox::StandardButton(result);
}

QMessageBox::StandardButton UiPrompt::information(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return message(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UiPrompt::warning(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return message(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UiPrompt::critical(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return message(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton UiPrompt::question(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return message(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

// The caption is recorded as the request's title.
static UiPrompt::Request fileRequest(UiPrompt::Kind kind, const QString &caption, const QString &dir,
                                     const QString &filter)
{
    UiPrompt::Request r;
    r.kind = kind;
    r.title = caption;
    r.directory = dir;
    r.filter = filter;
    return r;
}

QString UiPrompt::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    if (testMode()) {
        const Reply reply = answer(fileRequest(OpenFile, caption, dir, filter));
        // An empty files list (cancel) gives an empty string.
        return reply.files.value(0);
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, fileDialogOptions());
}

QStringList UiPrompt::getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter)
{
    if (testMode())
        return answer(fileRequest(OpenFiles, caption, dir, filter)).files;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, fileDialogOptions());
}

QString UiPrompt::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter)
{
    if (testMode())
        return answer(fileRequest(SaveFile, caption, dir, filter)).files.value(0);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, fileDialogOptions());
}

QString UiPrompt::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (testMode())
        return answer(fileRequest(Directory, caption, dir, QString())).files.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, dir,
                                             fileDialogOptions() | QFileDialog::ShowDirsOnly);
}

// The label is recorded as text and the initial value as value.
static UiPrompt::Request inputRequest(UiPrompt::Kind kind, const QString &title, const QString &label,
                                      const QVariant &value, const QStringList &items = QStringList())
{
    UiPrompt::Request r;
    r.kind = kind;
    r.title = title;
    r.text = label;
    r.value = value;
    r.items = items;
    return r;
}

QString UiPrompt::getText(QWidget *parent, const QString &title, const QString &label,
                          QLineEdit::EchoMode mode, const QString &text, bool *ok)
{
    if (testMode()) {
        const Reply reply = answer(inputRequest(Text, title, label, text));
        if (ok)
            *ok = reply.accepted;
        // A cancelled reply gives an empty string whatever value it carries.
        return reply.accepted ? reply.value.toString() : QString();
    }
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}

QString UiPrompt::getItem(QWidget *parent, const QString &title, const QString &label,
                          const QStringList &items, int current, bool editable, bool *ok)
{
    if (testMode()) {
        // An out-of-range current makes value() give an empty string as the recorded value.
        const Reply reply = answer(inputRequest(Item, title, label, items.value(current), items));
        if (ok)
            *ok = reply.accepted;
        return reply.accepted ? reply.value.toString() : QString();
    }
    return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

int UiPrompt::getInt(QWidget *parent, const QString &title, const QString &label, int value, int min,
                     int max, int step, bool *ok)
{
    if (testMode()) {
        const Reply reply = answer(inputRequest(Int, title, label, value));
        if (ok)
            *ok = reply.accepted;
        // An accepted value is clamped: min 0, max 10 and reply 15 give 10. A cancel returns the
        // initial value.
        return reply.accepted ? qBound(min, reply.value.toInt(), max) : value;
    }
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

double UiPrompt::getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                           double min, double max, int decimals, bool *ok)
{
    if (testMode()) {
        const Reply reply = answer(inputRequest(Double, title, label, value));
        if (ok)
            *ok = reply.accepted;
        return reply.accepted ? qBound(min, reply.value.toDouble(), max) : value;
    }
    return QInputDialog::getDouble(parent, title, label, value, min, max, decimals, ok);
}

// In test mode records the window title and the dialog itself, so a handler can inspect or fill
// the dialog.
int UiPrompt::exec(QDialog *dialog)
{
    if (testMode()) {
        Request r;
        r.kind = Dialog;
        r.title = dialog ? dialog->windowTitle() : QString();
        r.dialog = dialog;
        const Reply reply = answer(r);
        // With no dialog, the reply's dialogResult is returned unchanged.
        if (!dialog)
            return reply.dialogResult;
        if (reply.prepare)
            reply.prepare(dialog);
        // Close the dialog the way its buttons would, so overrides of accept()
        // and reject() run; a refused accept() leaves the dialog's result.
        dialog->setResult(QDialog::Rejected);
        if (reply.dialogResult == QDialog::Accepted)
            dialog->accept();
        else if (reply.dialogResult == QDialog::Rejected)
            dialog->reject();
        else
            dialog->done(reply.dialogResult);
        return dialog->result();
    }
    // A null dialog, or a program asked to end, gets Rejected without anything being shown.
    if (Wait::ending() || !dialog)
        return QDialog::Rejected;
    return Wait::waiting() ? runAsNotice(dialog) : dialog->exec();
}

QColor UiPrompt::getColor(const QColor &initial, QWidget *parent, const QString &title,
                          QColorDialog::ColorDialogOptions options)
{
    if (testMode()) {
        const Reply reply = answer(inputRequest(Color, title, QString(), initial));
        // A cancel gives an invalid QColor, not the initial colour.
        return reply.accepted ? reply.value.value<QColor>() : QColor();
    }
    // The non-native option is added to whatever options the caller passed.
    return QColorDialog::getColor(initial, parent, title, options | QColorDialog::DontUseNativeDialog);
}

QFont UiPrompt::getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title,
                        QFontDialog::FontDialogOptions options)
{
    if (testMode()) {
        const Reply reply = answer(inputRequest(Font, title, QString(), initial));
        if (ok)
            *ok = reply.accepted;
        // A cancel returns the initial font.
        return reply.accepted ? reply.value.value<QFont>() : initial;
    }
    return QFontDialog::getFont(ok, initial, parent, title, options | QFontDialog::DontUseNativeDialog);
}
