#include "form1.h"
#include "scriptedrandom.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// What a screen reader is told of the window, the way it walks it: every child of the window in
// order, and of those that show their role, name, description and value.
static QStringList showingControls(Form1 &form)
{
    QStringList result;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface *control = window->child(i);
        if (control->state().invisible)
            continue;
        result << u"%1 %2 name=%3 description=%4 value=%5"_s.arg(control->object()->objectName(),
            QLatin1StringView(roles.valueToKey(control->role())), control->text(QAccessible::Name),
            control->text(QAccessible::Description), control->text(QAccessible::Value));
    }
    return result;
}

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void whatAScreenReaderIsTold_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        const QString banner = u"Image2 Graphic name= description=Velmorand value="_s;
        const QString credit = u"Image1 Graphic name= description=© Velmorand authors value="_s;
        const QString backdrop = u"Label5 StaticText name= description= value="_s;
        const QString number = u"Label2 StaticText name=第1問 description=問題番号 value="_s;
        const QString problem = u"Label3 StaticText name=(+56)÷(-7)＝ description=問題 value="_s;
        const QString pose = u"Command1 Button name=出題 description=出題ボタン value="_s;
        const QString judge = u"Command2 Button name=判定 description=判定ボタン value="_s;
        const QString box = u"Text1 EditableText name= description=答えの欄 value="_s;

        // only the banner, 出題 and the credit show at the start
        QTest::newRow("start") << QStringList {} << QStringList {credit, banner, pose};
        // the mark is empty while a problem waits: nothing to say about it
        QTest::newRow("asking") << QStringList {u"pose"_s}
                                << QStringList {backdrop, number, problem,
                                       u"Label4 StaticText name= description= value="_s, credit,
                                       banner, box, judge};
        // the answer typed is the box's value until it is judged
        QTest::newRow("typed") << QStringList {u"pose"_s, u"type -8"_s}
                               << QStringList {backdrop, number, problem,
                                      u"Label4 StaticText name= description= value="_s, credit,
                                      banner,
                                      u"Text1 EditableText name= description=答えの欄 value=-8"_s,
                                      judge};
        QTest::newRow("right") << QStringList {u"pose"_s, u"type -8"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      u"Label4 StaticText name=○ description=正解 value="_s, credit,
                                      banner,
                                      u"Text1 EditableText name= description=答えの欄 value=-8"_s,
                                      pose};
        QTest::newRow("wrong") << QStringList {u"pose"_s, u"type 8"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      u"Label4 StaticText name=× description=不正解 value="_s,
                                      credit, banner, box, judge};
        QTest::newRow("empty") << QStringList {u"pose"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      u"Label4 StaticText name=？ description=未入力 value="_s,
                                      credit, banner, box, judge};
        // a new problem takes the old verdict and its meaning away
        QTest::newRow("next problem")
            << QStringList {u"pose"_s, u"type -8"_s, u"judge"_s, u"pose"_s}
            << QStringList {backdrop, u"Label2 StaticText name=第2問 description=問題番号 value="_s,
                   u"Label3 StaticText name=(-18)÷(+2)＝ description=問題 value="_s,
                   u"Label4 StaticText name= description= value="_s, credit, banner, box, judge};
        // after a wrong answer the next verdict replaces the meaning as well as the mark
        QTest::newRow("wrong, then right")
            << QStringList {u"pose"_s, u"type 8"_s, u"judge"_s, u"type -8"_s, u"judge"_s}
            << QStringList {backdrop, number, problem,
                   u"Label4 StaticText name=○ description=正解 value="_s, credit, banner,
                   u"Text1 EditableText name= description=答えの欄 value=-8"_s, pose};
        QTest::newRow("wrong, then empty")
            << QStringList {u"pose"_s, u"type 8"_s, u"judge"_s, u"judge"_s}
            << QStringList {backdrop, number, problem,
                   u"Label4 StaticText name=？ description=未入力 value="_s, credit, banner, box,
                   judge};
    }

    void whatAScreenReaderIsTold()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);

        auto *random = new ScriptedRandom;
        random->queue(-7, -8, 10); // (+56)÷(-7)＝
        random->queue(2, -9, 11); // (-18)÷(+2)＝, once the range has widened to 11
        Form1 form(std::unique_ptr<RandomGenerator>(random), nullptr);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *box = form.findChild<QLineEdit *>(u"Text1"_s);

        for (const QString &step : std::as_const(steps)) {
            if (step == u"pose"_s) {
                QTest::keyClick(form.findChild<QPushButton *>(u"Command1"_s), Qt::Key_Return);
            } else if (step.startsWith(u"type "_s)) {
                QTest::keyClicks(box, step.mid(5));
            } else {
                QCOMPARE(step, u"judge"_s);
                auto *judge = form.findChild<QPushButton *>(u"Command2"_s);
                judge->setFocus();
                QTest::keyClick(judge, Qt::Key_Return);
            }
        }
        QCOMPARE(showingControls(form), expected);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
