#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace qpos {

class PreferenceStore;

// The per-device choices that shape how much of the system the interface
// offers: the interface mode, the kind of business and the finished items of
// the setup checklist. Readers see the defaults until load() completes; load()
// is the only operation that changes them, and it notifies once when done.
class CustomerUxPreferences : public QObject {
    Q_OBJECT
public:
    static const QString kUiModeKey;            // "quorvel_pos_ui_mode"
    static const QString kBusinessTypeKey;      // "quorvel_pos_business_type"
    static const QString kSetupCheckKeyPrefix;  // "quorvel_pos_setup_check_"
    static const QString kDefaultUiMode;        // "basic"
    static const QString kAdvancedUiMode;       // "advanced"
    static const QString kDefaultBusinessType;  // "mini_mart"

    // The setup checklist ids in their fixed order.
    static const QStringList& setupChecklistIds();
    static QString setupCheckKey(const QString& id);

    explicit CustomerUxPreferences(PreferenceStore* store, QObject* parent = nullptr);

    // Reads the three preferences from the store and emits changed().
    void load();

    QString uiMode() const { return uiMode_; }
    QString businessType() const { return businessType_; }
    // The finished checklist ids, in the checklist's order.
    QStringList completedSetupChecks() const { return completed_; }
    bool isSetupCheckComplete(const QString& id) const { return completed_.contains(id); }
    // Only the exact text "advanced" is the advanced mode.
    bool isAdvancedMode() const { return uiMode_ == kAdvancedUiMode; }
    bool isLoaded() const { return loaded_; }

signals:
    void changed();

private:
    PreferenceStore* store_;
    QString uiMode_;
    QString businessType_;
    QStringList completed_;
    bool loaded_ = false;
};

}  // namespace qpos
