#pragma once
// The grammar of a value of Config.ini, in one place: the settings writer's form (the platform's
// settings class in INI format, without a text codec), one writer and one reader of it. A value
// typed by hand that is not in that form is read by the client as it stands.

#include <QByteArray>
#include <QString>

namespace configini {

// ToWriterForm: a text as this client writes it into the file, the settings writer's form
// without a text codec, which every settings reader reads back as the text, whatever codec it
// was given: ";", ",", "=", "@" first, blanks at the ends, quotes, backslashes, control and
// non-ASCII characters (as "\x" escapes) included; a NUL is the escape "\0" (the settings
// writer wraps such a text in "@String(...)", which would read as typed here). A text with an
// escape other than "\\" and "\"" is always quoted, so that FromWriterForm tells it from a
// typed path.
QByteArray ToWriterForm(const QString& text);

// FromWriterForm: whether a value (what follows "=") is unmistakably in the settings writer's
// form, and the text it stands for: quoted, its backslashes all beginning the writer's escapes
// ("\\", "\"", "\0", "\a", "\b", "\f", "\n", "\r", "\t", "\v", "\x" and hex digits), or
// unquoted without ";" or "," and with only "\\" and "\""; no control character, no lone quote,
// and a leading "@" doubled (read as one). Anything else was typed by hand (a typed path's
// "\new" or "\2026", "ab;cd", "@ByteArray(abc)"): false, and the settings reader would read it
// otherwise than as it stands.
bool FromWriterForm(const QByteArray& value, QString* text = nullptr);

// A value as the client reads it: the writer's form as the text it stands for, anything else
// as it stands (UTF-8).
QString ClientText(const QByteArray& value);

}  // namespace configini
