#pragma once

// A data source a test binds the active document of a main window to, as
// the operator does. Header only: its users link the app layer and the ODBC
// fixture.

#include "OdbcFixture.h"

#include "app/MainWindow.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "editor/DrawView.h"

#include <QUndoStack>

// A text file (by its folder and name) or a workbook sheet, by the
// connection string the program keeps for it, or a registered ODBC data
// source and one of its tables, chosen in the data-source wizard.
struct SourceToBind
{
    int kind = DbOdbc;
    QString table;      // the file's name, the sheet or the ODBC table
    QString connection; // a file source's connection string
    QString dataSource; // the registered ODBC data source

    static SourceToBind textFile(const QString &folder, const QString &fileName)
    {
        SourceToBind source;
        source.kind = DbTextFile;
        source.table = fileName;
        source.connection = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
        return source;
    }
    static SourceToBind workbook(const QString &file, const QString &sheet)
    {
        SourceToBind source;
        source.kind = DbWorkbook;
        source.table = sheet;
        source.connection =
            QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=") + file;
        return source;
    }
    static SourceToBind odbc(const QString &dataSource, const QString &table)
    {
        SourceToBind source;
        source.table = table;
        source.dataSource = dataSource;
        return source;
    }

    // Binds the window's active document: an ODBC source through Database >
    // Connect and the wizard; a file source by its connection string, its
    // connect step put on the document's history as the wizard's end puts
    // it. What the document then holds is the caller's to check.
    void bind(MainWindow &window) const
    {
        if (kind == DbOdbc) {
            UiPrompt::queueReply(OdbcFixture::odbcWizardReply(dataSource, table));
            window.dbConnectAct->trigger();
            return;
        }
        DrawView *view = window.activeMdiChild();
        DBControl &binding = view->m_dbControl;
        binding.m_tableName = table;
        binding.m_connectString = connection;
        if (binding.reconnect(kind))
            view->undoStack()->push(new DbConnectCommand(view, true));
    }
};
