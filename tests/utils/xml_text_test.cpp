/*
 * Passes awkward texts through xmlText, sets them into one XML document and has a Python XML
 * reader parse it, so the escaping is judged by an independent parser. The expected text differs
 * from the stored one only where characters have to be dropped.
 */
#include "utils/xml_text.h"

#include <gtest/gtest.h>

#include "support/python_readers.h"

using namespace qpos;

namespace {

// Texts a stored name or note may hold, with what an XML reader must read back.
struct Case {
    QString stored;
    QString readBack;
};

// XML 1.0 has no way to write most control characters, U+FFFE, U+FFFF or half a surrogate pair, so
// these are expected to vanish. Tab, line feed and carriage return must survive, although a parser
// turns a raw CR LF into LF. DEL is legal and stays.
QList<Case> cases() {
    return {
        {QStringLiteral("A&B <C> \"q\" 'a'"), QStringLiteral("A&B <C> \"q\" 'a'")},
        {QStringLiteral("Coke\x1Bp\x00\x19Zero").append(QChar(0)), QStringLiteral("CokepZero")},
        {QStringLiteral("tab\tline\nreturn\r."), QStringLiteral("tab\tline\nreturn\r.")},
        {QStringLiteral("crlf\r\nlone\r\r"), QStringLiteral("crlf\r\nlone\r\r")},
        {QStringLiteral("bell\x07 vt\x0B bs\x08 ff\x0C del\x7F"), QStringLiteral("bell vt bs ff del\x7F")},
        {QStringLiteral("Niña ₱ 😀"), QStringLiteral("Niña ₱ 😀")},
        {QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" low ") + QChar(0xDC00) + QStringLiteral(" end"),
         QStringLiteral("lone  low  end")},
        {QStringLiteral("non") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("chars"), QStringLiteral("nonchars")},
    };
}

}  // namespace

TEST(XmlText, WhateverTheTextHoldsAParserReadsItBack) {
    QPOS_REQUIRE_PYTHON();
    // One document, every case as an attribute and as an element's text.
    QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>");
    for (const Case& c : cases())
        xml += QByteArrayLiteral("<t a=\"") + xmlText(c.stored).toUtf8() + QByteArrayLiteral("\">") +
               xmlText(c.stored).toUtf8() + QByteArrayLiteral("</t>");
    xml += QByteArrayLiteral("</r>");
    const test::PythonRead read = test::readXmlWithPython(xml);
    ASSERT_TRUE(read.ran);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    const QList<Case> all = cases();
    // There is one text more than there are cases, because the root element r has an entry too.
    // Case i is therefore read at i + 1, and this check keeps at() in range.
    ASSERT_EQ(read.texts.size(), all.size() + 1);
    for (qsizetype i = 0; i < all.size(); ++i)
        EXPECT_EQ(read.texts.at(i + 1), all.at(i).readBack) << all.at(i).stored.toStdString();
}
