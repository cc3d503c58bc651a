#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The pure halves of the whois and location look-ups: which domain a host name is asked
// under, and what a server's reply says. The replies come from the network, so these
// read any bytes without trusting them (they are fuzzed).

// Bytes of a reply as text: UTF-8 where they are valid UTF-8, else one character per byte
// (Latin-1), which never fails.
QString ReplyText(QByteArrayView bytes);

// The domain that a whois server is asked for `hostName`: a name containing "www."
// anywhere loses its first four characters; then the last two labels when the name has
// at least two dots and its next-to-last dot is not its first character, else the whole
// name.
QString WhoisDomain(QString hostName);

// The registrant of a whois reply: after the first "Registrant:", past every carriage
// return, line feed and space, the rest of that line with white space trimmed; empty
// when there is no such label.
QString ParseWhoisReply(QByteArrayView reply);

// The location in an answer of the location service, read as a C string (up to its first
// zero byte): the "City:" text followed by one space, then the "Country:" text, each
// taken one character after its label up to a carriage return, line feed or "(". An
// address (`dotted`) under "207.45." is always placed in "UNITED STATES" when the answer
// has a country. Nothing is trimmed.
QString ParseLocationAnswer(QByteArrayView answer, QStringView dotted);
