#pragma once

#include <QString>
#include <QStringList>

namespace kv::app {

// What a run finished, in one line: "Encrypted 3 files: a.kvp, b.kvp,
// c.kvp", "Decrypted 1 file: a.txt", "Wiped 2 files: a.txt, b.txt". The
// first names are given, the rest counted ("and 4 more").
QString finishedRunText(int op, const QStringList& files);

}  // namespace kv::app
