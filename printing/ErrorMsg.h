#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The texts of the printer's and the card reader's error codes, and the
// error box that shows one and asks whether to retry.
class ErrorMsg : public QObject
{
    Q_OBJECT
public:
    enum Answer { NoAnswer = 0, Cancel = 1223, Retry = 1237 };

    // Shows the code's text in a critical box and returns Retry, Cancel or 0
    // (Ok, or code 0, which shows nothing). With okOnly the box has only Ok.
    // A detail (what a card reader refused, and why) follows the text.
    static int showError(QWidget *parent, unsigned int code, const QString &title, bool okOnly,
                         const QString &detail = QString());

    // The message of a code as the box shows it.
    static QString messageText(unsigned int code);
    // The translated table text of a code; empty when the table has none.
    static QString tableText(unsigned int code);
    // Whether the box for a code offers Retry (besides Cancel).
    static bool offersRetry(unsigned int code);
    // A card reader's result as the box takes it: 0x31000 plus the signed
    // 16-bit result.
    static unsigned int readerError(int result);

private:
    ErrorMsg() = default;
};
