// Work queued for idle time waits until the queue is opened, then runs in order, one job per turn
// of the event loop, so that what the loop has to handle meanwhile (input, paints) never waits for
// more than one job.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QTest>
#include <memory>

#include "ui/idlequeue.h"

TEST(IdleQueue, RunsNothingUntilOpenedThenEachJobInOrderWithEventsBetween)
{
    CIdleQueue queue;
    QObject owner;
    QStringList done;
    for (const char* name : {"first", "second", "third"})
        queue.post(&owner, [&, name] {
            done << QString::fromLatin1(name);
            // Something the user did while the job ran: handled before the next job.
            QMetaObject::invokeMethod(
                &owner, [&, name] { done << QStringLiteral("event after ") + QString::fromLatin1(name); },
                Qt::QueuedConnection);
        });
    QTest::qWait(20);
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(queue.pending(), 3);

    queue.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 6; }, 2000)) << done.join(", ").toStdString();
    EXPECT_EQ(done, QStringList(
                        {"first", "event after first", "second", "event after second", "third", "event after third"}));
    EXPECT_EQ(queue.pending(), 0);

    // Once open, a job posted later runs on its own.
    queue.post(&owner, [&] { done << QStringLiteral("late"); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() == 7; }, 2000));
}

TEST(IdleQueue, DropsJobsWhoseOwnerHasGoneAndClearsTheRestOnRequest)
{
    CIdleQueue queue;
    QObject stays;
    auto goes = std::make_unique<QObject>();
    QStringList done;
    queue.post(goes.get(), [&] { done << QStringLiteral("gone owner"); });
    queue.post(&stays, [&] {
        done << QStringLiteral("a");
        // A job may queue a further one: it runs in a later turn.
        queue.post(&stays, [&] { done << QStringLiteral("queued by a"); });
    });
    queue.post(nullptr, [&] { done << QStringLiteral("no owner"); });
    goes.reset();

    queue.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.pending() == 0 && done.size() == 2; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(done, QStringList({"a", "queued by a"}));
    EXPECT_EQ(queue.pending(), 0);

    queue.post(&stays, [&] { done << QStringLiteral("cleared"); });
    queue.clear();
    QTest::qWait(20);
    EXPECT_EQ(done.size(), 2);
}
