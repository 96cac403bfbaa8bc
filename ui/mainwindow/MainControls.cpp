/*
 * Creates the main window's controls with their object names, looks and screen reader texts, and
 * connects no signals. The top bar comes first, since the functions for its picture, buttons and
 * boxes take it as their parent. The picture, both boxes and the info button get no position when
 * made; layoutTopBar gives them one and has to run again whenever the bar's width changes. Qt's
 * parent ownership deletes the controls, so the returned pointers are valid only while the parent
 * lives.
 */
#include "MainControls.h"

#include "Fonts.h"
#include "HintEdit.h"
#include "ImageButton.h"
#include "StringGridView.h"

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSizeGrip>
#include <QStatusBar>

#include <algorithm>

namespace {

// The top bar's width in its design.
constexpr int DesignWidth = 817;

} // namespace

QFrame* MainControls::topBar(QWidget* parent)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFrameShape(QFrame::NoFrame);
    bar->setFixedHeight(37);
    bar->setAccessibleName(QStringLiteral("Symbolleiste"));
    return bar;
}

// Child widgets stack in the order they are made. The picture spans the whole bar, so if it were
// made after the other controls it would lie on top of them.
QLabel* MainControls::barPicture(QFrame* bar)
{
    auto* picture = new QLabel(bar);
    picture->setObjectName(QStringLiteral("Image0"));
    picture->setPixmap(QPixmap(QStringLiteral(":/pictures/bar.svg")));
    picture->setScaledContents(true);
    picture->setAccessibleName(QStringLiteral("Hintergrund der Symbolleiste"));
    return picture;
}

ImageButton* MainControls::addButton(QFrame* bar)
{
    auto* button = new ImageButton(QStringLiteral(":/pictures/add-row.svg"), bar);
    button->setObjectName(QStringLiteral("Image1"));
    // Sits at the left edge, which does not move with the bar's width, so layoutTopBar leaves this
    // button out.
    button->setGeometry(7, 7, 45, 30);
    button->setAccessibleName(QStringLiteral("Eintrag hinzufügen"));
    button->setAccessibleDescription(
        QStringLiteral("Fügt am Ende eine leere Zeile an und wählt sie zum Bearbeiten aus."));
    return button;
}

HintEdit* MainControls::editBox(QFrame* bar)
{
    auto* edit = new HintEdit(QStringLiteral("Bearbeiten"), bar);
    edit->setObjectName(QStringLiteral("Edit2"));
    edit->setFont(Fonts::ui(16));
    edit->setAccessibleName(QStringLiteral("Bearbeiten"));
    edit->setAccessibleDescription(
        QStringLiteral("Text des ausgewählten Feldes. Jede Änderung gilt sofort."));
    return edit;
}

HintEdit* MainControls::searchBox(QFrame* bar)
{
    auto* search = new HintEdit(QStringLiteral("Suchen"), bar);
    search->setObjectName(QStringLiteral("Edit1"));
    search->setFont(Fonts::ui(16));
    // HintEdit drops its hint on focus and while there is text; the tooltip still names the box
    // then.
    search->setToolTip(QStringLiteral("Suchen"));
    search->setAccessibleName(QStringLiteral("Suchen"));
    search->setAccessibleDescription(
        QStringLiteral("Zeigt nur die Einträge, die diesen Text enthalten."));
    return search;
}

ImageButton* MainControls::infoButton(QFrame* bar)
{
    auto* button = new ImageButton(QStringLiteral(":/pictures/info.svg"), bar);
    button->setObjectName(QStringLiteral("Image2"));
    button->setAccessibleName(QStringLiteral("Info"));
    button->setAccessibleDescription(
        QStringLiteral("Zeigt die Hinweise zur Bedienung; dort lassen sich die Einträge nach "
                       "Name sortieren."));
    return button;
}

// Only the edit box changes its width; the search box and the info button move. At 817 pixels the
// shift is 0 and the edit box covers 58 to 315, 13 pixels short of the search box. At 1000 the
// shift is 183: the edit box grows to 440, the search box starts at 511 and the info button at
// 961, and the gap is still 13.
void MainControls::layoutTopBar(QFrame& bar, QLabel& picture, HintEdit& editBox,
                                HintEdit& searchBox, ImageButton& infoButton)
{
    const int width = bar.width();
    const int shift = width - DesignWidth;
    picture.setGeometry(0, 0, width, bar.height());
    // In a narrow bar the sum turns negative, for example 257 - 317 = -60 at 500 pixels, and the
    // box then gets width 0.
    editBox.setGeometry(58, 8, std::max(257 + shift, 0), 23);
    searchBox.setGeometry(328 + shift, 8, 449, 23);
    infoButton.setGeometry(778 + shift, 7, 35, 30);
}

// Sets only what a screen reader hears. The description lists the columns in order, so it has to
// change along with them.
void MainControls::describeGrid(StringGridView& grid)
{
    grid.setAccessibleName(QStringLiteral("Adressen"));
    grid.setAccessibleDescription(
        QStringLiteral("Ein Eintrag je Zeile: Nummer, Name, Telefon, Adresse, Geburtstag und "
                       "info. Ein Klick lädt das Feld zum Bearbeiten, ein Doppelklick öffnet "
                       "es im Editor."));
}

QLabel* MainControls::banner(QWidget* parent)
{
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("Panel3"));
    banner->setFixedHeight(94);
    banner->setFrameShape(QFrame::Box);
    banner->setAlignment(Qt::AlignCenter);
    banner->setWordWrap(true);
    // Fonts::ui returns a font by value, so bold and italic affect the banner alone.
    QFont font = Fonts::ui(16);
    font.setBold(true);
    font.setItalic(true);
    banner->setFont(font);
    // Its name is the text it shows.
    banner->setAccessibleDescription(
        QStringLiteral("Zeigt an, was beim Laden und Speichern geschieht."));
    // A child hidden explicitly stays hidden when its parent is shown, so the banner appears only
    // once it is shown itself.
    banner->hide();
    return banner;
}

// Hands back two widgets: the bar as the result and its label through `line`, which is
// overwritten. The bar owns the label, so `line` must not be used after the bar is gone.
QStatusBar* MainControls::statusBar(QWidget* parent, QLabel*& line)
{
    auto* bar = new QStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    line = new QLabel(bar);
    line->setObjectName(QStringLiteral("SimpleText"));
    // The text itself is the label's accessible name: a label without a
    // name of its own reports each new text as a name change, which a
    // screen reader hears. The bar around it carries the line's name.
    bar->setAccessibleName(QStringLiteral("Statuszeile"));
    line->setAccessibleDescription(
        QStringLiteral("Anzahl der Adressen; nach einer Auswahl Name und Alter."));
    // The stretch of 1 lets the label take the bar's free width.
    bar->addWidget(line, 1);
    // The status bar makes the size grip itself, so it has to be looked up among the children, and
    // it may be absent.
    if (auto* grip = bar->findChild<QSizeGrip*>())
        grip->setAccessibleName(QStringLiteral("Fenstergröße ändern"));
    return bar;
}

// Sets both action pointers for the caller to connect. The actions belong to the menu and are
// deleted with it.
QMenu* MainControls::fontMenu(QWidget* parent, QAction*& n101, QAction*& n121)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->setAccessibleName(QStringLiteral("Schriftgröße"));
    n101 = menu->addAction(QStringLiteral("10"));
    n121 = menu->addAction(QStringLiteral("12"));
    return menu;
}
