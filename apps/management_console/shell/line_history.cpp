#include "shell/line_history.h"

#include "shell/command_words.h"

#include <foundation/core/environment_variable.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryFile>

#include <algorithm>

namespace {

constexpr qint64 mostBytes = 0x1000000; // of the file; a larger one was made by something else
constexpr int longestLine = 10000;      // that is worth being kept
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// "--password-file" names a file, which is no secret.
bool isSecretOption(const QString& word)
{
    static const QRegularExpression secret(
        QStringLiteral("^--?(?!.*-file(=|$)).*(password|token|secret|credential|code|pin|key=)"),
        QRegularExpression::CaseInsensitiveOption);
    return word.startsWith(QLatin1Char('-')) && secret.match(word).hasMatch();
}

// KEY=VALUE, the key of a JSON object, or the password in a location: postgresql://user:password@host.
bool isSecretValue(const QString& word)
{
    static const QRegularExpression secret(
        QStringLiteral("^(.*(password|passwd|token|secret|pin|code))=.|"
                       "\"[^\"]*(password|passwd|token|secret|pin|code)[^\"]*\"\\s*:|://[^/@]*:[^/]*@"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(word).hasMatch();
}

bool isDigits(const QString& word)
{
    return !word.isEmpty()
           && std::all_of(word.begin(), word.end(), [](QChar character) { return character.isDigit(); });
}

} // namespace

LineHistory::LineHistory(const QString& file)
    : m_file(file)
{
    if (!m_file.isEmpty())
        load();
}

QString LineHistory::defaultFile()
{
    QString folder = CEnvironmentVariable::valueTrimmed("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QLatin1String("/.local/state");
    return folder + QLatin1String("/kyr/console_history");
}

bool LineHistory::mayLast(const QString& line)
{
    if (line.isEmpty() || line.size() > longestLine || line.at(0).isSpace())
        return false;
    const QStringList words = commandWords(line);
    if (words.isEmpty())
        return false;
    // The digits of a code stand among the arguments of `codes add`, wherever its options stand; "coeds" is a command
    // that was meant to be that one.
    const QString command = words.constFirst();
    if (words.contains(QLatin1String("add"))
        && (command == QLatin1String("codes")
            || (command != QLatin1String("media") && std::any_of(words.begin(), words.end(), isDigits))))
        return false;
    for (const QString& word : words) {
        if (isSecretOption(word) || isSecretValue(word))
            return false;
    }
    return true;
}

void LineHistory::load()
{
    QFile file(m_file);
    if (!QFileInfo(m_file).isFile() || file.size() > mostBytes || !file.open(QIODevice::ReadOnly))
        return;
    m_lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (m_lines.size() <= mostLines)
        return;
    m_lines = m_lines.mid(m_lines.size() - mostLines);
    // Written anew only when it has grown well above that, not by each console.
    const QByteArray rest = m_lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    QSaveFile shorter(m_file);
    if (file.size() > 2 * qint64(rest.size()) && shorter.open(QIODevice::WriteOnly)) {
        shorter.setPermissions(ownerOnly);
        shorter.write(rest);
        shorter.commit();
    }
}

void LineHistory::append(const QString& line)
{
    const QString folder = QFileInfo(m_file).path();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, ownerOnly | QFile::ExeOwner);
    if (!QFileInfo::exists(m_file)) {
        // Made under another name with these permissions from the first moment, and put in place unless another
        // console was faster.
        QTemporaryFile made(m_file + QLatin1String(".XXXXXX"));
        if (made.open() && made.rename(m_file))
            made.setAutoRemove(false);
    }
    QFile file(m_file);
    if (file.open(QIODevice::Append | QIODevice::ExistingOnly)) {
        file.setPermissions(ownerOnly);
        file.write(line.toUtf8() + '\n');
    }
}

void LineHistory::add(const QString& line)
{
    if (line.trimmed().isEmpty() || line.contains(QLatin1Char('\n'))
        || (!m_lines.isEmpty() && m_lines.constLast() == line))
        return;
    m_lines.append(line);
    if (!m_file.isEmpty() && mayLast(line))
        append(line);
}

int LineHistory::find(const QString& text, int before) const
{
    for (int i = qMin(before, int(m_lines.size())) - 1; i >= 0; --i) {
        if (m_lines.at(i).contains(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
