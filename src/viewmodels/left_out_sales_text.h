#pragma once

#include <QString>
#include <QStringList>

namespace qpos {

// The sentence that counts the received sales an import or a pull left out
// (each reason a sentence naming both sales): "1 received sale was left
// out: <reason>" or "3 received sales were left out. The first: <reason>".
// Empty without any. The rest of the reply was stored either way.
QString leftOutSalesSentence(const QStringList& reasons);

}  // namespace qpos
