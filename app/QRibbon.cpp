/*
 * Builds a ribbon on a tab widget. Each page given to the wrapping add and insert forms goes into
 * a scroll area beside a collapse button, and the page is recorded so that sections can be added
 * to it or found on it later. Any collapse button runs hideShow. hideShow saves the current size,
 * swaps every button's icon and folds all pages so that the size hints shrink to the tab row.
 * While collapsed, presses on the tab bar reach showRibbon before the tab changes, and they open
 * or fold the current page.
 */
#include "app/QRibbon.h"

#include "core/AppResources.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QScrollArea>
#include <QTabBar>

QRibbon::QRibbon(QWidget *parent)
    : QTabWidget(parent)
    , m_upIcon(loadIcon(QStringLiteral("RibbonUp.png")))
    , m_pinIcon(loadIcon(QStringLiteral("RibbonPoint.png")))
{
    // The tab bar reports a press before it changes the current tab.
    connect(this, &QTabWidget::tabBarClicked, this, &QRibbon::showRibbon);

    // With a Minimum vertical policy the size hint is the least height the layout gives. Because
    // the hints drop to the tab row while collapsed, the ribbon can shrink to that row and grow
    // again.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    setSizePolicy(policy);

    // The window colour of a plain top-level widget, before any sheet applies.
    QString windowColour;
    {
        QWidget probe;
        windowColour = probe.palette().color(QPalette::Window).name();
    }
    // This is appended to any sheet already set. The pane and the tabs share the probed colour,
    // and a tab's -2px bottom margin with no bottom border lets it overlap the pane's top edge, so
    // the selected tab reads as part of its page.
    setStyleSheet(styleSheet()
                  + QStringLiteral("QTabWidget::pane { border: 1px solid #c0c0c0;top: -1px;background: ")
                  + windowColour + QStringLiteral("; }")
                  + QStringLiteral("QTabBar::tab:!selected { border: 0px;margin: 0px;padding: 8px;background: none; }")
                  + QStringLiteral("QTabBar::tab:selected { background: ") + windowColour
                  + QStringLiteral(";padding: 8px; }")
                  + QStringLiteral("QTabBar::tab { background: ") + windowColour
                  + QStringLiteral("; border: 1px solid #c0c0c0; margin: 0px; padding: 8px; margin-bottom: -2px; border-bottom: 0px; }")
                  + QStringLiteral("QTabWidget::tab-bar { left: 3pt; }")
                  + QStringLiteral("QTabBar::tab{min-height: 15px; min-width: 50px;}"));
}

QWidget *QRibbon::addPage(const QString &title, const QString *name)
{
    // The ribbon is only the first parent, since wrap reparents the widget into the scroll area.
    // Its layout becomes the page's first child, ahead of any section.
    auto *content = new QWidget(this);
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(5);
    if (name)
        content->setObjectName(*name);
    const QString contentName = content->objectName();
    addTab(content, title, &contentName);
    return content;
}

void QRibbon::addSection(const QString &pageName, QRibbonSection *section)
{
    // Only pages recorded by wrap are searched, in the order they were wrapped. The first page
    // with a matching object name takes the section; if no page matches, the section is left
    // unplaced.
    for (QWidget *page : qAsConst(m_pages)) {
        if (page->objectName() != pageName)
            continue;
        QLayout *layout = page->layout();
        if (!layout) {
            layout = new QHBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(2);
        }
        layout->addWidget(section);
        return;
    }
}

QWidget *QRibbon::wrap(QWidget *page)
{
    auto *wrapper = new QWidget(this);
    QPalette palette = wrapper->palette();
    // A solid brush of the current window colour plus auto fill gives the wrapper an opaque
    // background. The viewport and the page stop filling below, so this background shows through
    // them.
    palette.setBrush(QPalette::Window, QBrush(palette.color(QPalette::Window)));
    wrapper->setPalette(palette);
    wrapper->setAutoFillBackground(true);

    auto *layout = new QGridLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *collapseButton = new QRibbonButton(m_upIcon, QString(), wrapper);
    collapseButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    collapseButton->setIconSize(QSize(24, 24));
    collapseButton->setMaximumSize(24, 24);

    // A page wider than the window scrolls sideways rather than cutting
    // its buttons' labels.
    auto *scroller = new QScrollArea(wrapper);
    scroller->setFrameShape(QFrame::NoFrame);
    // A resizable widget is stretched to the viewport but kept at no less than its minimum size.
    // So a narrower viewport gets the horizontal bar and never a vertical one.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scroller->setWidget(page);
    scroller->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    layout->addWidget(scroller, 0, 0, 1, 1);
    layout->addWidget(collapseButton, 0, 1, Qt::AlignRight | Qt::AlignBottom);

    // m_pages follows wrapping order, not tab order: a page inserted at index 0 is still appended
    // here, and sectionAt counts pages in this order.
    m_collapseButtons.append(collapseButton);
    m_pages.append(page);
    connect(collapseButton, &QAbstractButton::clicked, this, &QRibbon::hideShow);
    return wrapper;
}

int QRibbon::addTab(QWidget *page, const QString &label, const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::addTab(wrap(page), label);
}

int QRibbon::addTab(QWidget *page, const QIcon &icon, const QString &label, const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::addTab(wrap(page), icon, label);
}

