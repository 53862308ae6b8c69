/*
 * Turns a driver-dialect statement into a token list whose texts, joined, give back the statement,
 * then walks that list once. Strings, spaces, comments and numbers are copied as they are. Hash
 * dates and {d|t|ts} escapes become quoted ISO literals, and names are double-quoted or kept. A
 * TOP n after the first outer SELECT is dropped, and its n is appended as LIMIT. The isTable
 * callback decides which bare dotted runs join into one name and which names go into
 * Result::tables.
 */
#include "database/SqlDialect.h"

#include "core/RecordText.h"

#include <QDate>
#include <QDateTime>
#include <QVector>

namespace {

// Punct is also the kind of any single character no other branch takes, and of an unclosed #.
enum class Kind { Space, Word, Number, String, Identifier, Hash, Escape, Comment, Punct };

// text is always the exact slice of the source, so copying text leaves a token unchanged.
struct Token
{
    Kind kind;
    QString text;  // the source text
    QString value; // identifiers: the name; strings: the content; hash: the content
};

bool isWordStart(QChar c)
{
    // Any character at 0x80 or above starts a word, so non-ASCII names read as bare words.
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    // Digits and $ may continue a word but not start it: Sheet1$ is one word, while 1abc is a
    // Number.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

// Reads a quoted run from i (on the opening character) to the closing one;
// a doubled closing character stands for itself. Returns the index after it.
int readQuoted(const QString &s, int i, QChar close, QString *value)
{
    // Skips the opening character.
    ++i;
    while (i < s.size()) {
        if (s.at(i) == close) {
            // A doubled closing character: 'it''s' gives the value it's.
            if (i + 1 < s.size() && s.at(i + 1) == close) {
                *value += close;
                i += 2;
                continue;
            }
            return i + 1;
        }
        *value += s.at(i);
        ++i;
    }
    // With no closing character, the run takes the rest of the statement.
    return i;
}

QVector<Token> tokenize(const QString &s)
{
    QVector<Token> tokens;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        const int start = i;
        // The default is a one-character Punct; branches below set the kind and move i.
        Token token{Kind::Punct, QString(), QString()};
        if (c.isSpace()) {
            while (i < s.size() && s.at(i).isSpace())
                ++i;
            token.kind = Kind::Space;
        } else if (c == QLatin1Char('\'')) {
            i = readQuoted(s, i, QLatin1Char('\''), &token.value);
            token.kind = Kind::String;
        } else if (c == QLatin1Char('"')) {
            i = readQuoted(s, i, QLatin1Char('"'), &token.value);
            token.kind = Kind::Identifier;
        } else if (c == QLatin1Char('`')) {
            i = readQuoted(s, i, QLatin1Char('`'), &token.value);
            token.kind = Kind::Identifier;
        } else if (c == QLatin1Char('[')) {
            i = readQuoted(s, i, QLatin1Char(']'), &token.value);
            token.kind = Kind::Identifier;
        } else if (c == QLatin1Char('#')) {
            // A # with no closing # makes one Punct token of the rest, copied unchanged.
            const int end = s.indexOf(QLatin1Char('#'), i + 1);
            if (end < 0) {
                i = s.size();
                token.kind = Kind::Punct;
            } else {
                token.value = s.mid(i + 1, end - i - 1);
                i = end + 1;
                token.kind = Kind::Hash;
            }
        } else if (c == QLatin1Char('-') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('-')) {
            // A -- comment stops before the newline, which becomes a Space token.
            while (i < s.size() && s.at(i) != QLatin1Char('\n'))
                ++i;
            token.kind = Kind::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
            token.kind = Kind::Comment;
        } else if (c.isDigit()) {
            // Letters and dots continue the run, so 1.5 and 10abc are each one Number; rewrite()
            // later accepts only whole integers for TOP.
            while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('.')))
                ++i;
            token.kind = Kind::Number;
        } else if (isWordStart(c)) {
            while (i < s.size() && isWordChar(s.at(i)))
                ++i;
            token.kind = Kind::Word;
            token.value = s.mid(start, i - start);
        } else if (c == QLatin1Char('{')) {
            // Only the brace itself; rewrite() looks ahead for the escape's word, literal and
            // closing brace.
            token.kind = Kind::Escape;
            ++i;
        } else {
            ++i;
        }
        token.text = s.mid(start, i - start);
        tokens << token;
    }
    return tokens;
}

