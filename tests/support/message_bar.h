#pragma once

#include <QString>

namespace qpos::test {

// The text of the message bar showing now, "<none>" without one.
QString messageBarText();

}  // namespace qpos::test
