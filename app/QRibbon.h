#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QTabWidget>
#include <QVector>

class QRibbonButton;
class QRibbonSection;

// The tab widget of the ribbon. Each wrapped page carries a collapse button;
// collapsing folds the pages away so that only the tab row keeps its place.
// While collapsed, a click on the current tab opens its page at the saved full
// size and a second click folds it again.
class QRibbon : public QTabWidget
{
    Q_OBJECT
public:
    explicit QRibbon(QWidget *parent = nullptr);

    // A new page whose content is laid out left to right; returns the content
    // widget (not its wrapper).
    QWidget *addPage(const QString &title, const QString *name = nullptr);
    // Appends the section to the first wrapped page named pageName.
    void addSection(const QString &pageName, QRibbonSection *section);

    // Wrapping forms: the page gets a collapse button beside it.
    int addTab(QWidget *page, const QString &label, const QString *name = nullptr);
    int addTab(QWidget *page, const QIcon &icon, const QString &label,
               const QString *name = nullptr);
    int addTab(QWidget *page, const QString *name);
    int insertTab(int index, QWidget *page, const QString &label, const QString *name = nullptr);
    int insertTab(int index, QWidget *page, const QIcon &icon, const QString &label,
                  const QString *name = nullptr);
    int insertTab(int index, QWidget *page, const QString *name);
    // Plain forms: the page is shown as it is, labelled with its object name.
    int addTab(QWidget *page);
    int insertTab(int index, QWidget *page);

    QRibbonSection *section(const QString &name) const;
    QRibbonSection *sectionAt(int pageIndex, int childIndex) const;

    void setCurrentIndex(int index);
    void setTabText(int index, const QString &text);
    QWidget *widget(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ribbonVisibilityChanged(bool visible);
    void currentIndexChanged(int index);
    void tabTextChanged(int index, QString txt);

protected slots:
    void setRibbonVisible(bool visible);
    void hideShow();
    void showRibbon(int page);

private:
    QWidget *wrap(QWidget *page);
    void foldPages();
    void unfoldPages();
    static bool isSection(const QObject *object);

    bool m_bCollapsed = false;
    bool m_bPagesHidden = false;
    QSize m_fullSize{-1, -1};
    QSize m_hintSize{-1, -1};
    QIcon m_upIcon;
    QIcon m_pinIcon;
    QVector<QRibbonButton *> m_collapseButtons;
    QVector<QWidget *> m_pages;
};
