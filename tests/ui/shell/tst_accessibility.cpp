/*
 * Asks Qt's accessibility interfaces of the four forms for roles, names, descriptions and actions,
 * as a screen reader would. init() opens fresh windows on a book of three entries, and the counts,
 * row numbers and status texts expected later rest on that book. controlNames() checks chosen
 * controls against a table, while nothingUnnamed() walks the whole tree to find what the table
 * does not list. The remaining tests press the picture buttons through their action interface and
 * read the status line after a click.
 */
#include "ImageButton.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QListWidget>

// What a screen reader learns about the windows: a name for every control,
// the picture buttons' press action and the status line's text.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controlNames_data();
    void controlNames();
    void nothingUnnamed();
    void pressPictureButtons_data();
    void pressPictureButtons();
    void statusLineReadsItsText();

private:
    // Declared before m_windows, so the folder is destroyed after the windows that use its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Windows> m_windows;
};

namespace {

// The table is built anew at each call, so it holds the current form pointers; a static one would
// keep those of an earlier test's windows. An unknown name gives null.
QWidget* window(const QString& name)
{
    const QHash<QString, QWidget*> windows{
        {"Form1", Form1}, {"Form2", Form2}, {"Form3", Form3}, {"Form4", Form4}};
    return windows.value(name);
}

// Roles whose interfaces only group others; they need no name of their own.
bool isContainer(QAccessible::Role role)
{
    return role == QAccessible::Client || role == QAccessible::Pane ||
           role == QAccessible::Grouping || role == QAccessible::Separator ||
           role == QAccessible::ScrollBar || role == QAccessible::Window ||
           role == QAccessible::Dialog;
}

// Interfaces below `iface` that a screen reader would present without a
// name. The table's cells are not visited: they read as their texts.
void collectUnnamed(QAccessibleInterface* iface, const QString& path, QStringList& unnamed)
{
    // Only children are checked, not the interface passed in. Each entry collects the path down to
    // the control with its role in hex, so an unnamed Image1 button would end in "/Image1(2b)".
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        const QString object = child->object() ? child->object()->objectName() : QString();
        const QString here = path + '/' + object + '(' + QString::number(child->role(), 16) + ')';
        if (!isContainer(child->role()) && child->text(QAccessible::Name).isEmpty())
            unnamed << here;
        // The table itself must still have a name; only the descent into it is skipped.
        if (child->role() != QAccessible::Table)
            collectUnnamed(child, here, unnamed);
    }
}

} // namespace

// With the header the grid has 4 rows: Anna is row 1, Bert row 2 and Cleo row 3. Bert has no date,
// which statusLineReadsItsText() relies on.
void TestAccessibility::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath("Ordalis.tamru");
    writeFile(path, HeaderLine + "1|Anna|030|||Chor|\r\n2|Bert||||\r\n3|Cleo||||\r\n");
    m_windows = std::make_unique<Windows>(path);
    QVERIFY(m_windows->show());
}

// Closes the windows before the next init() runs. Otherwise init() would delete the folder under
// them and build the new windows while the old ones still exist.
void TestAccessibility::cleanup()
{
    m_windows.reset();
}

// Qt Test calls this before init(), when no windows exist yet. So the rows hold form and control
// names rather than pointers, and the banner's path stays a placeholder.
void TestAccessibility::controlNames_data()
{
    // Needed beside the control's name because names repeat: Image1 is a button in Form1 but a
    // graphic in Form3 and Form4.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // Tells only whether a description exists; its wording is not compared.
    QTest::addColumn<bool>("described");

    QTest::newRow("add button") << "Form1"
                                << "Image1" << int(QAccessible::Button) << "Eintrag hinzufügen"
                                << true;
    QTest::newRow("inline box") << "Form1"
                                << "Edit2" << int(QAccessible::EditableText) << "Bearbeiten"
                                << true;
    QTest::newRow("search box") << "Form1"
                                << "Edit1" << int(QAccessible::EditableText) << "Suchen" << true;
    QTest::newRow("info button") << "Form1"
                                 << "Image2" << int(QAccessible::Button) << "Info" << true;
    QTest::newRow("grid") << "Form1"
                          << "StringGrid" << int(QAccessible::Table) << "Adressen" << true;
    QTest::newRow("bar picture") << "Form1"
                                 << "Image0" << int(QAccessible::Graphic)
                                 << "Hintergrund der Symbolleiste" << false;
    QTest::newRow("banner") << "Form1"
                            << "Panel3" << int(QAccessible::StaticText) << "Laden: %1 ..."
                            << true; // %1: the address file
    QTest::newRow("status bar") << "Form1"
                                << "StatusBar1" << int(QAccessible::StatusBar) << "Statuszeile"
                                << false;
    QTest::newRow("status text") << "Form1"
                                 << "SimpleText" << int(QAccessible::StaticText) << "Adressen: 3"
                                 << true;
    QTest::newRow("editor") << "Form2"
                            << "SynEdit1" << int(QAccessible::EditableText) << "Feldtext" << true;
    QTest::newRow("editor OK") << "Form2"
                               << "Button1" << int(QAccessible::Button) << "OK" << false;
    QTest::newRow("info picture") << "Form3"
                                  << "Image1" << int(QAccessible::Graphic) << "Adressbuch" << false;
    QTest::newRow("info title") << "Form3"
                                << "Label1" << int(QAccessible::StaticText) << "Ordalis" << false;
    QTest::newRow("sort button") << "Form3"
                                 << "Button1" << int(QAccessible::Button)
                                 << "Einträge Sortieren nach \"Name\"" << false;
    QTest::newRow("birthday banner")
        << "Form4"
        << "Image1" << int(QAccessible::Graphic) << "Alles Gute zum Geburtstag" << false;
    QTest::newRow("birthday list")
        << "Form4"
        << "ListBox1" << int(QAccessible::List) << "Geburtstage heute" << true;
}

