#pragma once

#include <QString>

namespace qpos {

// Text made safe for an XML 1.0 element or attribute value: &, <, >, " and '
// become entities, a carriage return "&#13;" (so it reads back as itself,
// not as a line feed), and characters XML 1.0 forbids in a document (controls
// other than tab, line feed and carriage return, unpaired surrogates,
// U+FFFE and U+FFFF) are dropped, so what a stored name holds can never
// leave an export that a parser refuses.
QString xmlText(const QString& text);

}  // namespace qpos
