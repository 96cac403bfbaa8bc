/*
 * Sets up a white window of fixed size with a banner picture above a borderless list. Everything
 * happens in the constructor, and whoever fills the window writes straight to the public ListBox1.
 * Both widgets are children of the window and are deleted with it.
 */
#include "Unit4.h"

#include "Fonts.h"

#include <QLabel>
#include <QListWidget>

// The constructor does not set this, so it stays null until the creating code assigns it.
TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("HAPPY BIRTHDAY"));
    setFont(Fonts::ui(12));
    setFixedSize(539, 226);
    setAutoFillBackground(true);
    // Changes a copy of the palette, so the other colour roles keep their values.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 539, 71);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/birthday-banner.svg")));
    Image1->setScaledContents(true);
    // The words the banner shows.
    Image1->setAccessibleName(QStringLiteral("Alles Gute zum Geburtstag"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Geburtstage heute"));
    ListBox1->setAccessibleDescription(QStringLiteral("Wer heute Geburtstag hat, mit dem Alter."));
    // Starts where the banner ends and fills the rest of the window: 71 + 155 = 226.
    ListBox1->setGeometry(0, 71, 539, 155);
    ListBox1->setFrameShape(QFrame::NoFrame);
    ListBox1->setFont(Fonts::ui(21));
    // Lets the view measure one row and reuse its size, which holds because the style sheet below
    // gives the rows one height.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 30px; }"));
    // Placeholders a designer would see; every use clears them first.
    ListBox1->addItems({QStringLiteral("Name * 30 Jahre."), QStringLiteral("Name * 40 Jahre.")});
}
