/*
 * Shared base of the user and group account pages: it builds the form widgets and wires the table
 * so that moving to another row offers to save pending edits and then loads the new row through
 * the subclass's setValue. Every database write goes through runChange. It opens one UsersChange,
 * checks the acting account's rights, runs the page's work, commits, then reads the tables again
 * and reselects a row according to the outcome. The work usually calls shownRowHolds or
 * savedRowHolds first, so a stale or taken row is refused inside the same change. m_quiet lets
 * reshow move the selection without loading the form, and m_readOnly keeps Save and the name field
 * disabled.
 */
#include "users/AccountPage.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/TableManager.h"
#include "users/UserName.h"
#include "users/UsersChange.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>

AccountPage::AccountPage(QWidget *parent, const char *saveTitle, const char *saveQuestion, const char *saveTip,
                         const char *addTip, const char *deleteTip)
    : QWidget(parent)
    , m_saveTitle(saveTitle)
    , m_saveQuestion(saveQuestion)
{
    setMinimumSize(650, 500);
    m_table = new QTableView(this);
    m_nameEdit = new QLineEdit(this);
    m_saveButton = new QPushButton(tr_("Save"), this);
    m_saveButton->setToolTip(tr_(saveTip));
    m_addButton = new QPushButton(QStringLiteral("+"), this);
    m_addButton->setToolTip(tr_(addTip));
    m_deleteButton = new QPushButton(QStringLiteral("-"), this);
    m_deleteButton->setToolTip(tr_(deleteTip));
    const QFont font(AppSettings::uiFontFamily(), 9);
    // The four editing controls share a 40-pixel minimum height and the 9-point UI font; the table
    // keeps its own font.
    for (QWidget *w : std::initializer_list<QWidget *>{m_nameEdit, m_saveButton, m_addButton, m_deleteButton}) {
        w->setMinimumHeight(40);
        w->setFont(font);
    }
    // Save starts disabled; only setModified turns it on, so it follows m_modified and m_readOnly.
    m_saveButton->setEnabled(false);

    // The name field never holds a lower-case letter.
    UserName::keepInCapitals(m_nameEdit);
}

void AccountPage::setUpTable(QSqlTableModel *model, const QStringList &columnNames,
                             const QStringList &visibleColumns)
{
    // With a null model the table gets no model, and later calls such as selectRow and runChange
    // return early.
    if (!model)
        return;
    m_table->setModel(model);
    // Names are matched to model columns by position: column c is hidden unless its name is listed
    // as visible. Example: names {"id","username"} with visible {"username"} hides column 0 only.
    for (int c = 0; c < columnNames.size(); ++c)
        m_table->setColumnHidden(c, !visibleColumns.contains(columnNames.at(c)));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    QHeaderView *header = m_table->horizontalHeader();
    QFont font = header->font();
    // 75 is QFont::Bold on Qt's older weight scale.
    font.setWeight(75);
    font.setPointSize(9);
    header->setFont(font);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // Newest first (the id column, descending) until a header is clicked.
    header->setSortIndicator(0, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);

    QItemSelectionModel *selection = m_table->selectionModel();
    // Any selection is widened to the whole row of its first index, keeping one full row
    // highlighted.
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection &selected) {
        if (!selected.indexes().isEmpty())
            m_table->selectRow(selected.indexes().first().row());
    });
    // Row 0 is selected before currentRowChanged is connected, so this first selection does not
    // run rowChanged or load the form.
    m_table->selectRow(0);
    connect(selection, &QItemSelectionModel::currentRowChanged, this, &AccountPage::rowChanged);
}

int AccountPage::currentRow() const
{
    const QItemSelectionModel *selection = m_table->selectionModel();
    const QModelIndex current = selection ? selection->currentIndex() : QModelIndex();
    // -1 when there is no selection model or no current index.
    return current.isValid() ? current.row() : -1;
}

void AccountPage::selectRow(int row)
{
    if (row < 0 || !m_table->model() || !m_table->selectionModel())
        return;
    // Only the current index moves here; the form is loaded through currentRowChanged and
    // rowChanged, unless m_quiet is set.
    m_table->selectionModel()->setCurrentIndex(m_table->model()->index(row, 0), QItemSelectionModel::Select);
}

