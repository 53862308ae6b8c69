#pragma once

#include <QString>

// One group as the group editor passes it between its form and the groups
// table.
struct GroupAccount
{
    QString groupname;
    QString description;
};
