#pragma once

class HintEdit;
class ImageButton;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;
class StringGridView;

// How each control of the main window looks, where it sits and what a
// screen reader hears of it. The window makes them here and wires them
// itself.
class MainControls final
{
public:
    // Panel1, the top bar, and what it holds: Image0 (its picture), Image1
    // (the add button), Edit2 (the edit box), Edit1 (the search box) and
    // Image2 (the info button).
    static QFrame* topBar(QWidget* parent);
    static QLabel* barPicture(QFrame* bar);
    static ImageButton* addButton(QFrame* bar);
    static HintEdit* editBox(QFrame* bar);
    static HintEdit* searchBox(QFrame* bar);
    static ImageButton* infoButton(QFrame* bar);
    // The controls of the top bar keep their distance to its right edge
    // that they have in the bar's design width.
    static void layoutTopBar(QFrame& bar, QLabel& picture, HintEdit& editBox, HintEdit& searchBox,
                             ImageButton& infoButton);

    static void describeGrid(StringGridView& grid);
    // Panel3, the banner under the grid; hidden.
    static QLabel* banner(QWidget* parent);
    // StatusBar1 with its one text, `line`.
    static QStatusBar* statusBar(QWidget* parent, QLabel*& line);
    // PopupMenu1, the grid's font sizes: N101 (10) and N121 (12).
    static QMenu* fontMenu(QWidget* parent, QAction*& n101, QAction*& n121);

    MainControls() = delete;
};
