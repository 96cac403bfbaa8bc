/*
 * Builds a dialog around one SynEdit and passes its whole text to the EditTarget on each
 * changed(), so the cell is current while the user types and the OK button has nothing to save.
 * The constructor makes the widgets, then the lexer, the editor settings and the menu; the lexer
 * must come before the editor settings that install it. Menu actions call the editor's own
 * methods, so their edits reach the cell by the same signal. FormCreate() ends construction by
 * emptying the editor, and FormShow() gives it the focus.
 */
#include "Unit2.h"

#include "EditTarget.h"
#include "Fonts.h"
#include "QsciHeaders.h"
#include "SynEdit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSizeGrip>
#include <QStatusBar>
#include <QVBoxLayout>

// The constructor does not set this; it stays null until whoever creates the dialog assigns it.
TForm2* Form2 = nullptr;

namespace {

const QColor commentColour(0x6B, 0x6B, 0x6B);
const QColor keywordColour(0xCE, 0x43, 0x00);
const QColor numberColour(0x00, 0x00, 0x80);
const QColor stringColour(0xFF, 0x1C, 0x1C);
const QColor symbolColour(0x1A, 0x3D, 0xE3);
const QColor caretRowColour(0xF0, 0xF0, 0xF0);

// Scintilla sizes its fonts in points only; the editor font is given as a
// character height in pixels.
QFont inPoints(QFont font, const QWidget* widget)
{
    // At 96 dpi, 19 pixels become 19 * 72 / 96 = 14.25 points. A font already sized in points
    // reports a pixel size of -1 and is left as it is.
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / widget->logicalDpiY());
    return font;
}