void AccountPage::rowChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // m_quiet skips both the save offer and the load, so reshow can move the selection without
    // asking about edits.
    if (m_quiet)
        return;
    // Edits of the row being left are offered for saving before the new row replaces the form.
    if (previous.isValid())
        maybeSave();
    if (current.isValid())
        setValue(current.row());
}

void AccountPage::setModified(bool modified)
{
    m_modified = modified;
    // A page whose editing is denied never saves, even when a refill of its
    // lists marked it modified.
    m_saveButton->setEnabled(m_modified && !m_readOnly);
}

void AccountPage::lockName(bool existingRow)
{
    // holdsExistingRow reads this enabled state back, so locking the name is what marks the form
    // as showing a stored row.
    if (existingRow)
        m_nameEdit->setEnabled(false);
    else if (!m_readOnly)
        m_nameEdit->setEnabled(true);
}

void AccountPage::maybeSave()
{
    if (!m_modified)
        return;
    // The question joins the translated question and the current name, e.g. "Do you want to save
    // user OPERATOR?"; only Yes calls the subclass's saveValue.
    const QMessageBox::StandardButton answer = UiPrompt::question(
        this, tr_(m_saveTitle), QStringLiteral("%1 %2?").arg(tr_(m_saveQuestion), m_nameEdit->text()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        saveValue();
}

void AccountPage::refuse(const QString &text)
{
    UiPrompt::warning(this, tr_(m_saveTitle), text);
}

bool AccountPage::holdsExistingRow() const
{
    return !m_nameEdit->isEnabled();
}

bool AccountPage::acceptNewName(bool existing, const QString &name)
{
    // Existing rows skip the name check: their name is locked and already stored.
    const QString refused = existing ? QString() : UserName::refusal(name);
    if (!refused.isEmpty())
        refuse(refused);
    return refused.isEmpty();
}

bool AccountPage::acceptNameRow(int row, const char *takenText)
{
    // -2 stands for a missing table; -1 means no row holds the name, and the save goes on.
    if (row == -2) {
        refuse(tr_("User data does not exist."));
        return false;
    }
    // A found row refuses only a new row's save; for an existing row the found row is its own.
    if (row >= 0 && !holdsExistingRow()) {
        refuse(tr_(takenText));
        return false;
    }
    return true;
}

void AccountPage::showNotStored(const char *title, const QString &reason, int row)
{
    UiPrompt::warning(this, tr_(title),
                      QStringLiteral("%1:\n%2.\n%3")
                          .arg(tr_("The change could not be saved"), reason,
                               tr_("The users database keeps what it held before.")));
    // Edits are dropped before reselecting, so the row change does not offer to save them again.
    setModified(false);
    selectRow(row >= 0 ? row : 0);
    // The row is loaded here as well, because selecting the row that is already current raises no
    // currentRowChanged.
    if (currentRow() >= 0)
        setValue(currentRow());
}

void AccountPage::makeReadOnly(const QList<QWidget *> &widgets)
{
    m_readOnly = true;
    for (QWidget *w : widgets)
        w->setEnabled(false);
}

namespace {

QSqlTableModel *tableModel(const QTableView *table)
{
    return qobject_cast<QSqlTableModel *>(table->model());
}

} // namespace

void AccountPage::showNamed(const QString &name, int fallback)
{
    const int row = rowOfName(name);
    selectRow(row >= 0 ? row : fallback);
    if (currentRow() >= 0)
        setValue(currentRow());
}

void AccountPage::reshow()
{
    // tablesRead runs first so the subclass's own data is fresh before the name is looked up.
    tablesRead();
    const int row = rowOfName(m_shownName);
    m_quiet = true;
    // With pending edits or a new row and no stored match, -1 makes selectRow do nothing;
    // otherwise row 0 is the fallback.
    selectRow(row >= 0 ? row : (m_modified || !holdsExistingRow() ? -1 : 0));
    m_quiet = false;
    // Pending edits and a new row being entered stay in the form.
    if (m_modified || !holdsExistingRow())
        return;
    if (currentRow() >= 0)
        setValue(currentRow());
}

bool AccountPage::shownRowHolds(UsersChange &change, const QVariantMap &shown)
{
    const QString name = shown.value(nameColumn()).toString();
    // The stored values are read inside the change, so the comparison and the later write see the
    // same state of the database.
    const QVariantMap stored = storedValues(change, name);
    if (!change.ok())
        return false;
    if (stored.isEmpty()) {
        change.refuse(tr_("%1 no longer exists: another program deleted it. The change is not saved.").arg(name));
        return false;
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const QVariant now = stored.value(it.key());
        // String lists compare as lists; other values compare by text and by nullness, so a NULL
        // and an empty string differ.
        const bool same = it.value().type() == QVariant::StringList
                              ? now.toStringList() == it.value().toStringList()
                              : now.toString() == it.value().toString() && now.isNull() == it.value().isNull();
        if (!same) {
            change.refuse(tr_("%1 was changed in another program after it was shown here. It is shown again as "
                              "it is stored now; the change is not saved.")
                              .arg(name));
            return false;
        }
    }
    return true;
}

bool AccountPage::savedRowHolds(UsersChange &change, bool existing, const QVariantMap &shown, const QString &name,
                                const char *takenText)
{
    if (existing)
        return shownRowHolds(change, shown);
    const QString refused = UserName::refusal(name);
    if (!refused.isEmpty()) {
        change.refuse(refused);
        return false;
    }
    // A name that shows as a stored one does is that name: it is taken.
    if (!storedValues(change, name).isEmpty()
        || !TableManager::storedAlike(change, tableName(), nameColumn(), name).isEmpty()) {
        if (change.ok())
            change.refuse(tr_(takenText));
        return false;
    }
    return change.ok();
}

bool AccountPage::deleteShownRow(const char *title, const char *builtInRefusal, const char *question,
                                 const QString &right,
                                 const std::function<void(UsersChange &, const QString &)> &remove)
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const QVariantMap shown = shownValues(row);
    const QString name = shown.value(nameColumn()).toString();
    // The built-in administrator row is refused before any question or change is opened.
    if (name == QLatin1String("ADMINISTRATOR")) {
        UiPrompt::warning(nullptr, tr_(title), tr_(builtInRefusal));
        return false;
    }
    if (UiPrompt::question(nullptr, tr_(title), QStringLiteral("%1 %2?").arg(tr_(question), name),
                           QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    // Once stored, showNamed falls back to the row above (row 0 stays 0).
    return runChange(
        title, {QStringLiteral("UserAct"), right},
        [&](UsersChange &change) {
            // remove writes only while the row still holds as shown; otherwise shownRowHolds has
            // already refused the change.
            if (shownRowHolds(change, shown))
                remove(change, name);
        },
        QString(), row == 0 ? 0 : row - 1);
}

bool AccountPage::runChange(const char *title, const QStringList &needed,
                            const std::function<void(UsersChange &)> &work, const QString &show, int fallback)
{
    QSqlTableModel *model = tableModel(m_table);
    if (!model)
        return false;
    UsersChange change(model->database(), window());
    AccountRights rights;
    // The work runs only when the change opened and the actor has the needed rights; commit is
    // called in every case, and its outcome decides what follows.
    if (change.ok() && change.checkActor(m_actingAccount, needed, &rights))
        work(change);
    change.commit();
    // Rights read inside the change are reported only when granted.
    if (rights.granted())
        emit rightsRead(rights);
    switch (change.outcome()) {
    case UsersChange::Stored:
        setModified(false);
        emit tablesChanged();
        showNamed(show, fallback);
        return true;
    case UsersChange::Cancelled:
        return false;
    case UsersChange::Refused:
        UiPrompt::warning(this, tr_(title), change.refusal());
        // When the actor is gone, the signal is emitted and the page skips its reload.
        if (change.actorGone()) {
            emit actingAccountLost(change.refusal());
            return false;
        }
        // After a refusal the form reloads the row it showed, found by name, or row 0.
        setModified(false);
        emit tablesChanged();
        showNamed(m_shownName, 0);
        return false;
    default:
        break;
    }
    // Any other outcome was rolled back: Busy gets the fixed reason text, anything else the
    // change's error text.
    setModified(false);
    emit tablesChanged();
    showNotStored(title,
                  change.outcome() == UsersChange::Busy ? AccountRights::reasonText(AccountRights::Busy)
                                                        : change.errorText(),
                  rowOfName(m_shownName));
    return false;
}
