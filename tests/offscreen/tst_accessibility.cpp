#include "drillwindow.h"
#include "steps.h"

#include <QAccessible>
#include <QMetaEnum>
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

// The control the focus goes to after a judgement: up to Qt 6.4 it carries the verdict in its
// description; with Qt 6.8 the verdict is announced, and the description stays as it was.
static QString withVerdict(const QString &verdict, const QString &description)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    Q_UNUSED(verdict);
    return description;
#else
    return verdict + u'、' + description;
#endif
}

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void whatAScreenReaderIsTold_data()
    {
        QTest::addColumn<QStringList>("steps"); // in the words of steps.h
        QTest::addColumn<QStringList>("expected");

        const QString banner = u"Image2 Graphic name= description=Velmorand value="_s;
        const QString credit = u"Image1 Graphic name= description=© Velmorand authors value="_s;
        // the backdrop is where the window announces what the box refuses: silent until then
        const QString backdrop = u"Label5 Notification name= description= value="_s;
        const QString refused
            = u"Label5 Notification name=999より大きい数は入りません description= value="_s;
        const QString number = u"Label2 StaticText name=第1問 description=問題番号 value="_s;
        const QString problem = u"Label3 StaticText name=(+56)÷(-7)＝ description=問題 value="_s;
        const QString pose = u"Command1 Button name=出題 description=出題ボタン value="_s;
        const QString judge = u"Command2 Button name=判定 description=判定ボタン value="_s;
        // The box is named by the problem as it is said, signs as words, and says the verdict
        // of the mark beside it; the mark says what it is even when it is empty.
        auto box = [](const QString &description, const QString &value = {}) {
            return u"Text1 EditableText name=第1問 プラス56 わる マイナス7 は description=%1 value=%2"_s
                .arg(description, value);
        };
        auto mark = [](const QString &shape, const QString &description) {
            return u"Label4 StaticText name=%1 description=%2 value="_s.arg(shape, description);
        };
        const QString noMark = mark({}, u"判定の印"_s);

        // only the banner, 出題 and the credit show at the start
        QTest::newRow("start") << QStringList {} << QStringList {credit, banner, pose};
        QTest::newRow("asking") << QStringList {u"pose"_s}
                                << QStringList {backdrop, number, problem, noMark, credit, banner,
                                       box(u"答えの欄"_s), judge};
        // the answer typed is the box's value until it is judged
        QTest::newRow("typed") << QStringList {u"pose"_s, u"type -8"_s}
                               << QStringList {backdrop, number, problem, noMark, credit, banner,
                                      box(u"答えの欄"_s, u"-8"_s), judge};
        // the verdict goes with the focus: to 出題 after a right answer, to the box otherwise
        QTest::newRow("right") << QStringList {u"pose"_s, u"type -8"_s, u"tab"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      mark(u"○"_s, u"判定の印：正解"_s), credit, banner,
                                      box(withVerdict(u"正解"_s, u"答えの欄"_s), u"-8"_s),
                                      u"Command1 Button name=出題 description=%1 value="_s.arg(
                                          withVerdict(u"正解"_s, u"出題ボタン"_s))};
        QTest::newRow("wrong") << QStringList {u"pose"_s, u"type 8"_s, u"tab"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      mark(u"×"_s, u"判定の印：不正解"_s), credit, banner,
                                      box(withVerdict(u"不正解"_s, u"答えの欄"_s)), judge};
        QTest::newRow("empty") << QStringList {u"pose"_s, u"tab"_s, u"judge"_s}
                               << QStringList {backdrop, number, problem,
                                      mark(u"？"_s, u"判定の印：未入力"_s), credit, banner,
                                      box(withVerdict(u"未入力"_s, u"答えの欄"_s)), judge};
        // a new problem takes the old verdict and its meaning away, and renames the box
        QTest::newRow("next problem")
            << QStringList {u"pose"_s, u"type -8"_s, u"tab"_s, u"judge"_s, u"pose"_s}
            << QStringList {backdrop, u"Label2 StaticText name=第2問 description=問題番号 value="_s,
                   u"Label3 StaticText name=(-18)÷(+2)＝ description=問題 value="_s, noMark, credit,
                   banner,
                   u"Text1 EditableText name=第2問 マイナス18 わる プラス2 は description=答えの欄 value="_s,
                   judge};
        // after a wrong answer the next verdict replaces the meaning as well as the mark
        QTest::newRow("wrong, then right")
            << QStringList {u"pose"_s, u"type 8"_s, u"tab"_s, u"judge"_s, u"type -8"_s, u"tab"_s,
                   u"judge"_s}
            << QStringList {backdrop, number, problem, mark(u"○"_s, u"判定の印：正解"_s), credit,
                   banner, box(withVerdict(u"正解"_s, u"答えの欄"_s), u"-8"_s),
                   u"Command1 Button name=出題 description=%1 value="_s.arg(
                       withVerdict(u"正解"_s, u"出題ボタン"_s))};
        QTest::newRow("wrong, then empty")
            << QStringList {u"pose"_s, u"type 8"_s, u"tab"_s, u"judge"_s, u"tab"_s, u"judge"_s}
            << QStringList {backdrop, number, problem, mark(u"？"_s, u"判定の印：未入力"_s), credit,
                   banner, box(withVerdict(u"未入力"_s, u"答えの欄"_s)), judge};
        // 1000 is refused and the box takes the focus back: the backdrop says so until the
        // next judgement
        QTest::newRow("refused") << QStringList {u"pose"_s, u"type 1000"_s, u"tab"_s}
                                 << QStringList {refused, number, problem, noMark, credit, banner,
                                        box(u"答えの欄"_s), judge};
        QTest::newRow("refused, then judged")
            << QStringList {u"pose"_s, u"type 1000"_s, u"tab"_s, u"tab"_s, u"judge"_s}
            << QStringList {backdrop, number, problem, mark(u"？"_s, u"判定の印：未入力"_s), credit,
                   banner, box(withVerdict(u"未入力"_s, u"答えの欄"_s)), judge};
        // a number the box keeps is no refusal
        QTest::newRow("999 kept") << QStringList {u"pose"_s, u"type 999"_s, u"tab"_s}
                                  << QStringList {backdrop, number, problem, noMark, credit, banner,
                                         box(u"答えの欄"_s, u"999"_s), judge};
    }

    void whatAScreenReaderIsTold()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);

        // (+56)÷(-7)＝ first, then (-18)÷(+2)＝ once the range has widened to 11
        ScriptedWindow drill;
        drill.random->queue(-7, -8, 10);
        drill.random->queue(2, -9, 11);
        QCOMPARE(drill.start(), QString());
        QCOMPARE(Steps::take(drill, steps), QString());
        QCOMPARE(showingControls(drill.form), expected);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
