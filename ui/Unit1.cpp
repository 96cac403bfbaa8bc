#include "Unit1.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "Birthdays.h"
#include "Clock.h"
#include "ClosingSave.h"
#include "DateReader.h"
#include "ErrorBox.h"
#include "FileHold.h"
#include "Fonts.h"
#include "HintEdit.h"
#include "IdleSearchWork.h"
#include "ImageButton.h"
#include "NameSort.h"
#include "RecoveryRecord.h"
#include "SearchFilter.h"
#include "StartRecovery.h"
#include "StringGridView.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

// The top bar's controls keep their distance to the right edge that they
// have in the bar's design width.
constexpr int DesignWidth = 817;

// Work done while idle waits this long after a keystroke.
constexpr int IdleAfterKeystrokeMs = 5;

QFont pointFont(int points)
{
    QFont font = Fonts::ui(12);
    font.setPointSize(points);
    return font;
}

} // namespace

TForm1::TForm1(const QString& addressFile, QWidget* parent)
    : QMainWindow(parent)
    , m_addressFile(addressFile)
    // Held before the load, so that no --import writes between the load
    // and the window's claim.
    , m_hold(std::make_unique<FileHold>(addressFile))
{
    // Other windows reach the main window through Form1 already while it
    // is being created.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    m_grid = new AddressGrid(this);
    buildControls();
    ErrorBox::guard([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // The record outlives the grid's last use; nothing may reach it after.
    m_grid->setJournal(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildControls()
{
    setFont(Fonts::ui(12));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/ordalis.svg")));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(37);
    Panel1->installEventFilter(this);
    Panel1->setAccessibleName(QStringLiteral("Symbolleiste"));
    column->addWidget(Panel1);

    Image0 = new QLabel(Panel1);
    Image0->setObjectName(QStringLiteral("Image0"));
    Image0->setPixmap(QPixmap(QStringLiteral(":/pictures/bar.svg")));
    Image0->setScaledContents(true);
    Image0->setAccessibleName(QStringLiteral("Hintergrund der Symbolleiste"));

    Image1 = new ImageButton(QStringLiteral(":/pictures/add-row.svg"), Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(7, 7, 45, 30);
    Image1->setAccessibleName(QStringLiteral("Eintrag hinzufügen"));
    Image1->setAccessibleDescription(
        QStringLiteral("Fügt am Ende eine leere Zeile an und wählt sie zum Bearbeiten aus."));

    Edit2 = new HintEdit(QStringLiteral("Bearbeiten"), Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFont(Fonts::ui(16));
    Edit2->setAccessibleName(QStringLiteral("Bearbeiten"));
    Edit2->setAccessibleDescription(
        QStringLiteral("Text des ausgewählten Feldes. Jede Änderung gilt sofort."));

    Edit1 = new HintEdit(QStringLiteral("Suchen"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(Fonts::ui(16));
    Edit1->setToolTip(QStringLiteral("Suchen"));
    Edit1->setAccessibleName(QStringLiteral("Suchen"));
    Edit1->setAccessibleDescription(
        QStringLiteral("Zeigt nur die Einträge, die diesen Text enthalten."));

    Image2 = new ImageButton(QStringLiteral(":/pictures/info.svg"), Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAccessibleName(QStringLiteral("Info"));
    Image2->setAccessibleDescription(
        QStringLiteral("Zeigt die Hinweise zur Bedienung; dort lassen sich die Einträge nach "
                       "Name sortieren."));

    StringGrid = new StringGridView(m_grid, central);
    StringGrid->setAccessibleName(QStringLiteral("Adressen"));
    StringGrid->setAccessibleDescription(
        QStringLiteral("Ein Eintrag je Zeile: Nummer, Name, Telefon, Adresse, Geburtstag und "
                       "info. Ein Klick lädt das Feld zum Bearbeiten, ein Doppelklick öffnet "
                       "es im Editor."));
    column->addWidget(StringGrid, 1);

    Panel3 = new QLabel(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(94);
    Panel3->setFrameShape(QFrame::Box);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setWordWrap(true);
    QFont banner = Fonts::ui(16);
    banner.setBold(true);
    banner.setItalic(true);
    Panel3->setFont(banner);
    // Its name is the text it shows.
    Panel3->setAccessibleDescription(
        QStringLiteral("Zeigt an, was beim Laden und Speichern geschieht."));
    Panel3->hide();
    column->addWidget(Panel3);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusLabel = new QLabel(StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("SimpleText"));
    // The text itself is the label's accessible name: a label without a
    // name of its own reports each new text as a name change, which a
    // screen reader hears. The bar around it carries the line's name.
    StatusBar1->setAccessibleName(QStringLiteral("Statuszeile"));
    m_statusLabel->setAccessibleDescription(
        QStringLiteral("Anzahl der Adressen; nach einer Auswahl Name und Alter."));
    StatusBar1->addWidget(m_statusLabel, 1);
    if (auto* grip = StatusBar1->findChild<QSizeGrip*>())
        grip->setAccessibleName(QStringLiteral("Fenstergröße ändern"));
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    // The search index is built, and the search prepares for the next
    // keystroke, while nothing else waits: a timer of no interval runs
    // whenever the event queue is empty.
    m_idleWork = new IdleSearchWork(*m_grid, m_searchFilter, this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setAccessibleName(QStringLiteral("Schriftgröße"));
    N101 = PopupMenu1->addAction(QStringLiteral("10"));
    N121 = PopupMenu1->addAction(QStringLiteral("12"));

    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { ErrorBox::guard([this, handler] { (this->*handler)(); }); };
    };
    connect(Image1, &ImageButton::clicked, this, guarded(&TForm1::Image1Click));
    connect(Image2, &ImageButton::clicked, this, guarded(&TForm1::Image2Click));
    connect(Edit2, &QLineEdit::textChanged, this, guarded(&TForm1::Edit2Change));
    connect(Edit1, &QLineEdit::textChanged, this, guarded(&TForm1::Edit1Change));
    connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
    connect(N101, &QAction::triggered, this, guarded(&TForm1::N101Click));
    connect(N121, &QAction::triggered, this, guarded(&TForm1::N121Click));
    connect(StringGrid, &StringGridView::doubleClickedAnywhere, this,
            guarded(&TForm1::StringGridDblClick));
    connect(StringGrid, &StringGridView::cellSelecting, this,
            [this](int col, int row) { ErrorBox::guard([&] { StringGridSelectCell(col, row); }); });
    // The last column follows the grid's client width, which follows the
    // window and the scroll bar.
    connect(StringGrid, &StringGridView::clientWidthChanged, this, &TForm1::FormResize);
    connect(StringGrid, &StringGridView::contextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->exec(at); });
    // A row the program moves to (a new row) is selected like a keyboard
    // move, before the grid's current row changes.
    connect(m_grid, &AddressGrid::rowChanging, this,
            [this](int row) { ErrorBox::guard([&] { StringGridSelectCell(1, row); }); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize)
        layoutTopBar();
    // Idle work after start-up waits for the grid's first paint (the timer
    // runs once this paint is done): the loaded list shows first.
    if (m_idleAfterPaint && StringGrid && watched == StringGrid->viewport() &&
        event->type() == QEvent::Paint) {
        m_idleAfterPaint = false;
        m_idleWork->start();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::layoutTopBar()
{
    const int width = Panel1->width();
    const int shift = width - DesignWidth;
    Image0->setGeometry(0, 0, width, Panel1->height());
    Edit2->setGeometry(58, 8, std::max(257 + shift, 0), 23);
    Edit1->setGeometry(328 + shift, 8, 449, 23);
    Image2->setGeometry(778 + shift, 7, 35, 30);
}

QString TForm1::statusText() const
{
    return m_statusLabel->text();
}

void TForm1::setStatusText(const QString& text)
{
    m_statusLabel->setText(text);
}

void TForm1::showBanner(const QString& text)
{
    Panel3->setText(text);
    Panel3->show();
}

void TForm1::applyMenuFont()
{
    QApplication::setFont(pointFont(16), "QMenu");
    PopupMenu1->setFont(pointFont(16));
}

// --- start-up -------------------------------------------------------------

void TForm1::FormCreate()
{
    DateiX = m_addressFile;
    showBanner(QStringLiteral("Laden: ") + DateiX + QStringLiteral(" ..."));
    setWindowTitle(QStringLiteral("Ordalis"));
    resize(900, 500);

    Edit1->clear();
    Edit2->clear();
    Edit2->setEnabled(false);

    RowCountX = AddressFile::RowCountX;
    ColCountX = AddressFile::ColCountX;
    m_grid->setRowCount(RowCountX);
    m_grid->setColCount(ColCountX);
    m_grid->setDefaultRowHeight(35);
    m_grid->setRowHeights(0, AddressGrid::HeaderRowHeight);
    StringGrid->setGridFont(pointFont(10));
    applyMenuFont();

    if (AddressFile::FileExists(DateiX)) {
        try {
            m_startRecovery.finishInterruptedSave(DateiX);
            m_loaded = AddressFile::LoadStringGridFromFile(*m_grid, DateiX);
            m_sync = SyncTracking::afterLoad(*m_grid, DateiX, m_loaded);
        } catch (...) {
            m_loadFailed = true;
            throw;
        }
        // A file without any entry leaves the header alone; one empty row
        // keeps the header fixed and the window usable. Nothing is lost:
        // the row is dropped again at the next start.
        if (m_grid->RowCount() < 2) {
            m_grid->setRowCount(2);
            m_grid->renumber();
        }
        setStatusText(QStringLiteral("Adressen: ") + QString::number(m_grid->RowCount() - 1));
        m_grid->setFixedCols(1);
        m_grid->setFixedRows(1);
        QCoreApplication::processEvents();
        Timer1->start();
    } else {
        m_grid->fillSample();
    }

    const int widths[] = {50, 230, 170, 230, 100, 60};
    for (int c = 0; c < 6 && c < m_grid->ColCount(); ++c)
        m_grid->setColWidths(c, widths[c]);
    Panel3->hide();
    m_idleAfterPaint = true;
    prepareRecovery();
}

// --- recovery after a crash -----------------------------------------------

void TForm1::prepareRecovery()
{
    m_record = new RecoveryRecord(DateiX, m_loaded.version, this);
    m_startRecovery.prepare(DateiX, *m_grid, *m_record);
    // The note and the question come over the shown window, and before
    // the birthdays.
    if (m_startRecovery.pending() && Timer1->isActive()) {
        Timer1->stop();
        m_birthdaysWaitForRecovery = true;
    }
}

void TForm1::afterShown()
{
    if (m_startRecovery.run(*m_grid, *m_record))
        setStatusText(QStringLiteral("Adressen: ") + QString::number(m_grid->RowCount() - 1));
    if (m_birthdaysWaitForRecovery) {
        m_birthdaysWaitForRecovery = false;
        Timer1->start();
    }
}

void TForm1::restoredFrom(const FileVersion& baseline)
{
    m_loaded.version = baseline;
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        if (const QScreen* where = screen())
            move(where->availableGeometry().center() - rect().center());
        if (m_startRecovery.pending())
            QTimer::singleShot(0, this, [this] { ErrorBox::guard([this] { afterShown(); }); });
    }
}

void TForm1::FormResize()
{
    try {
        int remaining = StringGrid->clientWidth();
        for (int c = 0; c < m_grid->ColCount() - 1; ++c)
            remaining -= m_grid->ColWidths(c);
        if (remaining > 0)
            m_grid->setColWidths(m_grid->ColCount() - 1, remaining - 10);
    } catch (...) {
        // A half-built grid during start-up has nothing to stretch yet.
    }
}

// --- closing --------------------------------------------------------------

bool TForm1::approveClose()
{
    ErrorBox::guard([&] { m_closeApproved = FormCloseQuery(); });
    return m_closeApproved;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    const bool mayClose = m_closeApproved || approveClose();
    if (!mayClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TForm1::FormCloseQuery()
{
    showBanner(QStringLiteral("Speichern: ") + DateiX);
    QCoreApplication::processEvents();

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Bestätigen"),
                    QStringLiteral("Ordalis speichern?"));
    box.setObjectName(QStringLiteral("SaveQuestion"));
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton* Antwort = box.clickedButton();

    if (Antwort == no || (Antwort == yes && ClosingSave::run(*this))) {
        // The changes are saved or dropped: nothing left to recover.
        if (m_record) {
            m_grid->setJournal(nullptr);
            m_record->discard();
        }
        if (Antwort == yes)
            QCoreApplication::processEvents();
        return true;
    }
    Panel3->hide();
    return false;
}

void TForm1::FormClose()
{
    showBanner(QStringLiteral("Speichern: ") + DateiX);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// --- top bar ----------------------------------------------------------------

void TForm1::Image1Click()
{
    m_grid->addRow();
}

void TForm1::Image2Click()
{
    Form3->exec();
}

void TForm1::Edit2Change()
{
    if (SelectedCol != 0 || SelectedRow != 0)
        m_grid->setCells(SelectedCol, SelectedRow, Edit2->text());
}

void TForm1::Edit1Change()
{
    Edit2->setEnabled(false);
    FilterStringGrid();
    // The grid's paint goes first; the search then prepares for the next
    // keystroke.
    m_idleWork->startAfter(IdleAfterKeystrokeMs);
}

void TForm1::FilterStringGrid()
{
    m_searchFilter.FilterStringGrid(*m_grid, Edit1->text());
}

void TForm1::SortStringGridByName()
{
    NameSort::SortStringGridByName(*m_grid);
}

// --- grid -------------------------------------------------------------------

void TForm1::StringGridSelectCell(int ACol, int ARow)
{
    const QDateTime now = Clock::now();
    const QString BirthDateString = m_grid->Cells(Birthdays::BirthdayCol, ARow);
    const std::optional<QDate> BirthDate =
        DateReader::system().read(BirthDateString, now.date().year());
    QString status = QStringLiteral("Adressen: ") + QString::number(m_grid->RowCount() - 1) +
                     QStringLiteral("   <>   ") + m_grid->Cells(Birthdays::NameCol, ARow) +
                     QStringLiteral("  ");
    if (BirthDate) {
        // Counted on the wall clock from the birth date's start, which exists
        // also where the local clock skipped that midnight.
        const qint64 Age = Birthdays::ageInYears(now.date(), now.time(), *BirthDate, QTime(0, 0));
        status += QString::number(Age) + QStringLiteral("  Jahre.");
    } else {
        status += QStringLiteral(" - Kein Datum (Beispiel: 01.01.1900)");
    }
    setStatusText(status);

    SelectedCol = ACol;
    SelectedRow = ARow;
    if (Form2)
        Form2->setEditorText(m_grid->Cells(ACol, ARow));

    Edit2->setEnabled(true);
    Edit2->setText(m_grid->Cells(ACol, ARow));
    Edit2->setFocus();
    Edit2->deselect();
    Edit2->end(false);
}

void TForm1::StringGridDblClick()
{
    Form2->exec();
}

void TForm1::writeSelectedCell(const QString& text)
{
    m_grid->setCells(SelectedCol, SelectedRow, text);
    Edit2->setText(text);
}

void TForm1::N101Click()
{
    StringGrid->setGridFont(pointFont(10));
}

void TForm1::N121Click()
{
    StringGrid->setGridFont(pointFont(12));
}

// --- birthdays --------------------------------------------------------------

void TForm1::Timer1Timer()
{
    Timer1->stop();
    Form4->ListBox1->clear();
    Geburtstagfinder();
}

void TForm1::Geburtstagfinder()
{
    Form4->ListBox1->clear();
    const QDate today = Clock::today();
    Form4->ListBox1->addItems(Birthdays::lines(*m_grid, today, DateReader::system(), today.year()));
    if (Form4->ListBox1->count() > 0) {
        Form4->move(frameGeometry().center() - Form4->rect().center());
        Form4->show();
        Form4->raise();
    }
}
