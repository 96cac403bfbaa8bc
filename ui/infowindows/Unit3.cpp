/*
 * Builds the info dialog as a window of fixed size holding a picture, headings, a help text and
 * one button. The constructor places the widgets and then calls FormCreate, which fills in and
 * sizes the help text. A click on the button runs Button1Click, which hands the sort to the target
 * and closes the dialog. The target is held as a plain pointer that the dialog does not own, so it
 * must still be alive when the button is clicked.
 */
#include "Unit3.h"

#include "ErrorBox.h"
#include "Fonts.h"
#include "SortTarget.h"

#include <QLabel>
#include <QPushButton>

TForm3* Form3 = nullptr;

namespace {

// The parent owns the label. The font has to be set before adjustSize, which measures the text in
// that font.
QLabel* label(QWidget* parent, const QString& name, const QString& text, int pixelHeight, int left,
              int top)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setFont(Fonts::ui(pixelHeight));
    result->move(left, top);
    result->adjustSize();
    return result;
}

} // namespace

TForm3::TForm3(SortTarget* target, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_target(target)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Ordalis"));
    setFont(Fonts::ui(12));
    setFixedSize(475, 399);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 153, 153);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/info-picture.svg")));
    Image1->setScaledContents(true);
    Image1->setAccessibleName(QStringLiteral("Adressbuch"));

    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Ordalis"), 37, 178, 8);
    Label2 =
        label(this, QStringLiteral("Label2"), QStringLiteral("Adressen mit Herz"), 13, 317, 56);
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("v1.0 (2025)"), 13, 394, 26);
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("Label3"), 16, 8, 167);

    Button1 = new QPushButton(QStringLiteral("Einträge Sortieren nach \"Name\""), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(214, 354, 247, 31);
    // If the sort throws, guard shows the error and Button1Click never reaches close, so the
    // dialog stays open.
    connect(Button1, &QPushButton::clicked, this,
            [this] { ErrorBox::guard([this] { Button1Click(); }); });

    // Comes last because it needs Label3 and the window's fixed width.
    FormCreate();
}

void TForm3::FormCreate()
{
    Label3->setText(
        QStringLiteral("Ordalis.\r\n"
                       "Speichert Adressen.\r\n"
                       "Leere Reihen-Zeilen werden beim Starten automatisch entfernt.\r\n"
                       "\r\n"
                       "Benutzen:\r\n"
                       "- Doppelklick auf Feld: Bearbeiten\r\n"
                       "- Ein klick auf Feld: Bearbeiten oben im Textfeld\r\n"
                       "- Suchen: Suchen...\r\n"
                       "\r\n"
                       "Viel Spaß.\r\n"));
    // Where the machine's sans-serif runs wider than the intended face,
    // the long line wraps instead of being cut off at the window's edge.
    Label3->setWordWrap(true);
    // Leaves the same margin right as left: 475 - 2 * 8 = 459 pixels. The width is fixed before
    // adjustSize, which then picks the height the wrapped text needs.
    Label3->setFixedWidth(width() - 2 * Label3->x());
    Label3->adjustSize();
}

void TForm3::Button1Click()
{
    m_target->sortByName();
    close();
}