void TestAccessibility::controlNames()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, described);

    // The address file lies in a new temporary folder for each row, so its path can be filled in
    // only now.
    if (name.contains("%1"))
        name = name.arg(m_windows->main().DateiX);
    QWidget* widget = window(form)->findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(!iface->text(QAccessible::Description).isEmpty(), described);
}

void TestAccessibility::nothingUnnamed()
{
    for (const char* form : {"Form1", "Form2", "Form3", "Form4"}) {
        QStringList unnamed;
        // The form's own interface is the root of the walk, and its name starts each path in the
        // failure text.
        collectUnnamed(QAccessible::queryAccessibleInterface(window(form)), form, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }
}

void TestAccessibility::pressPictureButtons_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("add") << "Image1";
    QTest::newRow("info") << "Image2";
}

// The press action clicks the picture, after the request has returned.
void TestAccessibility::pressPictureButtons()
{
    // Both buttons share the checks up to the click; after it, one must have added a row and the
    // other must have shown the info dialog.
    QFETCH(QString, control);
    TForm1& form = m_windows->main();
    auto* button = form.findChild<ImageButton*>(control);
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(button)->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    int clicks = 0;
    connect(button, &ImageButton::clicked, this, [&] { ++clicks; });
    // The info dialog runs modally; this closes it. A timer of the function's
    // own, so that it never fires after the function has returned.
    bool infoShown = false;
    QTimer closeInfo;
    closeInfo.setSingleShot(true);
    // Visibility is noted before closing, as proof that the press opened the dialog; afterwards it
    // could not be told from one that never opened.
    connect(&closeInfo, &QTimer::timeout, this, [&] {
        infoShown = Form3->isVisible();
        Form3->close();
    });
    // Started before the press, because the modal dialog runs its own event loop inside the click.
    // The timer fires in that loop and ends it; without it the wait below could not get past the
    // dialog.
    if (control == "Image2")
        closeInfo.start(100);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Still 0, as doAction() only queues the click. QTRY_COMPARE then runs the event loop until
    // the click arrives.
    QCOMPARE(clicks, 0);
    QTRY_COMPARE(clicks, 1);
    if (control == "Image1") {
        // Four rows become five, and the selection moves to the new last row, index 4.
        QCOMPARE(m_windows->grid().RowCount(), 5);
        QCOMPARE(form.SelectedRow, 4);
    } else {
        QTRY_VERIFY(!Form3->isVisible());
        QVERIFY(infoShown);
        // The info button leaves the table alone, so the count stays at the header and three
        // entries.
        QCOMPARE(m_windows->grid().RowCount(), 4);
    }
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

// The status line's name is its text; the end-to-end test hears it change
// over the accessibility bus.
void TestAccessibility::statusLineReadsItsText()
{
    QObject* status = m_windows->main().findChild<QObject*>("SimpleText");
    // Column 1, row 2 is Bert's name. The count of 3 leaves out the header row.
    m_windows->click(1, 2);
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
             QStringLiteral("Adressen: 3   <>   Bert   - Kein Datum (Beispiel: 01.01.1900)"));
}

// The class is declared in a source file, so the moc output included below must follow it to
// supply its meta-object code.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
