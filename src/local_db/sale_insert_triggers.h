#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qpos {

class SqlRunner;

// The insert triggers of the sales, their lines and their payments keep two
// figures: every new sale or payment row raises the shift totals' count
// (cashier_shift_totals_epoch) by one, and every new sale, or the sale of a
// new line, is marked in dashboard_stale_sales. SQLite runs a trigger's
// program for every row; for a first import of a year of sales that cost
// more than storing the rows themselves.
//
// `runAside` drops those triggers, runs `work`, which writes its new rows and
// tells `Marks` of each, then keeps both figures for them in one statement
// each and creates the triggers again from the very texts they were stored
// with. It must run inside the caller's transaction: a failure of `work` or
// of the catching up throws, and the rollback brings the triggers back with
// everything else. A trigger stored with any other text than this build's
// (a file from another build) is left alone and fires as before: `Marks` then
// counts nothing.
//
// `work` writes nothing through the triggers' other events that needs them
// (deletes and updates still fire), and no other connection writes meanwhile
// (the transaction holds the write lock). Other connections see the triggers
// throughout: they read the last commit, and they prepare their statements
// again after it (a schema change).
class SaleInsertTriggers {
public:
    class Marks {
    public:
        // A sale row written while the triggers are aside, with its id.
        void sale(const QString& id) {
            if (!aside_) return;
            sales_ << id;
            ++counted_;
        }
        // A payment row written while the triggers are aside.
        void payment() {
            if (aside_) ++counted_;
        }
        // A line row written while the triggers are aside, with its sale's id.
        void line(const QString& saleId) {
            if (aside_) sales_ << saleId;
        }
        bool aside() const { return aside_; }

    private:
        friend class SaleInsertTriggers;
        bool aside_ = false;
        QStringList sales_;
        qint64 counted_ = 0;
    };

    static void runAside(SqlRunner& db, const std::function<void(Marks&)>& work);
};

}  // namespace qpos
