#pragma once

#include <QStringList>

#include <functional>

// The rights of an action of the window while it works through dialogs (the
// print options, a chip write list, the data-source wizard, User Account).
// The action names the rights it needs (the object names the permission
// keys deny) and who judges them, for as long as it runs; each step of its
// work that acts (a dialog's button that prints, writes, stores or changes
// the document; the end of a dialog that hands its result on) asks hold()
// first and does nothing when they no longer hold. A right is judged when
// the step acts, on the users database as it is then, whatever window is
// open: a right taken away, or an account turned off, while a dialog was
// open refuses the step, and the judge tells the operator.
//
// GUI thread only.
class ActionRights
{
public:
    // Judges rights now: true when each of them holds; a refusal is told by
    // the judge.
    using Judge = std::function<bool(const QStringList &rights)>;

    // The rights of one action while it runs. Scopes nest (an action whose
    // dialog opens another's): every open one must hold.
    class Scope
    {
    public:
        Scope(const QStringList &rights, Judge judge);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        friend class ActionRights;
        QStringList m_rights;
        Judge m_judge;
        Scope *m_outer = nullptr;
    };

    // Whether the rights of every action under way hold now; true outside
    // any action (work that no action of the window started).
    static bool hold();
    // The rights of the actions under way, innermost first (tests).
    static QStringList rightsUnderWay();
};
