#pragma once

#include "smartcard/WriteListRecords.h"
#include "smartcardui/ChipRowWidget.h"

#include <QString>

// The editor row of one NTAG/Ultralight page (8 digits), or of one 16-byte
// row of an SLE4442/4428 card (32 digits; pageNum -1 is the new-PIN row).
class NtagPageWidget : public ChipRowWidget
{
    Q_OBJECT
public:
    NtagPageWidget(int pageNum, int digits, QWidget *parent = nullptr);

    // The row label: the translated prefix, then pageNum times the
    // multiplier (the prefix alone for a negative pageNum).
    void retranslateUi();

    int pageNum = 0;
    int labelMultiplier = 1;
    QString labelPrefix = QStringLiteral("Block");

signals:
    void valueChanged(NtagPageValue value);

protected:
    void report() override;
};
