#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/ordered_map.h"

namespace qpos {

class PreferenceStore;

// One action a function key of the cashier screen can run.
struct PosShortcutAction {
    QString id;
    QString label;
    // The cashier is asked before the action runs.
    bool requiresConfirmation = false;

    bool operator==(const PosShortcutAction& other) const = default;
};

// Function-key name ("F1" … "F12") to action id, keys in order.
using ShortcutAssignments = OrderedMap<QString>;

// The function-key assignments of this device, kept in its preference store
// and shared by every user of the device. Holds no state of its own.
class ShortcutService {
public:
    static const QString kPreferenceKey;  // "pos_shortcut_assignments_v1"

    // The 13 assignable actions, in the order the settings screen lists them.
    static const QList<PosShortcutAction>& actions();
    // "F1" to "F12".
    static const QStringList& keyNames();
    // A new map of the twelve keys with their default actions.
    static ShortcutAssignments defaultAssignments();
    // The action with that id; an unknown id gives the "none" action.
    static PosShortcutAction actionById(const QString& id);
    static bool isKnownAction(const QString& id);

    // A null store reads as nothing stored and ignores saves.
    explicit ShortcutService(PreferenceStore* store) : store_(store) {}

    // The stored map, mended: all twelve keys in order; a key whose stored
    // value is not an action id keeps its default; a missing, blank or
    // unreadable stored text, or one that is not a JSON object, gives the
    // defaults.
    ShortcutAssignments loadAssignments() const;
    // Stores the map as a JSON object with the keys in the map's order,
    // replacing the earlier text.
    void saveAssignments(const ShortcutAssignments& assignments);

private:
    PreferenceStore* store_;
};

}  // namespace qpos
