#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace qpos {

// An on-screen keypad for touch entry of amounts: "1" to "9", ".", "0" and
// "<" in three columns, 10 apart. It gives the keys no meaning: the host
// appends digits and "." and treats "<" as deleting the last character.
class NumericKeypad : public QWidget {
    Q_OBJECT
public:
    static const QStringList& keys();
    static constexpr int kSpacing = 10;

    explicit NumericKeypad(bool compact = false, QWidget* parent = nullptr);

    // Width to height of one key: 2.1 compact, 1.45 otherwise.
    qreal keyAspectRatio() const { return compact_ ? 2.1 : 1.45; }
    QPushButton* keyButton(const QString& key) const;
    static QString objectNameForKey(const QString& key);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void keyPressed(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutKeys();
    void applyShape();
    bool compact_;
    int radius_ = 16;
    QList<QPushButton*> buttons_;
};

}  // namespace qpos
