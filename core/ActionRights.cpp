/*
 * Open scopes form a stack linked through m_outer: each constructor pushes itself and each
 * destructor restores the outer one, so scopes must end in reverse order. hold() asks the judges
 * from innermost outward and stops at the first refusal.
 */
#include "core/ActionRights.h"

namespace {

ActionRights::Scope *s_innermost = nullptr;

} // namespace

ActionRights::Scope::Scope(const QStringList &rights, Judge judge)
    : m_rights(rights)
    , m_judge(std::move(judge))
    , m_outer(s_innermost)
{
    s_innermost = this;
}

ActionRights::Scope::~Scope()
{
    s_innermost = m_outer;
}

bool ActionRights::hold()
{
    for (const Scope *scope = s_innermost; scope; scope = scope->m_outer) {
        // A scope without a judge never refuses.
        if (scope->m_judge && !scope->m_judge(scope->m_rights))
            return false;
    }
    return true;
}

QStringList ActionRights::rightsUnderWay()
{
    QStringList rights;
    for (const Scope *scope = s_innermost; scope; scope = scope->m_outer)
        rights += scope->m_rights;
    return rights;
}
