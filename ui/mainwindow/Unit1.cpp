#include "Unit1.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "Birthdays.h"
#include "Clock.h"
#include "ClosingQuestion.h"
#include "ClosingSave.h"
#include "DateReader.h"
#include "ErrorBox.h"
#include "FileHold.h"
#include "Fonts.h"
#include "HintEdit.h"
#include "IdleSearchWork.h"
#include "ImageButton.h"
#include "MainControls.h"
#include "NameSort.h"
#include "RecoveryRecord.h"
#include "StatusLine.h"
#include "StringGridView.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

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
    connectControls();
    ErrorBox::guard([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // A save still writing needs the crash record and the grid.
    for (const std::function<void()>& first : m_beforeClosing)
        first();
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

    Panel1 = MainControls::topBar(central);
    Panel1->installEventFilter(this);
    column->addWidget(Panel1);
    Image0 = MainControls::barPicture(Panel1);
    Image1 = MainControls::addButton(Panel1);
    Edit2 = MainControls::editBox(Panel1);
    Edit1 = MainControls::searchBox(Panel1);
    Image2 = MainControls::infoButton(Panel1);

    StringGrid = new StringGridView(m_grid, central);
    MainControls::describeGrid(*StringGrid);
    column->addWidget(StringGrid, 1);

    Panel3 = MainControls::banner(central);
    column->addWidget(Panel3);

    StatusBar1 = MainControls::statusBar(this, m_statusLabel);
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    // The search index is built, and the search prepares for the next
    // keystroke, while nothing else waits: a timer of no interval runs
    // whenever the event queue is empty.
    m_idleWork = new IdleSearchWork(*m_grid, m_searchFilter, this);

    PopupMenu1 = MainControls::fontMenu(this, N101, N121);
}

void TForm1::connectControls()
{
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
        MainControls::layoutTopBar(*Panel1, *Image0, *Edit2, *Edit1, *Image2);
    // Idle work after start-up waits for the grid's first paint (the timer
    // runs once this paint is done): the loaded list shows first.
    if (m_idleAfterPaint && StringGrid && watched == StringGrid->viewport() &&
        event->type() == QEvent::Paint) {
        m_idleAfterPaint = false;
        m_idleWork->start();
    }
    return QMainWindow::eventFilter(watched, event);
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

    if (AddressFile::FileExists(DateiX))
        loadAddressFile();
    else
        m_grid->fillSample();

    const int widths[] = {50, 230, 170, 230, 100, 60};
    for (int c = 0; c < 6 && c < m_grid->ColCount(); ++c)
        m_grid->setColWidths(c, widths[c]);
    Panel3->hide();
    m_idleAfterPaint = true;
    prepareRecovery();
}

void TForm1::loadAddressFile()
{
    try {
        m_startRecovery.finishInterruptedSave(DateiX);
        m_loaded = AddressFile::LoadStringGridFromFile(*m_grid, DateiX);
        m_sync = SyncTracking::afterLoad(*m_grid, DateiX, m_loaded);
    } catch (...) {
        m_loadFailed = true;
        throw;
    }
    // A file without any entry leaves the header alone; one empty row
    // keeps the header fixed and the window usable. Nothing is lost: the
    // row is dropped again at the next start.
    if (m_grid->RowCount() < 2) {
        m_grid->setRowCount(2);
        m_grid->renumber();
    }
    setStatusText(StatusLine::count(*m_grid));
    m_grid->setFixedCols(1);
    m_grid->setFixedRows(1);
    QCoreApplication::processEvents();
    Timer1->start();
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
        setStatusText(StatusLine::count(*m_grid));
    if (m_birthdaysWaitForRecovery) {
        m_birthdaysWaitForRecovery = false;
        Timer1->start();
    }
    startIsOver();
}

void TForm1::startIsOver()
{
    m_startOver = true;
    for (std::function<void()>& then : std::exchange(m_whenStarted, {}))
        QTimer::singleShot(0, this, std::move(then));
}

void TForm1::whenStarted(std::function<void()> then)
{
    if (m_startOver)
        QTimer::singleShot(0, this, std::move(then));
    else
        m_whenStarted.push_back(std::move(then));
}

void TForm1::beforeClosing(std::function<void()> first)
{
    m_beforeClosing.push_back(std::move(first));
}

void TForm1::setSyncTracking(std::unique_ptr<SyncTracking> tracking)
{
    m_sync = std::move(tracking);
}

void TForm1::savedAs(const FileVersion& version)
{
    m_loaded.version = version;
}

void TForm1::tableChanged(const std::function<int(int)>& rowAfter)
{
    if (SelectedRow > 0) {
        SelectedRow = rowAfter(SelectedRow);
        if (SelectedRow == 0) {
            SelectedCol = 0;
            Edit2->setEnabled(false);
        } else if (const QString text = m_grid->Cells(SelectedCol, SelectedRow);
                   Edit2->isEnabled() && Edit2->text() != text) {
            // The cell took the server's text, which the user had not
            // changed: shown without being written back.
            const QSignalBlocker quiet(Edit2);
            Edit2->setText(text);
        }
    }
    if (!Edit1->text().isEmpty())
        FilterStringGrid();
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
        else
            startIsOver();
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
    for (const std::function<void()>& first : m_beforeClosing)
        first();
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

    const ClosingQuestion::Answer Antwort = ClosingQuestion::ask();
    if (Antwort == ClosingQuestion::Answer::Drop ||
        (Antwort == ClosingQuestion::Answer::Save && ClosingSave::run(*this))) {
        // The changes are saved or dropped: nothing left to recover.
        if (m_record) {
            m_grid->setJournal(nullptr);
            m_record->discard();
        }
        if (Antwort == ClosingQuestion::Answer::Save)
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

void TForm1::sortByName()
{
    Edit2->setEnabled(false);
    SortStringGridByName();
}

// --- grid -------------------------------------------------------------------

void TForm1::StringGridSelectCell(int ACol, int ARow)
{
    setStatusText(StatusLine::selection(*m_grid, ARow, Clock::now()));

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
