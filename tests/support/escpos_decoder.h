#pragma once

// Reads an ESC/POS byte stream the way a receipt printer does and reports
// what it would do: the text lines it prints (decoded in the code page the
// job selected, PC437 when it selected none, as a printer's default), their
// style, bit images with the size they print at, cuts, feeds and cash
// drawer pulses. Bytes that are no command it knows are listed, so a test
// sees a stray control byte instead of a silently different printout.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qpos::test {

struct EscPosLine {
    QString text;
    bool centred = false;
    bool bold = false;
};

struct EscPosImage {
    QString command;     // "GS v 0", "ESC * 0", "ESC * 33", ...
    int widthDots = 0;   // dots sent per row
    int heightDots = 0;  // rows sent
    // Printed size in the printer's finest dot pitch (a dot of ESC * 0 is
    // two of those wide and three high).
    double printedWidth = 0;
    double printedHeight = 0;
    double printedAspect() const { return printedWidth > 0 ? printedHeight / printedWidth : 0; }
};

struct EscPosJob {
    // The commands in the order met: "init", "codepage N", "text", "image",
    // "cut", "feed", "drawer" (one entry per text line, not per byte).
    QStringList events;
    QList<EscPosLine> lines;  // every LF ends one (an empty LF gives an empty line)
    QList<EscPosImage> images;
    int cuts = 0;
    int drawerPulses = 0;
    QStringList unknown;  // unknown commands and stray control bytes, as hex
    int codePage = 0;     // the page in force at the end
    QStringList texts() const;
};

EscPosJob decodeEscPos(const QByteArray& bytes);

}  // namespace qpos::test
