#include "YOwnerlessWindows.h"

#include <QApplication>
#include <QPointer>
#include <QSharedPointer>
#include <QTest>
#include <QWidget>

namespace {

// A window with floating panels of its own, as the main window has: one a
// by-value member, one held by a shared pointer, both parentless.
class OwnerWindow : public QWidget
{
public:
    OwnerWindow()
        : m_shared(QSharedPointer<QWidget>::create())
    {
        setAttribute(Qt::WA_DeleteOnClose);
        m_member.setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    }
    QWidget m_member;
    QSharedPointer<QWidget> m_shared;
};

} // namespace

class TestOwnerlessWindows : public QObject
{
    Q_OBJECT

private slots:
    void onlyWindowsNobodyOwnsAreDeleted();
};

void TestOwnerlessWindows::onlyWindowsNobodyOwnsAreDeleted()
{
    // Several rounds: the order of the top-level list is not fixed, and freeing a
    // member first crashed only in some orders.
    for (int round = 0; round < 8; ++round) {
        QPointer<OwnerWindow> owner = new OwnerWindow;
        QPointer<QWidget> member = &owner->m_member;
        QPointer<QWidget> shared = owner->m_shared.data();
        auto *selfDeleting = new QWidget;
        selfDeleting->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QWidget> alone = selfDeleting;
        // A window kept by something outside the windows, e.g. a manager.
        QSharedPointer<QWidget> kept = QSharedPointer<QWidget>::create();
        QPointer<QWidget> keptGuard = kept.data();

        deleteOwnerlessWindows();

        QVERIFY(owner.isNull());
        QVERIFY(member.isNull());
        QVERIFY(shared.isNull());
        QVERIFY(alone.isNull());
        // Still there for its owner, which frees it once.
        QVERIFY(!keptGuard.isNull());
    }
}

QTEST_MAIN(TestOwnerlessWindows)
#include "tst_ownerless_windows.moc"