bool isKeyword(const Token &t, const char *word)
{
    // Only Word tokens match, so a quoted "SELECT" is never a keyword.
    return t.kind == Kind::Word && t.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString stringLiteral(const QString &value)
{
    QString body = value;
    // O'Hara becomes 'O''Hara'.
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

// The content of #...# in ISO form when it is a date or date-time written
// as the drivers take them; otherwise as it is.
QString dateLiteralValue(const QString &content)
{
    const QString text = content.trimmed();
    // Date-only forms are tried first, so a plain date gets no time part.
    for (const char *format : {"yyyy-MM-dd", "yyyy/MM/dd", "M/d/yyyy"}) {
        const QDate date = QDate::fromString(text, QString::fromLatin1(format));
        if (date.isValid())
            return date.toString(Qt::ISODate);
    }
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss",
                               "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm"}) {
        const QDateTime when = RecordText::dateTimeOf(text, QString::fromLatin1(format));
        if (when.isValid())
            return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // The untrimmed content is kept when no form matches; the caller still makes it a string
    // literal.
    return content;
}

// The words of the statements the drivers take. Written bare, such a word
// is the keyword, also where a table has its name: a table named like a
// keyword is written in brackets or back quotes.
bool isStatementKeyword(const QString &word)
{
    static const QStringList keywords{
        QStringLiteral("ALL"),    QStringLiteral("AND"),    QStringLiteral("AS"),     QStringLiteral("ASC"),
        QStringLiteral("BETWEEN"), QStringLiteral("BY"),    QStringLiteral("CASE"),   QStringLiteral("CROSS"),
        QStringLiteral("DELETE"), QStringLiteral("DESC"),   QStringLiteral("DISTINCT"), QStringLiteral("ELSE"),
        QStringLiteral("END"),    QStringLiteral("ESCAPE"), QStringLiteral("EXISTS"), QStringLiteral("FROM"),
        QStringLiteral("FULL"),   QStringLiteral("GROUP"),  QStringLiteral("HAVING"), QStringLiteral("IN"),
        QStringLiteral("INNER"),  QStringLiteral("INSERT"), QStringLiteral("INTO"),   QStringLiteral("IS"),
        QStringLiteral("JOIN"),   QStringLiteral("LEFT"),   QStringLiteral("LIKE"),   QStringLiteral("LIMIT"),
        QStringLiteral("NOT"),    QStringLiteral("NULL"),   QStringLiteral("ON"),     QStringLiteral("OR"),
        QStringLiteral("ORDER"),  QStringLiteral("OUTER"),  QStringLiteral("RIGHT"),  QStringLiteral("SELECT"),
        QStringLiteral("SET"),    QStringLiteral("THEN"),   QStringLiteral("TOP"),    QStringLiteral("UNION"),
        QStringLiteral("UPDATE"), QStringLiteral("VALUES"), QStringLiteral("WHEN"),   QStringLiteral("WHERE")};
    return keywords.contains(word, Qt::CaseInsensitive);
}

int nextSignificant(const QVector<Token> &tokens, int i)
{
    // Returns tokens.size() when only spaces and comments remain.
    while (i < tokens.size() && (tokens.at(i).kind == Kind::Space || tokens.at(i).kind == Kind::Comment))
        ++i;
    return i;
}

} // namespace

QString SqlDialect::quoted(const QString &name)
{
    QString body = name;
    // A name a"b becomes "a""b".
    body.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + body + QLatin1Char('"');
}