int QRibbon::addTab(QWidget *page, const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::addTab(wrap(page), page->objectName());
}

int QRibbon::insertTab(int index, QWidget *page, const QString &label, const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::insertTab(index, wrap(page), label);
}

int QRibbon::insertTab(int index, QWidget *page, const QIcon &icon, const QString &label,
                       const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::insertTab(index, wrap(page), icon, label);
}

int QRibbon::insertTab(int index, QWidget *page, const QString *name)
{
    if (name)
        page->setObjectName(*name);
    return QTabWidget::insertTab(index, wrap(page), page->objectName());
}

int QRibbon::addTab(QWidget *page)
{
    // The plain forms skip wrap, so these pages get no collapse button and are never searched by
    // addSection, section or sectionAt.
    return QTabWidget::addTab(page, page->objectName());
}

int QRibbon::insertTab(int index, QWidget *page)
{
    return QTabWidget::insertTab(index, page, page->objectName());
}

bool QRibbon::isSection(const QObject *object)
{
    // Only objects whose class name is QRibbonSection match, ignoring case; a subclass reports its
    // own class name and is not matched.
    return object
           && QString::fromLatin1(object->metaObject()->className())
                      .compare(QLatin1String("QRibbonSection"), Qt::CaseInsensitive)
                  == 0;
}

QRibbonSection *QRibbon::section(const QString &name) const
{
    for (QWidget *page : m_pages) {
        for (QObject *child : page->children()) {
            if (isSection(child) && child->objectName() == name)
                return qobject_cast<QRibbonSection *>(child);
        }
    }
    return nullptr;
}

QRibbonSection *QRibbon::sectionAt(int pageIndex, int childIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return nullptr;
    // childIndex counts every direct child of the page, the layout included. On a page from
    // addPage the layout takes index 0, so the first section sits at index 1, and a child that is
    // not a section yields null.
    const QObjectList &children = m_pages.at(pageIndex)->children();
    if (childIndex < 0 || childIndex >= children.size())
        return nullptr;
    QObject *child = children.at(childIndex);
    return isSection(child) ? qobject_cast<QRibbonSection *>(child) : nullptr;
}

void QRibbon::setCurrentIndex(int index)
{
    QTabWidget::setCurrentIndex(index);
    emit currentIndexChanged(index);
}

void QRibbon::setTabText(int index, const QString &text)
{
    QTabWidget::setTabText(index, text);
    emit tabTextChanged(index, text);
}

QWidget *QRibbon::widget(int index) const
{
    return QTabWidget::widget(index);
}

QSize QRibbon::sizeHint() const
{
    // While collapsed, both hints report m_hintSize, which foldPages and unfoldPages set before
    // calling updateGeometry.
    return m_bCollapsed ? m_hintSize : QTabWidget::sizeHint();
}

QSize QRibbon::minimumSizeHint() const
{
    return m_bCollapsed ? m_hintSize : QTabWidget::minimumSizeHint();
}

void QRibbon::setRibbonVisible(bool visible)
{
    // Only the flag and the signal change here; the pages, the icons and m_hintSize stay as they
    // are.
    m_bCollapsed = !visible;
    emit ribbonVisibilityChanged(visible);
}

void QRibbon::foldPages()
{
    // Every tab's widget is hidden, plain pages too. Example: a saved size of 900x130 and a
    // 28-pixel tab bar give a hint of 900x28.
    for (int i = 0; i < count(); ++i)
        widget(i)->hide();
    m_hintSize = QSize(m_fullSize.width(), tabBar()->height());
    updateGeometry();
}

void QRibbon::unfoldPages()
{
    // The tab widget keeps only its current page visible; showing the others
    // would put hidden pages (their focus chain and shortcuts) behind it.
    if (QWidget *current = currentWidget())
        current->show();
    m_hintSize = m_fullSize;
    updateGeometry();
}

void QRibbon::hideShow()
{
    if (!m_bCollapsed) {
        // The size is saved before folding, since folding shrinks the hints and the ribbon with
        // them; unfoldPages later restores this size.
        m_fullSize = size();
        for (QRibbonButton *button : qAsConst(m_collapseButtons))
            button->setIcon(m_pinIcon);
        foldPages();
        m_bCollapsed = true;
        emit ribbonVisibilityChanged(false);
        m_bPagesHidden = true;
    } else {
        for (QRibbonButton *button : qAsConst(m_collapseButtons))
            button->setIcon(m_upIcon);
        unfoldPages();
        m_bCollapsed = false;
        emit ribbonVisibilityChanged(true);
        m_bPagesHidden = false;
    }
}

void QRibbon::showRibbon(int page)
{
    if (m_bCollapsed) {
        // Example: collapsed and folded with tab 1 current, a press on tab 1 opens its page and a
        // second press folds it. A press on another tab folds first, and then the tab changes.
        if (page == currentIndex() && m_bPagesHidden) {
            m_bPagesHidden = false;
            unfoldPages();
        } else {
            foldPages();
            m_bPagesHidden = true;
        }
    }
    // A press beside the tabs (-1) changes no tab.
    if (page >= 0 && page != currentIndex())
        emit currentIndexChanged(page);
}
