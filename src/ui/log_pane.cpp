/*
 * Turns session messages into lines of the log memo and derives the time format for their stamps.
 * info() splits and escapes a message, and appendLine() sends the lines to the memo or, while
 * there is none, into pending_, which attach() empties in order.
 */
#include "ui/log_pane.h"

#include "model/printable.h"

#include <QPlainTextEdit>
#include <utility>

namespace zr80::ui {

namespace {

constexpr QChar kQuote = u'\'';
constexpr QChar kZone = u't';

bool isBlank(QChar c) {
    return c.isSpace();
}

// Drops trailing blanks of `out`.
void chopBlanks(QString& out) {
    while (!out.isEmpty() && isBlank(out.back()))
        out.chop(1);
}

}  // namespace

// Walks the format once and copies it without the runs of t outside quotes. "HH:mm:ss t AP"
// becomes "HH:mm:ss AP": the blanks round the zone go and one is put back before the next part.
// "HH:mm:ss (t)" becomes "HH:mm:ss".
QString longTimeFormatWithoutZone(const QLocale& locale) {
    const QString fmt = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool blankPending = false;  // a zone was dropped between two parts
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = fmt[i];
        if (c == kQuote) {
            // Quoted text is copied as it is, '' included.
            qsizetype j = i + 1;
            while (j < n) {
                if (fmt[j] == kQuote) {
                    if (j + 1 < n && fmt[j + 1] == kQuote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote, j is n and the rest of the format is copied.
            const qsizetype end = j < n ? j + 1 : n;
            if (blankPending) out += u' ';
            blankPending = false;
            out += fmt.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == kZone) {
            while (i < n && fmt[i] == kZone)
                ++i;
            // A zone in brackets goes with its brackets.
            if (!out.isEmpty() && out.back() == u'(' && i < n && fmt[i] == u')') {
                out.chop(1);
                ++i;
            }
            chopBlanks(out);
            while (i < n && isBlank(fmt[i]))
                ++i;
            // A leading zone leaves no blank behind.
            blankPending = !out.isEmpty();
            continue;
        }
        if (blankPending) out += u' ';
        blankPending = false;
        out += c;
        ++i;
    }
    return out;
}

QString timeLine(const QTime& time, const QLocale& locale) {
    return locale.toString(time, longTimeFormatWithoutZone(locale)) + u':';
}

void LogPane::attach(QPlainTextEdit* memo) {
    memo_ = memo;
    if (!memo_) return;
    // Emptied by the exchange, so a second attach() does not repeat the old lines.
    const QStringList lines = std::exchange(pending_, {});
    for (const QString& line : lines)
        memo_->appendPlainText(line);
}

void LogPane::info(const std::string& message, bool withTime) {
    if (withTime) appendLine(timeLine(QTime::currentTime(), QLocale::system()));
    // Texts from files and devices may hold control characters: escaped as
    // everywhere else; the lines of a message stay lines.
    std::size_t start = 0;
    for (std::size_t nl; (nl = message.find('\n', start)) != std::string::npos; start = nl + 1)
        appendLine(QString::fromStdString(
            printableText(std::string_view(message).substr(start, nl - start))));
    // The rest after the last newline; an empty message gives one empty line here.
    appendLine(QString::fromStdString(printableText(std::string_view(message).substr(start))));
    appendLine(QStringLiteral(" "));
}

// memo_ turns null when the memo is destroyed; later lines then wait in pending_.
void LogPane::appendLine(const QString& line) {
    if (memo_)
        memo_->appendPlainText(line);
    else
        pending_.append(line);
}

}  // namespace zr80::ui