SqlDialect::Result SqlDialect::rewrite(const QString &statement, const std::function<bool(const QString &)> &isTable)
{
    const QVector<Token> tokens = tokenize(statement);
    Result result;
    QString out;
    QString limit;
    // Only the first SELECT outside parentheses is checked for TOP; a TOP in a subquery or in a
    // later part of a UNION stays as written.
    bool topDone = false;
    int depth = 0;

    const auto noteTable = [&](const QString &name) {
        // Each table is recorded once, case-insensitively, in the spelling of its first use.
        if (isTable && isTable(name) && !result.tables.contains(name, Qt::CaseInsensitive))
            result.tables << name;
    };

    for (int i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        switch (t.kind) {
        case Kind::String:
        case Kind::Space:
        case Kind::Comment:
        case Kind::Number:
            out += t.text;
            break;
        case Kind::Hash:
            out += stringLiteral(dateLiteralValue(t.value));
            break;
        case Kind::Escape: {
            // {d '...'}, {t '...'}, {ts '...'}: the literal alone.
            const int word = nextSignificant(tokens, i + 1);
            const int literal = nextSignificant(tokens, word + 1);
            const int close = nextSignificant(tokens, literal + 1);
            // Needs a word, a string and "}" in that order, with only spaces or comments between
            // them. close < size implies the other two indexes are in range. Anything else copies
            // the "{" alone and goes on token by token.
            if (close < tokens.size() && tokens.at(word).kind == Kind::Word && tokens.at(literal).kind == Kind::String
                && tokens.at(close).text == QLatin1String("}")
                && (isKeyword(tokens.at(word), "d") || isKeyword(tokens.at(word), "t")
                    || isKeyword(tokens.at(word), "ts"))) {
                out += stringLiteral(dateLiteralValue(tokens.at(literal).value));
                // Skips the escape's word, literal and closing brace.
                i = close;
            } else {
                out += t.text;
            }
            break;
        }
        case Kind::Punct:
            // The parenthesis depth tells whether a SELECT is outer.
            if (t.text == QLatin1String("("))
                ++depth;
            else if (t.text == QLatin1String(")"))
                --depth;
            out += t.text;
            break;
        case Kind::Identifier:
        case Kind::Word: {
            if (t.kind == Kind::Word && isKeyword(t, "SELECT") && depth == 0 && !topDone) {
                topDone = true;
                out += t.text;
                // SELECT [DISTINCT|ALL] TOP n
                int j = nextSignificant(tokens, i + 1);
                QString between;
                for (int k = i + 1; k < j; ++k)
                    between += tokens.at(k).text;
                // DISTINCT or ALL is carried into between, so it stays before the columns.
                if (j < tokens.size() && (isKeyword(tokens.at(j), "DISTINCT") || isKeyword(tokens.at(j), "ALL"))) {
                    const int afterWord = nextSignificant(tokens, j + 1);
                    for (int k = j; k < afterWord; ++k)
                        between += tokens.at(k).text;
                    j = afterWord;
                }
                const int number = nextSignificant(tokens, j + 1);
                if (j < tokens.size() && isKeyword(tokens.at(j), "TOP") && number < tokens.size()
                    && tokens.at(number).kind == Kind::Number) {
                    bool ok = false;
                    // toLongLong rejects 1.5 and 10abc, so such a TOP is left in the output, and
                    // the tokens after SELECT are handled in later iterations.
                    const qlonglong n = tokens.at(number).text.toLongLong(&ok);
                    if (ok) {
                        limit = QString::number(n);
                        // The space after the number stays; the one before TOP goes.
                        while (!between.isEmpty() && between.at(between.size() - 1).isSpace())
                            between.chop(1);
                        out += between;
                        // Resumes after the number; TOP and the number are not copied.
                        i = number;
                        break;
                    }
                }
                break;
            }
            // A chain of names joined by dots, without spaces.
            QStringList parts;
            QList<bool> bare;
            int j = i;
            // Collects name.name.name with no spaces around the dots. Any token but a Word or
            // Identifier after a dot ends the chain.
            for (;;) {
                const Token &part = tokens.at(j);
                parts << part.value;
                bare << (part.kind == Kind::Word);
                if (j + 2 < tokens.size() && tokens.at(j + 1).text == QLatin1String(".")
                    && (tokens.at(j + 2).kind == Kind::Word || tokens.at(j + 2).kind == Kind::Identifier)) {
                    j += 2;
                    continue;
                }
                break;
            }
            // Bare parts that together name a table become one name.
            QStringList names;
            int p = 0;
            while (p < parts.size()) {
                int merged = p;
                if (bare.at(p)) {
                    // Tries the longest run of bare parts first. For list.csv.Column,
                    // list.csv.Column is tried, then list.csv; if that is a table, the names are
                    // list.csv and Column. Quoted parts never join with others.
                    for (int end = parts.size() - 1; end > p; --end) {
                        bool allBare = true;
                        for (int k = p; k <= end; ++k)
                            allBare = allBare && bare.at(k);
                        if (allBare && isTable && isTable(parts.mid(p, end - p + 1).join(QLatin1Char('.')))) {
                            merged = end;
                            break;
                        }
                    }
                }
                const QString name = parts.mid(p, merged - p + 1).join(QLatin1Char('.'));
                names << name;
                p = merged + 1;
            }
            QStringList quotedNames;
            for (int k = 0; k < names.size(); ++k) {
                const QString &name = names.at(k);
                // alone means a single bare word with no dots.
                const bool alone = names.size() == 1 && t.kind == Kind::Word && parts.size() == 1;
                // A keyword written bare is the keyword, whatever table
                // has its name.
                if (alone && isStatementKeyword(name)) {
                    // A keyword keeps its exact spelling and is not recorded as a table.
                    quotedNames << t.text;
                    continue;
                }
                // Every name is offered to noteTable, column parts too; only those isTable accepts
                // are recorded.
                noteTable(name);
                // A bare keyword-like word alone (a function name, a type)
                // stays as written.
                if (alone && !(isTable && isTable(name)))
                    quotedNames << t.text;
                else
                    quotedNames << quoted(name);
            }
            out += quotedNames.join(QLatin1Char('.'));
            // Skips the dots and parts already written.
            i = j;
            break;
        }
        }
    }
    if (!limit.isEmpty()) {
        // LIMIT goes before trailing spaces and semicolons: SELECT TOP 5 a FROM t; becomes SELECT
        // a FROM t LIMIT 5;.
        int end = out.size();
        while (end > 0 && (out.at(end - 1).isSpace() || out.at(end - 1) == QLatin1Char(';')))
            --end;
        out.insert(end, QStringLiteral(" LIMIT ") + limit);
    }
    result.statement = out;
    return result;
}