// Works on its own copy, so the caller's font can serve as the base for several styles.
QFont styled(QFont font, bool bold, bool italic)
{
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

// The target is not owned and may be null, in which case edits stay in the editor. The child
// widgets belong to the dialog through their parent.
TForm2::TForm2(EditTarget* target, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , m_target(target)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Bearbeiten"));
    setFont(Fonts::ui(12));
    // The status bar brings its own size grip, so the dialog's is switched off.
    setSizeGripEnabled(false);
    resize(850, 553);

    SynEdit1 = new SynEdit(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    SynEdit1->setAccessibleName(QStringLiteral("Feldtext"));
    SynEdit1->setAccessibleDescription(
        QStringLiteral("Text des ausgewählten Feldes. Jede Änderung gilt sofort."));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedHeight(25);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setAccessibleName(QStringLiteral("Statuszeile"));
    if (auto* grip = StatusBar1->findChild<QSizeGrip*>())
        grip->setAccessibleName(QStringLiteral("Fenstergröße ändern"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives all spare height to the editor.
    layout->addWidget(SynEdit1, 1);
    layout->addWidget(Button1);
    layout->addWidget(StatusBar1);

    setupLexer();
    setupEditor();
    setupMenu();

    // The lines the editor holds until the dialog is set up.
    SynEdit1->setEditorText(QStringLiteral("// Ordalis\r\n\"Wichtig\"\r\nSynEdit1"));

    // Connected after the lines above are set, so those never reach the target; later changes do,
    // including the clear() in FormCreate().
    connect(SynEdit1, &SynEdit::changed, this, &TForm2::SynEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    FormCreate();
}

void TForm2::setupLexer()
{
    SynJavaSyn1 = new QsciLexerJava(this);
    const QFont mono = inPoints(Fonts::mono(19), this);
    const QColor text = palette().color(QPalette::Text);
    const QColor paper = palette().color(QPalette::Base);

    SynJavaSyn1->setDefaultFont(mono);
    SynJavaSyn1->setDefaultColor(text);
    SynJavaSyn1->setDefaultPaper(paper);
    // Style -1 means all styles. This has to precede the table below, whose entries would
    // otherwise be overwritten; styles missing from the table keep these values.
    SynJavaSyn1->setFont(mono, -1);
    SynJavaSyn1->setColor(text, -1);
    SynJavaSyn1->setPaper(paper, -1);
    // Indentation follows the previous line only, not Java's block rules.
    SynJavaSyn1->setAutoIndentStyle(QsciScintilla::AiMaintain);

    struct TokenClass
    {
        QList<int> styles;
        QColor colour;
        bool bold;
        bool italic;
    };
    // Each row gives several lexer styles one look, so a token kind is recoloured in one place.
    const TokenClass classes[] = {
        {{QsciLexerJava::Comment, QsciLexerJava::CommentLine}, commentColour, false, false},
        {{QsciLexerJava::CommentDoc, QsciLexerJava::CommentLineDoc,
          QsciLexerJava::CommentDocKeyword, QsciLexerJava::CommentDocKeywordError},
         Qt::black,
         false,
         true},
        {{QsciLexerJava::Identifier}, Qt::black, false, false},
        {{QsciLexerJava::Keyword, QsciLexerJava::KeywordSet2}, keywordColour, true, false},
        {{QsciLexerJava::Number}, numberColour, false, false},
        {{QsciLexerJava::DoubleQuotedString, QsciLexerJava::SingleQuotedString,
          QsciLexerJava::UnclosedString, QsciLexerJava::VerbatimString, QsciLexerJava::RawString,
          QsciLexerJava::TripleQuotedVerbatimString, QsciLexerJava::HashQuotedString,
          QsciLexerJava::EscapeSequence},
         stringColour,
         false,
         false},
        {{QsciLexerJava::Operator}, symbolColour, false, false},
    };
    for (const TokenClass& tokenClass : classes) {
        for (const int style : tokenClass.styles) {
            // Text after a preprocessor-like "#if 0" uses the inactive
            // variant of each style; it looks the same here.
            for (const int variant : {style, style + QsciLexerJava::InactiveDefault}) {
                SynJavaSyn1->setColor(tokenClass.colour, variant);
                SynJavaSyn1->setFont(styled(mono, tokenClass.bold, tokenClass.italic), variant);
            }
        }
    }
}

void TForm2::setupEditor()
{
    const QColor window = palette().color(QPalette::Window);
    const QFont mono = inPoints(Fonts::mono(19), this);

    SynEdit1->setFrameStyle(QFrame::NoFrame);
    SynEdit1->setLexer(SynJavaSyn1);
    // Long lines wrap at words, which is why the horizontal scroll bar can be switched off below.
    SynEdit1->setWrapMode(QsciScintilla::WrapWord);
    SynEdit1->setEdgeMode(QsciScintilla::EdgeLine);
    SynEdit1->setEdgeColumn(90);
    SynEdit1->setEdgeColor(window);
    SynEdit1->setCaretLineBackgroundColor(caretRowColour);
    // Only the starting state: SynEdit hides the row colour while text is selected and shows it
    // again afterwards.
    SynEdit1->setCaretLineVisible(true);

    SynEdit1->setMargins(2);
    // Both margins are plain coloured strips, 16 pixels together: the empty mask keeps markers
    // out, and clicks on them are not reported.
    for (const int margin : {0, 1}) {
        SynEdit1->setMarginType(margin, QsciScintilla::SymbolMarginColor);
        SynEdit1->setMarginBackgroundColor(margin, window);
        SynEdit1->setMarginMarkerMask(margin, 0);
        SynEdit1->setMarginSensitivity(margin, false);
    }
    SynEdit1->setMarginWidth(0, 13);
    SynEdit1->setMarginWidth(1, 3);
    SynEdit1->setFolding(QsciScintilla::NoFoldStyle);

    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 0UL);
    // Scrolling stops with the last line at the bottom of the view instead of running on into
    // empty space.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, 1UL);
    SynEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, since this bar carries the caret mark even when the text fits. The text width
    // also stays the same as the text grows, so lines don't rewrap because of the bar.
    SynEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Scintilla uses this style for the pair that SynEdit::updateDecorations() reports.
    QsciStyle brace(QsciScintillaBase::STYLE_BRACELIGHT, QStringLiteral("Klammerpaar"),
                    symbolColour, palette().color(QPalette::Base), styled(mono, true, false));
    brace.apply(SynEdit1);
    QsciStyle badBrace(QsciScintillaBase::STYLE_BRACEBAD, QStringLiteral("Klammer"), symbolColour,
                       palette().color(QPalette::Base), mono);
    badBrace.apply(SynEdit1);

    SynEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the viewport, not the editor frame, hence the mapping.
    // PopupMenu1 is read only when the menu is requested, so setupMenu() may run after this.
    connect(SynEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(SynEdit1->viewport()->mapToGlobal(pos));
    });
}

void TForm2::setupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setAccessibleName(QStringLiteral("Bearbeiten"));
    Ausschneiden1 = PopupMenu1->addAction(QStringLiteral("Ausschneiden"));
    Kopieren1 = PopupMenu1->addAction(QStringLiteral("Kopieren"));
    Einfgen1 = PopupMenu1->addAction(QStringLiteral("Einfügen"));
    PopupMenu1->addSeparator();
    // This entry and the next append a fixed line at the end of the text, wherever the caret is.
    Wichtig1 = PopupMenu1->addAction(QStringLiteral("\"Wichtig\""));
    Kommentar1 = PopupMenu1->addAction(QStringLiteral("// Kommentar"));

    connect(Ausschneiden1, &QAction::triggered, this, &TForm2::Ausschneiden1Click);
    connect(Kopieren1, &QAction::triggered, this, &TForm2::Kopieren1Click);
    connect(Einfgen1, &QAction::triggered, this, &TForm2::Einfgen1Click);
    connect(Wichtig1, &QAction::triggered, this, &TForm2::Wichtig1Click);
    connect(Kommentar1, &QAction::triggered, this, &TForm2::Kommentar1Click);
}

void TForm2::setEditorText(const QString& text)
{
    // The editor answers with changed() even for an identical text, so the target is written each
    // time.
    SynEdit1->setEditorText(text);
}

QString TForm2::editorText() const
{
    return SynEdit1->editorText();
}

void TForm2::FormCreate()
{
    // The editor still holds the constructor's lines, so this clear() does send changed(), which
    // is already connected.
    SynEdit1->clear();
    // Replaces the size set at the start of the constructor.
    resize(780, 580);
    // Starts from the current menu font, so only the size changes. Setting it with the class name
    // reaches the menus of the whole application, not just this dialog's.
    QFont menuFont = QApplication::font("QMenu");
    menuFont.setPointSize(16);
    QApplication::setFont(menuFont, "QMenu");
    // The application's class font reaches menus created from now on; the
    // context menu exists already.
    PopupMenu1->setFont(menuFont);
}

// Runs at every show, not just the first, so the editor has the focus each time the dialog opens.
void TForm2::FormShow()
{
    try {
        SynEdit1->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // Not being able to focus the editor must not keep the dialog shut.
    }
}

void TForm2::Button1Click()
{
    close();
}

// Passes the full text with the cell's own kind of break restored. Exceptions end here because
// they must not travel out of a slot through Qt's event loop.
void TForm2::SynEdit1Change()
{
    try {
        if (m_target != nullptr)
            m_target->writeSelectedCell(SynEdit1->editorText());
    } catch (...) {
        // The cell simply keeps its old text; the editor goes on.
    }
}

void TForm2::Ausschneiden1Click()
{
    SynEdit1->cut();
}

void TForm2::Kopieren1Click()
{
    SynEdit1->copy();
}

void TForm2::Einfgen1Click()
{
    SynEdit1->paste();
}

void TForm2::Wichtig1Click()
{
    SynEdit1->appendLine(QStringLiteral("\"Wichtig\""));
}

void TForm2::Kommentar1Click()
{
    SynEdit1->appendLine(QStringLiteral("// ..."));
}

void TForm2::showEvent(QShowEvent* event)
{
    // The base class finishes its own show handling before the focus moves.
    QDialog::showEvent(event);
    FormShow();
}

// QDialog would turn a plain Esc into reject(). Keys arrive here only if the focused child did not
// accept them; Esc with a modifier still goes to the base class.
void TForm2::keyPressEvent(QKeyEvent* event)
{
    // Esc belongs to the editor; the dialog closes only by "OK" or its
    // close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
