// The server's writes taking turns: a write that cannot have its turn within the wait is
// refused as busy (and says so to the request layer), a write joined to the thread's own
// transaction commits or rolls back with it, and nothing of a refused or rolled-back write
// is stored.
#include "server/database.h"
#include "server/write_transaction.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

int rows(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM groups")) || !q.next()) return -1;
    return q.value(0).toInt();
}

bool insert(const QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO groups (name) VALUES (?)"));
    q.addBindValue(name);
    return q.exec();
}

}  // namespace

class WriteTransactionTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>();
        QString error;
        QVERIFY2(db_->open(dir_->path(), &error), qPrintable(error));
    }
    void cleanup()
    {
        WriteTransaction::set_wait_ms(5000);
        db_.reset();
        dir_.reset();
    }

    void a_write_waits_its_turn_and_is_refused_as_busy_past_the_wait()
    {
        std::atomic<bool> holding{false}, release{false};
        std::thread other([&] {
            WriteTransaction tx(db_->connection());
            QVERIFY(tx.open());
            insert(db_->connection(), QStringLiteral("first"));
            holding = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QVERIFY(tx.commit());
        });
        while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        WriteTransaction::set_wait_ms(50);
        WriteTransaction::reset_busy_on_this_thread();
        {
            WriteTransaction tx(db_->connection());
            QVERIFY(!tx.open());
            QVERIFY(tx.busy());
            QVERIFY(!tx.commit());
        }
        QVERIFY(WriteTransaction::refused_busy_on_this_thread());

        // A write that asks while the other still holds gets it once that one commits.
        WriteTransaction::set_wait_ms(5000);
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release = true;
        });
        WriteTransaction::reset_busy_on_this_thread();
        {
            WriteTransaction tx(db_->connection());
            QVERIFY(tx.open());
            QVERIFY(insert(db_->connection(), QStringLiteral("second")));
            QVERIFY(tx.commit());
        }
        QVERIFY(!WriteTransaction::refused_busy_on_this_thread());
        releaser.join();
        other.join();
        QCOMPARE(rows(db_->connection()), 2);
    }

    void a_joined_write_commits_and_rolls_back_with_the_outer_one()
    {
        const QSqlDatabase db = db_->connection();
        {
            WriteTransaction outer(db);
            QVERIFY(insert(db, QStringLiteral("outer")));
            {
                WriteTransaction inner(db);
                QVERIFY(inner.open());
                QVERIFY(insert(db, QStringLiteral("inner")));
                QVERIFY(inner.commit());
            }
            QCOMPARE(rows(db), 2);  // visible inside, not yet stored
            // Not committed: the destructor rolls both back.
        }
        QCOMPARE(rows(db), 0);
        {
            WriteTransaction outer(db);
            QVERIFY(insert(db, QStringLiteral("outer")));
            {
                WriteTransaction inner(db);
                QVERIFY(insert(db, QStringLiteral("inner")));
                inner.rollback();
            }
            QVERIFY(!outer.commit());  // a part of it failed: none of it is stored
        }
        QCOMPARE(rows(db), 0);
        {
            WriteTransaction outer(db);
            QVERIFY(insert(db, QStringLiteral("kept")));
            QVERIFY(outer.commit());
        }
        QCOMPARE(rows(db), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Database> db_;
};

QTEST_MAIN(WriteTransactionTest)
#include "test_write_transaction.moc"
