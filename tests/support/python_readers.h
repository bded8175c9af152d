#pragma once

// Exports read back by Python's standard library, the way a spreadsheet
// import script or an e-invoice uploader would read them. A test that needs
// python3 skips when it is missing.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qpos::test {

struct PythonRead {
    bool ran = false;   // python3 was found and finished
    bool ok = false;    // the reader accepted the bytes
    QString error;      // the reader's complaint
    QStringList texts;  // for XML: the text of every element, in document order
};

inline PythonRead runPythonReader(const char* script, const QByteArray& input) {
    PythonRead r;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return r;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script)});
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return r;
    r.ran = true;
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.error = QString::fromUtf8(p.readAllStandardError()).trimmed();
    const QJsonDocument out = QJsonDocument::fromJson(p.readAllStandardOutput());
    for (const auto& v : out.array()) r.texts << v.toString();
    return r;
}

// xml.etree.ElementTree parses the document; the texts of all elements come back.
inline PythonRead readXmlWithPython(const QByteArray& xml) {
    return runPythonReader(
        "import sys, json, xml.etree.ElementTree as ET\n"
        "root = ET.fromstring(sys.stdin.buffer.read())\n"
        "print(json.dumps([e.text or '' for e in root.iter()]))\n",
        xml);
}

// json.loads with the non-standard constants (Infinity, NaN) refused, as
// strict readers in other languages do.
inline PythonRead readJsonWithPython(const QByteArray& json) {
    return runPythonReader(
        "import sys, json\n"
        "def refuse(name): raise ValueError('non-standard JSON constant ' + name)\n"
        "json.loads(sys.stdin.buffer.read().decode('utf-8'), parse_constant=refuse)\n"
        "print('[]')\n",
        json);
}

// csv.reader in its default dialect (as a spreadsheet import script reads
// the file); every record comes back as its fields joined by U+001F.
inline PythonRead readCsvWithPython(const QByteArray& csv) {
    return runPythonReader(
        "import sys, io, csv, json\n"
        "text = sys.stdin.buffer.read().decode('utf-8')\n"
        "rows = list(csv.reader(io.StringIO(text, newline='')))\n"
        "print(json.dumps(['\\x1f'.join(r) for r in rows]))\n",
        csv);
}

inline bool hasPython() { return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(); }

#define QPOS_REQUIRE_PYTHON() \
    if (!::qpos::test::hasPython()) GTEST_SKIP() << "python3 is not installed"

}  // namespace qpos::test
