#pragma once

#include <QByteArray>
#include <QString>

// Turns a name and a password into `length` key bytes: MD5 digests of a 512-byte buffer
// (the 32-bit word 0x5A3C96E1 repeated, with the password's and then the name's UTF-16
// code units, at most 128 each, written over its start), each further digest taken
// after adding 1 to every word. Returns an empty array when the name is empty.
QByteArray DeriveKey(const QString& name, const QString& password, int length);
