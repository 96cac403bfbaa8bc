#include "SyncJob.h"

#include "AddressGrid.h"
#include "CardDavAccount.h"
#include "DavError.h"
#include "DeletionGuard.h"
#include "FolderBook.h"
#include "SyncEngine.h"

#include "FileForm.h"
#include "TableCopy.h"

#include <QCoreApplication>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A book in a folder (file:) or on a CardDAV server, as the command line
// opens it.
std::unique_ptr<RemoteBook> open(const SyncAccount& account, const QString& password)
{
    const QUrl url(account.bookUrl);
    if (url.isLocalFile())
        return std::make_unique<FolderBook>(url.toLocalFile());
    return CardDavAccount::open(account, password);
}

// The five cells' texts, about what the contact takes in the table.
qsizetype textLength(const Contact& contact)
{
    qsizetype length = 0;
    for (const auto cell : FileForm::Cells)
        length += (contact.*cell).size();
    return length;
}

} // namespace

SyncJob::SyncJob(const SyncAccount& account, QString password, std::unique_ptr<AddressGrid> copy,
                 std::vector<SyncRecord> records, QString token, SyncQuestions& questions)
    : m_account(account)
    , m_password(std::move(password))
    , m_copy(std::move(copy))
    , m_records(std::move(records))
    , m_token(std::move(token))
    , m_questions(questions)
{}

SyncJob::~SyncJob() = default;

std::optional<SyncOutcome::Plan> SyncJob::takePlan()
{
    return std::exchange(m_plan, std::nullopt);
}

std::unique_ptr<AddressGrid> SyncJob::takeCopy()
{
    return std::move(m_copy);
}

std::unique_ptr<AddressGrid> SyncJob::takeRoom()
{
    return std::move(m_room);
}

void SyncJob::prepareApply() noexcept
{
    try {
        // The copy stands for a table nobody changed meanwhile.
        m_plan = m_outcome->plan(*m_copy, *m_copy);
        // The table after the sync holds about the copy's text and the
        // texts the sync brings, with the new rows' numbers.
        const qsizetype rows = m_copy->RowCount() + m_plan->appended.size();
        qsizetype chars = rows * 8 + m_copy->store().textLength();
        for (const auto& [row, contact] : m_outcome->rowUpdates)
            chars += textLength(contact);
        for (const Contact& contact : m_plan->appended)
            chars += textLength(contact);
        m_room = TableCopy::room(m_copy->ColCount(), rows, chars);
        // It is filled and read in the window's thread, and saved in another.
        m_room->moveToThread(QCoreApplication::instance()->thread());
    } catch (const std::bad_alloc&) {
        // The window's thread works it out as for a changed table.
        m_plan.reset();
        m_room.reset();
    }
}

void SyncJob::run() noexcept
{
    try {
        // The client lives in this thread, for as long as the sync.
        const std::unique_ptr<RemoteBook> remote = open(m_account, m_password);
        m_outcome = SyncEngine::decide(*m_copy, m_records, m_token, *remote, m_questions);
        prepareApply();
    } catch (const DeletionGuard::Refused& refused) {
        m_failure = Failure::Refused;
        m_error = refused.text();
    } catch (const DavError& error) {
        switch (error.kind()) {
        case DavError::Kind::Unauthorized:
            m_failure = Failure::WrongPassword;
            break;
        case DavError::Kind::Unreachable:
        case DavError::Kind::Timeout:
            m_failure = Failure::Unreachable;
            break;
        default:
            m_failure = Failure::Other;
        }
        m_error = error.text();
    } catch (const UserError& error) {
        m_failure = Failure::Other;
        m_error = error.text();
    } catch (const std::bad_alloc&) {
        m_failure = Failure::Other;
        m_error = u"Für den Abgleich reicht der Arbeitsspeicher nicht."_s;
    } catch (...) {
        m_failure = Failure::Other;
        m_error = u"Der Abgleich ist unerwartet fehlgeschlagen."_s;
    }
    // The password is not kept beyond the sync.
    m_password.fill(u'\0');
    m_password.clear();
}
