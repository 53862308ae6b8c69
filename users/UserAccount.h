#pragma once

#include <QString>

// One account as the user editor passes it between its form and the users
// table. The password is a newly typed one (plain, trimmed), or empty when no
// new password was typed; it is never read back from the table.
struct UserAccount
{
    QString username;
    QString description;
    QString groupname;
    QString password;
    bool actived = false;
};
