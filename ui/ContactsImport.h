#pragma once

#include <QStringList>

class ImportPlan;
class TForm1;

// Contacts from files or the clipboard into the main window's table, after
// a question that tells what each file holds. Nothing changes before the
// user answers "Importieren"; the table is then unsaved like after typing.
class ContactsImport final
{
public:
    // Returns the number of entries added.
    static int files(TForm1& form, const QStringList& paths);
    static int plan(TForm1& form, const ImportPlan& plan);

    // The question's text for a plan.
    static QString questionText(const ImportPlan& plan);
};
