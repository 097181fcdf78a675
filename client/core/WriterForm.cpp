#include "core/WriterForm.h"

#include <algorithm>
#include <iterator>

namespace configini {

namespace {

// A hex digit's value; -1 for any other character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

QByteArray ToWriterForm(const QString& text)
{
    // As the settings writer without a text codec: a leading "@" doubled; "\0", "\a", "\b",
    // "\f", "\n", "\r", "\t", "\v" and "\x" with the lower-case hex code for every other
    // character below 0x20 or from 0x7f (a hex digit right after "\0" or "\x.." is written as
    // "\x.." too, so the reader's escape ends where it should); backslash and quote escaped;
    // quoted when it holds ";", "," or "=" or begins or ends with a blank. Also quoted whenever
    // it holds an escape other than "\\" and "\"": there the client's own reader takes it for
    // the writer's and not for a typed path.
    const QString s = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QByteArray out;
    out.reserve(s.size() + 8);
    bool quote = false;
    bool hexNext = false;
    for (const QChar qc : s) {
        const ushort ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            quote = true;
        const bool hexDigit = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
        if (hexNext && hexDigit) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        hexNext = false;
        static const char kNamed[][2] = {{'\0', '0'}, {'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'},
                                         {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
        bool named = false;
        for (const auto& e : kNamed) {
            if (ch == static_cast<ushort>(e[0])) {
                out += '\\';
                out += e[1];
                named = true;
                quote = true;
                hexNext = ch == 0;
                break;
            }
        }
        if (named)
            continue;
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch >= 0x7f) {
            out += "\\x" + QByteArray::number(ch, 16);
            hexNext = true;
            quote = true;
        } else {
            out += static_cast<char>(ch);
        }
    }
    if (quote || out.startsWith(' ') || out.endsWith(' ')) {
        out.prepend('"');
        out += '"';
    }
    return out;
}

bool FromWriterForm(const QByteArray& value, QString* text)
{
    const bool quoted = value.startsWith('"');
    if (quoted && (value.size() < 2 || !value.endsWith('"')))
        return false;
    const int begin = quoted ? 1 : 0;
    const int end = quoted ? value.size() - 1 : value.size();
    QString out;
    QByteArray run;   // bytes between escapes, UTF-8
    for (int i = begin; i < end;) {
        const char c = value.at(i);
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || (!quoted && (c == ';' || c == ',')))
            return false;
        if (c != '\\') {
            run += c;
            ++i;
            continue;
        }
        if (i + 1 >= end)
            return false;
        const char e = value.at(i + 1);
        if (e == '\\' || e == '"') {
            run += e;
            i += 2;
            continue;
        }
        // Outside quotes the writer escapes nothing else: a typed path's "\new" or "\2026" is
        // its characters. Inside them the reader's other escapes ("\?", octal, an unknown
        // letter) were typed too.
        if (!quoted)
            return false;
        out += QString::fromUtf8(run);
        run.clear();
        if (e == 'x') {
            uint code = 0;
            int j = i + 2;
            for (; j < end && HexValue(value.at(j)) >= 0; ++j)
                code = code * 16 + uint(HexValue(value.at(j)));
            if (j == i + 2)
                return false;
            out += QChar(static_cast<ushort>(code));
            i = j;
            continue;
        }
        // "\0" before an octal digit reads as one octal escape: the writer never writes that.
        if (e == '0' && i + 2 < end && value.at(i + 2) >= '0' && value.at(i + 2) <= '7')
            return false;
        static const char kNamed[][2] = {{'0', '\0'}, {'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                         {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
        const auto* named = std::find_if(std::begin(kNamed), std::end(kNamed), [e](const char* n) { return n[0] == e; });
        if (named == std::end(kNamed))
            return false;
        out += QChar(static_cast<ushort>((*named)[1]));
        i += 2;
    }
    out += QString::fromUtf8(run);
    // The writer doubles a leading "@"; a single one is a typed "@ByteArray(...)", "@Rect(...)"
    // or "@Variant(...)", which the reader would take for a value of another kind.
    if (out.startsWith(QLatin1Char('@'))) {
        if (!out.startsWith(QLatin1String("@@")))
            return false;
        out.remove(0, 1);
    }
    if (text)
        *text = out;
    return true;
}

QString ClientText(const QByteArray& value)
{
    QString text;
    return FromWriterForm(value, &text) ? text : QString::fromUtf8(value);
}

}  // namespace configini
