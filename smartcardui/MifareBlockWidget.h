#pragma once

#include "smartcard/WriteListRecords.h"
#include "smartcardui/ChipRowWidget.h"

// The editor row of one Mifare Classic block. The manufacturer block
// (sector 0, block 0) is shown but cannot be edited. A sector trailer row
// (the key area) starts with the default trailer and not ticked, and can be
// ticked only with the default trailer: ticking it with other data asks
// whether to restore the default, and either answer leaves the row
// unticked; changing the data of a ticked trailer unticks it. A changed key
// area never enters the list from here.
class MifareBlockWidget : public ChipRowWidget
{
    Q_OBJECT
public:
    MifareBlockWidget(int sector, int block, QWidget *parent = nullptr);

    void retranslateUi();
    // Sector, block and the flags that follow from them (enabled, visible,
    // trailer); the row's texts and data stay.
    void setPosition(int sector, int block);

    int sector = 0;
    int block = 0;
    bool isTrailer = false;

    static bool isTrailerBlock(int sector, int block);
    static const QString &defaultTrailer();

signals:
    void valueChanged(BlockValue value);

protected:
    void report() override;
    void writeBoxChanged(int state) override;
};
